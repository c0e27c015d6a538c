// The split of a sales list into several invoices: its settings in 开票设置,
// the number of invoices in the totals, and the preview.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/InvoicePreviewDialog.h"
#include "app/TmainForm.h"
#include "base/Text.h"
#include "invoice/PolicyMark.h"
#include "preview/InvoicePainter.h"
#include "workflow/ExportOperation.h"
#include "workflow/ShortNames.h"

namespace tolvane {

// Creates the split, line-cap, merge and remark controls, the invoice count label and the preview
// button. It puts them into the setup, buyer and totals groups and recounts the invoices whenever
// any setting that can change the count changes.
void TmainForm::BuildSplitControls(QGroupBox* setup, QGroupBox* totals) {
  split_check_ = new QCheckBox(QStringLiteral("超限额拆分"));
  split_check_->setObjectName(QStringLiteral("chk_CXECF"));
  split_check_->setToolTip(
      QStringLiteral("不含税金额合计超过开票限额时，按限额拆成多张发票（超限的单行按数量拆分）"));
  max_lines_box_ = new QSpinBox;
  max_lines_box_->setObjectName(QStringLiteral("spin_MEHS"));
  // 0 is shown as 不限 through the special value text and means no cap on lines.
  max_lines_box_->setRange(0, 2000);
  max_lines_box_->setSpecialValueText(QStringLiteral("不限"));
  max_lines_box_->setPrefix(QStringLiteral("每张"));
  max_lines_box_->setSuffix(QStringLiteral("行"));
  max_lines_box_->setToolTip(QStringLiteral("每张发票最多的商品行数；8行以内不需要销货清单"));
  merge_check_ = new QCheckBox(QStringLiteral("合并相同商品行"));
  merge_check_->setObjectName(QStringLiteral("chk_HBSP"));
  merge_check_->setToolTip(
      QStringLiteral("名称、规格、单位、单价、编码、税率都相同的行合并为一行（数量、金额相加）；"
                     "带折扣的行不合并"));
  remark_edit_ = new QLineEdit;
  remark_edit_->setObjectName(QStringLiteral("Edit_BZ"));
  remark_edit_->setToolTip(
      QStringLiteral("写入发票的备注栏；开票文件最多230字节，数电导入表最多230字"));
  invoice_count_label_ = new QLabel;
  invoice_count_label_->setObjectName(QStringLiteral("lbl_FPZS"));
  preview_button_ = new QPushButton(QStringLiteral("预览"));
  preview_button_->setObjectName(QStringLiteral("btn_YL"));
  preview_button_->setToolTip(QStringLiteral("查看每张发票包含的商品行和金额"));

  // Added to the groups' layouts where they have one; else placed under their rows.
  if (auto* form = qobject_cast<QFormLayout*>(setup->layout())) {
    auto* row = new QHBoxLayout;
    row->addWidget(split_check_);
    row->addWidget(max_lines_box_);
    form->addRow(row);
  } else {
    split_check_->setParent(setup);
    max_lines_box_->setParent(setup);
    split_check_->setGeometry(8, setup->height() - 30, 92, 24);
    max_lines_box_->setGeometry(100, setup->height() - 30, setup->width() - 108, 24);
  }
  // The remark goes with the buyer's fields, where the band has room to spare.
  auto* buyer = invoice_band_->findChild<QGroupBox*>(QStringLiteral("group_buyer"));
  // findChild only finds group_buyer once the groups are under invoice_band_, which
  // BuildInvoiceBand arranges before calling here. Without a buyer form, the remark edit is
  // parented to setup and hidden.
  if (auto* form = buyer ? qobject_cast<QFormLayout*>(buyer->layout()) : nullptr) {
    auto* label = new QLabel(QStringLiteral("备        注："));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(label, remark_edit_);
  } else {
    remark_edit_->setParent(setup);
    remark_edit_->hide();
  }
  if (auto* form = qobject_cast<QFormLayout*>(totals->layout())) {
    auto* row = new QHBoxLayout;
    // Stretch 1 gives the label the spare width and keeps the button at its own size.
    row->addWidget(invoice_count_label_, 1);
    row->addWidget(preview_button_);
    form->addRow(row);
  } else {
    invoice_count_label_->setParent(totals);
    preview_button_->setParent(totals);
    invoice_count_label_->setGeometry(8, totals->height() - 30, totals->width() - 76, 24);
    preview_button_->setGeometry(totals->width() - 66, totals->height() - 30, 58, 24);
  }

  // The split, line cap, merge, limit and a reset of the sales lines each trigger a recount.
  connect(split_check_, &QCheckBox::toggled, this, [this] { UpdateInvoiceCount(); });
  connect(max_lines_box_, &QSpinBox::valueChanged, this, [this] { UpdateInvoiceCount(); });
  connect(merge_check_, &QCheckBox::toggled, this, [this] { UpdateInvoiceCount(); });
  connect(limit_box_, &QComboBox::currentIndexChanged, this, [this] { UpdateInvoiceCount(); });
  connect(&sales_list_, &SalesList::LinesReset, this, [this] { UpdateInvoiceCount(); });
  connect(preview_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { ShowInvoicePreview(); }); });
  // Counts once now, so the label has its text before any of these signals fires.
  UpdateInvoiceCount();
}

