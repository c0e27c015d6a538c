// The check before writing, in the window: the 检查 button, the list of
// findings and the question before a write.
#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "app/CheckResultsDialog.h"
#include "app/SalesListModel.h"
#include "app/TmainForm.h"
#include "workflow/ExportOperation.h"

namespace tolvane {

void TmainForm::AddCheckHooks() {
  QWidget* band = Edit_XMLFilename->parentWidget();
  btn_JC = new QPushButton(QStringLiteral("检查"), band);
  btn_JC->setObjectName(QStringLiteral("btn_JC"));
  btn_JC->setToolTip(QStringLiteral("检查销货清单和购货单位，列出开票软件会拒绝或可能出错的地方"));
  if (auto* box = qobject_cast<QBoxLayout*>(band->layout());
      box && box->indexOf(Edit_XMLFilename) >= 0) {
    box->insertWidget(box->indexOf(Edit_XMLFilename) + 1, btn_JC);
  } else {
    // Beside 生成开票文件's file name, which gives up the room.
    const QRect edit = Edit_XMLFilename->geometry();
    const int width = 70;
    Edit_XMLFilename->setGeometry(edit.adjusted(0, 0, -(width + 6), 0));
    btn_JC->setGeometry(edit.right() - width + 1, Btn_Output->y(), width, Btn_Output->height());
  }
  connect(btn_JC, &QPushButton::clicked, this, [this] { Guard([this] { btn_JCClick(); }); });

  // Where the grid's tabs leave room.
  chk_YHZC = new QCheckBox(QStringLiteral("按表中优惠政策列开具"), cxGrid1);
  chk_YHZC->setObjectName(QStringLiteral("chk_YHZC"));
  chk_YHZC->setToolTip(
      QStringLiteral("开票文件按表中的是否使用优惠政策、零税率标识和优惠政策说明列写入；"
                     "不选时按固定标识写入（不使用优惠政策，0税率标为1）。"));
  cxGrid1->setCornerWidget(chk_YHZC, Qt::TopRightCorner);
}

std::vector<Finding> TmainForm::RunCheck(const ExportRequest& request) {
  std::vector<Finding> findings = CheckExport(sales_list_, request, catalogue.get());
  sales_model_->MarkFindings(findings);
  return findings;
}

TmainForm::CheckChoice TmainForm::ShowCheckResults(const std::vector<Finding>& findings,
                                                   CheckStage stage) {
  if (check_results_step) return check_results_step(findings, stage);
  const PriceMode mode = sales_list_.GetPriceMode();
  if (stage == CheckStage::kReview) {
    // 检查 leaves the list open while the user fixes the grid.
    if (!check_dialog_) {
      check_dialog_ =
          new CheckResultsDialog(findings, mode, CheckResultsDialog::Purpose::kReview, this);
      connect(check_dialog_, &CheckResultsDialog::FindingActivated, this,
              [this](int row, int field) { SelectFinding(row, field); });
    } else {
      check_dialog_->SetFindings(findings, mode);
    }
    check_dialog_->show();
    check_dialog_->raise();
    check_dialog_->activateWindow();
    return CheckChoice::kBack;
  }
  const bool errors = HasLevel(findings, Finding::Level::kError);
  CheckResultsDialog dialog(findings, mode,
                            errors ? CheckResultsDialog::Purpose::kErrorsBlocking
                                   : CheckResultsDialog::Purpose::kBeforeWrite,
                            this);
  connect(&dialog, &CheckResultsDialog::FindingActivated, this,
          [this](int row, int field) { SelectFinding(row, field); });
  dialog.exec();
  switch (dialog.GetChoice()) {
    case CheckResultsDialog::Choice::kBack:
      return CheckChoice::kBack;
    case CheckResultsDialog::Choice::kContinue:
      return CheckChoice::kContinue;
    case CheckResultsDialog::Choice::kOverride:
      return CheckChoice::kOverride;
  }
  return CheckChoice::kBack;
}

bool TmainForm::CheckBeforeWrite(const ExportRequest& request) {
  const std::vector<Finding> findings = RunCheck(request);
  const int errors = CountLevel(findings, Finding::Level::kError);
  const int warnings = CountLevel(findings, Finding::Level::kWarning);
  if (errors == 0 && warnings == 0) return true;  // notes alone do not hold up a write
  const CheckChoice choice = ShowCheckResults(findings, CheckStage::kBeforeWrite);
  if (errors > 0) {
    if (choice != CheckChoice::kOverride) return false;
    return Ui().Confirm(QStringLiteral("清单中有%1处错误，开票软件很可能拒绝导入该文件。\r\n\r\n"
                                       "确定仍要生成（不推荐）？")
                            .arg(errors),
                        false);
  }
  if (choice == CheckChoice::kBack) return false;
  return Ui().Confirm(
      QStringLiteral("清单中有%1处警告，请看检查结果。\r\n\r\n仍要生成？").arg(warnings), false);
}

void TmainForm::btn_JCClick() {
  if (sales_list_.LineCount() == 0) {
    Ui().Error(QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！"));
    return;
  }
  ExportRequest request;
  request.header = CurrentHeader();
  request.split = CurrentSplit();
  request.use_policy_columns = chk_YHZC->isChecked();
  const std::vector<Finding> findings = RunCheck(request);
  if (findings.empty()) {
    if (check_dialog_) check_dialog_->hide();
    Ui().Information(QStringLiteral("检查完毕，未发现问题。"));
    return;
  }
  ShowCheckResults(findings, CheckStage::kReview);
}

void TmainForm::SelectFinding(int row, int field) {
  if (row <= 0) {
    QWidget* target = nullptr;
    switch (field) {
      case kHeaderBuyerName:
        target = Edit_GFMC;
        break;
      case kHeaderTaxNumber:
        target = Edit_GFSH;
        break;
      case kHeaderBankAccount:
        target = Edit_YHZH;
        break;
      case kHeaderAddressPhone:
        target = Edit_GFDZDH;
        break;
      case kHeaderReviewer:
        target = Edit_FHR;
        break;
      case kHeaderPayee:
        target = Edit_SKR;
        break;
      case kHeaderCodeVersion:
        target = Edit_SPBMBBH;
        break;
      default:
        break;
    }
    if (target) target->setFocus();
    return;
  }
  const int line = row - 2;
  if (line < 0 || line >= sales_list_.LineCount()) return;
  const int column = field >= 0 && field < kFieldCount ? field : int(kGoodsName);
  ShowListLevel();
  const QModelIndex cell = sales_model_->index(line, column);
  cxGrid1TableView1->setCurrentIndex(cell);
  cxGrid1TableView1->scrollTo(cell);
  cxGrid1TableView1->setFocus();
}

}  // namespace tolvane
