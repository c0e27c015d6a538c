/*
 * Collects the codes a user typed by hand on a sales list and writes them into the goods library.
 * HandCodes walks the list up to the first blank goods name and keeps one entry per trimmed name.
 * RememberCodes then, in one immediate transaction, updates the library rows of each name or
 * inserts a new row, and counts each outcome.
 */
#include "goods/RememberCodes.h"

#include <sqlite3.h>
#include <QHash>

#include "base/Text.h"
#include "store/Schema.h"

namespace tolvane {

std::vector<RememberedCode> HandCodes(const SalesList& list) {
  std::vector<RememberedCode> codes;
  QHash<QString, size_t> at;
  for (int i = 0; i < list.LineCount(); ++i) {
    if (list.IsBlank(i, kGoodsName)) break;
    // Lines whose code was not given by hand, or whose code is blank, are passed over without
    // ending the walk.
    if (!list.CodeByHand(i) || list.IsBlank(i, kTaxCode)) continue;
    RememberedCode c{
        Trim(list.Text(i, kGoodsName)), list.Text(i, kSpec),          list.Text(i, kUnit),
        list.Text(i, kTaxRate),         Trim(list.Text(i, kTaxCode)), list.Text(i, kTaxCodeName)};
    const auto known = at.constFind(c.name);
    // A later line with the same trimmed name overwrites the earlier entry in its original
    // position, so entries keep the order of first appearance.
    if (known != at.cend()) {
      codes[*known] = std::move(c);
    } else {
      at.insert(c.name, codes.size());
      codes.push_back(std::move(c));
    }
  }
  return codes;
}

RememberOutcome RememberCodes(Connection& library, const std::vector<RememberedCode>& codes) {
  RememberOutcome outcome;
  EnsureGoodsTables(library);
  // "begin immediate" takes the write lock before the first statement runs.
  library.Exec(QStringLiteral("begin immediate"));
  try {
    Statement update = library.Prepare(QStringLiteral(
        "update qyspbm set SSFLBM=?,SSFLBMMC=?,GGXH=?,JLDW=?,SL=? where trim(MC)=?"));
    Statement insert = library.Prepare(
        QStringLiteral("insert into qyspbm(MC,SSFLBM,SSFLBMMC,GGXH,JLDW,SL) values(?,?,?,?,?,?)"));
    for (const RememberedCode& c : codes) {
      update.Bind({c.code, c.code_name, c.spec, c.unit, c.rate, c.name});
      update.Step();
      // The update matches rows whose trimmed MC equals the trimmed name. When it touched any row,
      // possibly several rows of one name, the name counts once as updated and no row is inserted.
      if (sqlite3_changes(library.Handle()) > 0) {
        ++outcome.updated;
        continue;
      }
      insert.Bind({c.name, c.code, c.code_name, c.spec, c.unit, c.rate});
      insert.Step();
      ++outcome.added;
    }
    library.Exec(QStringLiteral("commit"));
  } catch (...) {
    // Rolls back before rethrowing, so a failure on any code leaves the library unchanged.
    library.Exec(QStringLiteral("rollback"));
    throw;
  }
  return outcome;
}

QString RememberCodesQuestion(int count) {
  return QStringLiteral("将 %1 个手工编码保存到商品库？").arg(count);
}

QString RememberedText(const RememberOutcome& outcome) {
  return QStringLiteral("手工编码已保存到商品库：新增 %1 个，更新 %2 个。")
      .arg(outcome.added)
      .arg(outcome.updated);
}

}  // namespace tolvane
