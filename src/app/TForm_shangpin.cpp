/*
 * Imports one custom goods file into a preview and then into the goods library. The constructor
 * takes over the base dialog's grid, view, progress bar and note label under its own names, adds
 * an overwrite check box and sets the path of ZConnection1. Read fills records_ and read_ through
 * a connection opened on the reading thread. ShowRead then moves the records into the preview
 * model and reports what the reading found. Save asks for confirmation, copies the staged goods
 * through ZConnection1 and keeps the result for SaveResult.
 */
#include "app/TForm_shangpin.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "app/GoodsPreviewModel.h"

namespace tolvane {

namespace {

constexpr int kClientWidth = 786;
constexpr int kClientHeight = 440;

}  // namespace

TForm_shangpin::TForm_shangpin(Interaction& ui, const QString& library_file,
                               const QString& file_path, QWidget* parent)
    : ImportPreviewDialog(ui, parent), file_path_(file_path) {
  setObjectName(QStringLiteral("Form_shangpin"));
  setWindowTitle(QStringLiteral("导入自定义商品编码文件：") + file_path_);
  // The size the window opens at; ScreenFitter may shrink it on a smaller screen.
  resize(kClientWidth, kClientHeight);

  cxGrid1 = grid_box;
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1TableView2 = view;
  cxGrid1TableView2->setObjectName(QStringLiteral("cxGrid1TableView2"));
  preview_model_ = new GoodsPreviewModel(this);
  cxGrid1TableView2->setModel(preview_model_);
  cxGrid1TableView2->verticalHeader()->setVisible(false);
  cxProgressBar1 = progress_bar;
  cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
  label_headings = label_note;
  label_headings->setObjectName(QStringLiteral("label_headings"));

  // The box starts ticked: goods of the same name are overwritten unless the user clears it.
  cxCheckBox_SP = new QCheckBox(QStringLiteral("覆盖相同名称的商品"), this);
  cxCheckBox_SP->setObjectName(QStringLiteral("cxCheckBox_SP"));
  cxCheckBox_SP->setToolTip(QStringLiteral("如有相同名称的商品，则覆盖并更新为最新的编码。"));
  QFont bold = cxCheckBox_SP->font();
  bold.setBold(true);
  cxCheckBox_SP->setFont(bold);
  cxCheckBox_SP->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));
  cxCheckBox_SP->setChecked(true);
  BottomLeft()->addWidget(cxCheckBox_SP, 0, Qt::AlignLeft);
  Btn_Save->setText(QStringLiteral("保存商品"));
  Btn_Save->setToolTip(QStringLiteral("保存自定义商品，以备自动赋码。"));
  // 保存商品 copies what is staged, so it is there before the reading too.
  Btn_Save->setEnabled(true);

  ZConnection1.SetPath(library_file);
}

TForm_shangpin::~TForm_shangpin() = default;

void TForm_shangpin::SetHeadingCodes(QSet<QString> codes) {
  preview_model_->SetHeadingCodes(std::move(codes));
}

bool TForm_shangpin::Read(const std::function<void(qint64 done, qint64 total)>& progress,
                          const std::atomic<bool>& stop) {
  // A connection of this thread's own: the window's stays on its thread.
  Connection library(ZConnection1.Path());
  // Cleared so a repeated read does not add to the records of an earlier one.
  records_.Clear();
  read_ = ReadCustomGoodsFile(library, file_path_,
                              {.progress = progress, .stop = &stop, .records = &records_});
  // Returns false only for kStopped. Any other outcome, failures included, returns true and leaves
  // its messages for ShowRead.
  return read_.outcome != GoodsReadResult::kStopped;
}

void TForm_shangpin::ShowRead() {
  preview_model_->SetRecords(std::move(records_));
  // Reassigned after the move, so records_ is a known empty object again.
  records_ = GoodsRecords();
  const int headings = preview_model_->HeadingRows();
  // The note is empty when no record carries a heading code, and a count otherwise.
  SetNote(headings == 0
              ? QString()
              : QStringLiteral("有 %1 个商品的税收分类编码是汇总项（红色），不能用于开票：自动赋码"
                               "不会采用这些编码。")
                    .arg(headings));
  cxGrid1TableView2->resizeColumnsToContents();
  const QString message = read_.Message();
  if (!message.isEmpty()) Ui().Warning(message);
  // The message and the warning are separate; when both are set, each gets its own box.
  if (!read_.Warning().isEmpty()) Ui().Warning(read_.Warning());
}

bool TForm_shangpin::Save() {
  if (!Ui().Confirm(QStringLiteral("将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？"),
                    true)) {
    return false;
  }
  // The result is kept whatever it holds. After a confirmation this always returns true.
  save_result_ = SaveStagedGoods(ZConnection1, cxCheckBox_SP->isChecked());
  return true;
}

}  // namespace tolvane
