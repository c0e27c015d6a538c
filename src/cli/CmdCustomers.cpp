// tolvane-cli customers list: the saved buyers with their details.
#include <QFileInfo>

#include "cli/Cli.h"
#include "customers/CustomerDirectory.h"

namespace tolvane::cli {

int RunCustomers(const QStringList& args) {
  const auto options = Options::Parse(args, {QStringLiteral("--home")}, {});
  if (!options || options->Positional() != QStringList{QStringLiteral("list")}) {
    Err(QStringLiteral("usage: tolvane-cli customers list [--home DIR]"));
    return kUsage;
  }
  const AppPaths paths = ResolvePaths(*options);
  // Listing only reads: a missing custom.dll is not created here.
  if (!QFileInfo(paths.LibraryFile()).isFile()) {
    Err(QStringLiteral("cannot open %1: no such file").arg(paths.LibraryFile()));
    return kUsage;
  }
  Connection library(paths.LibraryFile());
  QList<BuyerInfo> customers;
  try {
    customers = CustomerDirectory(library).All();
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

}  // namespace tolvane::cli
