#include "base/Number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/Error.h"
#include "base/SystemText.h"

namespace tolvane {

namespace {

// The C locale text of a plain decimal, built on the stack: numbers are read
// for every cell of a list, and a heap string each time costs more than the
// reading itself. Texts longer than the buffer are never plain short decimals
// worth the trouble, so they are simply refused by the caller's fallback.
class PlainDecimal {
 public:
  // Checks the plain decimal form of `text`; ok() is false when it is none.
  explicit PlainDecimal(const QString& text);
  bool ok() const { return ok_; }
  const char* c_str() const { return heap_.isEmpty() ? small_ : heap_.constData(); }
  qsizetype size() const { return size_; }

 private:
  void Append(char c) {
    if (heap_.isEmpty() && size_ + 1 < qsizetype(sizeof small_)) {
      small_[size_++] = c;
      small_[size_] = '\0';
      return;
    }
    if (heap_.isEmpty()) heap_ = QByteArray(small_, size_);
    heap_.append(c);
    ++size_;
  }

  char small_[64] = {};
  QByteArray heap_;
  qsizetype size_ = 0;
  bool ok_ = false;
};

PlainDecimal::PlainDecimal(const QString& text) {
  qsizetype i = 0;
  qsizetype n = text.size();
  while (i < n && text.at(i).unicode() <= 32) ++i;
  while (n > i && text.at(n - 1).unicode() <= 32) --n;
  if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) Append(char(text.at(i++).unicode()));
  bool digits = false;
  bool point = false;
  while (i < n) {
    const char16_t c = text.at(i).unicode();
    if (c >= u'0' && c <= u'9') {
      digits = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    // ".5" and "-.5" read as "0.5" and "-0.5".
    if (c == u'.' && !digits) Append('0');
    Append(char(c));
    ++i;
  }
  if (!digits && !point) return;
  if (!digits) Append('0');  // "." alone reads as zero
  if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
    Append('e');
    ++i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) Append(char(text.at(i++).unicode()));
    bool exp_digits = false;
    while (i < n && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9') {
      Append(char(text.at(i++).unicode()));
      exp_digits = true;
    }
    if (!exp_digits) return;
  }
  ok_ = i == n;
}

[[noreturn]] void ThrowNotANumber(const QString& text) { throw NumberError(NotANumberText(text)); }

}  // namespace

std::optional<double> TryParseNumber(const QString& text) {
  const PlainDecimal plain(text);
  if (!plain.ok()) return std::nullopt;
  // from_chars rounds as strtod does and needs no locale; it takes no '+', and
  // leaves overflow and underflow to strtod, whose results are kept.
  const char* first = plain.c_str();
  const char* last = first + plain.size();
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) value = std::strtod(plain.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

double ParseNumber(const QString& text) {
  const auto value = TryParseNumber(text);
  if (!value) ThrowNotANumber(text);
  return *value;
}

long double ParseNumberLong(const QString& text) {
  const PlainDecimal plain(text);
  if (!plain.ok()) ThrowNotANumber(text);
  const long double value = std::strtold(plain.c_str(), nullptr);
  if (!std::isfinite(value)) ThrowNotANumber(text);
  return value;
}

DecimalDigits ToDecimalDigits(double x, int significant) {
  DecimalDigits d;
  if (x == 0 || !std::isfinite(x)) return d;
  d.negative = x < 0;
  char buf[64];
  // d.dddde±XX, correctly rounded from the binary value; to_chars does what
  // printf's %.*e does without its locale and format parsing.
  const auto result = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x),
                                    std::chars_format::scientific, significant - 1);
  *result.ptr = '\0';
  char digits[64];
  int n = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  }
  const int exp10 = std::atoi(p + 1);
  while (n > 1 && digits[n - 1] == '0') --n;
  d.digits = QByteArray(digits, n);
  d.exponent = exp10 + 1;
  return d;
}

