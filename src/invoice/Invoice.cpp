#include "invoice/Invoice.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Decimal.h"
#include "base/Error.h"
#include "base/Number.h"
#include "base/SystemText.h"
#include "base/Text.h"

namespace tolvane {

namespace {

// The first 18 significant digits of |value|, rounded half away from zero on
// the exact binary value, and its decimal exponent (value = d.ddd * 10^exp10),
// by integer arithmetic: |value| = m * 2^e, and m * 5^k / 2^(-e-k) is
// value * 10^k held exactly for k up to 27 (5^27 < 2^64). False outside the
// range that covers (about 1E-10 to 1E17); printf settles those.
constexpr auto kPowersOfFive = [] {
  std::array<unsigned long long, 28> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

bool Exact18Digits(long double value, char* digits, int& digit_count, int& exp10) {
  int binary_exp = 0;
  const long double fraction = std::frexp(std::fabs(value), &binary_exp);
  const auto m = static_cast<unsigned long long>(std::ldexp(fraction, 64));
  const int e = binary_exp - 64;
  // |value| < 2^binary_exp: log10 lies within one of this; the loop below
  // corrects the estimate by a step either way.
  int estimate = int(std::floor((binary_exp - 1) * 0.30102999566398120));
  constexpr unsigned long long kLow = 100000000000000000ULL;  // 1E17
  constexpr unsigned long long kHigh = kLow * 10;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int k = 17 - estimate;
    if (k < 0 || k > 27) return false;
    const unsigned long long five = kPowersOfFive[k];
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * five;
    const int shift = -e - k;
    unsigned __int128 whole;
    bool round_up;
    if (shift <= 0) {
      if (shift < -60 || (scaled >> (127 + shift)) != 0) return false;
      whole = scaled << -shift;
      round_up = false;
    } else if (shift >= 127) {
      whole = 0;
      round_up = false;
    } else {
      whole = scaled >> shift;
      const unsigned __int128 rest = scaled - (whole << shift);
      round_up = rest >= (static_cast<unsigned __int128>(1) << (shift - 1));
    }
    if (whole >= kHigh) {
      ++estimate;
      continue;
    }
    if (whole < kLow) {
      --estimate;
      continue;
    }
    auto n = static_cast<unsigned long long>(whole) + (round_up ? 1 : 0);
    exp10 = estimate;
    if (n == kHigh) {
      n = kLow;
      ++exp10;
    }
    for (int i = 17; i >= 0; --i) {
      digits[i] = char('0' + n % 10);
      n /= 10;
    }
    digit_count = 18;
    return true;
  }
  return false;
}

[[noreturn]] void ThrowNotANumber(const QString& text) { throw NumberError(NotANumberText(text)); }

// Derives one line; throws NumberError when a number of the line is not one.
InvoiceLine DeriveLine(const SalesList& list, int i, PriceMode mode) {
  InvoiceLine line;
  line.list_line = i;
  line.source_row = i + 2;
  // A line break or tab in a cell (Alt+Enter) is one space in every file.
  line.name = ControlRunsAsSpaces(list.Text(i, kGoodsName));
  line.spec = ControlRunsAsSpaces(list.Text(i, kSpec));
  line.unit = ControlRunsAsSpaces(list.Text(i, kUnit));
  line.own_code = ControlRunsAsSpaces(list.Text(i, kOwnCode));
  line.policy_flag = list.Text(i, kPolicyFlag);
  line.zero_rate_flag = list.Text(i, kZeroRateFlag);
  line.policy_note = list.Text(i, kPolicyNote);
  line.deduction = list.Text(i, kDeduction);

  line.rate = list.Text(i, kTaxRate);
  line.rate_value = ParseNumber(line.rate);
  line.quantity = list.Text(i, kQuantity);
  line.unit_price = list.Text(i, kUnitPrice);
  if (!line.quantity.isEmpty() && !line.unit_price.isEmpty()) {
    // Extended precision from the texts themselves: a double quotient
    // differs in the last of the 18 digits the file shows.
    const std::optional<Decimal> parsed = Decimal::Parse(line.unit_price);
    if (!parsed) ThrowNotANumber(line.unit_price);
    const long double price = parsed->ToLongDouble();
    const long double net_price =
        mode == PriceMode::TaxInclusive ? price / (1.0L + ParseNumberLong(line.rate)) : price;
    if (!std::isfinite(net_price)) ThrowNotANumber(line.rate);
    line.net_unit_price = FormatGeneral18(net_price);
  }

  const std::optional<Amount> amount = list.AmountOf(i);
  if (!amount) ThrowNotANumber(QString());
  line.amount = *amount;
  const LineAmounts derived = DeriveAmounts(amount->ToDouble(), line.rate_value, mode);
  // A rate of -1 under the inclusive mode divides by zero; never write it as 0.00.
  if (!std::isfinite(derived.tax) || !std::isfinite(derived.net)) ThrowNotANumber(line.rate);
  // The tax keeps its rule (the double computation, rounded through 15 digits);
  // what follows from it is exact.
  line.tax = Amount::FromDouble(derived.tax);
  if (mode == PriceMode::TaxInclusive) {
    line.net = (line.amount - line.tax).RoundedToCents();
  } else {
    line.net = line.amount.RoundedToCents();
  }
  line.gross = line.net + line.tax;
  line.zero_rate = line.rate_value == 0;
  line.policy = DecidePolicyMark(line.rate_value, line.policy_flag, line.zero_rate_flag,
                                 line.policy_note, false);
  return line;
}

// The first 18 significant digits of |value| from printf's exact decimal
// expansion, for the values Exact18Digits leaves.
QByteArray PrintedDigits18(long double value, int& exp10) {
  constexpr int kSignificant = 18;
  char digit_buf[168];
  int digit_count = 0;
  auto print = [&](int precision) {
    char buf[168];
    std::snprintf(buf, sizeof buf, "%.*Le", precision, std::fabs(value));
    digit_count = 0;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') digit_buf[digit_count++] = *p;
    }
    exp10 = std::atoi(p + 1);
  };
  // 25 digits, correctly rounded, show the 19th digit as it is unless the
  // rounding carried into it; then digits 20 to 25 are zeros, and only a 5
  // there may have come from a 4 (a 9 that became 0 leaves the first 18
  // digits as the exact rounding would). That case, and an exact half, is
  // settled by 120 digits, which hold every long double of the plain range
  // exactly, so the digit after the 18th decides a half without double
  // rounding.
  print(24);
  bool ambiguous = digit_count == 25 && digit_buf[kSignificant] == '5';
  for (int i = kSignificant + 1; ambiguous && i < digit_count; ++i) {
    if (digit_buf[i] != '0') ambiguous = false;
  }
  if (ambiguous) print(120);
  QByteArray digits(digit_buf, digit_count);
  const bool round_up = digits.size() > kSignificant && digits.at(kSignificant) >= '5';
  digits.truncate(kSignificant);
  if (round_up) {
    int i = kSignificant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      digits[i] = char(digits[i] + 1);
    } else {
      digits.prepend('1');
      digits.chop(1);
      ++exp10;
    }
  }
  return digits;
}

}  // namespace

