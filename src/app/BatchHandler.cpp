// 批量开票: the command that opens the batch window, with the main window's
// invoice settings as the batch's defaults.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/BatchDialog.h"
#include "app/TmainForm.h"
#include "app/Widgets.h"

namespace tolvane {

void TmainForm::AddBatchHooks() {
  batch_button_ = MakeButton(command_band_, "btn_PLKP", QStringLiteral("批量开票"),
                             QStringLiteral("一次处理多个销货清单，每个清单开给各自的购买方"));
  // Beside the workbook's file name, which gives up the room, as 检查 does in
  // the row below: a further column would make the window too wide for small
  // screens.
  auto* row = new QWidget(command_band_);
  row->setObjectName(QStringLiteral("workbook_row"));
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(6);
  commands_->removeWidget(workbook_path_edit_);
  workbook_path_edit_->setParent(row);
  box->addWidget(workbook_path_edit_, 1);
  batch_button_->setParent(row);
  batch_button_->setMinimumSize(70, 0);
  batch_button_->setMaximumWidth(90);
  box->addWidget(batch_button_);
  commands_->addWidget(row, 0, 1);
  // 合并相同商品行 goes beside 按表中优惠政策列开具 above the grid: the 开票设置
  // group has no room left at the window's smallest width.
  auto* corner = new QWidget(grid_tabs_);
  auto* corner_row = new QHBoxLayout(corner);
  corner_row->setContentsMargins(0, 0, 0, 0);
  corner_row->addWidget(merge_check_);
  QWidget* before = grid_tabs_->cornerWidget(Qt::TopRightCorner);
  if (before) corner_row->addWidget(before);
  grid_tabs_->setCornerWidget(corner, Qt::TopRightCorner);
  if (before) before->show();  // the tab widget hides the corner widget it replaces
  connect(batch_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { OpenBatchDialog(); }); });
}

ConvertOptions TmainForm::BatchDefaults() const {
  ConvertOptions options;
  const InvoiceHeader header = CurrentHeader();
  options.header.Reviewer = header.Reviewer;
  options.header.Payee = header.Payee;
  options.header.CodeVersion = header.CodeVersion;
  options.header.Remark = header.Remark;
  options.header.small_taxpayer = header.small_taxpayer;
  options.limit_index = limit_box_->currentIndex();
  options.split_by_limit = split_check_ && split_check_->isChecked();
  options.max_lines = max_lines_box_ ? max_lines_box_->value() : 0;
  options.merge_lines = MergeLines();
  options.use_policy_columns = policy_columns_check_ && policy_columns_check_->isChecked();
  options.invoice_type = invoice_type_box_->currentIndex() == 1 ? ShudianInvoiceType::kSpecial
                                                                : ShudianInvoiceType::kNormal;
  options.template_path = paths_.ShudianTemplateFile();
  options.document_time = QDateTime::currentDateTime();
  options.numbering_file = paths_.LibraryFile();
  return options;
}

BatchDialog* TmainForm::OpenBatchDialog() {
  if (!batch_dialog_) {
    batch_dialog_ = new BatchDialog(ui_, paths_, BatchDefaults(), this);
    batch_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  }
  batch_dialog_->show();
  batch_dialog_->raise();
  batch_dialog_->activateWindow();
  return batch_dialog_;
}

}  // namespace tolvane
