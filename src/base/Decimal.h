#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

#include "base/Amount.h"

namespace tolvane {

// A quantity or unit price as a decimal number held exactly: significand ×
// 10^exponent, at most 18 significant digits. Read once from the cell's text,
// so that the check, the split and the files agree on one value, and
// quantity × price is compared with an amount without binary rounding.
class Decimal {
 public:
  // The significant digits a workbook number carries as read.
  static constexpr int kCellDigits = 15;
  // The most digits a value holds (the Kp file's unit price has 18).
  static constexpr int kMaxDigits = 18;

  constexpr Decimal() = default;

  // A plain decimal text (blanks around it, sign, digits with '.', optional
  // exponent), rounded to `significant` digits (1 to 18), halves away from
  // zero; nothing for any other text.
  static std::optional<Decimal> Parse(QStringView text, int significant = kCellDigits);
  // |value| below 10^18.
  static Decimal FromInteger(int64_t value);

  bool IsZero() const { return significand_ == 0; }
  int Sign() const { return significand_ < 0 ? -1 : significand_ > 0 ? 1 : 0; }
  bool IsInteger() const { return exponent_ >= 0 || significand_ == 0; }
  // The value when it is a whole number within 64 bits.
  std::optional<int64_t> ToInteger() const;
  // The nearest long double (64-bit significand), as reading the text would give.
  long double ToLongDouble() const;
  Decimal Abs() const;
  // Plain decimal text without trailing zeros ("12.5", "-0.003", "1000").
  QString ToText() const;

  int64_t Significand() const { return significand_; }
  int Exponent() const { return exponent_; }

  // The representation is normalised (no trailing zeros in the significand),
  // so equal values compare equal.
  friend bool operator==(const Decimal& a, const Decimal& b) = default;

 private:
  int64_t significand_ = 0;
  int exponent_ = 0;
};

// quantity × price compared with an amount, exactly; what the rule
// |quantity × price − amount| <= 0.01 needs, and its texts for a message.
// The texts are made only when asked: nearly every line is within the cent.
class ProductComparison {
 public:
  ProductComparison(bool within_cent, __int128 units, __int128 difference)
      : within_cent(within_cent), units_(units), difference_(difference) {}

  bool within_cent = false;
  // quantity × price, at most 6 decimals (rounded), at least 2
  QString ProductText() const;
  // |quantity × price − amount|, the same way
  QString DifferenceText() const;

 private:
  __int128 units_ = 0;       // at 10^-20 yuan
  __int128 difference_ = 0;  // at 10^-20 yuan, without its sign
};
// Nothing when the product is beyond 10^18.
std::optional<ProductComparison> CompareProduct(const Decimal& quantity, const Decimal& price,
                                                Amount amount);

}  // namespace tolvane
