#pragma once

#include <QString>
#include <functional>

#include "saleslist/SalesList.h"

namespace tolvane {

class CatalogueLookup;

// What became of a code the user entered on a line.
struct CodeEntryOutcome {
  enum class Kind {
    kNamed,       // the catalogue knows the code: its name was filled
    kCleared,     // the code is blank: the name was cleared
    kUnknown,     // the catalogue has no such code (for typing): the name was cleared
    kUnreadable,  // the catalogue could not be read: the name was left as it was
  };
  Kind kind = Kind::kNamed;
  QString message;  // for kUnknown, the text to show
};

// Names the tax code now on `line` from the catalogue: the step that follows
// every code the user types or pastes into the grid. `catalogue` may be null
// (start-up could not set it up), which counts as unreadable. An unknown code
// is reported through `report` before its name is cleared.
CodeEntryOutcome NameEnteredCode(SalesList& list, int line, CatalogueLookup* catalogue,
                                 const std::function<void(const QString&)>& report);

}  // namespace tolvane
