/*
 * Reads decimal texts into exact significand-and-exponent values, turns them into integers, long
 * doubles and plain text, and compares quantity × price with an amount without binary rounding.
 * Parse rounds to the chosen digit count while it scans, then strips trailing zeros; equality and
 * ToInteger's bounds rely on that normal form. CompareProduct multiplies the two significands in
 * 128 bits and rescales the product to units of 10^-20 yuan. It then applies the cent rule, taking
 * into account whether truncation dropped a remainder. UnitsText renders those units for messages
 * only when they are asked for.
 */
#include "base/Decimal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tolvane {

namespace {

using Int128 = __int128;

// Holds 10^0 to 10^18, indexed by a digit count or an exponent; Parse's carry check and ToInteger
// read it, so indices must stay at most 18.
constexpr int64_t kPowers[] = {1LL,
                               10LL,
                               100LL,
                               1000LL,
                               10000LL,
                               100000LL,
                               1000000LL,
                               10000000LL,
                               100000000LL,
                               1000000000LL,
                               10000000000LL,
                               100000000000LL,
                               1000000000000LL,
                               10000000000000LL,
                               100000000000000LL,
                               1000000000000000LL,
                               10000000000000000LL,
                               100000000000000000LL,
                               1000000000000000000LL};

// Computes 10^n in 128 bits by repeated multiplication; callers keep n at most 38, the largest
// power of ten below the signed 128-bit limit of about 1.7 × 10^38.
Int128 Power128(int n) {
  Int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The comparison works in units of 10^-20 yuan: exact for every product of
// two 18-digit values that matters to a cent rule, and 10^18 yuan fit.
constexpr int kScale = 20;

// |units| at kScale as text, rounded half away from zero to at most 6
// decimals, at least 2.
QString UnitsText(Int128 units) {
  const bool negative = units < 0;
  Int128 magnitude = negative ? -units : units;
  // step is 10^14 units, so adding half of it before dividing rounds half away from zero to
  // millionths of a yuan: 1.2345675 yuan gives 1234568.
  const Int128 step = Power128(kScale - 6);
  magnitude = (magnitude + step / 2) / step;  // millionths
  QByteArray digits;
  do {
    digits.prepend(char('0' + int(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  // Padding to seven digits leaves at least one whole digit: 0.05 yuan (50000 millionths) becomes
  // 0050000, and then 0.05 once trailing zeros are trimmed.
  if (digits.size() < 7) digits.prepend(QByteArray(7 - digits.size(), '0'));
  QByteArray whole = digits.left(digits.size() - 6);
  QByteArray fraction = digits.right(6);
  while (fraction.size() > 2 && fraction.endsWith('0')) fraction.chop(1);
  QByteArray text = whole + '.' + fraction;
  // A negative value that rounds to nothing would otherwise print as -0.00.
  if (negative && text != QByteArray("0.00")) text.prepend('-');
  return QString::fromLatin1(text);
}

}  // namespace

std::optional<Decimal> Decimal::Parse(QStringView text, int significant) {
  // A digit count out of range is clamped rather than refused, so 0 acts as 1 and 30 acts as 18.
  significant = std::clamp(significant, 1, kMaxDigits);
  // i and n are narrowed past every code unit up to U+0020 at both ends, so control characters
  // count as blanks too.
  qsizetype i = 0;
  qsizetype n = text.size();
  while (i < n && text[i].unicode() <= 32) ++i;
  while (n > i && text[n - 1].unicode() <= 32) --n;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t digits = 0;
  int kept = 0;
  // Only the first digit beyond the kept ones decides the rounding: 1.2349 at 3 digits sees 4 and
  // stays 1.23.
  int first_dropped = -1;
  long long exponent = 0;  // value = digits * 10^exponent, before the text's own exponent
  bool any_digit = false;
  bool point = false;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      any_digit = true;
      const int d = c - u'0';
      // Leading zeros add no significant digit; after the point they only lower the exponent, so
      // 0.05 gives digits 5 and exponent -2.
      if (kept == 0 && d == 0) {
        if (point) --exponent;  // a leading zero
      } else if (kept < significant) {
        digits = digits * 10 + d;
        ++kept;
        if (point) --exponent;
      } else {
        // A dropped digit before the point still scales the value, so 1234 at 2 digits becomes 12
        // × 10^2; a dropped digit after the point is simply lost.
        if (first_dropped < 0) first_dropped = d;
        if (!point) ++exponent;
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      // Anything else ends the digits; an exponent or stray text is judged below.
      break;
    }
  }
  // A lone sign or an empty text fails, but "." alone passes and reads as zero.
  if (!any_digit && !point) return std::nullopt;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) exp_negative = text[i++] == u'-';
    long long value = 0;
    bool exp_digits = false;
    for (; i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9'; ++i) {
      // Exponent digits saturate at 100000, which avoids overflow and still lies far beyond the
      // range checks below.
      value = std::min(value * 10 + (text[i].unicode() - u'0'), 100000LL);
      exp_digits = true;
    }
    if (!exp_digits) return std::nullopt;
    exponent += exp_negative ? -value : value;
  }
  if (i != n) return std::nullopt;
  // Rounds the magnitude half away from zero. When the kept digits are all nines, the carry adds a
  // digit: 999 with a dropped 5 becomes 1000, which is stored as 100 with the exponent raised by
  // one.
  if (first_dropped >= 5) {
    ++digits;
    if (digits == kPowers[kept]) {
      digits /= 10;
      ++exponent;
    }
  }
  Decimal d;
  // Zero keeps the default exponent 0 and no sign, so -0 and 0e5 equal 0.
  if (digits == 0) return d;
  // As a double would: beyond its range is no number, below it is zero.
  const long long leading = exponent + kept - 1;
  if (leading > 308) return std::nullopt;
  if (leading < -330) return d;
  // Stripping trailing zeros gives every value one representation, which the defaulted operator==
  // depends on.
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
  d.significand_ = negative ? -digits : digits;
  // After the range checks the exponent lies within a few hundred of zero, so the int conversion
  // cannot overflow.
  d.exponent_ = int(exponent);
  return d;
}

Decimal Decimal::FromInteger(int64_t value) {
  Decimal d;
  // Keeps the normal form: 1200 is stored as 12 × 10^2.
  while (value != 0 && value % 10 == 0) {
    value /= 10;
    ++d.exponent_;
  }
  d.significand_ = value;
  if (value == 0) d.exponent_ = 0;
  return d;
}

std::optional<int64_t> Decimal::ToInteger() const {
  if (!IsInteger()) return std::nullopt;
  // An exponent above 18 has no kPowers entry, and any nonzero value there exceeds 64 bits anyway.
  if (exponent_ > 18) return std::nullopt;
  int64_t value = 0;
  // A product beyond int64, such as 10 × 10^18, is reported instead of wrapping.
  if (__builtin_mul_overflow(significand_, kPowers[exponent_], &value)) return std::nullopt;
  return value;
}

long double Decimal::ToLongDouble() const {
  // Where the long double holds 64 bits, the significand (below 10^18) and
  // 10^n up to n = 27 are exact in it, so one multiplication or division
  // rounds once, correctly: the value reading the text gives.
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    constexpr int kExactPowers = 27;
    if (exponent_ >= -kExactPowers && exponent_ <= kExactPowers) {
      long double power = 1;
      for (int i = 0; i < std::abs(exponent_); ++i) power *= 10;
      const auto significand = static_cast<long double>(significand_);
      return exponent_ < 0 ? significand / power : significand * power;
    }
  }
  // Otherwise the value goes through text such as "125E-40", so strtold rounds it once.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lldE%d", static_cast<long long>(significand_), exponent_);
  return std::strtold(buf, nullptr);
}

Decimal Decimal::Abs() const {
  Decimal d = *this;
  if (d.significand_ < 0) d.significand_ = -d.significand_;
  return d;
}

// The exponent places the point: 125 with exponent -1 gives 12.5, with -4 gives 0.0125, and with 2
// gives 12500.
QString Decimal::ToText() const {
  if (significand_ == 0) return QStringLiteral("0");
  QByteArray digits =
      QByteArray::number(static_cast<qlonglong>(significand_ < 0 ? -significand_ : significand_));
  QByteArray text;
  if (exponent_ >= 0) {
    text = digits + QByteArray(exponent_, '0');
  } else if (-exponent_ >= digits.size()) {
    text = "0." + QByteArray(-exponent_ - int(digits.size()), '0') + digits;
  } else {
    text = digits.left(digits.size() + exponent_) + '.' + digits.right(-exponent_);
  }
  if (significand_ < 0) text.prepend('-');
  return QString::fromLatin1(text);
}

std::optional<ProductComparison> CompareProduct(const Decimal& quantity, const Decimal& price,
                                                Amount amount) {
  const Int128 product = Int128(quantity.Significand()) * price.Significand();  // below 10^36
  // shift moves the product's exponent to 10^-20 units: 2.5 × 1.2 (25e-1 and 12e-1) gives product
  // 300 and shift 18, which is 3 × 10^20 units, or 3 yuan.
  const int shift = quantity.Exponent() + price.Exponent() + kScale;
  Int128 units = product;
  bool inexact = false;  // the exact product lies strictly beyond `units`, away from zero
  if (shift >= 0) {
    if (shift > 38) {
      if (product != 0) return std::nullopt;
    } else {
      // Checking the product against 10^38 / 10^shift before multiplying keeps the 128-bit
      // multiplication from overflowing.
      const Int128 limit = Power128(38) / Power128(shift);
      if (product > limit || product < -limit) return std::nullopt;
      units = product * Power128(shift);
    }
  } else if (-shift > 38) {
    // Shifting down more than 38 places leaves less than one unit; the result counts as zero but
    // is marked inexact unless the product was zero.
    units = 0;
    inexact = product != 0;
  } else {
    const Int128 divisor = Power128(-shift);
    units = product / divisor;  // towards zero
    inexact = product % divisor != 0;
  }
  // 10^18 yuan and more is no product anybody invoices.
  const Int128 bound = Power128(kScale + 18);
  // The bound is 10^38 units, which is 10^18 yuan.
  if (units >= bound || units <= -bound) return std::nullopt;
  // Ticks are scaled by 10^16 units, so one tick is 10^-4 yuan.
  const Int128 difference = units - Int128(amount.Ticks()) * Power128(kScale - 4);
  // One cent is 10^18 units.
  const Int128 cent = Power128(kScale - 2);
  bool within = false;
  // After truncation the exact product lies just beyond units, away from zero, so the boundary on
  // that side is open. For a positive product whose difference is exactly one cent, the true
  // difference is larger than a cent and the check fails.
  if (!inexact) {
    within = difference <= cent && difference >= -cent;
  } else if (product > 0) {
    within = difference < cent && difference >= -cent;  // true value in (d, d + 1)
  } else {
    within = difference <= cent && difference > -cent;  // true value in (d - 1, d)
  }
  // The difference is stored as a magnitude, and its text carries no sign.
  return ProductComparison(within, units, difference < 0 ? -difference : difference);
}

// The text is built only on request, because most lines pass the rule and never need it.
QString ProductComparison::ProductText() const { return UnitsText(units_); }

QString ProductComparison::DifferenceText() const { return UnitsText(difference_); }

}  // namespace tolvane
