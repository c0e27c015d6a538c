#include "app/InvoicePreviewDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "saleslist/RowPlace.h"

namespace tolvane {

namespace {

QString RowsText(const Invoice& invoice) {
  if (invoice.lines.empty()) return {};
  return RowsPlaceText(invoice.lines.front().source_row, invoice.lines.back().source_row);
}

}  // namespace

InvoicePreviewDialog::InvoicePreviewDialog(const std::vector<Invoice>& invoices, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("InvoicePreviewDialog"));
  setWindowTitle(QStringLiteral("发票拆分预览"));
  auto* layout = new QVBoxLayout(this);
  Amount net;
  Amount tax;
  for (const Invoice& inv : invoices) {
    net += inv.NetTotal();
    tax += inv.TaxTotal();
  }
  auto* summary =
      new QLabel(QStringLiteral("共 %1 张发票，不含税金额 %2，税额 %3，价税合计 %4")
                     .arg(invoices.size())
                     .arg(net.ToDisplayText(), tax.ToDisplayText(), (net + tax).ToDisplayText()),
                 this);
  summary->setObjectName(QStringLiteral("preview_summary"));
  layout->addWidget(summary);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("preview_tree"));
  tree_->setHeaderLabels({QStringLiteral("发票 / 商品名称"), QStringLiteral("Excel行（序号）"),
                          QStringLiteral("不含税金额"), QStringLiteral("税额"),
                          QStringLiteral("价税合计")});
  tree_->setUniformRowHeights(true);
  for (size_t i = 0; i < invoices.size(); ++i) {
    const Invoice& inv = invoices[i];
    auto* top = new QTreeWidgetItem(
        tree_, {QStringLiteral("第 %1 张（%2 行）").arg(i + 1).arg(inv.lines.size()), RowsText(inv),
                inv.NetTotal().ToDisplayText(), inv.TaxTotal().ToDisplayText(),
                inv.GrossTotal().ToDisplayText()});
    for (const InvoiceLine& line : inv.lines) {
      new QTreeWidgetItem(
          top, {line.name + (line.quantity.isEmpty() || line.net_unit_price.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" ×") + line.quantity),
                RowPlaceText(line.source_row), line.net.ToDisplayText(), line.tax.ToDisplayText(),
                line.gross.ToDisplayText()});
    }
    for (int c = 2; c <= 4; ++c) top->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (invoices.size() <= 20) tree_->expandAll();
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(tree_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(720, 480);
}

}  // namespace tolvane
