#pragma once

#include <QString>
#include <optional>

namespace tolvane {

// Plain decimal only: optional blanks, sign, digits with '.', optional exponent.
// Anything else (grouping, percent, currency, overflow) raises NumberError with
// "“%s”不是有效的数字" (NotANumberText).
double ParseNumber(const QString& text);
std::optional<double> TryParseNumber(const QString& text);
// The same acceptance rule on a long double, for the unit price arithmetic.
long double ParseNumberLong(const QString& text);

// At most 15 significant digits, no trailing zeros; exponent form ("1E20",
// "1.5E-6") for values that need more than 15 integer digits or are below 1E-5.
QString NumberToText(double value);

// x rounded to 15 significant digits, then to `decimals` places, halves away from zero.
double RoundToDecimals(double x, int decimals);

// "0.00": two decimals, halves away from zero (on the 15-digit decimal value).
QString FormatMoney(double value);

// The 15-significant-digit decimal form of x as digits and a decimal exponent:
// value = 0.d1d2d3... * 10^exponent. Digits carry no trailing zeros.
struct DecimalDigits {
  bool negative = false;
  QByteArray digits;  // empty for zero
  int exponent = 0;
};
DecimalDigits ToDecimalDigits(double x, int significant = 15);

// |x| rounded to 15 significant digits, then to `decimals` places (0 to 15),
// halves away from zero, as a whole number of units of 10^-decimals: the
// digits RoundDecimalText(ToDecimalDigits(x), decimals) writes, without the
// text. Nothing when x is not finite or the result does not fit in 64 bits.
std::optional<quint64> ScaledDecimal(double x, int decimals);

// Rounds a decimal number to `decimals` places, halves away from zero, and
// returns its plain text with exactly that many decimals.
QString RoundDecimalText(const DecimalDigits& d, int decimals);

}  // namespace tolvane
