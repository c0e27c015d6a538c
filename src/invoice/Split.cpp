#include "invoice/Split.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/Decimal.h"
#include "base/Error.h"
#include "base/Number.h"
#include "invoice/LineFigures.h"
#include "saleslist/RowPlace.h"

namespace tolvane {

namespace {

using Int128 = __int128;

// More parts than this from one line is a typing error, not an invoice run;
// it would also hold every part in memory at once.
constexpr int64_t kMaxParts = 100000;

// How far below the first estimate of units per part the division looks for
// one whose every part keeps quantity × price = amount.
constexpr int kSizesTried = 64;

struct Group {
  std::vector<InvoiceLine> lines;
  Amount Net() const {
    Amount sum;
    for (const InvoiceLine& l : lines) sum += l.net;
    return sum;
  }
};

// A goods line and the one negative (discount) line right after it form a
// group; a negative line after a negative line is no discount and stands alone.
std::vector<Group> GroupsOf(const std::vector<InvoiceLine>& lines) {
  std::vector<Group> groups;
  bool after_goods = false;
  for (const InvoiceLine& line : lines) {
    const bool discount = line.amount < Amount() && after_goods;
    if (!discount) groups.emplace_back();
    groups.back().lines.push_back(line);
    after_goods = line.amount > Amount();
  }
  return groups;
}

QString RowText(int row) { return QStringLiteral("Excel表") + RowPlaceText(row); }

// round(numerator / denominator) in cents, halves away from zero; both positive.
int64_t RoundedCents(Int128 ticks_numerator, Int128 denominator) {
  const Int128 unit = denominator * 100;
  return int64_t((ticks_numerator * 2 + unit) / (unit * 2));
}

// Which figures a part must keep quantity × price = amount on: the list's
// own (price and amount in its price mode, as the 数电 workbook writes them)
// and the net ones the Kp file writes. Under 不含税 they are the same.
struct Rules {
  bool list_figures = true;
  bool net_figures = true;
};

// Divides one line over the limit by quantity. Works on magnitudes: `sign`
// is the amount's (a list of returns divides its negative lines the same way).
class Divider {
 public:
  Divider(const InvoiceLine& line, PriceMode mode, Amount limit, const Decimal& price,
          const Decimal& net_price, int64_t quantity)
      : line_(line),
        mode_(mode),
        limit_(limit),
        price_(price),
        net_price_(net_price),
        quantity_(quantity < 0 ? -quantity : quantity),
        quantity_sign_(quantity < 0 ? -1 : 1),
        sign_(line.amount < Amount() ? -1 : 1),
        total_(line.amount.Ticks() < 0 ? -line.amount.Ticks() : line.amount.Ticks()) {}

  int64_t Quantity() const { return quantity_; }

  // The parts of `per_part` units each (the last part the rest), or nothing
  // when no choice of amounts keeps every part within the rules and the limit.
  std::optional<std::vector<InvoiceLine>> Divide(int64_t per_part, Rules rules) const {
    if (per_part < 1 || per_part >= quantity_) return std::nullopt;
    const int64_t count = (quantity_ + per_part - 1) / per_part;
    if (count > kMaxParts) return std::nullopt;
    const int64_t last_units = quantity_ - (count - 1) * per_part;
    const int64_t rest = total_ % 100;  // ticks below a cent stay with the last part
    const int64_t total_cents = (total_ - rest) / 100;
    const auto full = Allowed(per_part, 0, rules);
    const auto last = Allowed(last_units, rest, rules);
    if (!full || !last) return std::nullopt;
    // The cents of all parts but the last: within what those parts allow and
    // leaving the last part an amount it allows.
    const Int128 low =
        std::max(Int128(count - 1) * full->first, Int128(total_cents - last->second));
    const Int128 high =
        std::min(Int128(count - 1) * full->second, Int128(total_cents - last->first));
    if (low > high) return std::nullopt;

    // Cumulative rounding: part k ends at round(A·Cₖ/Q), so every part is as
    // close to its units × price as the line's own amount allows; where a
    // part's rule or the limit needs another cent, the nearest allowed cut.
    const auto target = [&](int64_t units_done) {
      return RoundedCents(Int128(total_) * units_done, quantity_);
    };
    const Int128 end = std::clamp(Int128(target((count - 1) * per_part)), low, high);
    std::vector<InvoiceLine> parts;
    parts.reserve(size_t(count));
    Int128 done = 0;
    for (int64_t k = 1; k < count; ++k) {
      const int64_t remaining = count - 1 - k;  // full parts after this one
      const Int128 from = std::max(done + full->first, end - remaining * full->second);
      const Int128 to = std::min(done + full->second, end - remaining * full->first);
      const Int128 cut = std::clamp(Int128(target(k * per_part)), from, to);
      parts.push_back(Part(per_part, Amount::FromTicks(int64_t(cut - done) * 100 * sign_)));
      done = cut;
    }
    parts.push_back(Part(last_units, Amount::FromTicks((total_ - int64_t(done) * 100) * sign_)));
    return parts;
  }

