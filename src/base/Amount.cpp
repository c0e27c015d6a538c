#include "base/Amount.h"

#include <cmath>

#include "base/Error.h"
#include "base/Number.h"

namespace tolvane {

Amount Amount::FromDouble(double x) {
  // 9e14 yuan keeps ticks well inside int64 and the double exact to 1/10000.
  if (!std::isfinite(x) || std::fabs(x) >= 9e14) {
    throw NumberError(
        QStringLiteral("'%1' is not a valid floating point value").arg(NumberToText(x)));
  }
  const QString text = RoundDecimalText(ToDecimalDigits(x), 4);
  QString digits = text;
  digits.remove(u'.');
  return FromTicks(digits.toLongLong());
}

QString Amount::ToDisplayText() const {
  const bool negative = ticks_ < 0;
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(ticks_) : uint64_t(ticks_);
  const uint64_t cents = (magnitude + 50) / 100;  // halves away from zero
  QString text = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar(u'0'));
  if (negative && cents != 0) text.prepend(u'-');
  return text;
}

}  // namespace tolvane
