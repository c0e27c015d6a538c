#include "app/CustomerImportForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CustomerPreviewModel.h"
#include "app/DialogRunner.h"
#include "app/HandlerGuard.h"
#include "base/Error.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

constexpr int kReadDelayMs = 300;
constexpr int kEventsIntervalMs = 50;

}  // namespace

CustomerImportForm::CustomerImportForm(Interaction& ui, const QString& library_file,
                                       const QString& file_path, QWidget* parent)
    : QDialog(parent), ui_(ui), library_file_(library_file), file_path_(file_path) {
  setObjectName(QStringLiteral("Form_kehu_import"));
  setWindowTitle(QStringLiteral("导入客户编码文件：") + file_path_);
  resize(860, 460);

  preview_model_ = new CustomerPreviewModel(this);
  view_records = new QTableView(this);
  view_records->setObjectName(QStringLiteral("view_records"));
  view_records->setModel(preview_model_);
  view_records->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_records->setWordWrap(false);
  view_records->verticalHeader()->setDefaultSectionSize(22);
  view_records->horizontalHeader()->setSectionsMovable(false);

  label_count = new QLabel(this);
  label_count->setObjectName(QStringLiteral("label_count"));
  Btn_Save = new QPushButton(QStringLiteral("保存"), this);
  Btn_Save->setObjectName(QStringLiteral("Btn_Save"));
  Btn_Save->setToolTip(QStringLiteral("保存到客户信息，名称相同的客户更新为文件中的信息。"));
  Btn_Save->setAutoDefault(false);
  Btn_Save->setEnabled(false);
  Btn_cancel = new QPushButton(QStringLiteral("取消"), this);
  Btn_cancel->setObjectName(QStringLiteral("Btn_cancel"));
  Btn_cancel->setToolTip(QStringLiteral("取消并退出"));
  Btn_cancel->setAutoDefault(false);
  progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("progress"));
  progress->setVisible(false);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(label_count, 1);
  bottom->addWidget(progress, 1);
  bottom->addWidget(Btn_Save);
  bottom->addWidget(Btn_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_records, 1);
  layout->addLayout(bottom);

  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(kReadDelayMs);
  connect(Timer1, &QTimer::timeout, this, [this] { StartReading(); });
  connect(Btn_Save, &QPushButton::clicked, this, [this] { Guard([this] { Btn_SaveClick(); }); });
  connect(Btn_cancel, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_cancelClick(); }); });
  Timer1->start();
}

CustomerImportForm::~CustomerImportForm() = default;

int CustomerImportForm::ShowModal() { return runner_ ? runner_->Run(*this) : exec(); }

void CustomerImportForm::Guard(const std::function<void()>& handler) { RunGuarded(ui_, handler); }

void CustomerImportForm::StartReading() {
  Timer1->stop();
  if (read_started_) return;
  read_started_ = true;
  Guard([this] { ReadFile(); });
}

void CustomerImportForm::ReadFile() {
  // Whatever ends the reading, a close asked for meanwhile happens now.
  struct ReadingScope {
    CustomerImportForm& form;
    explicit ReadingScope(CustomerImportForm& f) : form(f) { form.reading_ = true; }
    ~ReadingScope() {
      form.reading_ = false;
      form.progress->setVisible(false);
      if (form.close_pending_) form.QDialog::done(form.pending_result_);
    }
  } scope(*this);

  QElapsedTimer since_events;
  since_events.start();
  CustomerReadHooks hooks;
  hooks.begin = [&](int records) {
    progress->setRange(0, std::max(records, 1));
    progress->setValue(0);
    progress->setVisible(true);
  };
  hooks.progress = [&](int k) {
    if (k == 1 || since_events.elapsed() >= kEventsIntervalMs) {
      progress->setValue(k);
      QCoreApplication::processEvents();
      if (events_hook_) events_hook_(k);
      since_events.restart();
    }
    return !close_pending_;
  };
  CustomerReadResult read = ReadCustomerFile(file_path_, hooks);
  if (close_pending_) return;
  if (read.outcome != CustomerReadResult::kRead) {
    QString text = read.Message();
    if (read.unreadable) text += QStringLiteral("\n（") + read.error_text + u'）';
    ui_.Warning(text);
    label_count->setText(QStringLiteral("共 0 个客户"));
    return;
  }
  preview_model_->SetRecords(std::move(read.records));
  view_records->resizeColumnsToContents();
  const int count = preview_model_->rowCount();
  label_count->setText(QStringLiteral("共 %1 个客户").arg(count));
  Btn_Save->setEnabled(count > 0);
  if (!read.Warning().isEmpty()) ui_.Warning(read.Warning());
}

void CustomerImportForm::Btn_SaveClick() {
  if (reading_) return;
  const int count = preview_model_->rowCount();
  if (!ui_.Confirm(
          QStringLiteral("将表中的 %1 个客户保存到客户信息？名称相同的客户将更新为文件中的信息。")
              .arg(count),
          true)) {
    return;
  }
  Connection library(library_file_);
  EnsureCustomerTable(library);
  progress->setRange(0, std::max(count, 1));
  progress->setVisible(true);
  struct HideProgress {
    QProgressBar* bar;
    ~HideProgress() { bar->setVisible(false); }
  } hide{progress};
  saved_ = ImportCustomers(library, preview_model_->Records(), [this](int k) {
    progress->setValue(k);
    progress->repaint();
  });
  ui_.Information(
      QStringLiteral("新增客户 %1 个，更新客户 %2 个。").arg(saved_.added).arg(saved_.updated));
  accept();
}

void CustomerImportForm::Btn_cancelClick() { reject(); }

void CustomerImportForm::done(int result) {
  if (reading_) {
    close_pending_ = true;
    pending_result_ = result;
    return;
  }
  QDialog::done(result);
}

}  // namespace tolvane