 private:
  // A part of `units` units and the given amount in the price mode; its tax
  // follows the per-line rule on its own amount.
  InvoiceLine Part(int64_t units, Amount amount) const {
    InvoiceLine part = line_;
    part.quantity = QString::number(units * quantity_sign_);
    part.amount = amount;
    const LineAmounts derived = DeriveAmounts(amount.ToDouble(), line_.rate_value, mode_);
    part.tax = Amount::FromDouble(derived.tax);
    part.net = mode_ == PriceMode::TaxInclusive ? (amount - part.tax).RoundedToCents()
                                                : amount.RoundedToCents();
    part.gross = part.net + part.tax;
    part.divided = true;
    return part;
  }

  bool Fits(int64_t units, Amount amount, Rules rules) const {
    const InvoiceLine part = Part(units, amount);
    const Amount net = part.net < Amount() ? -part.net : part.net;
    if (net > limit_) return false;
    const Decimal signed_units = Decimal::FromInteger(units * quantity_sign_);
    if (rules.list_figures) {
      const auto gross = CompareProduct(signed_units, price_, part.amount.RoundedToCents());
      if (!gross || !gross->within_cent) return false;
    }
    if (rules.net_figures) {
      const auto net_figures = CompareProduct(signed_units, net_price_, part.net);
      if (!net_figures || !net_figures->within_cent) return false;
    }
    return true;
  }

  // The cents c for which a part of `units` units with the amount
  // rest + c × 100 ticks keeps the rules: a range, since each rule bounds the
  // amount from below or above. Nothing when there is none.
  std::optional<std::pair<int64_t, int64_t>> Allowed(int64_t units, int64_t rest,
                                                     Rules rules) const {
    const long double exact = (long double)units * price_.Abs().ToLongDouble() * 100.0L;
    if (!std::isfinite(exact) || exact > 9e16L) return std::nullopt;
    const int64_t centre = std::llround(exact - (long double)rest / 100.0L);
    const auto fits = [&](int64_t c) {
      return c >= 0 && Fits(units, Amount::FromTicks((rest + c * 100) * sign_), rules);
    };
    // Within two cents of units × price lies everything the rule allows.
    std::optional<int64_t> nearest;
    for (int64_t step = 0; step <= 4 && !nearest; ++step) {
      if (fits(centre - step)) {
        nearest = centre - step;
      } else if (fits(centre + step)) {
        nearest = centre + step;
      }
    }
    if (!nearest) return std::nullopt;
    int64_t low = *nearest;
    int64_t high = *nearest;
    while (low > *nearest - 4 && fits(low - 1)) --low;
    while (high < *nearest + 4 && fits(high + 1)) ++high;
    return std::make_pair(low, high);
  }

