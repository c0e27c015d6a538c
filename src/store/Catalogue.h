#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "store/Database.h"

namespace tolvane {

// Look-ups of code names in data.dll (table ssflbm), each with one prepared
// statement reused for every call. Callers trim the code first. The catalogue
// is only read: its connection is made read-only, so a missing data.dll is
// reported as missing instead of being created empty.
class CatalogueLookup {
 public:
  explicit CatalogueLookup(Connection& catalogue) : catalogue_(catalogue) {
    catalogue_.SetAccess(Connection::Access::kReadOnly);
  }

  // SPMC of the first row whose SPBM is `code`, whatever its rate. Throws DbError.
  std::optional<QString> NameOf(const QString& code);
  // The same, taking only rows with SL>0 (codes the user may type).
  std::optional<QString> NameOfTaxable(const QString& code);

 private:
  Connection& catalogue_;
  std::unique_ptr<Statement> by_code_;
  std::unique_ptr<Statement> by_taxable_code_;
};

}  // namespace tolvane
