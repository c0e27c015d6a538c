// The check of the invoices as a file writes them (see CheckWrittenInvoices).
#include <algorithm>

#include "invoice/Check.h"
#include "invoice/LineFigures.h"

namespace tolvane {

namespace {

using Level = Finding::Level;

void CheckFigures(const InvoiceLine& line, PriceMode mode, const CheckOptions& options,
                  std::vector<Finding>& out) {
  const FiguresOf file = options.shudian ? FiguresOf::kShudianWorkbook : FiguresOf::kKpFile;
  const bool net_figures = file == FiguresOf::kKpFile && mode == PriceMode::TaxInclusive;
  // An undivided line writes the sheet's own figures, which the sheet's check
  // has seen, unless the Kp file turns them into net ones.
  if (!line.divided && !net_figures) return;
  const std::optional<WrittenFigures> figures = WrittenFiguresOf(line, file);
  if (!figures) return;
  const std::optional<ProductComparison> product = CompareWrittenFigures(*figures);
  if (!product || product->within_cent) return;
  QString text;
  if (net_figures) {
    text = QStringLiteral(
               "开票文件按不含税写入%1数量%2×单价%3=%4，与不含税金额%5相差%6，"
               "超过0.01，开票软件可能拒绝；请核对含税单价与金额，或改用不含税清单")
               .arg(line.divided ? QStringLiteral("（拆分后的一部分）") : QString(),
                    figures->quantity, figures->price, product->ProductText(),
                    figures->amount.ToDisplayText(), product->DifferenceText());
  } else {
    text = QStringLiteral(
               "拆分后的一部分：数量%1×单价%2=%3，与金额%4相差%5，超过0.01，"
               "开票软件将拒绝；请核对数量、单价和金额")
               .arg(figures->quantity, figures->price, product->ProductText(),
                    figures->amount.ToDisplayText(), product->DifferenceText());
  }
  // The parts are the split's own making: they must keep the rule. An
  // undivided 含税 line keeps the sheet's agreed amount, so there it is a warning.
  out.push_back(Finding{line.source_row, kAmount,
                        net_figures && !line.divided ? Level::kWarning : Level::kError, text});
}

}  // namespace

std::vector<Finding> CheckWrittenInvoices(const std::vector<Invoice>& invoices,
                                          const CheckOptions& options) {
  std::vector<Finding> out;
  const bool several = invoices.size() > 1;
  for (size_t n = 0; n < invoices.size(); ++n) {
    const Invoice& invoice = invoices[n];
    if (invoice.lines.empty()) continue;
    const int first_row = invoice.lines.front().source_row;
    const QString which =
        several ? QStringLiteral("第%1张发票").arg(n + 1) : QStringLiteral("发票");
    for (const InvoiceLine& line : invoice.lines) CheckFigures(line, invoice.mode, options, out);

    const bool returns = std::none_of(invoice.lines.cbegin(), invoice.lines.cend(),
                                      [](const InvoiceLine& l) { return l.amount > Amount(); });
    const Amount net = returns ? -invoice.NetTotal() : invoice.NetTotal();
    if (options.split.by_limit && net > options.split.limit) {
      out.push_back(
          Finding{first_row, -1, Level::kError,
                  QStringLiteral("%1的不含税金额%2超过开票限额%3，开票软件将拒绝")
                      .arg(which, net.ToDisplayText(), options.split.limit.ToDisplayText())});
    }
    const int cap = options.split.max_lines;
    if (cap > 0 && int(invoice.lines.size()) > cap) {
      out.push_back(Finding{first_row, -1, Level::kError,
                            QStringLiteral("%1有%2行，超过每张发票最多%3行的限制")
                                .arg(which)
                                .arg(invoice.lines.size())
                                .arg(cap)});
    }
    // A discount line belongs on the invoice of the goods line it follows.
    const InvoiceLine& head = invoice.lines.front();
    if (n > 0 && head.amount < Amount() && !invoices[n - 1].lines.empty() &&
        invoices[n - 1].lines.back().amount > Amount() &&
        invoices[n - 1].lines.back().list_line + 1 == head.list_line) {
      out.push_back(Finding{head.source_row, kAmount, Level::kError,
                            QStringLiteral("折扣行与其商品行（第%1行）分在了两张发票上，"
                                           "开票软件将拒绝")
                                .arg(invoices[n - 1].lines.back().source_row)});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Finding& a, const Finding& b) { return a.row < b.row; });
  return out;
}

}  // namespace tolvane
