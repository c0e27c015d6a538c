#pragma once

#include <QString>

namespace tolvane {

// How every message names a line of the list: by its row in the Excel sheet
// (what the user mends) and by the grid's 序号 (what he sees), which is one
// less, the header being row 1. "第5行（序号4）".
inline QString RowPlaceText(int excel_row) {
  return QStringLiteral("第%1行（序号%2）").arg(excel_row).arg(excel_row - 1);
}

// A run of rows: "第5–7行（序号4–6）"; one row as RowPlaceText.
inline QString RowsPlaceText(int first_row, int last_row) {
  if (first_row == last_row) return RowPlaceText(first_row);
  return QStringLiteral("第%1–%2行（序号%3–%4）")
      .arg(first_row)
      .arg(last_row)
      .arg(first_row - 1)
      .arg(last_row - 1);
}

}  // namespace tolvane
