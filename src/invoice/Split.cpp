#include "invoice/Split.h"

#include <cmath>

#include "base/Error.h"
#include "base/Number.h"
#include "saleslist/RowPlace.h"

namespace tolvane {

namespace {

struct Group {
  std::vector<InvoiceLine> lines;
  Amount Net() const {
    Amount sum;
    for (const InvoiceLine& l : lines) sum += l.net;
    return sum;
  }
};

std::vector<Group> GroupsOf(const std::vector<InvoiceLine>& lines) {
  std::vector<Group> groups;
  for (const InvoiceLine& line : lines) {
    const bool discount = line.amount < Amount() && !groups.empty();
    if (!discount) groups.emplace_back();
    groups.back().lines.push_back(line);
  }
  return groups;
}

QString RowText(int row) { return QStringLiteral("Excel表") + RowPlaceText(row); }

// A part of `line` with `units` units and the given amount in the price mode;
// its tax follows the ordinary per-line rule.
InvoiceLine PartOf(const InvoiceLine& line, long long units, Amount amount, PriceMode mode) {
  InvoiceLine part = line;
  part.quantity = QString::number(units);
  part.amount = amount;
  const LineAmounts derived = DeriveAmounts(amount.ToDouble(), line.rate_value, mode);
  part.tax = Amount::FromDouble(derived.tax);
  part.net = mode == PriceMode::TaxInclusive ? (amount - part.tax).RoundedToCents()
                                             : amount.RoundedToCents();
  part.gross = part.net + part.tax;
  return part;
}

// Divides a line over the limit into parts of at most `per_part` units.
std::vector<InvoiceLine> Divide(const InvoiceLine& line, long long quantity, long long per_part,
                                PriceMode mode) {
  const long double price = ParseNumberLong(line.unit_price);
  std::vector<InvoiceLine> parts;
  Amount given;
  for (long long done = 0; done < quantity; done += per_part) {
    const long long units = std::min(per_part, quantity - done);
    if (done + units == quantity) {
      parts.push_back(PartOf(line, units, line.amount - given, mode));
    } else {
      const Amount amount =
          Amount::FromDouble(RoundToDecimals(double(price * (long double)units), 2));
      parts.push_back(PartOf(line, units, amount, mode));
      given += amount;
    }
  }
  return parts;
}

bool PartsFit(const std::vector<InvoiceLine>& parts, Amount limit) {
  for (const InvoiceLine& p : parts) {
    if (p.net > limit) return false;
  }
  return true;
}

// The parts of a single line over the limit, or why it cannot be divided.
std::variant<std::vector<InvoiceLine>, SplitRefusal> DivideOverLimit(const InvoiceLine& line,
                                                                     Amount limit, PriceMode mode) {
  const QString row = RowText(line.source_row);
  if (line.quantity.isEmpty() || line.unit_price.isEmpty() || line.net_unit_price.isEmpty()) {
    return SplitRefusal{line.source_row,
                        row + QStringLiteral("的不含税金额超过开票限额，但没有数量或单价，"
                                             "无法按数量拆分。")};
  }
  const std::optional<double> quantity = TryParseNumber(line.quantity);
  if (!quantity || *quantity != std::floor(*quantity) || *quantity <= 1 || *quantity > 1e15) {
    return SplitRefusal{line.source_row,
                        row + QStringLiteral("的不含税金额超过开票限额，但数量不是大于1的整数，"
                                             "无法按数量拆分。")};
  }
  const long double net_price = ParseNumberLong(line.net_unit_price);
  long long per_part =
      net_price > 0 ? (long long)std::floor(limit.ToDouble() / double(net_price)) : 0;
  const long long units = (long long)*quantity;
  // Rounding a part's amount may push its net a cent over: take a unit less then.
  while (per_part >= 1) {
    std::vector<InvoiceLine> parts = Divide(line, units, std::min(per_part, units), mode);
    if (PartsFit(parts, limit)) return parts;
    --per_part;
  }
  return SplitRefusal{line.source_row,
                      row + QStringLiteral("的单价超过开票限额，一个单位也无法开在一张发票上，"
                                           "无法拆分。")};
}

}  // namespace

SplitResult SplitInvoice(const Invoice& whole, const SplitOptions& options) {
  std::vector<Group> groups = GroupsOf(whole.lines);
  const int cap = options.max_lines;

  // Lines over the limit are divided first; the parts pack like other lines.
  if (options.by_limit) {
    std::vector<Group> divided;
    for (Group& g : groups) {
      if (g.Net() <= options.limit) {
        divided.push_back(std::move(g));
        continue;
      }
      if (g.lines.size() > 1) {
        return SplitRefusal{g.lines.front().source_row,
                            RowText(g.lines.front().source_row) +
                                QStringLiteral("的商品行与其折扣行的不含税金额合计超过开票限额，"
                                               "带折扣的商品行无法拆分。")};
      }
      auto parts = DivideOverLimit(g.lines.front(), options.limit, whole.mode);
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
    const Amount group_net = g.Net();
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
