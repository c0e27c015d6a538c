// The main window's 导入销货清单 handler.
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>

#include "app/CodeHistory.h"
#include "app/TmainForm.h"
#include "workflow/ImportOperation.h"

namespace tolvane {

namespace {

// While an import runs no other command may touch the list; the progress_bar_ bar
// shows how far it got, and Esc or 退出 stop it. All of it is undone however
// the import ends.
class ImportGuard {
 public:
  ImportGuard(TmainForm& form, QProgressBar* bar, CancelFlag& cancel, bool& running)
      : form_(form), bar_(bar), running_(running) {
    cancel.store(false);
    running_ = true;
    form_.SetCommandsEnabled(false);
    bar_->setRange(0, 0);  // busy until the rows are known
    bar_->setValue(0);
    bar_->setVisible(true);
  }
  ~ImportGuard() {
    bar_->setVisible(false);
    form_.SetCommandsEnabled(true);
    running_ = false;
  }
  ImportGuard(const ImportGuard&) = delete;
  ImportGuard& operator=(const ImportGuard&) = delete;

 private:
  TmainForm& form_;
  QProgressBar* bar_;
  bool& running_;
};

}  // namespace

bool TmainForm::RunImportOnWorker(const ImportRequest& request, ImportResult& result) {
  ImportGuard running(*this, progress_bar_, import_cancel_, import_running_);
  std::exception_ptr failure;
  int shown_percent = -1;
  QPointer<QProgressBar> bar = progress_bar_;
  // Reported from the worker; only a change of the percentage reaches the
  // window, so the bar repaints at most a hundred times.
  auto report = [&shown_percent, bar](int done, int total) {
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 0;
    if (percent == shown_percent) return;
    shown_percent = percent;
    QMetaObject::invokeMethod(
        bar.data(),
        [bar, percent] {
          if (!bar) return;
          if (bar->maximum() != 100) bar->setRange(0, 100);
          bar->setValue(percent);
        },
        Qt::QueuedConnection);
  };
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      RunImport(request, result, report, &import_cancel_);
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  // Esc stops the import wherever the focus is in the window.
  QShortcut escape(QKeySequence(Qt::Key_Escape), this);
  escape.setContext(Qt::WindowShortcut);
  connect(&escape, &QShortcut::activated, this, &TmainForm::CancelImport);
  QEventLoop loop;
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  Q_EMIT ImportStarted();
  worker->start();
  // The loop may also end early when the application quits; the worker is
  // still awaited, since it writes into this frame.
  if (!worker->isFinished()) loop.exec();
  if (!worker->isFinished()) import_cancel_.store(true);
  worker->wait();
  QCoreApplication::removePostedEvents(bar.data(), QEvent::MetaCall);
  // A close asked for during the import happens once this handler has returned.
  if (close_after_import_) QTimer::singleShot(0, this, &QWidget::close);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
      return false;
    }
  }
  return true;
}

void TmainForm::CancelImport() {
  if (import_running_) import_cancel_.store(true);
}

void TmainForm::Btn_importClick() {
  const QString last = workbook_path_edit_->text();
  const QString start = !last.isEmpty() && QFileInfo(last).isFile() ? last : read_folder_;
  const QString path = Ui().OpenFile(ImportFileDialogTitle(), ImportFileDialogFilter(), start);
  if (path.isEmpty()) return;

  // Esc on the price question must not pick a price mode: it ends the import.
  const std::optional<bool> inclusive = Ui().Ask(PriceModeQuestion(), true);
  if (!inclusive) return;
  ImportRequest request;
  request.path = path;
  request.mode = *inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive;
  request.limit = ImportLimit::Of(sales_list_);
  request.catalogue_file = paths_.CatalogueFile();

  ImportResult result;
  if (!RunImportOnWorker(request, result)) {
    // Stopped: the window stays exactly as it was before the import began.
    status_message_->setText(QStringLiteral("导入已取消，表格保持导入前的内容。"));
    return;
  }
  // A file that neither reader could read changes nothing either.
  if (result.status == ImportResult::Status::kReadFailed) throw Error(result.read_error);

  workbook_path_edit_->setText(path);
  output_path_edit_->clear();
  sales_list_.ClearTotals();
  ApplyImport(sales_list_, result);
  history_->Clear();  // undo never reaches into the list before
  if (result.status == ImportResult::Status::kWarning) {
    Ui().Warning(result.outcome.warning);
    return;
  }
  FitColumns();
  ShowListLevel();
  const ImportOutcome& outcome = result.outcome;
  if (!outcome.errors.isEmpty()) Ui().Plain(outcome.errors);
  Ui().Information(outcome.report);
  if (outcome.over_limit) {
    Ui().Warning(split_check_->isChecked()
                     ? outcome.limit_warning
                     : outcome.limit_warning +
                           QStringLiteral("\r\n\r\n可在【开票设置】中勾选"
                                          "“超限额拆分”，按限额拆成多张发票。"));
  }
  sales_list_.ShowTotals(outcome.gross, outcome.net, outcome.tax);
}

}  // namespace tolvane
