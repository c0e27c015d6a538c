// The scanner of the two big parts of an .xlsx, without the zip around them,
// where mutations reach the XML instead of breaking the deflate stream.
// Input: three bytes giving the length n of the shared strings part (little
// endian), n bytes of it, then the sheet part.
// Each input is read twice, in one piece and in two halves at once: the two
// readings must give the same cells, or the same error.
#include <QByteArrayView>
#include <limits>

#include "saleslist/workbook/XlsxReader.h"

namespace {

QString Read(QByteArrayView strings, QByteArrayView sheet) {
  try {
    const tolvane::SheetData read =
        tolvane::wb::ReadSheetParts(strings, sheet, QStringLiteral("fuzz.xlsx"));
    QString cells = QString::number(read.RowCount()) + u'x' + QString::number(read.ColumnCount()) +
                    u' ' + QString::number(read.CellCount());
    read.ForEachCell([&](int row, int col, QStringView text) {
      if (row >= read.RowCount() || col >= read.ColumnCount()) __builtin_trap();
      if (text.size() > 32767) __builtin_trap();  // the cell limit held
      cells += u'\n' + QString::number(row) + u',' + QString::number(col) + u'=' + text.toString();
    });
    return cells;
  } catch (const tolvane::WorkbookError& e) {
    return QStringLiteral("error: ") + e.Message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t n = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16);
  if (n > size - 3) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  const QByteArrayView strings(bytes + 3, qsizetype(n));
  const QByteArrayView sheet(bytes + 3 + n, qsizetype(size - 3 - n));
  tolvane::wb::SetSplitParseFrom(std::numeric_limits<qint64>::max());
  const QString whole = Read(strings, sheet);
  tolvane::wb::SetSplitParseFrom(1);
  const QString halves = Read(strings, sheet);
  if (halves != whole) __builtin_trap();
  return 0;
}
