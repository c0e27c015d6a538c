#pragma once

#include <QString>
#include <vector>

#include "saleslist/SalesList.h"
#include "store/Database.h"

namespace tolvane {

// A code the user gave a goods name by hand, to be found by 自动赋码 next time.
struct RememberedCode {
  QString name;  // trimmed: the library's key
  QString spec;
  QString unit;
  QString rate;
  QString code;
  QString code_name;
};

// The lines of `list` whose codes were given by hand, up to the first line
// without a goods name; one entry per trimmed name (the last line wins).
std::vector<RememberedCode> HandCodes(const SalesList& list);

struct RememberOutcome {
  int added = 0;
  int updated = 0;
};

// Stores `codes` in the goods library in one transaction: the rows of a name
// already there take the new code, spec, unit and rate; a new name is added.
// Creates the library tables when there are none. Throws DbError; nothing is
// changed then.
RememberOutcome RememberCodes(Connection& library, const std::vector<RememberedCode>& codes);

// "将 N 个手工编码保存到商品库？"
QString RememberCodesQuestion(int count);
// What was stored, for a status line.
QString RememberedText(const RememberOutcome& outcome);

}  // namespace tolvane
