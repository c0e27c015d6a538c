#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace tolvane {

// Money as fixed point with four decimals: an integer count of 1/10000 yuan.
class Amount {
 public:
  constexpr Amount() = default;
  static constexpr Amount FromTicks(int64_t ticks) {
    Amount a;
    a.ticks_ = ticks;
    return a;
  }
  // Rounds to the nearest 0.0001 (halves away from zero, on the 15-digit
  // decimal value of x). Throws NumberError when x does not fit.
  static Amount FromDouble(double x);

  int64_t Ticks() const { return ticks_; }
  double ToDouble() const { return double(ticks_) / 10000.0; }
  // Two decimals, halves away from zero, minus sign, no grouping.
  QString ToDisplayText() const;
  // The same characters in place, for writers of many amounts.
  struct Chars {
    char16_t text[24];
    qsizetype size;
    QStringView View() const { return QStringView(text, size); }
  };
  Chars DisplayChars() const;

  // The same value rounded to whole cents, halves away from zero.
  Amount RoundedToCents() const;

  friend bool operator==(Amount a, Amount b) { return a.ticks_ == b.ticks_; }
  friend std::strong_ordering operator<=>(Amount a, Amount b) { return a.ticks_ <=> b.ticks_; }
  friend Amount operator-(Amount a) { return FromTicks(-a.ticks_); }
  // Sums are exact; they wrap only past 9.2e14 yuan, which CheckedAdd reports.
  friend Amount operator+(Amount a, Amount b) { return FromTicks(a.ticks_ + b.ticks_); }
  friend Amount operator-(Amount a, Amount b) { return FromTicks(a.ticks_ - b.ticks_); }
  Amount& operator+=(Amount b) {
    ticks_ += b.ticks_;
    return *this;
  }
  Amount& operator-=(Amount b) {
    ticks_ -= b.ticks_;
    return *this;
  }
  // a + b, or nothing when the sum leaves the range Amount can hold.
  static std::optional<Amount> CheckedAdd(Amount a, Amount b);
  static Amount FromYuan(int64_t yuan) { return FromTicks(yuan * 10000); }

 private:
  int64_t ticks_ = 0;
};

}  // namespace tolvane

Q_DECLARE_METATYPE(tolvane::Amount)
