// The scanner of the two big parts of an .xlsx, without the zip around them,
// where mutations reach the XML instead of breaking the deflate stream.
// Input: three bytes giving the length n of the shared strings part (little
// endian), n bytes of it, then the sheet part.
#include <QByteArrayView>

#include "saleslist/workbook/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t n = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16);
  if (n > size - 3) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  const QByteArrayView strings(bytes + 3, qsizetype(n));
  const QByteArrayView sheet(bytes + 3 + n, qsizetype(size - 3 - n));
  try {
    const tolvane::SheetData read =
        tolvane::wb::ReadSheetParts(strings, sheet, QStringLiteral("fuzz.xlsx"));
    read.ForEachCell([&](int row, int col, QStringView text) {
      if (row >= read.RowCount() || col >= read.ColumnCount()) __builtin_trap();
      if (text.size() > 32767) __builtin_trap();  // the cell limit held
    });
  } catch (const tolvane::WorkbookError&) {
  }
  return 0;
}
