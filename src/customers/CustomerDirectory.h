#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "store/Database.h"

namespace tolvane {

// The buyer of an invoice: the texts of the four buyer fields.
struct BuyerInfo {
  QString name;           // MC
  QString tax_number;     // SH
  QString address_phone;  // DZDH
  QString bank_account;   // YHZH
};

// What SaveBuyer did.
enum class SaveBuyerOutcome {
  kBlankName,  // nothing read, written or asked
  kInserted,   // a new customer, added silently
  kUnchanged,  // known name, nothing differs (or no row of exactly that name)
  kUpdated,    // details differed and the user agreed
  kKept,       // details differed and the user declined
};

// One customer as the 客户管理 window shows it.
struct CustomerRow {
  qint64 id = 0;  // khxx.ID
  QString name, tax_number, address_phone, bank_account, email, remark;
};

// The columns of khxx that the 客户管理 window edits, in its column order.
enum class CustomerColumn { kName, kTaxNumber, kAddressPhone, kBankAccount, kEmail, kRemark };
constexpr int kCustomerColumnCount = 6;
QString CustomerColumnCaption(CustomerColumn column);

// The question asked before the details of a saved customer are replaced.
QString ChangedDetailsQuestion(const QString& name);
// The same, followed by one line per detail that differs: "开户行及账号：（空） → “x”".
QString ChangedDetailsQuestion(const QString& name, const BuyerInfo& saved, const BuyerInfo& typed);

// The names of `names` that contain `text` as a contiguous part, letter case
// counting, in list order. Empty text matches nothing.
QStringList MatchingNames(const QStringList& names, const QString& text);

// Whether `names` holds `name` with letter case ignored. Case is folded by the
// Unicode simple case folding, so it covers Latin, Greek, Cyrillic and
// full-width letters alike, independent of the system's locale.
bool ContainsNameIgnoringCase(const QStringList& names, const QString& name);

// The customer table khxx of custom.dll. Every value goes in as a bound
// parameter; every operation opens the connection when it is not open yet.
class CustomerDirectory {
 public:
  explicit CustomerDirectory(Connection& library) : library_(library) {}

  // All saved names in the engine's byte-wise order of MC; a name stored
  // twice is listed twice.
  QStringList LoadNames();

  // The row whose MC is exactly `name`, the newest when there are several
  // (NULL columns give empty text).
  std::optional<BuyerInfo> Find(const QString& name);

  // Every customer with its details, in the order of LoadNames.
  QList<BuyerInfo> All();

  // Every customer with the columns the 客户管理 window shows, in the order of
  // LoadNames.
  std::vector<CustomerRow> Rows();

  // Stores `value`, trimmed, in one column of the row `id`, in a statement of
  // its own. Returns the text to show when the value is refused (an empty
  // name, or a name another customer has), else empty; throws DbError.
  QString Edit(qint64 id, CustomerColumn column, const QString& value);

  // Removes the row `id`; false when there was none.
  bool Remove(qint64 id);
  // Removes every row named exactly `name`; returns how many went.
  int RemoveByName(const QString& name);

  // A value that changes whenever the directory may have changed: a commit
  // of another connection, or a row changed through this one. Throws DbError.
  quint64 ChangeStamp();

  // Adds or updates the buyer after an invoice file was written. The texts
  // are trimmed here. Whether the name is new is decided on the directory
  // itself, in the same transaction as the insert, so that a name saved by
  // another program meanwhile is not stored twice. A new name is inserted
  // silently and appended to `names` only once the insert succeeded; a name
  // in the directory (letter case ignored) whose
  // saved row of exactly that name differs (a NULL counting as empty text) is
  // updated when `confirm_update`, given the question to ask, agrees. Throws
  // DbError; what ran before the error stays done.
  using ConfirmUpdate = std::function<bool(const QString& question)>;
  SaveBuyerOutcome Save(const BuyerInfo& typed, QStringList& names,
                        const ConfirmUpdate& confirm_update);

 private:
  bool KnownIgnoringCase(const QString& name);

  Connection& library_;
};

}  // namespace tolvane
