// tolvane-cli customers: import the invoicing software's customer file, list
// the saved buyers, remove one.
#include <QFileInfo>
#include <memory>

#include "cli/Cli.h"
#include "cli/Inputs.h"
#include "cli/Usage.h"
#include "customers/CustomerDirectory.h"
#include "customers/CustomerFile.h"
#include "store/Schema.h"

namespace tolvane::cli {

namespace {

// Reads the file through RereadableInput so a pipe can be scanned and then read again. Exit codes:
// kUsage when the input or the library cannot be read, kRefused when the file was read but its
// outcome is not kRead, kOk after import.
int ImportCustomerFile(const Options& options) {
  const QString file = options.Positional().at(1);
  // A regular file passes through unchanged; a pipe or terminal is copied into memory up to
  // kMaxCustomerFileBytes, and going over that cap sets Error().
  const RereadableInput input(file, kMaxCustomerFileBytes);
  if (!input.Error().isEmpty()) {
    Err(input.Error());
    return kUsage;
  }
  const CustomerReadResult read = ReadCustomerFile(input.Path());
  // An unreadable file gets two lines: the reader's message, then the argument as ShownArgument
  // shows it (GB18030 text for a substitute path) with the reader's own error text.
  if (read.unreadable) {
    Err(read.Message());
    Err(ShownArgument(file) + QStringLiteral(": ") + read.error_text);
    return kUsage;
  }
  // A file that opened but did not read as customer records is refused with kRefused rather than
  // treated as a usage error.
  if (read.outcome != CustomerReadResult::kRead) {
    Err(read.Message());
    return kRefused;
  }
  if (!read.Warning().isEmpty()) Err(read.Warning());
  // The library connection is made only once the file has been accepted, so a rejected file never
  // reaches it.
  const AppPaths paths = ResolvePaths(options);
  Connection library(paths.LibraryFile());
  CustomerImportResult saved;
  try {
    // A non-zero count from EnsureCustomerTable is reported as a note, and the import still goes
    // ahead.
    if (const int merged = EnsureCustomerTable(library)) Err(MergedCustomersNote(merged));
    saved = ImportCustomers(library, read.records);
  } catch (const DbError& e) {
    Err(paths.LibraryFile() + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  // The first count comes from the file, while added and updated come from ImportCustomers.
  Out(QStringLiteral("读取客户记录 %1 条：新增客户 %2 个，更新客户 %3 个。")
          .arg(read.records.Count())
          .arg(saved.added)
          .arg(saved.updated));
  return kOk;
}

// Opens an existing directory for reading or removing; never creates
// custom.dll. Nothing when there is no directory yet.
std::unique_ptr<Connection> ExistingDirectory(const AppPaths& paths) {
  // Checking for the file before constructing Connection keeps a listing or removal from leaving a
  // library file behind.
  if (!QFileInfo(paths.LibraryFile()).isFile()) return nullptr;
  auto library = std::make_unique<Connection>(paths.LibraryFile());
  // A library without the "khxx" table counts as no directory at all.
  if (!TableExists(*library, QStringLiteral("khxx"))) return nullptr;
  return library;
}

int ListCustomers(const Options& options) {
  const AppPaths paths = ResolvePaths(options);
  QList<BuyerInfo> customers;
  try {
    // A fresh folder has no customers yet: an empty list, not an error.
    const auto library = ExistingDirectory(paths);
    if (!library) return kOk;
    // All() runs inside the try so that a database error becomes kUsage before anything is
    // printed.
    customers = CustomerDirectory(*library).All();
  } catch (const DbError& e) {
    Err(paths.LibraryFile() + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  // One customer a line: name, tax number, address and phone, bank and account.
  for (const BuyerInfo& c : customers) {
    Out(c.name + u'\t' + c.tax_number + u'\t' + c.address_phone + u'\t' + c.bank_account);
  }
  return kOk;
}

int RemoveCustomer(const Options& options) {
  const QString name = options.Positional().at(1);
  const AppPaths paths = ResolvePaths(options);
  int removed = 0;
  try {
    const auto library = ExistingDirectory(paths);
    // With no directory, removed stays 0 and the command ends with the "no such customer" refusal
    // rather than an error.
    if (library) removed = CustomerDirectory(*library).RemoveByName(name);
  } catch (const DbError& e) {
    Err(paths.LibraryFile() + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  if (removed == 0) {
    Err(QStringLiteral("没有名称为“%1”的客户。").arg(name));
    return kRefused;
  }
  Out(QStringLiteral("已删除客户“%1”。").arg(name));
  return kOk;
}

}  // namespace

// Dispatches on the first positional and the exact count: "list" takes nothing more, while
// "import" and "remove" each take exactly one argument. Any other shape prints the usage and
// returns kUsage, and "--home" is the only option.
int RunCustomers(const QStringList& args) {
  const auto options = Options::Parse(args, {QStringLiteral("--home")}, {});
  if (!options || options->Positional().isEmpty()) {
    Err(UsageOf(QStringLiteral("customers")));
    return kUsage;
  }
  const QStringList& positional = options->Positional();
  const QString& command = positional.at(0);
  if (command == QStringLiteral("list") && positional.size() == 1) return ListCustomers(*options);
  if (command == QStringLiteral("import") && positional.size() == 2) {
    return ImportCustomerFile(*options);
  }
  if (command == QStringLiteral("remove") && positional.size() == 2) {
    return RemoveCustomer(*options);
  }
  Err(UsageOf(QStringLiteral("customers")));
  return kUsage;
}

}  // namespace tolvane::cli
