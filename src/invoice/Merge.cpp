/*
 * Merges repeated goods lines of one invoice and adds their quantities exactly, with no floating
 * point on the quantity text. A local digits-and-scale Decimal is parsed from text, added after
 * both sides are brought to the same scale, and printed back without trailing zeros.
 * MergeIdenticalLines walks the lines once. A hash maps each key to the index of its first kept
 * line in a new vector, and that vector replaces the input at the end.
 */
#include "invoice/Merge.h"

#include <QHash>
#include <optional>

namespace tolvane {

namespace {

// A plain decimal as digits and a scale: value = digits / 10^scale.
struct Decimal {
  __int128 digits = 0;
  int scale = 0;
};

// Thirty digits keep every parsed value below 10^30, well inside the roughly 1.7×10^38 range of
// __int128.
constexpr int kMaxDigits = 30;  // well inside __int128

std::optional<Decimal> ParseDecimal(const QString& text) {
  Decimal d;
  qsizetype i = 0;
  bool negative = false;
  // One leading sign is taken, and "+" leaves the value positive. A second sign fails at the digit
  // check below.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int count = 0;
  bool point = false;
  bool any = false;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    // Only the first point is taken. A second one reaches the digit check and fails, so "1.2.3" is
    // no number.
    if (c == u'.' && !point) {
      point = true;
      continue;
    }
    if (c < u'0' || c > u'9') return std::nullopt;
    any = true;
    // Leading zeros count here too: the limit is on digits written, not on significant digits.
    if (++count > kMaxDigits) return std::nullopt;
    d.digits = d.digits * 10 + (c.unicode() - u'0');
    if (point) ++d.scale;
  }
  // Text with no digit at all ("", "-", ".") is no number; "5." and ".5" both are.
  if (!any) return std::nullopt;
  if (negative) d.digits = -d.digits;
  return d;
}

QString DecimalText(Decimal d) {
  // Only fractional zeros are dropped: "1.200" (1200, scale 3) becomes (12, scale 1) and prints as
  // "1.2", while "100" keeps its zeros.
  while (d.scale > 0 && d.digits % 10 == 0) {
    d.digits /= 10;
    --d.scale;
  }
  const bool negative = d.digits < 0;
  __int128 v = negative ? -d.digits : d.digits;
  QString digits;
  do {
    digits.prepend(QChar(u'0' + int(v % 10)));
    v /= 10;
  } while (v != 0);
  while (digits.size() <= d.scale) digits.prepend(u'0');
  if (d.scale > 0) digits.insert(digits.size() - d.scale, u'.');
  return negative ? u'-' + digits : digits;
}

// What must be equal for two lines to become one.
QString KeyOf(const InvoiceLine& l) {
  // Joining with the 0x1F control character keeps "ab"+"c" and "a"+"bc" from giving the same key.
  const QChar sep(0x1F);
  return QStringList{l.name,
                     l.spec,
                     l.unit,
                     l.unit_price,
                     l.code,
                     l.rate,
                     l.zero_rate_flag,
                     l.own_code,
                     l.policy_flag,
                     l.policy_note,
                     l.deduction,
                     l.zero_rate ? QStringLiteral("1") : QStringLiteral("0"),
                     l.policy.policy_flag,
                     l.policy.zero_rate_flag,
                     l.policy.policy_note}
      .join(sep);
}

bool IsDiscount(const InvoiceLine& l) { return l.amount < Amount(); }

}  // namespace

std::optional<QString> AddDecimalTexts(const QString& a, const QString& b) {
  auto x = ParseDecimal(a);
  auto y = ParseDecimal(b);
  if (!x || !y) return std::nullopt;
  // Both are brought to the larger scale before adding: "1.5" (15, 1) plus "2" (2, 0) makes y (20,
  // 1), so the sum is (35, 1), which prints as "3.5".
  while (x->scale < y->scale) {
    x->digits *= 10;
    ++x->scale;
  }
  while (y->scale < x->scale) {
    y->digits *= 10;
    ++y->scale;
  }
  Decimal sum{x->digits + y->digits, x->scale};
  const __int128 limit = [] {
    __int128 v = 1;
    for (int i = 0; i < kMaxDigits; ++i) v *= 10;
    return v;
  }();
  // A sum of 10^30 or more in magnitude gives nothing.
  if (sum.digits >= limit || sum.digits <= -limit) return std::nullopt;
  return DecimalText(sum);
}

void MergeIdenticalLines(std::vector<InvoiceLine>& lines, PriceMode mode) {
  std::vector<InvoiceLine> merged;
  merged.reserve(lines.size());
  QHash<QString, size_t> first_of;  // key -> index in `merged`
  for (size_t i = 0; i < lines.size(); ++i) {
    InvoiceLine& line = lines[i];
    // A discount line and the line just before it stay where they are, so that each discount still
    // follows its goods line.
    const bool followed_by_discount = i + 1 < lines.size() && IsDiscount(lines[i + 1]);
    if (IsDiscount(line) || followed_by_discount) {
      merged.push_back(std::move(line));
      continue;
    }
    const QString key = KeyOf(line);
    const auto found = first_of.constFind(key);
    if (found != first_of.constEnd()) {
      InvoiceLine& into = merged[*found];
      std::optional<QString> quantity;
      // Two empty quantities merge into an empty one. An empty quantity beside a filled one fails
      // AddDecimalTexts and leaves the line unmerged.
      if (into.quantity.isEmpty() && line.quantity.isEmpty()) {
        quantity = QString();
      } else {
        quantity = AddDecimalTexts(into.quantity, line.quantity);
      }
      // When the quantities cannot be added, control falls through to push_back. The line is kept
      // as a line of its own, and its key still points at the earlier line.
      if (quantity) {
        into.quantity = *quantity;
        into.amount += line.amount;
        // The per-line rule, on the merged amount.
        const LineAmounts derived = DeriveAmounts(into.amount.ToDouble(), into.rate_value, mode);
        into.tax = Amount::FromDouble(derived.tax);
        into.net = mode == PriceMode::TaxInclusive ? (into.amount - into.tax).RoundedToCents()
                                                   : into.amount.RoundedToCents();
        into.gross = into.net + into.tax;
        into.merged_source_rows.push_back(line.source_row);
        continue;
      }
    } else {
      // Only the first line with a key is recorded, and every later line with that key is merged
      // into it.
      first_of.insert(key, merged.size());
    }
    merged.push_back(std::move(line));
  }
  lines = std::move(merged);
}

}  // namespace tolvane