std::optional<quint64> ScaledDecimal(double x, int decimals) {
  if (!std::isfinite(x) || decimals < 0 || decimals > 15) return std::nullopt;
  if (x == 0) return 0;
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double magnitude = std::fabs(x);
  // Most values are short decimals already (an amount in cents). When a whole
  // number r < 10^15 of units reads back as exactly x, x is the double nearest
  // to that decimal, which then is also x rounded to 15 digits (x lies within
  // 2^-53 of it relatively, well inside half a unit of the 15th digit), and
  // it has no digits past `decimals` to round away.
  const double scaled = magnitude * kTens[decimals];
  if (scaled < 1e15) {
    const double r = std::nearbyint(scaled);
    if (r / kTens[decimals] == magnitude) return quint64(r);
  }
  // Otherwise the 15 significant digits as one integer m, x = m * 10^(exp10 - 14).
  char buf[64];
  const auto result =
      std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, 14);
  *result.ptr = '\0';
  quint64 m = 0;
  int digits = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') {
      m = m * 10 + quint64(*p - '0');
      ++digits;
    }
  }
  const int shift = std::atoi(p + 1) - (digits - 1) + decimals;  // m * 10^shift units
  static constexpr quint64 kPowers[] = {1ULL,
                                        10ULL,
                                        100ULL,
                                        1000ULL,
                                        10000ULL,
                                        100000ULL,
                                        1000000ULL,
                                        10000000ULL,
                                        100000000ULL,
                                        1000000000ULL,
                                        10000000000ULL,
                                        100000000000ULL,
                                        1000000000000ULL,
                                        10000000000000ULL,
                                        100000000000000ULL,
                                        1000000000000000ULL,
                                        10000000000000000ULL,
                                        100000000000000000ULL,
                                        1000000000000000000ULL,
                                        10000000000000000000ULL};
  if (shift >= 0) {
    // m < 10^digits: the product stays below 10^19.
    if (digits + shift > 19) return std::nullopt;
    return m * kPowers[shift];
  }
  if (-shift > digits) return 0;  // below a tenth of a unit
  const quint64 unit = kPowers[-shift];
  const quint64 kept = m / unit;
  // The first dropped digit is 5 or more exactly when the rest is half a unit or more.
  return (m % unit) * 2 >= unit ? kept + 1 : kept;
}

QString NumberToText(double value) {
  const DecimalDigits d = ToDecimalDigits(value);
  if (d.digits.isEmpty()) return QStringLiteral("0");
  QByteArray out;
  if (d.negative) out.append('-');
  const int n = int(d.digits.size());
  const int e = d.exponent;  // value = 0.digits * 10^e
  // Decided on the rounded digits: 9.9999999999999991E-6 rounds to 0.00001
  // and is written so, the way that text reads back.
  const bool fixed = e <= 15 && e >= -4;
  if (fixed) {
    if (e <= 0) {
      out.append("0.");
      out.append(QByteArray(-e, '0'));
      out.append(d.digits);
    } else if (e >= n) {
      out.append(d.digits);
      out.append(QByteArray(e - n, '0'));
    } else {
      out.append(d.digits.left(e));
      out.append('.');
      out.append(d.digits.mid(e));
    }
  } else {
    out.append(d.digits.at(0));
    if (n > 1) {
      out.append('.');
      out.append(d.digits.mid(1));
    }
    out.append('E');
    out.append(QByteArray::number(e - 1));
  }
  return QString::fromLatin1(out);
}

QString RoundDecimalText(const DecimalDigits& d, int decimals) {
  // Digits of the integer part and `decimals` fraction digits, then one more to round on.
  QByteArray all;                          // value * 10^decimals as digits, plus one rounding digit
  const int keep = d.exponent + decimals;  // number of digits before the rounding digit
  bool round_up = false;
  if (!d.digits.isEmpty() && keep >= 0) {
    QByteArray padded = d.digits;
    if (padded.size() < keep + 1) padded.append(QByteArray(keep + 1 - padded.size(), '0'));
    all = padded.left(keep);
    round_up = padded.at(keep) >= '5';
  }
  // Increment the kept digits when rounding up.
  if (round_up) {
    int i = int(all.size()) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i >= 0) {
      all[i] = char(all[i] + 1);
    } else {
      all.prepend('1');
    }
  }
  if (all.size() < decimals + 1) all.prepend(QByteArray(decimals + 1 - all.size(), '0'));
  QByteArray text = all.left(all.size() - decimals);
  if (decimals > 0) text += '.' + all.right(decimals);
  bool zero = true;
  for (char c : all) {
    if (c != '0') zero = false;
  }
  if (d.negative && !zero) text.prepend('-');
  return QString::fromLatin1(text);
}

double RoundToDecimals(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  // Both steps exact in integers; one division of two exact doubles is
  // correctly rounded, as reading the decimal text back would be.
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (const auto scaled = ScaledDecimal(x, decimals); scaled && *scaled <= (quint64(1) << 53)) {
    if (*scaled == 0) return 0;
    const double magnitude = double(*scaled) / kTens[decimals];
    return x < 0 ? -magnitude : magnitude;
  }
  return std::strtod(RoundDecimalText(ToDecimalDigits(x), decimals).toLatin1().constData(),
                     nullptr);
}

QString FormatMoney(double value) { return RoundDecimalText(ToDecimalDigits(value), 2); }

}  // namespace tolvane
