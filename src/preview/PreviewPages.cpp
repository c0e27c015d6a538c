/*
 * Turns invoices into an ordered list of preview pages, and formats the text each cell prints.
 * LayOutPages takes the invoices in order and splits each one in one of two ways: into an invoice
 * page followed by 销货清单 pages, or into 数电 pages. When every invoice is done, it numbers all pages
 * across the whole preview. Each Printed function builds one cell's text from a line's fields;
 * PrintedTax relies on the exact words PrintedRate returns. No state is kept between calls.
 */
#include "preview/PreviewPages.h"

#include <algorithm>

#include "base/Text.h"

namespace tolvane {

namespace {

// The zero-rate mark the Kp file writes for the line.
QString ZeroRateMark(const InvoiceLine& line) {
  // A line that is not zero-rated has no mark, so PrintedRate never compares one.
  if (!line.zero_rate) return {};
  return Trim(line.policy.zero_rate_flag);
}

// A plain decimal text rounded to `decimals` places, halves away from zero,
// trailing zeros dropped. Other texts (an exponent form) are returned as they are.
QString RoundDecimalPlaces(const QString& text, int decimals) {
  QString digits = text;
  const bool negative = digits.startsWith(u'-');
  if (negative) digits.remove(0, 1);
  for (const QChar c : digits) {
    if (!c.isDigit() && c != u'.') return text;
  }
  qsizetype point = digits.indexOf(u'.');
  // A text with no point has nothing to round and comes back unchanged.
  if (point < 0) return text;
  QString whole = digits.left(point);
  QString fraction = digits.mid(point + 1);
  if (fraction.size() > decimals) {
    // Only the first dropped digit decides: "2.345" at 2 places sees '5' and becomes 2.35.
    const bool up = fraction[decimals] >= u'5';
    fraction.truncate(decimals);
    if (up) {
      // The carry runs over whole and fraction as one digit string. "9.999" at 2 places gives
      // "999", then "000", then "1000", which splits into whole "10" and fraction "00"; the
      // trailing zeros are chopped, leaving "10".
      QString all = whole + fraction;
      qsizetype i = all.size() - 1;
      while (i >= 0 && all[i] == u'9') all[i--] = u'0';
      if (i >= 0) {
        all[i] = QChar(all[i].unicode() + 1);
      } else {
        all.prepend(u'1');
      }
      whole = all.left(all.size() - decimals);
      fraction = all.right(decimals);
    }
  }
  while (fraction.endsWith(u'0')) fraction.chop(1);
  // A text such as ".5" has an empty whole part and prints as "0.5".
  if (whole.isEmpty()) whole = QStringLiteral("0");
  QString out = fraction.isEmpty() ? whole : whole + u'.' + fraction;
  // "-0.001" at 2 places rounds to "0", so the sign is dropped rather than printing "-0".
  const bool zero =
      std::all_of(out.begin(), out.end(), [](QChar c) { return c == u'0' || c == u'.'; });
  return negative && !zero ? u'-' + out : out;
}

}  // namespace

std::vector<PreviewPage> LayOutPages(const std::vector<Invoice>& invoices,
                                     const PreviewOptions& options) {
  std::vector<PreviewPage> pages;
  for (size_t i = 0; i < invoices.size(); ++i) {
    const int lines = int(invoices[i].lines.size());
    PreviewPage page;
    page.invoice = int(i);
    if (options.layout == PreviewLayout::kTaxControl) {
      // With 9 lines the invoice page prints 详见销货清单 and draws none of the lines itself.
      page.lines_on_list = lines > kInvoiceLineRows;
      page.line_count = page.lines_on_list ? 0 : lines;
      pages.push_back(page);
      if (!page.lines_on_list) continue;
      // This is a ceiling division: 45 lines give 3 list pages of 20, 20 and 5 lines.
      const int count = (lines + kListLineRows - 1) / kListLineRows;
      for (int n = 0; n < count; ++n) {
        PreviewPage list;
        list.kind = PreviewPage::Kind::kList;
        list.invoice = int(i);
        list.first_line = n * kListLineRows;
        list.line_count = std::min(kListLineRows, lines - list.first_line);
        list.number = n + 1;
        list.count = count;
        pages.push_back(list);
      }
      continue;
    }
    // 数电: pages filled in turn while more remain than the last page holds;
    // the last page, with the totals, keeps at least one line.
    std::vector<PreviewPage> own;
    int next = 0;
    // The `- 1` leaves at least one line for the last page. Tracing 30 lines: the first page takes
    // min(17, 29) = 17, the second min(17, 12) = 12, and the last page gets 1. With no lines at
    // all, one page with 0 lines is made.
    while (lines - next > kShudianLastLineRows) {
      const int take = std::min(kShudianLineRows, lines - next - 1);
      // `page` carries the invoice index set above into every page of this invoice.
      page.first_line = next;
      page.line_count = take;
      own.push_back(page);
      next += take;
    }
    page.first_line = next;
    page.line_count = lines - next;
    own.push_back(page);
    for (size_t n = 0; n < own.size(); ++n) {
      own[n].number = int(n) + 1;
      own[n].count = int(own.size());
      pages.push_back(own[n]);
    }
  }
  // Sheets are numbered only after all invoices are laid out, so `sheets` is the total for the
  // whole preview.
  for (size_t n = 0; n < pages.size(); ++n) {
    pages[n].sheet = int(n) + 1;
    pages[n].sheets = int(pages.size());
  }
  return pages;
}

QString PrintedItemName(const InvoiceLine& line, const PreviewOptions& options) {
  // A name that carries its own "*简称*" already is printed as it is.
  if (line.name.startsWith(u'*') && line.name.indexOf(u'*', 1) > 1) return line.name;
  const auto found = options.short_names.find(line.code);
  if (found == options.short_names.end() || IsBlank(found->second)) return line.name;
  return u'*' + found->second + u'*' + line.name;
}

QString PrintedRate(const InvoiceLine& line) {
  if (line.zero_rate) {
    const QString mark = ZeroRateMark(line);
    if (mark == u"1") return QStringLiteral("免税");
    if (mark == u"2") return QStringLiteral("不征税");
    return QStringLiteral("0%");
  }
  // 0.13 * 100 is 13.000000000000002: ten digits print it as 13.
  return QString::number(line.rate_value * 100, 'g', 10) + u'%';
}

QString PrintedTax(const InvoiceLine& line) {
  const QString rate = PrintedRate(line);
  // This compares the printed words, so any change to PrintedRate's texts must be made here too.
  if (rate == u"免税" || rate == u"不征税") return QStringLiteral("***");
  return line.tax.ToDisplayText();
}

QString PrintedUnitPrice(const InvoiceLine& line) {
  if (line.net_unit_price.isEmpty()) return {};
  return RoundDecimalPlaces(line.net_unit_price, 8);
}

QString PrintedQuantity(const InvoiceLine& line) {
  // Quantity follows the same rule as the unit price, so the two print together or not at all.
  return line.net_unit_price.isEmpty() ? QString() : line.quantity;
}

QString PrintedYuan(Amount amount) { return u'¥' + amount.ToDisplayText(); }

QString PreviewTitle(const PreviewOptions& options) {
  // Every type other than kSpecial prints the 普通发票 title.
  const bool special = options.invoice_type == ShudianInvoiceType::kSpecial;
  if (options.layout == PreviewLayout::kShudian) {
    return special ? QStringLiteral("电子发票（增值税专用发票）")
                   : QStringLiteral("电子发票（普通发票）");
  }
  return special ? QStringLiteral("增值税专用发票") : QStringLiteral("增值税普通发票");
}

QString DraftMark() { return QStringLiteral("预览，非正式发票"); }

}  // namespace tolvane