  const InvoiceLine& line_;
  PriceMode mode_;
  Amount limit_;
  Decimal price_;
  Decimal net_price_;
  int64_t quantity_;
  int quantity_sign_;
  int sign_;
  int64_t total_;  // |amount| in ticks
};

// The parts of a single line over the limit, or why it cannot be divided.
std::variant<std::vector<InvoiceLine>, SplitRefusal> DivideOverLimit(const InvoiceLine& line,
                                                                     Amount limit, PriceMode mode,
                                                                     bool kp_figures) {
  const QString row = RowText(line.source_row);
  const auto refuse = [&](const QString& why) { return SplitRefusal{line.source_row, row + why}; };
  if (line.quantity.isEmpty() || line.unit_price.isEmpty() || line.net_unit_price.isEmpty()) {
    return refuse(QStringLiteral("的不含税金额超过开票限额，但没有数量或单价，无法按数量拆分。"));
  }
  const std::optional<Decimal> quantity = Decimal::Parse(line.quantity);
  const std::optional<int64_t> units = quantity ? quantity->ToInteger() : std::nullopt;
  if (!units || *units > 1000000000000000LL || *units < -1000000000000000LL ||
      (*units >= -1 && *units <= 1)) {
    return refuse(
        QStringLiteral("的不含税金额超过开票限额，但数量不是大于1的整数，"
                       "无法按数量拆分。"));
  }
  const std::optional<Decimal> price = Decimal::Parse(line.unit_price);
  const std::optional<Decimal> net_price = Decimal::Parse(line.net_unit_price, Decimal::kMaxDigits);
  if (!price || !net_price || price->Sign() <= 0) {
    return refuse(QStringLiteral("的不含税金额超过开票限额，但单价不是正数，无法按数量拆分。"));
  }
  if ((*units < 0) != (line.amount < Amount())) {
    return refuse(QStringLiteral("的数量与金额一正一负，无法按数量拆分，请核对数量和金额。"));
  }
  const Divider divider(line, mode, limit, *price, *net_price, *units);
  const long double per_unit = net_price->ToLongDouble();
  const long double fitting = per_unit > 0 ? (long double)limit.Ticks() / 10000.0L / per_unit : 0;
  if (fitting < 1) {
    return refuse(QStringLiteral("的单价超过开票限额，一个单位也无法开在一张发票上，无法拆分。"));
  }
  const int64_t first =
      std::min<long double>(std::floor(fitting) + 1, (long double)(divider.Quantity() - 1));
  // Both files' figures where one division keeps both; else the file's own.
  std::vector<Rules> tries = {Rules{true, true}};
  if (mode == PriceMode::TaxInclusive) tries.push_back(Rules{!kp_figures, kp_figures});
  for (const Rules rules : tries) {
    for (int64_t per_part = first; per_part >= 1 && per_part > first - kSizesTried; --per_part) {
      if (auto parts = divider.Divide(per_part, rules)) return std::move(*parts);
    }
  }
  if ((divider.Quantity() + first - 1) / std::max<int64_t>(first, 1) > kMaxParts) {
    return refuse(QStringLiteral("需要拆成%1张以上的发票，请核对数量和开票限额。").arg(kMaxParts));
  }
  QString difference;
  if (const auto whole = CompareProduct(*quantity, *price, line.amount.RoundedToCents())) {
    if (whole->within_cent && kp_figures && mode == PriceMode::TaxInclusive) {
      return refuse(
          QStringLiteral("按数量拆分后，开票文件中各部分的不含税数量×单价与金额无法都"
                         "在0.01以内（含税单价换算为不含税单价后除不尽）；请改用不含税"
                         "金额和单价的清单，或改开数电发票。"));
    }
    difference = whole->DifferenceText();
  }
  return refuse(QStringLiteral("的数量×单价与金额相差%1，无法拆成每张发票都符合“数量×单价=金额”"
                               "（误差不超过0.01）的几部分，请核对数量、单价和金额。")
                    .arg(difference));
}

}  // namespace

SplitResult SplitInvoice(const Invoice& whole, const SplitOptions& options) {
  std::vector<Group> groups = GroupsOf(whole.lines);
  const int cap = options.max_lines;
  // A list of returns alone: the limit holds for the amounts without their sign.
  const bool all_negative = !whole.lines.empty() &&
                            std::none_of(whole.lines.cbegin(), whole.lines.cend(),
                                         [](const InvoiceLine& l) { return l.amount > Amount(); });
  const auto weight = [&](const Group& g) { return all_negative ? -g.Net() : g.Net(); };

  // Lines over the limit are divided first; the parts pack like other lines.
  if (options.by_limit) {
    std::vector<Group> divided;
    for (Group& g : groups) {
      if (weight(g) <= options.limit) {
        divided.push_back(std::move(g));
        continue;
      }
      if (g.lines.size() > 1) {
        return SplitRefusal{g.lines.front().source_row,
                            RowText(g.lines.front().source_row) +
                                QStringLiteral("的商品行与其折扣行的不含税金额合计超过开票限额，"
                                               "带折扣的商品行无法拆分。")};
      }
      auto parts = DivideOverLimit(g.lines.front(), options.limit, whole.mode, options.kp_figures);
      if (auto* refused = std::get_if<SplitRefusal>(&parts)) return *refused;
      for (InvoiceLine& part : std::get<std::vector<InvoiceLine>>(parts)) {
        Group one;
        one.lines.push_back(std::move(part));
        divided.push_back(std::move(one));
      }
    }
    groups = std::move(divided);
  }
  if (cap > 0) {
    for (const Group& g : groups) {
      if (int(g.lines.size()) > cap) {
        return SplitRefusal{g.lines.front().source_row,
                            RowText(g.lines.front().source_row) +
                                QStringLiteral("的商品行与其折扣行共%1行，超过每张发票最多%2行"
                                               "的限制，无法拆分。")
                                    .arg(g.lines.size())
                                    .arg(cap)};
      }
    }
  }

  std::vector<Invoice> invoices;
  Amount net;
  for (Group& g : groups) {
    const Amount group_net = weight(g);
    bool fits = !invoices.empty();
    if (fits && options.by_limit && net + group_net > options.limit) fits = false;
    if (fits && cap > 0 && invoices.back().lines.size() + g.lines.size() > size_t(cap)) {
      fits = false;
    }
    if (!fits) {
      Invoice& next = invoices.emplace_back();
      next.header = whole.header;
      next.mode = whole.mode;
      net = Amount();
    }
    for (InvoiceLine& l : g.lines) invoices.back().lines.push_back(std::move(l));
    net += group_net;
  }
  if (invoices.empty()) {
    Invoice& only = invoices.emplace_back();
    only.header = whole.header;
    only.mode = whole.mode;
  }
  return invoices;
}

}  // namespace tolvane
