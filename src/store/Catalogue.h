#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>

#include "base/Text.h"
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

  // The catalogue file, for another lookup of the same file.
  const QString& Path() const { return catalogue_.Path(); }

  // SPMC of the first row whose SPBM is `code`, whatever its rate. Throws DbError.
  std::optional<QString> NameOf(const QString& code);
  // The same, taking only ssflbm rows with SL>0 (codes the user may type), or
  // a code of the 2026 list that ssflbm lacks.
  std::optional<QString> NameOfTaxable(const QString& code);
  // Everything known about `code`. Throws DbError.
  CodeFacts Facts(const QString& code);

  // A long list asks about thousands of codes. Once the queries made would
  // have cost about as much as reading the tables (some 10 ms), the tables
  // are read into memory and answer the rest as the queries would. A name is
  // one query, the facts of a code three.
  static constexpr int kQueriesBeforeLoading = 1000;
  // For a caller about to ask about thousands of codes: the tables are read
  // (or taken from another lookup) at the next look-up, without the queries
  // before it.
  void ExpectMany() { queries_ = std::max(queries_, kQueriesBeforeLoading); }
  // Reads the tables of the catalogue file at `path` into memory now, for
  // the look-ups a long list is about to make: called on a thread of its own
  // while the list is read, it takes the reading of the tables off their
  // way. A catalogue that cannot be read is left to those look-ups to report.
  static void ReadAhead(const QString& path);

 private:
  struct Row32 {
    QString name;
    std::optional<double> rate;
    bool heading = false;
  };
  struct Tables {
    TextMap<Row32> ssflbm;           // the first row of each code
    TextMap<QString> taxable_names;  // the first row with SL>0
    TextMap<QString> names_2026;
    TextMap<QString> multirate;  // SL_SOURCE
  };
  // The tables in memory once enough look-ups were made; null before, and
  // when a table holds codes that are not text (the queries then answer).
  // Read once per process and catalogue file: an import and the check after
  // it ask about the same codes.
  // `queries`: what the look-up would cost in queries.
  const Tables* Loaded(int queries);
  std::shared_ptr<const Tables> Load();

  bool Has2026Tables();
  Statement& Prepared(std::unique_ptr<Statement>& slot, const QString& sql);

  int queries_ = 0;
  bool cache_checked_ = false;
  bool load_tried_ = false;
  std::shared_ptr<const Tables> tables_;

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
