#include "customers/CustomerDirectory.h"

#include "base/Text.h"

namespace tolvane {

QString ChangedDetailsQuestion(const QString& name) {
  return name + QStringLiteral("\n\n该客户的信息跟以前保存的内容有变化！请问是否保存更新？");
}

QStringList MatchingNames(const QStringList& names, const QString& text) {
  QStringList matches;
  if (text.isEmpty()) return matches;
  for (const QString& name : names) {
    if (name.contains(text, Qt::CaseSensitive)) matches << name;
  }
  return matches;
}

bool ContainsNameIgnoringCase(const QStringList& names, const QString& name) {
  for (const QString& n : names) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QStringList CustomerDirectory::LoadNames() {
  // The trailing blank is part of the statement as it always was.
  Statement query = library_.Prepare(QStringLiteral("select MC from khxx order by MC "));
  QStringList names;
  while (query.Step()) names << query.Text(0);
  return names;
}

std::optional<BuyerInfo> CustomerDirectory::Find(const QString& name) {
  Statement query = library_.Prepare(QStringLiteral("select MC,SH,DZDH,YHZH from khxx where MC=?"));
  query.Bind({name});
  if (!query.Step()) return std::nullopt;
  return BuyerInfo{query.Text(QStringLiteral("MC")), query.Text(QStringLiteral("SH")),
                   query.Text(QStringLiteral("DZDH")), query.Text(QStringLiteral("YHZH"))};
}

QList<BuyerInfo> CustomerDirectory::All() {
  Statement query =
      library_.Prepare(QStringLiteral("select MC,SH,DZDH,YHZH from khxx order by MC "));
  QList<BuyerInfo> customers;
  while (query.Step()) {
    customers.append({query.Text(0), query.Text(1), query.Text(2), query.Text(3)});
  }
  return customers;
}

SaveBuyerOutcome CustomerDirectory::Save(const BuyerInfo& typed, QStringList& names,
                                         const ConfirmUpdate& confirm_update) {
  const QString n = Trim(typed.name);
  if (n.isEmpty()) return SaveBuyerOutcome::kBlankName;
  const QString s = Trim(typed.tax_number);
  const QString d = Trim(typed.address_phone);
  const QString y = Trim(typed.bank_account);

  if (!ContainsNameIgnoringCase(names, n)) {
    library_.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                  {n, s, d, y});
    // Only now: a failed insert must not make the name look saved for the
    // rest of the run, or the next save would skip it.
    names << n;
    return SaveBuyerOutcome::kInserted;
  }

  bool differs = false;
  {
    Statement query = library_.Prepare(
        QStringLiteral("select 1 from khxx where MC=? and (SH<>? or DZDH<>? or YHZH<>?)"));
    query.Bind({n, s, d, y});
    differs = query.Step();
  }  // closed before the question and the update
  if (!differs) return SaveBuyerOutcome::kUnchanged;
  if (!confirm_update(ChangedDetailsQuestion(n))) return SaveBuyerOutcome::kKept;
  library_.Exec(QStringLiteral("update khxx set SH=?,DZDH=?,YHZH=? where MC=?"), {s, d, y, n});
  return SaveBuyerOutcome::kUpdated;
}

}  // namespace tolvane
