#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "store/Database.h"

namespace tolvane {

// What the catalogue says about one code, from both code tables.
struct CodeFacts {
  bool in_32 = false;    // ssflbm (version 32.0) holds it
  bool in_2026 = false;  // the 2026 list holds it
  bool heading = false;  // ssflbm marks it a category heading (HZX = Y)
  QString name;          // SPMC of ssflbm, else of the 2026 list
  QString name_2026;     // SPMC of the 2026 list, empty when it lacks the code
  QList<double> rates;   // the rates allowed; empty when the catalogue gives none

  bool Known() const { return in_32 || in_2026; }
  // A usable 32.0 code that the 2026 list no longer offers. Headings are never
  // in that list, so they are not counted.
  bool AbsentFrom2026() const { return in_32 && !heading && !in_2026; }
};

// "13%" or "13%、9%"; empty for no rate.
QString RatesText(const QList<double>& rates);
// The rates of a multirate text such as "13%、9%", in its order.
QList<double> ParseRatesText(const QString& text);

// Look-ups of code names in data.dll, each with one prepared statement reused
// for every call. Callers trim the code first. ssflbm answers first; a code it
// lacks altogether is named from the 2026 list (when data.dll has it), which
// gives no rate: whatever rate the line carries stands. The catalogue is only
// read: its connection is made read-only, so a missing data.dll is reported as
// missing instead of being created empty.
class CatalogueLookup {
 public:
  explicit CatalogueLookup(Connection& catalogue) : catalogue_(catalogue) {
    catalogue_.SetAccess(Connection::Access::kReadOnly);
  }

  // SPMC of the first row whose SPBM is `code`, whatever its rate. Throws DbError.
  std::optional<QString> NameOf(const QString& code);
  // The same, taking only ssflbm rows with SL>0 (codes the user may type), or
  // a code of the 2026 list that ssflbm lacks.
  std::optional<QString> NameOfTaxable(const QString& code);
  // Everything known about `code`. Throws DbError.
  CodeFacts Facts(const QString& code);

 private:
  bool Has2026Tables();
  Statement& Prepared(std::unique_ptr<Statement>& slot, const QString& sql);

  Connection& catalogue_;
  std::optional<bool> has_2026_;
  std::unique_ptr<Statement> by_code_;
  std::unique_ptr<Statement> by_taxable_code_;
  std::unique_ptr<Statement> only_2026_;
  std::unique_ptr<Statement> facts_32_;
  std::unique_ptr<Statement> in_2026_;
  std::unique_ptr<Statement> multirate_;
};

}  // namespace tolvane