Amount Invoice::NetTotal() const {
  Amount sum;
  for (const InvoiceLine& l : lines) sum += l.net;
  return sum;
}

Amount Invoice::TaxTotal() const {
  Amount sum;
  for (const InvoiceLine& l : lines) sum += l.tax;
  return sum;
}

Amount Invoice::GrossTotal() const { return NetTotal() + TaxTotal(); }

InvoiceLinesResult BuildInvoiceLines(const SalesList& list, bool require_codes) {
  std::vector<InvoiceLine> lines;
  lines.reserve(size_t(list.LineCount()));
  const PriceMode mode = list.GetPriceMode();
  for (int i = 0; i < list.LineCount(); ++i) {
    if (list.IsBlank(i, kGoodsName)) break;  // the list ends at the first nameless line
    try {
      lines.push_back(DeriveLine(list, i, mode));
    } catch (const NumberError& e) {
      return NumberConversionError{i + 1, e.Message()};
    }
    if (list.IsBlank(i, kTaxCode)) {
      if (require_codes) return MissingTaxCode{i + 1};
      continue;
    }
    lines.back().code = CodeOf19Digits(Trim(list.TextRef(i, kTaxCode)));
  }
  return lines;
}

QString DocumentNumber(const QDateTime& document_time, int invoice_index, int invoice_count) {
  const QString time = QLocale::c().toString(document_time, QStringLiteral("yyyyMMddHHmmss"));
  if (invoice_count <= 1) return time;
  return time + u'-' + QStringLiteral("%1").arg(invoice_index + 1, 2, 10, QChar(u'0'));
}

void NumberInvoices(std::vector<Invoice>& invoices, const QDateTime& document_time) {
  const int count = int(invoices.size());
  for (int i = 0; i < count; ++i) {
    invoices[size_t(i)].document_number = DocumentNumber(document_time, i, count);
  }
}

void NumberInvoices(std::vector<Invoice>& invoices, const std::vector<QString>& numbers) {
  for (size_t i = 0; i < invoices.size() && i < numbers.size(); ++i) {
    invoices[i].document_number = numbers[i];
  }
}

QString FormatGeneral18(long double value) {
  if (value == 0 || !std::isfinite(value)) return QStringLiteral("0");
  // The 18 significant digits of |value| (no point), and the exponent
  // (value = d.ddd * 10^exp10).
  char digits[18];
  int n = 0;
  int exp10 = 0;
  if (!Exact18Digits(value, digits, n, exp10)) {
    const QByteArray printed = PrintedDigits18(value, exp10);
    n = int(std::min<qsizetype>(printed.size(), 18));
    std::memcpy(digits, printed.constData(), size_t(n));
  }
  while (n > 1 && digits[n - 1] == '0') --n;

  // At most a sign, "0.", four zeros and 18 digits, or the exponent form.
  char out[48];
  int w = 0;
  const auto put = [&](char c) { out[w++] = c; };
  const auto put_digits = [&](int from, int to) {
    for (int i = from; i < to; ++i) put(digits[i]);
  };
  if (value < 0) put('-');
  if (exp10 >= -5 && exp10 <= 17) {
    if (exp10 < 0) {
      put('0');
      put('.');
      for (int i = 0; i < -exp10 - 1; ++i) put('0');
      put_digits(0, n);
    } else if (exp10 + 1 >= n) {
      put_digits(0, n);
      for (int i = 0; i < exp10 + 1 - n; ++i) put('0');
    } else {
      put_digits(0, exp10 + 1);
      put('.');
      put_digits(exp10 + 1, n);
    }
  } else {
    put(digits[0]);
    if (n > 1) {
      put('.');
      put_digits(1, n);
    }
    w += std::snprintf(out + w, sizeof out - size_t(w), "E%d", exp10);
  }
  return QString::fromLatin1(out, w);
}

}  // namespace tolvane
