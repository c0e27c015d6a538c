#include "goods/CodeAssignment.h"

#include <QHash>
#include <optional>

#include "base/Text.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

struct LibraryCode {
  QString code;  // qyspbm.SSFLBM
  QString name;  // data.ssflbm.SPMC
};

// One pass over the library instead of one scan per line: trim(MC) cannot use
// the index on MC, so a per-line query would read the whole table each time.
// Rows come in ID order, each with its catalogue rows in index order, which is
// the order a per-name query walks them; the first row seen for a name wins.
QHash<QString, LibraryCode> LoadLibraryCodes(Connection& library) {
  Statement query =
      library.Prepare(QStringLiteral("select a.MC,a.SSFLBM,b.SPMC from qyspbm a,data.ssflbm b "
                                     "where (a.SL is not null) and a.SSFLBM=b.SPBM order by a.ID"));
  QHash<QString, LibraryCode> codes;
  while (query.Step()) {
    const QString name = Trim(query.Text(0));
    if (name.isEmpty() || codes.contains(name)) continue;
    codes.insert(name, {query.Text(1), query.Text(2)});
  }
  return codes;
}

}  // namespace

QString NoGoodsLibraryMessage() { return QStringLiteral("请先导入自定义商品，再执行自动赋码！"); }

bool GoodsLibraryExists(Connection& library) {
  library.Open();
  return TableExists(library, QStringLiteral("qyspbm"));
}

int AssignCodes(Connection& library, const QString& program_folder, SalesList& list) {
  AttachCatalogue(library, program_folder);
  return AssignCodesFromLibrary(library, list);
}

int AssignCodesFromLibrary(Connection& library, SalesList& list) {
  BulkUpdate bulk(list);
  // Read only when a line needs it, so a list without gaps touches no table.
  std::optional<QHash<QString, LibraryCode>> codes;
  int assigned = 0;
  for (int line = 0; line < list.LineCount(); ++line) {
    if (list.IsBlank(line, kGoodsName) || !list.IsBlank(line, kTaxCode)) continue;
    if (!codes) codes = LoadLibraryCodes(library);
    const auto found = codes->constFind(Trim(list.Text(line, kGoodsName)));
    if (found == codes->constEnd()) continue;
    list.SetValue(line, kTaxCode, found->code);
    list.SetValue(line, kTaxCodeName, found->name);
    ++assigned;
  }
  return assigned;
}

}  // namespace tolvane
