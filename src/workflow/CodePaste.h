#pragma once

#include <QString>
#include <QStringList>

namespace tolvane {

// What a paste into the code column writes: the codes from the top, one per
// copied row, or why nothing is written.
struct CodePaste {
  QStringList codes;  // blank entries clear a code
  QString refusal;    // set: write nothing, show this
};

// Reads clipboard text (rows by line breaks, cells by tabs, as a spreadsheet
// copies them) for the code column. Of several copied columns the one that
// holds codes is taken; a name is never taken for a code: text that is not
// digits, or columns among which the codes cannot be told, are refused.
CodePaste ReadPastedCodes(const QString& text);

}  // namespace tolvane
