/*
 * Shows a preview of a fixed list of invoices as pages, with a tree of invoices and pages beside
 * them. Relayout rebuilds pages_ from invoices_ and options_ with LayOutPages, refills the tree
 * and shows a page. PreviewPageWidget reads the pages, invoices, options and current page from the
 * dialog each time it paints. The layout and type boxes change options_ and call Relayout. The
 * zoom box and viewport resizes set the page widget's fixed size. The tree, both buttons and
 * PageUp/PageDown all go through ShowPage, which clamps current_. Print and SavePdf draw the same
 * pages to a printer or a PDF file.
 */
#include "app/InvoicePreviewDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/Interaction.h"
#include "preview/InvoicePainter.h"

#include "saleslist/RowPlace.h"

namespace tolvane {

// Draws the dialog's current page at the size the dialog gives it.
class PreviewPageWidget : public QWidget {
 public:
  explicit PreviewPageWidget(InvoicePreviewDialog& dialog) : dialog_(dialog) {
    setObjectName(QStringLiteral("preview_page"));
    // Every pixel is painted in paintEvent, so the toolkit need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // UpdateZoom adds twice this margin to the scaled page, so the page fills the widget less one
  // margin on each side.
  static constexpr int kMargin = 12;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    // With no pages only the grey background is drawn; otherwise ShowPage has already clamped
    // CurrentPage to a valid index.
    if (dialog_.Pages().empty()) return;
    const QRectF page = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // A darker copy of the page, shifted 4 pixels right and down, is drawn first as its shadow.
    painter.fillRect(page.translated(4, 4), QColor(80, 80, 80));
    PaintPreviewPage(painter, page, dialog_.Invoices(), dialog_.Options(),
                     dialog_.Pages()[size_t(dialog_.CurrentPage())]);
  }

