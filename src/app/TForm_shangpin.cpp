#include "app/TForm_shangpin.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/DialogRunner.h"
#include "app/GoodsPreviewModel.h"
#include "app/GridView.h"
#include "app/HandlerGuard.h"
#include "app/Widgets.h"
#include "base/Error.h"
#include "goods/GoodsStore.h"

namespace tolvane {

namespace {

constexpr int kClientWidth = 786;
constexpr int kClientHeight = 440;
constexpr int kReadDelayMs = 300;

}  // namespace

TForm_shangpin::TForm_shangpin(Interaction& ui, const QString& library_file,
                               const QString& file_path, QWidget* parent)
    : QDialog(parent), ui_(ui), file_path_(file_path) {
  setObjectName(QStringLiteral("Form_shangpin"));
  setWindowTitle(QStringLiteral("自定义商品管理"));
  resize(kClientWidth, kClientHeight);
  setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  cxGrid1 = new QWidget(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  auto* grid_layout = new QVBoxLayout(cxGrid1);
  grid_layout->setContentsMargins(0, 0, 0, 0);
  cxGrid1TableView2 = new GridView(cxGrid1);
  cxGrid1TableView2->setObjectName(QStringLiteral("cxGrid1TableView2"));
  grid_layout->addWidget(cxGrid1TableView2);
  preview_model_ = new GoodsPreviewModel(this);
  cxGrid1TableView2->setModel(preview_model_);
  cxGrid1TableView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1TableView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  cxGrid1TableView2->setSortingEnabled(false);
  cxGrid1TableView2->setWordWrap(false);
  cxGrid1TableView2->horizontalHeader()->setSectionsMovable(false);
  cxGrid1TableView2->horizontalHeader()->setHighlightSections(false);
  cxGrid1TableView2->verticalHeader()->setVisible(false);
  cxGrid1TableView2->verticalHeader()->setDefaultSectionSize(22);
  layout->addWidget(cxGrid1, 1);
  label_headings = new QLabel(this);
  label_headings->setObjectName(QStringLiteral("label_headings"));
  label_headings->setStyleSheet(QStringLiteral("QLabel { color: #a00000; padding: 4px 16px; }"));
  label_headings->setWordWrap(true);
  label_headings->setVisible(false);
  layout->addWidget(label_headings);

  // The check box at the left, 保存商品 in the middle, 取消 at the right.
  auto* bottom_bar = new QWidget(this);
  bottom_bar->setObjectName(QStringLiteral("bottom_bar"));
  auto* bar = new QHBoxLayout(bottom_bar);
  bar->setContentsMargins(16, 12, 16, 12);
  cxCheckBox_SP = new QCheckBox(QStringLiteral("覆盖相同名称的商品"), bottom_bar);
  cxCheckBox_SP->setObjectName(QStringLiteral("cxCheckBox_SP"));
  cxCheckBox_SP->setToolTip(QStringLiteral("如有相同名称的商品，则覆盖并更新为最新的编码。"));
  QFont bold = cxCheckBox_SP->font();
  bold.setBold(true);
  cxCheckBox_SP->setFont(bold);
  cxCheckBox_SP->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));
  cxCheckBox_SP->setChecked(true);
  Btn_Save = MakeButton(bottom_bar, "Btn_Save", QStringLiteral("保存商品"),
                        QStringLiteral("保存自定义商品，以备自动赋码。"));
  Btn_cancel =
      MakeButton(bottom_bar, "Btn_cancel", QStringLiteral("取消"), QStringLiteral("取消并退出"));
  for (QPushButton* b : {Btn_Save, Btn_cancel}) b->setMinimumSize(120, 36);
  bar->addWidget(cxCheckBox_SP, 1, Qt::AlignLeft);
  bar->addWidget(Btn_Save, 0);
  bar->addStretch(1);
  bar->addWidget(Btn_cancel, 0);
  layout->addWidget(bottom_bar);

