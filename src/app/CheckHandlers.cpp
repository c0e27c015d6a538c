// The check before writing, in the window: the 检查 button, the list of
// findings and the question before a write.
#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>

#include "app/CheckResultsDialog.h"
#include "app/SalesListModel.h"
#include "app/TmainForm.h"
#include "workflow/ExportOperation.h"

namespace tolvane {

void TmainForm::AddCheckHooks() {
  QWidget* band = output_path_edit_->parentWidget();
  check_button_ = new QPushButton(QStringLiteral("检查"), band);
  check_button_->setObjectName(QStringLiteral("btn_JC"));
  check_button_->setToolTip(
      QStringLiteral("检查销货清单和购货单位，列出开票软件会拒绝或可能出错的地方"));
  if (auto* box = qobject_cast<QBoxLayout*>(band->layout());
      box && box->indexOf(output_path_edit_) >= 0) {
    box->insertWidget(box->indexOf(output_path_edit_) + 1, check_button_);
  } else {
    // Beside 生成开票文件's file name, which gives up the room.
    const QRect edit = output_path_edit_->geometry();
    const int width = 70;
    output_path_edit_->setGeometry(edit.adjusted(0, 0, -(width + 6), 0));
    check_button_->setGeometry(edit.right() - width + 1, output_button_->y(), width,
                               output_button_->height());
  }
  connect(check_button_, &QPushButton::clicked, this, [this] { Guard([this] { btn_JCClick(); }); });

  // Where the grid's tabs leave room.
  policy_columns_check_ = new QCheckBox(QStringLiteral("按表中优惠政策列开具"), grid_tabs_);
  policy_columns_check_->setObjectName(QStringLiteral("chk_YHZC"));
  policy_columns_check_->setToolTip(
      QStringLiteral("开票文件按表中的是否使用优惠政策、零税率标识和优惠政策说明列写入；"
                     "不选时按固定标识写入（不使用优惠政策，0税率标为1）。"));
  grid_tabs_->setCornerWidget(policy_columns_check_, Qt::TopRightCorner);
}

// Runs the export check and marks the findings in the grid model, so the grid shows the same
// findings that the caller gets back.
std::vector<Finding> TmainForm::RunCheck(const ExportRequest& request) {
  std::vector<Finding> findings = CheckExport(sales_list_, request, catalogue_lookup_.get());
  sales_model_->MarkFindings(findings);
  return findings;
}

// Returns the user's choice; every caller that writes must stop on kBack. When check_results_step
// is set, it alone supplies the choice and no dialog is shown.
TmainForm::CheckChoice TmainForm::ShowCheckResults(const std::vector<Finding>& findings,
                                                   CheckStage stage) {
  if (check_results_step) return check_results_step(findings, stage);
  const PriceMode mode = sales_list_.GetPriceMode();
  // At the review stage there is one modeless list, created once in check_dialog_ and refilled on
  // each later 检查. It always answers kBack, since nothing is waiting to be written.
  if (stage == CheckStage::kReview) {
    // 检查 leaves the list open while the user fixes the grid.
    if (!check_dialog_) {
      check_dialog_ =
          new CheckResultsDialog(findings, mode, CheckResultsDialog::Purpose::kReview, this);
      connect(check_dialog_, &CheckResultsDialog::FindingActivated, this,
              [this](int row, int field) { GoToFinding(row, field); });
      check_dialog_->show();
      // The list is placed only when it is first created. Later refills leave it where the user
      // put it, and only GoToFinding places it again.
      PlaceCheckList();
    } else {
      check_dialog_->SetFindings(findings, mode);
      check_dialog_->show();
    }
    check_dialog_->raise();
    check_dialog_->activateWindow();
    return CheckChoice::kBack;
  }
  // Before a write the dialog is modal, and it is built for blocking errors when at least one
  // error exists. Its choice decides whether CheckBeforeWrite asks the final question.
  const bool errors = HasLevel(findings, Finding::Level::kError);
  CheckResultsDialog dialog(findings, mode,
                            errors ? CheckResultsDialog::Purpose::kErrorsBlocking
                                   : CheckResultsDialog::Purpose::kBeforeWrite,
                            this);
  connect(&dialog, &CheckResultsDialog::FindingActivated, this,
          [this](int row, int field) { GoToFinding(row, field); });
  dialog.exec();
  switch (dialog.GetChoice()) {
    case CheckResultsDialog::Choice::kBack:
      return CheckChoice::kBack;
    case CheckResultsDialog::Choice::kContinue:
      return CheckChoice::kContinue;
    case CheckResultsDialog::Choice::kOverride:
      return CheckChoice::kOverride;
  }
  // Reached only if GetChoice returns a value outside the three cases; it then counts as going
  // back.
  return CheckChoice::kBack;
}

// True means the write goes on. With errors, only kOverride followed by a yes to the question lets
// it through. With warnings alone, any choice but kBack leads to the question.
bool TmainForm::CheckBeforeWrite(const ExportRequest& request) {
  const std::vector<Finding> findings = RunCheck(request);
  const int errors = CountLevel(findings, Finding::Level::kError);
  const int warnings = CountLevel(findings, Finding::Level::kWarning);
  if (errors == 0 && warnings == 0) return true;  // notes alone do not hold up a write
  const CheckChoice choice = ShowCheckResults(findings, CheckStage::kBeforeWrite);
  if (errors > 0) {
    if (choice != CheckChoice::kOverride) return false;
    return Ui().Confirm(QStringLiteral("清单中有%1处错误，开票软件很可能拒绝导入该文件。\n\n"
                                       "确定仍要生成（不推荐）？")
                            .arg(errors),
                        false);
  }
  // Here only warnings remain, so kContinue and kOverride both lead to the same question.
  if (choice == CheckChoice::kBack) return false;
  return Ui().Confirm(
      QStringLiteral("清单中有%1处警告，请看检查结果。\n\n仍要生成？").arg(warnings), false);
}

void TmainForm::btn_JCClick() {
  if (sales_list_.LineCount() == 0) {
    Ui().Error(QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！"));
    return;
  }
  // Exactly the check of the next write: its format, invoice type and options.
  const std::vector<Finding> findings = RunCheck(CurrentRequest(CheckFormat()));
  // An empty result hides a list left open from an earlier 检查, so that it does not keep showing
  // findings that are gone.
  if (findings.empty()) {
    if (check_dialog_) check_dialog_->hide();
    Ui().Information(QStringLiteral("检查完毕，未发现问题。"));
    return;
  }
  ShowCheckResults(findings, CheckStage::kReview);
}

void TmainForm::GoToFinding(int row, int field) {
  SelectFinding(row, field);
  // The user goes there to type: the window comes forward with the cell
  // focused, and the list moves where it covers neither.
  raise();
  activateWindow();
  if (check_dialog_ && check_dialog_->isVisible()) PlaceCheckList();
}

// Puts the findings list beside the main window where there is at least kMinWidth of room.
// Otherwise it becomes a low strip at the top or bottom of the screen. Sizes passed to resize
// exclude the frame, so the frame is subtracted from every room computed here.
void TmainForm::PlaceCheckList() {
  if (!check_dialog_) return;
  const QScreen* shown_on = screen();
  if (!shown_on) return;
  const QRect free_area = shown_on->availableGeometry();
  // The frame around the list's client area, as the window manager draws it.
  const QSize frame = check_dialog_->frameGeometry().size() - check_dialog_->size();
  constexpr int kMinWidth = 360;
  QRect main = frameGeometry();
  // A maximized or full-screen window is never moved.
  const bool movable = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
  // The screen is wide enough for both, but neither side has room. Example: free area x 0..1919,
  // window 1400 wide at x 300, frame 16. Then 520 ≥ 376, 1699+376 > 1919 and 300−376 < 0, so the
  // window moves to x 0. Right room becomes 1919−1399−16 = 504, and the list gets the right side.
  if (movable && free_area.width() - main.width() >= kMinWidth + frame.width() &&
      main.right() + kMinWidth + frame.width() > free_area.right() &&
      main.left() - kMinWidth - frame.width() < free_area.left()) {
    // Room for both side by side, but not where the window stands: it moves
    // to the left edge and the list takes the right.
    move(free_area.left(), pos().y());
    main = frameGeometry();
  }
  const int right_room = free_area.right() - main.right() - frame.width();
  const int left_room = main.left() - free_area.left() - frame.width();
  if (right_room >= kMinWidth || left_room >= kMinWidth) {
    // On a tie the list goes to the right. Its width stays at least kMinWidth and at most the room
    // on the chosen side.
    const bool right = right_room >= left_room;
    const int width =
        std::min(std::max(check_dialog_->width(), kMinWidth), right ? right_room : left_room);
    // The list matches the window's height, capped at the screen's height.
    const int height = std::min(main.height(), free_area.height()) - frame.height();
    check_dialog_->resize(width, height);
    check_dialog_->move(right ? main.right() + 1 : main.left() - width - frame.width(),
                        std::max(main.top(), free_area.top()));
    return;
  }
  // No room beside the window: a low strip over the top of the screen (the
  // commands and the buyer), or at the bottom when what to mend lies up there.
  QWidget* target = focusWidget();
  QRect target_rect;
  if (target == sales_view_ && sales_view_->currentIndex().isValid()) {
    const QRect cell = sales_view_->visualRect(sales_view_->currentIndex());
    target_rect = QRect(sales_view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  } else if (target) {
    target_rect = QRect(target->mapToGlobal(QPoint()), target->size());
  }
  const int width = std::min(free_area.width(), main.width()) - frame.width();
  // The strip is a third of the screen's height, but never under 160 pixels including the frame.
  // Example: 1040 free gives 346 minus the frame.
  const int height = std::max(160, free_area.height() / 3) - frame.height();
  check_dialog_->resize(width, height);
  const QRect top_strip(free_area.topLeft(), QSize(width + frame.width(), height + frame.height()));
  const bool bottom = target_rect.isValid() && top_strip.intersects(target_rect);
  check_dialog_->move(std::max(free_area.left(), main.left()),
                      bottom ? free_area.bottom() - height - frame.height() + 1 : free_area.top());
}

// A row of 0 or less names a header field, chosen by field, and only that widget takes focus. A
// grid row maps to line row−2, so row 2 is the first line. Row 1 and rows past the last line do
// nothing.
void TmainForm::SelectFinding(int row, int field) {
  if (row <= 0) {
    QWidget* target = nullptr;
    switch (field) {
      case kHeaderBuyerName:
        target = buyer_name_box_;
        break;
      case kHeaderTaxNumber:
        target = buyer_tax_number_edit_;
        break;
      case kHeaderBankAccount:
        target = buyer_bank_account_edit_;
        break;
      case kHeaderAddressPhone:
        target = buyer_address_phone_edit_;
        break;
      case kHeaderReviewer:
        target = reviewer_edit_;
        break;
      case kHeaderPayee:
        target = payee_edit_;
        break;
      case kHeaderCodeVersion:
        target = code_version_edit_;
        break;
      case kHeaderRemark:
        target = remark_edit_;
        break;
      default:
        break;
    }
    if (target) target->setFocus();
    return;
  }
  const int line = row - 2;
  if (line < 0 || line >= sales_list_.LineCount()) return;
  // A field outside the grid's columns falls back to the goods name column, so that the row is
  // still shown.
  const int column = field >= 0 && field < kFieldCount ? field : int(kGoodsName);
  ShowListLevel();
  const QModelIndex cell = sales_model_->index(line, column);
  sales_view_->setCurrentIndex(cell);
  sales_view_->scrollTo(cell);
  sales_view_->setFocus();
}

}  // namespace tolvane
