// The first reader on whole .xlsx files: the zip container, the package
// relationships, the workbook part, the shared strings and the sheet. Each
// input is read twice, the sheet in one piece and in two halves at once (the
// second from the package opened again): the same cells, or the same error.
#include <limits>

#include "FuzzCommon.h"
#include "saleslist/workbook/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = tolvane::fuzz::WriteInput(data, size, ".xlsx");
  const auto read = [&] { return tolvane::ReadFirstSheet(path); };
  tolvane::wb::SetSplitParseFrom(std::numeric_limits<qint64>::max());
  const QString whole = tolvane::fuzz::ReadingText(read);
  tolvane::wb::SetSplitParseFrom(1);
  const QString halves = tolvane::fuzz::ReadingText(read);
  if (halves != whole) __builtin_trap();
  return 0;
}