  cxProgressBar1 = new QProgressBar(this);
  cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
  cxProgressBar1->setFont(bold);
  cxGrid1->installEventFilter(this);
  cxProgressBar1->setVisible(false);
  cxProgressBar1->raise();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kReadDelayMs);

  connect(Btn_Save, &QPushButton::clicked, this, [this] { Guard([this] { Btn_SaveClick(); }); });
  connect(Btn_cancel, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_cancelClick(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  setWindowTitle(QStringLiteral("导入自定义商品编码文件：") + file_path_);
  ZConnection1.SetPath(library_file);
  Timer1->start();
}

TForm_shangpin::~TForm_shangpin() = default;

void TForm_shangpin::SetHeadingCodes(QSet<QString> codes) {
  preview_model_->SetHeadingCodes(std::move(codes));
}

int TForm_shangpin::ShowModal() { return runner_ ? runner_->Run(*this) : exec(); }

void TForm_shangpin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) {
    // Never larger than the screen's free area, whatever the scaling.
    const QRect available = s->availableGeometry();
    resize(size().boundedTo(available.size()));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
  }
}

bool TForm_shangpin::eventFilter(QObject* watched, QEvent* event) {
  // The progress bar lies over the middle of the grid, whatever its size.
  if (watched == cxGrid1 && event->type() == QEvent::Resize) {
    const QRect grid = cxGrid1->geometry();
    const int width = std::min(400, grid.width() - 20);
    cxProgressBar1->setGeometry(grid.center().x() - width / 2, grid.center().y() - 12, width, 24);
  }
  return QDialog::eventFilter(watched, event);
}

void TForm_shangpin::Guard(const std::function<void()>& handler) { RunGuarded(ui_, handler); }

void TForm_shangpin::Timer1Timer() {
  Timer1->stop();
  if (read_started_) return;
  read_started_ = true;
  Guard([this] { ReadCustomGoodsFile(file_path_); });
}

void TForm_shangpin::ReadCustomGoodsFile(const QString& path) {
  int maximum = 0;
  int staged = 0;
  GoodsReadHooks hooks;
  hooks.begin = [&](int, int max) {
    maximum = max;
    cxProgressBar1->setRange(0, std::max(max, 0));
    cxProgressBar1->setValue(0);
    cxProgressBar1->setVisible(true);
  };
  hooks.progress = [&](int k) { cxProgressBar1->setValue(std::min(k, maximum)); };
  hooks.staged = [&](int k, const QStringList& values) {
    staged = k;
    preview_model_->Append(values);
  };
  hooks.process_events = [&] {
    QCoreApplication::processEvents();
    if (events_hook_) events_hook_(staged);
  };
  hooks.end = [&] {
    preview_model_->Publish();
    const int headings = preview_model_->HeadingRows();
    label_headings->setText(
        QStringLiteral(
            "有 %1 个商品的税收分类编码是汇总项（红色），不能用于开票：自动赋码不会采用这些编码。")
            .arg(headings));
    label_headings->setVisible(headings > 0);
    cxGrid1TableView2->resizeColumnsToContents();
    cxProgressBar1->setVisible(false);
  };

  // Whatever ends the reading, a close asked for meanwhile happens now.
  struct ReadingScope {
    TForm_shangpin& form;
    explicit ReadingScope(TForm_shangpin& f) : form(f) { form.reading_ = true; }
    ~ReadingScope() {
      form.reading_ = false;
      if (form.close_pending_) form.QDialog::done(form.pending_result_);
    }
  } scope(*this);

  const GoodsReadResult result =
      tolvane::ReadCustomGoodsFile(ZConnection1, path, hooks, read_options_);
  const QString message = result.Message();
  if (!message.isEmpty()) ui_.Warning(message);
  if (!result.Warning().isEmpty()) ui_.Warning(result.Warning());
}

void TForm_shangpin::Btn_SaveClick() {
  // Also while a close waits for the reading to end (after 取消, or a first
  // 保存商品): the user is asked, and what is staged by now is saved.
  if (!ui_.Confirm(QStringLiteral("将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？"),
                   true)) {
    return;
  }
  // Pressed while the file is read: the records staged so far are saved.
  CommitPendingStaging(ZConnection1);
  save_result_ = SaveStagedGoods(ZConnection1, cxCheckBox_SP->isChecked());
  accept();
}

void TForm_shangpin::Btn_cancelClick() { reject(); }

void TForm_shangpin::done(int result) {
  if (reading_) {
    close_pending_ = true;
    pending_result_ = result;
    return;
  }
  QDialog::done(result);
}

}  // namespace tolvane
