// The number parser and writer. Besides not crashing: a number reads as Qt's
// own conversion reads it, a number's text reads back as the same text, and a cell text the xlsx
// reader keeps as it stands is what the number would be written as.
#include <QString>
#include <cmath>

#include "base/Number.h"
#include "base/Text.h"
#include "saleslist/workbook/XlsxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto parsed = tolvane::TryParseNumber(text);
  if (parsed) {
    // Whichever conversion reads it, the same decimal is the same double.
    bool ok = false;
    const double other = tolvane::Trim(text).toDouble(&ok);
    if (ok && other != *parsed) __builtin_trap();
  }
  if (parsed && std::isfinite(*parsed)) {
    const QString written = tolvane::NumberToText(*parsed);
    const auto again = tolvane::TryParseNumber(written);
    if (!again || tolvane::NumberToText(*again) != written) __builtin_trap();
    (void)tolvane::FormatMoney(*parsed);
    (void)tolvane::RoundToDecimals(*parsed, 2);
  }
  if (tolvane::wb::IsPlainNumberText(text)) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || tolvane::NumberToText(v) != text) __builtin_trap();
  }
  return 0;
}