 private:
  InvoicePreviewDialog& dialog_;
};

namespace {

QString RowsText(const Invoice& invoice) {
  // An invoice with no lines leaves its Excel row column empty; otherwise the range runs from its
  // first line's source row to its last line's.
  if (invoice.lines.empty()) return {};
  return RowsPlaceText(invoice.lines.front().source_row, invoice.lines.back().source_row);
}

QString PageName(const PreviewPage& page) {
  if (page.kind == PreviewPage::Kind::kList) {
    // Page 2 of a 3-page sales list reads "销货清单 第2/3页".
    return QStringLiteral("销货清单 第%1/%2页").arg(page.number).arg(page.count);
  }
  if (page.count > 1) return QStringLiteral("发票 第%1/%2页").arg(page.number).arg(page.count);
  // A one-page invoice whose lines are printed on the sales list is named so that it points to the
  // list.
  return page.lines_on_list ? QStringLiteral("发票（详见销货清单）") : QStringLiteral("发票");
}

}  // namespace

InvoicePreviewDialog::InvoicePreviewDialog(std::vector<Invoice> invoices, PreviewOptions options,
                                           Interaction& ui, QString pdf_folder, QString pdf_name,
                                           QWidget* parent)
    : QDialog(parent),
      invoices_(std::move(invoices)),
      options_(std::move(options)),
      ui_(ui),
      pdf_folder_(std::move(pdf_folder)),
      pdf_name_(std::move(pdf_name)) {
  setObjectName(QStringLiteral("InvoicePreviewDialog"));
  setWindowTitle(QStringLiteral("发票预览"));
  auto* layout = new QVBoxLayout(this);

  // The choices that change the drawing, the page, and the commands.
  auto* bar = new QHBoxLayout;
  layout_box_ = new QComboBox(this);
  layout_box_->setObjectName(QStringLiteral("preview_layout"));
  layout_box_->addItem(QStringLiteral("税控发票（开票文件）"));
  layout_box_->addItem(QStringLiteral("数电发票（数电导入表）"));
  // Each combo starts at the index that matches options_; the signals are connected only later, so
  // setting them here does not trigger Relayout.
  layout_box_->setCurrentIndex(options_.layout == PreviewLayout::kShudian ? 1 : 0);
  type_box_ = new QComboBox(this);
  type_box_->setObjectName(QStringLiteral("preview_type"));
  type_box_->addItem(QStringLiteral("普通发票"));
  type_box_->addItem(QStringLiteral("增值税专用发票"));
  type_box_->setCurrentIndex(options_.invoice_type == ShudianInvoiceType::kSpecial ? 1 : 0);
  zoom_box_ = new QComboBox(this);
  zoom_box_->setObjectName(QStringLiteral("preview_zoom"));
  zoom_box_->addItems({QStringLiteral("适合页面"), QStringLiteral("适合宽度"),
                       QStringLiteral("100%"), QStringLiteral("150%")});
  previous_ = new QPushButton(QStringLiteral("上一页"), this);
  previous_->setObjectName(QStringLiteral("preview_previous"));
  next_ = new QPushButton(QStringLiteral("下一页"), this);
  next_->setObjectName(QStringLiteral("preview_next"));
  page_label_ = new QLabel(this);
  page_label_->setObjectName(QStringLiteral("preview_page_label"));
  auto* print = new QPushButton(QStringLiteral("打印…"), this);
  print->setObjectName(QStringLiteral("preview_print"));
  auto* save = new QPushButton(QStringLiteral("保存为PDF…"), this);
  save->setObjectName(QStringLiteral("preview_pdf"));
  bar->addWidget(new QLabel(QStringLiteral("版式："), this));
  bar->addWidget(layout_box_);
  bar->addWidget(type_box_);
  bar->addSpacing(12);
  bar->addWidget(zoom_box_);
  bar->addSpacing(12);
  bar->addWidget(previous_);
  bar->addWidget(page_label_);
  bar->addWidget(next_);
  bar->addStretch(1);
  bar->addWidget(print);
  bar->addWidget(save);
  layout->addLayout(bar);

  Amount net;
  Amount tax;
  // The summary adds up net and tax over all invoices and shows their sum as the gross total.
  for (const Invoice& inv : invoices_) {
    net += inv.NetTotal();
    tax += inv.TaxTotal();
  }
  auto* summary =
      new QLabel(QStringLiteral("共 %1 张发票，不含税金额 %2，税额 %3，价税合计 %4")
                     .arg(invoices_.size())
                     .arg(net.ToDisplayText(), tax.ToDisplayText(), (net + tax).ToDisplayText()),
                 this);
  summary->setObjectName(QStringLiteral("preview_summary"));
  layout->addWidget(summary);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  tree_ = new QTreeWidget(splitter);
  tree_->setObjectName(QStringLiteral("preview_tree"));
  tree_->setHeaderLabels(
      {QStringLiteral("发票 / 页"), QStringLiteral("Excel行"), QStringLiteral("价税合计")});
  tree_->setUniformRowHeights(true);
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  scroll_ = new QScrollArea(splitter);
  scroll_->setObjectName(QStringLiteral("preview_scroll"));
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  page_widget_ = new PreviewPageWidget(*this);
  scroll_->setWidget(page_widget_);
  scroll_->viewport()->installEventFilter(this);
  splitter->addWidget(tree_);
  splitter->addWidget(scroll_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({280, 880});
  layout->addWidget(splitter, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(layout_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
    options_.layout = index == 1 ? PreviewLayout::kShudian : PreviewLayout::kTaxControl;
    Relayout();
  });
  connect(type_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
    options_.invoice_type = index == 1 ? ShudianInvoiceType::kSpecial : ShudianInvoiceType::kNormal;
    Relayout();
  });
  connect(zoom_box_, &QComboBox::currentIndexChanged, this, [this] { UpdateZoom(); });
  connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(current_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] { ShowPage(current_ + 1); });
  connect(print, &QPushButton::clicked, this, [this] { Print(); });
  connect(save, &QPushButton::clicked, this, [this] { SavePdf(); });
  // A top item carries its invoice's first page and a child item carries its own page; an item
  // with no page is ignored.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    const QVariant page = item->data(0, Qt::UserRole);
    if (page.isValid()) ShowPage(page.toInt());
  });

  // As large as useful, within the screen's free area.
  QSize size(1180, 760);
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    // The default 1180×760 shrinks to 95% of the screen's free area in either direction.
    size = size.boundedTo(screen->availableGeometry().size() * 0.95);
  }
  resize(size);
  Relayout();
}

