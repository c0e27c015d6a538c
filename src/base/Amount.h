#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>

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

  friend bool operator==(Amount a, Amount b) { return a.ticks_ == b.ticks_; }

 private:
  int64_t ticks_ = 0;
};

}  // namespace tolvane

Q_DECLARE_METATYPE(tolvane::Amount)
