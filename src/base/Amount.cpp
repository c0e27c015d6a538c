#include "base/Amount.h"

#include <cmath>

#include "base/Error.h"
#include "base/Number.h"
#include "base/SystemText.h"

namespace tolvane {

Amount Amount::FromDouble(double x) {
  // 9e14 yuan keeps ticks well inside int64 and the double exact to 1/10000.
  if (!std::isfinite(x) || std::fabs(x) >= 9e14) {
    throw NumberError(NotANumberText(NumberToText(x)));
  }
  // Below 9e14 yuan the ticks always fit; the text is the rule's other spelling.
  if (const auto ticks = ScaledDecimal(x, 4)) {
    return FromTicks(x < 0 ? -qint64(*ticks) : qint64(*ticks));
  }
  const QString text = RoundDecimalText(ToDecimalDigits(x), 4);
  QString digits = text;
  digits.remove(u'.');
  return FromTicks(digits.toLongLong());
}

Amount Amount::RoundedToCents() const {
  const int64_t magnitude = ticks_ < 0 ? -ticks_ : ticks_;
  const int64_t cents = (magnitude + 50) / 100;
  return FromTicks((ticks_ < 0 ? -cents : cents) * 100);
}

std::optional<Amount> Amount::CheckedAdd(Amount a, Amount b) {
  int64_t sum = 0;
  // Keep the same bound as FromDouble, so that every sum still prints exactly.
  constexpr int64_t kMaxTicks = int64_t(9e14) * 10000;
  if (__builtin_add_overflow(a.ticks_, b.ticks_, &sum) || sum >= kMaxTicks || sum <= -kMaxTicks) {
    return std::nullopt;
  }
  return FromTicks(sum);
}

Amount::Chars Amount::DisplayChars() const {
  const bool negative = ticks_ < 0;
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(ticks_) : uint64_t(ticks_);
  uint64_t cents = (magnitude + 50) / 100;  // halves away from zero
  // Written from the end: two decimals, the point, then the yuan.
  char16_t reversed[24];
  int n = 0;
  const bool minus = negative && cents != 0;
  reversed[n++] = char16_t(u'0' + cents % 10);
  cents /= 10;
  reversed[n++] = char16_t(u'0' + cents % 10);
  cents /= 10;
  reversed[n++] = u'.';
  do {
    reversed[n++] = char16_t(u'0' + cents % 10);
    cents /= 10;
  } while (cents != 0);
  if (minus) reversed[n++] = u'-';
  Chars chars;
  chars.size = n;
  for (int i = 0; i < n; ++i) chars.text[i] = reversed[n - 1 - i];
  return chars;
}

QString Amount::ToDisplayText() const { return DisplayChars().View().toString(); }

}  // namespace tolvane
