#pragma once

// A sheet as one text: its extent, its count of stored cells and every cell,
// so that two readings of a workbook can be held against each other.
#include <QString>
#include <functional>
#include <limits>

#include "saleslist/workbook/Workbook.h"
#include "saleslist/workbook/XlsxReader.h"

namespace tolvane::test {

inline QString SheetText(const SheetData& sheet) {
  // The count holds the stored cells a text-less entry would add.
  QString out = QStringLiteral("%1x%2, %3 cells")
                    .arg(sheet.RowCount())
                    .arg(sheet.ColumnCount())
                    .arg(sheet.CellCount());
  sheet.ForEachCell([&](int row, int col, QStringView text) {
    out += QStringLiteral("\n%1,%2=").arg(row).arg(col) + text.toString();
  });
  return out;
}

// The reading's text, or its error as "error: " and the message.
inline QString ReadingText(const std::function<SheetData()>& read) {
  try {
    return SheetText(read());
  } catch (const WorkbookError& e) {
    return QStringLiteral("error: ") + e.Message();
  }
}

// The cells of a sheet (or the error), read in one piece and in two halves
// at once; and whether the two halves were joined.
struct HalvesReading {
  QString whole;
  QString halves;
  bool joined = false;
};
inline HalvesReading ReadBothWays(const std::function<SheetData()>& read) {
  HalvesReading reading;
  wb::SetSplitParseFrom(std::numeric_limits<qint64>::max());
  reading.whole = ReadingText(read);
  wb::SetSplitParseFrom(1);
  const int joined_before = wb::SecondHalvesJoined();
  reading.halves = ReadingText(read);
  reading.joined = wb::SecondHalvesJoined() > joined_before;
  wb::SetSplitParseFrom(std::numeric_limits<qint64>::max());
  return reading;
}

}  // namespace tolvane::test
