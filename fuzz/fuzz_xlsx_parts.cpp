// The scanner of the two big parts of an .xlsx, without the zip around them,
// where mutations reach the XML instead of breaking the deflate stream.
// Input: three bytes giving the length n of the shared strings part (little
// endian), n bytes of it, then the sheet part.
// Each input is read twice, in one piece and in two halves at once: the two
// readings must give the same cells, or the same error.
#include <QByteArrayView>
#include <limits>

#include "FuzzCommon.h"
#include "saleslist/workbook/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t n = size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16);
  if (n > size - 3) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  const QByteArrayView strings(bytes + 3, qsizetype(n));
  const QByteArrayView sheet(bytes + 3 + n, qsizetype(size - 3 - n));
  const auto read = [&] {
    return tolvane::wb::ReadSheetParts(strings, sheet, QStringLiteral("fuzz.xlsx"));
  };
  tolvane::wb::SetSplitParseFrom(std::numeric_limits<qint64>::max());
  const QString whole = tolvane::fuzz::ReadingText(read);
  tolvane::wb::SetSplitParseFrom(1);
  const QString halves = tolvane::fuzz::ReadingText(read);
  if (halves != whole) __builtin_trap();
  return 0;
}