InvoicePreviewDialog::~InvoicePreviewDialog() = default;

void InvoicePreviewDialog::Relayout() {
  pages_ = LayOutPages(invoices_, options_);
  FillTree();
  // The same page number is kept when it still exists, otherwise the last page; with no pages this
  // is -1, which ShowPage handles before it clamps.
  ShowPage(std::min(current_, int(pages_.size()) - 1));
}

void InvoicePreviewDialog::FillTree() {
  // Blocked so that clearing and rebuilding the tree does not fire currentItemChanged and jump to
  // another page.
  const QSignalBlocker block(tree_);
  tree_->clear();
  std::vector<QTreeWidgetItem*> tops;
  for (size_t i = 0; i < invoices_.size(); ++i) {
    const Invoice& inv = invoices_[i];
    auto* top = new QTreeWidgetItem(
        tree_, {QStringLiteral("第 %1 张（%2 行）").arg(i + 1).arg(inv.lines.size()), RowsText(inv),
                inv.GrossTotal().ToDisplayText()});
    top->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    tops.push_back(top);
  }
  for (size_t p = 0; p < pages_.size(); ++p) {
    // Each page belongs to the top item of pages_[p].invoice, an index into invoices_.
    QTreeWidgetItem* top = tops[size_t(pages_[p].invoice)];
    // The first page of an invoice is stored on its top item too, so clicking the invoice opens
    // its first page.
    if (!top->data(0, Qt::UserRole).isValid()) top->setData(0, Qt::UserRole, int(p));
    auto* item = new QTreeWidgetItem(top, {PageName(pages_[p])});
    item->setData(0, Qt::UserRole, int(p));
  }
  // Expanded only for up to 20 invoices; longer lists start collapsed.
  if (invoices_.size() <= 20) tree_->expandAll();
  for (int c = 1; c < tree_->columnCount(); ++c) tree_->resizeColumnToContents(c);
}

void InvoicePreviewDialog::ShowPage(int index) {
  if (pages_.empty()) {
    current_ = 0;
    page_label_->setText(QStringLiteral("无页面"));
    previous_->setEnabled(false);
    next_->setEnabled(false);
    return;
  }
  // With 5 pages an index of 7 becomes 4 and the label reads "第 5 / 5 页"; -1 becomes 0.
  current_ = std::clamp(index, 0, int(pages_.size()) - 1);
  page_label_->setText(QStringLiteral("第 %1 / %2 页").arg(current_ + 1).arg(pages_.size()));
  previous_->setEnabled(current_ > 0);
  next_->setEnabled(current_ + 1 < int(pages_.size()));
  // The page's item in the tree, without coming back here.
  const QSignalBlocker block(tree_);
  // Only child items are matched, so the page's own row is selected and not the invoice's top item
  // that has the same page.
  for (int t = 0; t < tree_->topLevelItemCount(); ++t) {
    QTreeWidgetItem* top = tree_->topLevelItem(t);
    for (int c = 0; c < top->childCount(); ++c) {
      if (top->child(c)->data(0, Qt::UserRole).toInt() == current_) {
        tree_->setCurrentItem(top->child(c));
      }
    }
  }
  UpdateZoom();
  page_widget_->update();
}

void InvoicePreviewDialog::UpdateZoom() {
  const QSizeF mm = PreviewPageSizeMm();
  // Logical dots per millimetre; at 96 dpi this is about 3.78.
  const double per_mm = logicalDpiX() / 25.4;
  const QSize view = scroll_->viewport()->size();
  const double margins = 2 * PreviewPageWidget::kMargin;
  double scale = 1;  // of the real size
  switch (zoom_box_->currentIndex()) {
    case 0:
      // Fits the whole page: at 96 dpi a 200×100 mm page in an 800×600 viewport gives min(776/756,
      // 576/378), about 1.03, so the page widget is 800 wide.
      scale = std::min((view.width() - margins) / (mm.width() * per_mm),
                       (view.height() - margins) / (mm.height() * per_mm));
      break;
    case 1:
      scale = (view.width() - margins) / (mm.width() * per_mm);
      break;
    case 2:
      scale = 1;
      break;
    default:
      scale = 1.5;
      break;
  }
  // The floor keeps a tiny viewport, where the fit-to-page values turn negative, from giving a
  // zero or negative widget size.
  scale = std::max(scale, 0.1);
  page_widget_->setFixedSize(int(std::lround(mm.width() * per_mm * scale + margins)),
                             int(std::lround(mm.height() * per_mm * scale + margins)));
}

