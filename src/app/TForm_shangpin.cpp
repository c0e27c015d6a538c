#include "app/TForm_shangpin.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/GoodsPreviewModel.h"
#include "base/Error.h"
#include "goods/GoodsStore.h"

namespace tolvane {

namespace {

constexpr int kClientWidth = 786;
constexpr int kClientHeight = 440;
constexpr int kBottomBarHeight = 64;
constexpr int kReadDelayMs = 300;

TForm_shangpin::ModalHook& ModalHookSlot() {
  static TForm_shangpin::ModalHook hook;
  return hook;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, const QRect& geometry) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setGeometry(geometry);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TForm_shangpin::TForm_shangpin(Interaction& ui, const QString& library_file,
                               const QString& file_path, QWidget* parent)
    : QDialog(parent), ui_(ui), file_path_(file_path) {
  setObjectName(QStringLiteral("Form_shangpin"));
  setWindowTitle(QStringLiteral("自定义商品管理"));
  setFixedSize(kClientWidth, kClientHeight);
  setSizeGripEnabled(false);

  const int grid_height = kClientHeight - kBottomBarHeight;
  cxGrid1 = new QWidget(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setGeometry(0, 0, kClientWidth, grid_height);
  auto* grid_layout = new QVBoxLayout(cxGrid1);
  grid_layout->setContentsMargins(0, 0, 0, 0);
  cxGrid1TableView2 = new QTableView(cxGrid1);
  cxGrid1TableView2->setObjectName(QStringLiteral("cxGrid1TableView2"));
  grid_layout->addWidget(cxGrid1TableView2);
  preview_model_ = new GoodsPreviewModel(this);
  cxGrid1TableView2->setModel(preview_model_);
  cxGrid1TableView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1TableView2->setSortingEnabled(false);
  cxGrid1TableView2->setWordWrap(false);
  cxGrid1TableView2->horizontalHeader()->setSectionsMovable(false);
  cxGrid1TableView2->horizontalHeader()->setHighlightSections(false);
  cxGrid1TableView2->verticalHeader()->setVisible(false);
  cxGrid1TableView2->verticalHeader()->setDefaultSectionSize(22);

  auto* bottom_bar = new QWidget(this);
  bottom_bar->setObjectName(QStringLiteral("bottom_bar"));
  bottom_bar->setGeometry(0, grid_height, kClientWidth, kBottomBarHeight);
  cxCheckBox_SP = new QCheckBox(QStringLiteral("覆盖相同名称的商品"), bottom_bar);
  cxCheckBox_SP->setObjectName(QStringLiteral("cxCheckBox_SP"));
  cxCheckBox_SP->setToolTip(QStringLiteral("如有相同名称的商品，则覆盖并更新为最新的编码。"));
  QFont bold = cxCheckBox_SP->font();
  bold.setBold(true);
  cxCheckBox_SP->setFont(bold);
  cxCheckBox_SP->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));
  cxCheckBox_SP->setGeometry(16, 20, 220, 24);
  cxCheckBox_SP->setChecked(true);
  Btn_Save = MakeButton(bottom_bar, "Btn_Save", QStringLiteral("保存商品"),
                        QStringLiteral("保存自定义商品，以备自动赋码。"),
                        {kClientWidth / 2 - 60, 14, 120, 36});
  Btn_cancel = MakeButton(bottom_bar, "Btn_cancel", QStringLiteral("取消"),
                          QStringLiteral("取消并退出"), {kClientWidth - 136, 14, 120, 36});

  cxProgressBar1 = new QProgressBar(this);
  cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
  cxProgressBar1->setFont(bold);
  cxProgressBar1->setGeometry(kClientWidth / 2 - 200, grid_height / 2 - 12, 400, 24);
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

void TForm_shangpin::SetModalHook(ModalHook hook) { ModalHookSlot() = std::move(hook); }

int TForm_shangpin::ShowModal() {
  if (ModalHookSlot()) {
    ModalHookSlot()(*this);
    return result();
  }
  return exec();
}

void TForm_shangpin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TForm_shangpin::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Error& e) {
    ui_.Error(e.Message());
  } catch (const std::exception& e) {
    ui_.Error(QString::fromLocal8Bit(e.what()));
  }
}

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
  if (close_pending_) return;  // saved already; the window closes once the reading ends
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
