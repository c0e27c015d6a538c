#include "base/AmountWords.h"

#include <cstdint>

namespace tolvane {

namespace {

constexpr char16_t kDigits[] = u"零壹贰叁肆伍陆柒捌玖";
constexpr char16_t kPlaces[] = u"\0拾佰仟";

// The yuan part: digits from the most significant, each nonzero digit with
// its place inside the group, the group's name after the group's last digit.
void AppendYuan(QString& out, uint64_t yuan) {
  int digits[20];
  int count = 0;
  for (uint64_t rest = yuan; rest != 0; rest /= 10) digits[count++] = int(rest % 10);
  bool zeros_pending = false;
  for (int place = count - 1; place >= 0; --place) {
    const int digit = digits[place];
    if (digit == 0) {
      zeros_pending = true;
    } else {
      if (zeros_pending) out += kDigits[0];
      zeros_pending = false;
      out += kDigits[digit];
      if (place % 4 != 0) out += kPlaces[place % 4];
    }
    if (place == 0 || place % 4 != 0) continue;
    // A group boundary: 万 after a group that holds a digit, 亿 after
    // everything above it when any of that is nonzero (壹万亿, 壹万零壹亿).
    if (place % 8 == 4) {
      bool group_nonzero = false;
      for (int p = place; p < place + 4 && p < count; ++p) group_nonzero |= digits[p] != 0;
      if (group_nonzero) out += u'万';
    } else {
      out += u'亿';
    }
  }
}

}  // namespace

QString AmountInWords(Amount amount) {
  const int64_t ticks = amount.RoundedToCents().Ticks();
  const uint64_t cents = (ticks < 0 ? uint64_t(0) - uint64_t(ticks) : uint64_t(ticks)) / 100;
  if (cents == 0) return QStringLiteral("零圆整");
  const uint64_t yuan = cents / 100;
  const int jiao = int(cents / 10 % 10);
  const int fen = int(cents % 10);

  QString out;
  if (ticks < 0) out += u'负';
  if (yuan != 0) {
    AppendYuan(out, yuan);
    out += u'圆';
  }
  if (jiao == 0 && fen == 0) {
    out += u'整';
    return out;
  }
  if (jiao != 0) {
    out += kDigits[jiao];
    out += u'角';
  } else if (yuan != 0) {
    out += kDigits[0];
  }
  if (fen != 0) {
    out += kDigits[fen];
    out += u'分';
  }
  return out;
}

}  // namespace tolvane
