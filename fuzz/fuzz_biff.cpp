// The first reader on .xls files: the OLE2 compound file and the BIFF5/BIFF8
// workbook stream (or a bare stream without the compound file).
#include "FuzzCommon.h"
#include "saleslist/workbook/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = tolvane::fuzz::WriteInput(data, size, ".xls");
  try {
    const tolvane::SheetData sheet = tolvane::ReadFirstSheet(path);
    sheet.ForEachCell([&](int row, int col, QStringView) {
      if (row >= sheet.RowCount() || col >= sheet.ColumnCount()) __builtin_trap();
    });
  } catch (const tolvane::WorkbookError&) {
  }
  return 0;
}