// Reads as false while merge_check_ has not been made.
bool TmainForm::MergeLines() const { return merge_check_ && merge_check_->isChecked(); }

SplitOptions TmainForm::CurrentSplit() const {
  SplitOptions split;
  // Splitting by limit needs both the box ticked and a positive limit. The limit itself is copied
  // either way.
  split.by_limit = split_check_->isChecked() && sales_list_.LimitAmount() > 0;
  split.limit = Amount::FromYuan(sales_list_.LimitAmount());
  split.max_lines = max_lines_box_->value();
  return split;
}

void TmainForm::UpdateInvoiceCount() {
  // An empty list, or one in the middle of a bulk update, gets a bare label and a disabled preview
  // instead of a count.
  if (sales_list_.LineCount() == 0 || sales_list_.InBulkUpdate()) {
    invoice_count_label_->setText(QStringLiteral("发票张数："));
    invoice_count_label_->setToolTip(QString());
    preview_button_->setEnabled(false);
    return;
  }
  // The count comes from the same request and SplitFor as the export uses, so the label matches
  // what would be written.
  const ExportRequest request = CurrentRequest(CheckFormat());
  const InvoicePreview preview =
      PreviewInvoices(sales_list_, SplitFor(request), request.merge_lines);
  // A non-empty problem means the lines cannot be split. The label says so, the tooltip gives the
  // reason, and the preview stays off.
  if (!preview.problem.isEmpty()) {
    invoice_count_label_->setText(QStringLiteral("发票张数：无法拆分"));
    invoice_count_label_->setToolTip(preview.problem);
    preview_button_->setEnabled(false);
    return;
  }
  invoice_count_label_->setText(QStringLiteral("发票张数：%1").arg(preview.invoices.size()));
  invoice_count_label_->setToolTip(QString());
  preview_button_->setEnabled(true);
}

void TmainForm::ShowInvoicePreview() {
  const ExportRequest request = CurrentRequest(CheckFormat());
  // Recomputed on click rather than taken from the label, so the preview reflects the list as it
  // is now.
  InvoicePreview preview = PreviewInvoices(sales_list_, SplitFor(request), request.merge_lines);
  if (!preview.problem.isEmpty()) {
    Ui().Plain(preview.problem);
    return;
  }
  // Checked after the split succeeds and before anything is drawn. A font problem is shown as an
  // error, unlike the split problem.
  if (const QString problem = PreviewFontProblem(); !problem.isEmpty()) {
    Ui().Error(problem);
    return;
  }
  // The invoices as the export writes them: the window's buyer and settings,
  // the same split and figures; lines still without a code are drawn too.
  const InvoiceHeader header = CurrentHeader();
  // The policy columns count only when that check box exists and is ticked.
  const bool policy_columns = policy_columns_check_ && policy_columns_check_->isChecked();
  for (Invoice& invoice : preview.invoices) {
    invoice.header = header;
    for (InvoiceLine& line : invoice.lines) {
      // Each line's policy mark is decided from its rate, both flags, its note and that setting.
      line.policy = DecidePolicyMark(line.rate_value, line.policy_flag, line.zero_rate_flag,
                                     line.policy_note, policy_columns);
    }
  }
  PreviewOptions options;
  // Index 1 of the type box is 增值税专用发票 and maps to kSpecial. Any other index, including −1, gives
  // kNormal.
  options.invoice_type = invoice_type_box_->currentIndex() == 1 ? ShudianInvoiceType::kSpecial
                                                                : ShudianInvoiceType::kNormal;
  options.seller = CurrentSeller();
  options.short_names = CatalogueShortNames(paths_.CatalogueFile(), preview.invoices);
  QString folder = FolderPart(output_path_edit_->text());
  // The PDF is offered in the output file's folder when that folder exists, else in write_folder_.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = write_folder_;
  const QString workbook = FileNamePart(workbook_path_edit_->text());
  // Without a workbook name the file is 发票预览.pdf; with one, it is the workbook's name passed
  // through ReplaceExtension with -预览.pdf.
  const QString name = workbook.isEmpty() ? QStringLiteral("发票预览.pdf")
                                          : ReplaceExtension(workbook, QStringLiteral("-预览.pdf"));
  // The invoices and options are moved in, so preview.invoices must not be read after this line.
  InvoicePreviewDialog dialog(std::move(preview.invoices), std::move(options), Ui(), folder, name,
                              this);
  // A set preview_hook_ is given the dialog in place of exec.
  if (preview_hook_) {
    preview_hook_(dialog);
  } else {
    dialog.exec();
  }
}

}  // namespace tolvane
