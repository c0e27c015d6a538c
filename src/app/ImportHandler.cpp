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
  ImportGuard(TmainForm& form, QProgressBar* bar, QLabel* status, CancelFlag& cancel, bool& running)
      : form_(form), bar_(bar), status_(status), status_before_(status->text()), running_(running) {
    cancel.store(false);
    running_ = true;
    form_.SetCommandsEnabled(false);
    bar_->setRange(0, 0);  // busy until the rows are known
    bar_->setValue(0);
    // The bar says how to stop it: nothing else on the screen would.
    bar_->setFormat(QStringLiteral("%p%　按 Esc 取消导入"));
    bar_->setTextVisible(true);
    bar_->setToolTip(QStringLiteral("按 Esc 取消导入，表格保持导入前的内容"));
    bar_->setVisible(true);
    status_->setText(QStringLiteral("正在导入销货清单……按 Esc 取消"));
  }
  ~ImportGuard() {
    bar_->setVisible(false);
    status_->setText(status_before_);
    form_.SetCommandsEnabled(true);
    running_ = false;
  }
  ImportGuard(const ImportGuard&) = delete;
  ImportGuard& operator=(const ImportGuard&) = delete;

 private:
  TmainForm& form_;
  QProgressBar* bar_;
  QLabel* status_;
  QString status_before_;
  bool& running_;
};

}  // namespace

bool TmainForm::RunImportOnWorker(const ImportRequest& request, ImportResult& result) {
  ImportGuard running(*this, progress_bar_, status_message_, import_cancel_, import_running_);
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
  // A refused import (unreadable file, too few rows or columns, bad cells)
  // changes nothing: lines, price mode, file names and totals stay as before.
  switch (result.status) {
    case ImportResult::Status::kReadFailed:
      throw Error(result.read_error);
    case ImportResult::Status::kWarning:
      Ui().Warning(result.outcome.warning);
      return;
    case ImportResult::Status::kBadCells:
      // The box opens with a blank line above the list of cells.
      Ui().Plain(u'\n' + result.outcome.errors);
      return;
    case ImportResult::Status::kFilled:
      break;
  }

  workbook_path_edit_->setText(path);
  output_path_edit_->clear();
  sales_list_.ClearTotals();
  ApplyImport(sales_list_, result);
  history_->Clear();  // undo never reaches into the list before
  // A note of an earlier import (导入已取消) no longer applies.
  status_message_->setText(QStringLiteral("已导入 %1 行：%2")
                               .arg(sales_list_.LineCount())
                               .arg(QFileInfo(path).fileName()));
  FitColumns();
  ShowListLevel();
  const ImportOutcome& outcome = result.outcome;
  Ui().Information(outcome.report);
  if (outcome.over_limit) {
    Ui().Warning(split_check_->isChecked()
                     ? SplitLimitNoteText(request.limit.text)
                     : outcome.limit_warning +
                           QStringLiteral("\n\n可在【开票设置】中勾选"
                                          "“超限额拆分”，按限额拆成多张发票。"));
  }
  sales_list_.SetTotals(outcome.gross, outcome.net, outcome.tax);
}

}  // namespace tolvane
