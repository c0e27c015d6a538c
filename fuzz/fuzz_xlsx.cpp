// The first reader on whole .xlsx files: the zip container, the package
// relationships, the workbook part, the shared strings and the sheet. Each
// input is read twice, the sheet in one piece and in two halves at once (the
// second from the package opened again): the same cells, or the same error.
#include <limits>

#include "FuzzCommon.h"
#include "saleslist/workbook/XlsxReader.h"

namespace {

QString Read(const QString& path) {
  try {
    const tolvane::SheetData sheet = tolvane::ReadFirstSheet(path);
    QString cells = QString::number(sheet.RowCount()) + u'x' +
                    QString::number(sheet.ColumnCount()) + u' ' +
                    QString::number(sheet.CellCount());
    sheet.ForEachCell([&](int row, int col, QStringView text) {
      if (row >= sheet.RowCount() || col >= sheet.ColumnCount()) __builtin_trap();
      cells += u'\n' + QString::number(row) + u',' + QString::number(col) + u'=' + text.toString();
    });
    return cells;
  } catch (const tolvane::WorkbookError& e) {
    return QStringLiteral("error: ") + e.Message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = tolvane::fuzz::WriteInput(data, size, ".xlsx");
  tolvane::wb::SetSplitParseFrom(std::numeric_limits<qint64>::max());
  const QString whole = Read(path);
  tolvane::wb::SetSplitParseFrom(1);
  const QString halves = Read(path);
  if (halves != whole) __builtin_trap();
  return 0;
}
