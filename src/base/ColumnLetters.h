#pragma once

#include <QString>

namespace tolvane {

// The letters a spreadsheet names column `column` (from 0) by: "A", "Z", "AA", "XFD".
QString ColumnLetters(int column);

}  // namespace tolvane