void InvoicePreviewDialog::Print() {
  if (pages_.empty()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("发票预览"));
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                    QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
  // A range of 0..0 means all pages unless the user picks a range.
  printer.setFromTo(0, 0);
  bool go = false;
  // When ask_printer_ is set it replaces the print dialog and decides whether printing goes ahead.
  if (ask_printer_) {
    go = ask_printer_(printer);
  } else {
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, int(pages_.size()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    go = dialog.exec() == QDialog::Accepted;
  }
  if (!go) return;
  int from = printer.fromPage();
  int to = printer.toPage();
  // Dialog page numbers start at 1 and pages_ at 0; "all pages" leaves fromPage at 0, and that
  // case prints every page.
  if (from <= 0) {
    from = 1;
    to = int(pages_.size());
  }
  to = std::min(to, int(pages_.size()));
  QPainter painter;
  if (!painter.begin(&printer)) {
    ui_.Error(QStringLiteral("无法开始打印，请检查打印机设置。"));
    return;
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The page is drawn into the printable area's size in device pixels; the painter's origin is
  // already that area's top-left corner.
  const QRectF target(QPointF(0, 0),
                      printer.pageLayout().paintRectPixels(printer.resolution()).size());
  for (int p = from; p <= to; ++p) {
    // A new sheet is started only between pages; if one fails, the job stops and the error names
    // the page that was not printed.
    if (p != from && !printer.newPage()) {
      QGuiApplication::restoreOverrideCursor();
      ui_.Error(QStringLiteral("打印未能完成（第 %1 页）。").arg(p));
      return;
    }
    PaintPreviewPage(painter, target, invoices_, options_, pages_[size_t(p - 1)]);
  }
  painter.end();
  QGuiApplication::restoreOverrideCursor();
}

void InvoicePreviewDialog::SavePdf() {
  if (pages_.empty()) return;
  const QString chosen = ui_.SaveFile(
      QStringLiteral("保存为PDF"), QStringLiteral("PDF文件(*.pdf)|*.pdf"), pdf_folder_, pdf_name_);
  if (chosen.isEmpty()) return;
  // The chosen path is cleaned and turned into native separators before it is written and shown in
  // the message.
  const QString path = QDir::toNativeSeparators(QDir::cleanPath(chosen));
  // A long list takes a few seconds: the wait cursor says so.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const InvoiceFileOutcome written = WriteInvoicesPdf(invoices_, options_, path);
  QGuiApplication::restoreOverrideCursor();
  if (written.kind != InvoiceFileOutcome::Kind::kWritten) {
    ui_.Error(written.message);
    return;
  }
  // The next save starts in this folder, but only after a successful write.
  pdf_folder_ = QFileInfo(path).absolutePath();
  ui_.Information(PdfWrittenMessage(path, written.invoices, int(pages_.size())));
}

bool InvoicePreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  // A new viewport size changes the fit-to-page and fit-to-width scales, so the page widget is
  // sized again.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) UpdateZoom();
  return QDialog::eventFilter(watched, event);
}

void InvoicePreviewDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageDown) {
    // PageDown and PageUp go through ShowPage, which clamps at the first and last page; other keys
    // keep the dialog's handling, such as Esc closing it.
    ShowPage(current_ + 1);
  } else if (event->key() == Qt::Key_PageUp) {
    ShowPage(current_ - 1);
  } else {
    QDialog::keyPressEvent(event);
  }
}

}  // namespace tolvane
