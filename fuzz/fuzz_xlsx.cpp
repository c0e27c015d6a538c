// The first reader on whole .xlsx files: the zip container, the package
// relationships, the workbook part, the shared strings and the sheet.
#include "FuzzCommon.h"
#include "saleslist/workbook/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = tolvane::fuzz::WriteInput(data, size, ".xlsx");
  try {
    const tolvane::SheetData sheet = tolvane::ReadFirstSheet(path);
    sheet.ForEachCell([&](int row, int col, QStringView) {
      if (row >= sheet.RowCount() || col >= sheet.ColumnCount()) __builtin_trap();
    });
  } catch (const tolvane::WorkbookError&) {
  }
  return 0;
}
