#include "customers/CustomerDirectory.h"

#include <sqlite3.h>

#include <utility>

#include "base/Text.h"

namespace tolvane {

namespace {

const char* const kEditedColumns[kCustomerColumnCount] = {"MC", "SH", "DZDH", "YHZH", "YJDZ", "BZ"};
const char16_t* const kEditedCaptions[kCustomerColumnCount] = {
    u"名称", u"纳税人识别号", u"地址、电话", u"开户行及账号", u"邮件地址", u"备注"};

}  // namespace

QString CustomerColumnCaption(CustomerColumn column) {
  const int c = int(column);
  if (c < 0 || c >= kCustomerColumnCount) return {};
  return QString::fromUtf16(kEditedCaptions[c]);
}

QString ChangedDetailsQuestion(const QString& name) {
  return name + QStringLiteral("\n\n该客户的信息跟以前保存的内容有变化！请问是否保存更新？");
}

namespace {
QString Shown(const QString& value) {
  return value.isEmpty() ? QStringLiteral("（空）") : u'“' + value + u'”';
}
}  // namespace

QString ChangedDetailsQuestion(const QString& name, const BuyerInfo& saved,
                               const BuyerInfo& typed) {
  QString text = ChangedDetailsQuestion(name);
  const std::pair<CustomerColumn, std::pair<const QString*, const QString*>> details[] = {
      {CustomerColumn::kTaxNumber, {&saved.tax_number, &typed.tax_number}},
      {CustomerColumn::kAddressPhone, {&saved.address_phone, &typed.address_phone}},
      {CustomerColumn::kBankAccount, {&saved.bank_account, &typed.bank_account}},
  };
  bool first = true;
  for (const auto& [column, values] : details) {
    if (*values.first == *values.second) continue;
    text += first ? QStringLiteral("\n\n") : QStringLiteral("\n");
    first = false;
    text += CustomerColumnCaption(column) + QStringLiteral("：") + Shown(*values.first) +
            QStringLiteral(" → ") + Shown(*values.second);
  }
  return text;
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
  // The newest row first, should a file of another program hold the name twice.
  Statement query = library_.Prepare(
      QStringLiteral("select MC,SH,DZDH,YHZH from khxx where MC=? order by ID desc"));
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

std::vector<CustomerRow> CustomerDirectory::Rows() {
  Statement query =
      library_.Prepare(QStringLiteral("select ID,MC,SH,DZDH,YHZH,YJDZ,BZ from khxx order by MC "));
  std::vector<CustomerRow> rows;
  while (query.Step()) {
    rows.push_back({query.Text(0).toLongLong(), query.Text(1), query.Text(2), query.Text(3),
                    query.Text(4), query.Text(5), query.Text(6)});
  }
  return rows;
}

QString CustomerDirectory::Edit(qint64 id, CustomerColumn column, const QString& value) {
  const int c = int(column);
  if (c < 0 || c >= kCustomerColumnCount) return {};
  const QString v = Trim(value);
  if (column == CustomerColumn::kName) {
    if (v.isEmpty()) return QStringLiteral("客户名称不能为空。");
    // A second customer of the same name could never be picked apart from the first.
    if (library_
            .QueryText(QStringLiteral("select 1 from khxx where MC=? and ID<>?"),
                       {v, QString::number(id)})
            .has_value()) {
      return QStringLiteral("已有名称为“%1”的客户。").arg(v);
    }
  }
  library_.Exec(
      QStringLiteral("update khxx set %1=? where ID=?").arg(QString::fromLatin1(kEditedColumns[c])),
      {v, QString::number(id)});
  return {};
}

bool CustomerDirectory::Remove(qint64 id) {
  library_.Exec(QStringLiteral("delete from khxx where ID=?"), {QString::number(id)});
  return sqlite3_changes(library_.Handle()) > 0;
}

int CustomerDirectory::RemoveByName(const QString& name) {
  library_.Exec(QStringLiteral("delete from khxx where MC=?"), {name});
  return sqlite3_changes(library_.Handle());
}

bool CustomerDirectory::KnownIgnoringCase(const QString& name) {
  if (library_.QueryText(QStringLiteral("select 1 from khxx where MC=?"), {name}).has_value()) {
    return true;
  }
  // Letter case is folded the program's way, which the engine cannot do.
  Statement query = library_.Prepare(QStringLiteral("select MC from khxx where MC is not null"));
  while (query.Step()) {
    if (query.Text(0).compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

quint64 CustomerDirectory::ChangeStamp() {
  const quint64 others =
      library_.QueryText(QStringLiteral("pragma data_version")).value_or(QString()).toULongLong();
  return (others << 40) ^ quint64(sqlite3_total_changes64(library_.Handle()));
}

SaveBuyerOutcome CustomerDirectory::Save(const BuyerInfo& typed, QStringList& names,
                                         const ConfirmUpdate& confirm_update) {
  const QString n = Trim(typed.name);
  if (n.isEmpty()) return SaveBuyerOutcome::kBlankName;
  const QString s = Trim(typed.tax_number);
  const QString d = Trim(typed.address_phone);
  const QString y = Trim(typed.bank_account);

  std::optional<BuyerInfo> saved;
  {
    // Decided on the directory as it is now, not on a list read earlier: a
    // customer saved meanwhile by another program (or window) is known. The
    // write lock is held from the look-up to the insert, so that two saves
    // of the same new name at the same moment store it once.
    Transaction transaction(library_);
    if (!KnownIgnoringCase(n)) {
      library_.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                    {n, s, d, y});
      transaction.Commit();
      // Only now: a failed insert must not make the name look saved for the
      // rest of the run.
      if (!ContainsNameIgnoringCase(names, n)) names << n;
      return SaveBuyerOutcome::kInserted;
    }
    // A NULL detail (a row written by another program) compares as empty
    // text: with a plain <> it would compare as unknown, and a changed detail
    // would be dropped without a question.
    Statement query = library_.Prepare(
        QStringLiteral("select ifnull(SH,''),ifnull(DZDH,''),ifnull(YHZH,'') from khxx where MC=? "
                       "and (ifnull(SH,'')<>? or ifnull(DZDH,'')<>? or ifnull(YHZH,'')<>?) "
                       "order by ID desc limit 1"));
    query.Bind({n, s, d, y});
    if (query.Step()) saved = BuyerInfo{n, query.Text(0), query.Text(1), query.Text(2)};
  }  // the lock is released before the question is asked
  if (!saved) return SaveBuyerOutcome::kUnchanged;
  // The question names what would be replaced: 是 must not overwrite a
  // detail the user did not see.
  if (!confirm_update(ChangedDetailsQuestion(n, *saved, BuyerInfo{n, s, d, y}))) {
    return SaveBuyerOutcome::kKept;
  }
  library_.Exec(QStringLiteral("update khxx set SH=?,DZDH=?,YHZH=? where MC=?"), {s, d, y, n});
  return SaveBuyerOutcome::kUpdated;
}

}  // namespace tolvane
