/*
 * Turns a zero-based column index into spreadsheet letters by bijective base 26.
 */
#include "base/ColumnLetters.h"

namespace tolvane {

QString ColumnLetters(int column) {
  QString letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
  return letters;
}

}  // namespace tolvane
