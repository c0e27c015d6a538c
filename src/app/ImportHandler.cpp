// The main window's 导入销货清单 handler.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QThread>
#include <exception>
#include <memory>
#include <optional>

#include "app/TmainForm.h"
#include "saleslist/Import.h"

namespace tolvane {

namespace {

// While an import runs no other command may touch the list; the progress bar
// shows how far it got. Both are undone however the import ends.
class ImportRunning {
 public:
  explicit ImportRunning(TmainForm& form) : form_(form) {
    form_.SetCommandsEnabled(false);
    form_.progress->setRange(0, 0);  // busy until the rows are known
    form_.progress->setValue(0);
    form_.progress->setVisible(true);
  }
  ~ImportRunning() {
    form_.progress->setVisible(false);
    form_.SetCommandsEnabled(true);
  }
  ImportRunning(const ImportRunning&) = delete;
  ImportRunning& operator=(const ImportRunning&) = delete;

  // In percent: the bar then repaints a hundred times per import, not once per
  // ten rows.
  void ShowRows(int done, int total) {
    if (form_.progress->maximum() != 100) form_.progress->setRange(0, 100);
    form_.progress->setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
  }

 private:
  TmainForm& form_;
};

// Reads the workbook on a worker thread while the window goes on handling its
// events; rethrows the reading's error here.
SalesSheet ReadKeepingWindowAlive(const QString& path) {
  std::optional<SalesSheet> result;
  std::exception_ptr failure;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      result = ReadSalesSheet(path);
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  // The loop may also end early when the application quits; the reading is
  // still awaited, since it writes into this frame.
  if (!worker->isFinished()) loop.exec();
  worker->wait();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace

void TmainForm::Btn_importClick() {
  const QString last = edReadFilename->text();
  const QString start = !last.isEmpty() && QFileInfo(last).isFile() ? last : ReadFolder;
  const QString path = Ui().OpenFile(ImportFileDialogTitle(), ImportFileDialogFilter(), start);
  if (path.isEmpty()) return;
  edReadFilename->setText(path);

  SalesList& list = List();
  list.SetPriceMode(Ui().Confirm(PriceModeQuestion(), true) ? PriceMode::TaxInclusive
                                                            : PriceMode::TaxExclusive);
  Edit_XMLFilename->clear();
  const ImportLimit limit = ImportLimit::Of(list);
  list.ClearTotals();

  ImportOutcome outcome;
  {
    ImportRunning running(*this);
    const SalesSheet read = ReadKeepingWindowAlive(path);
    outcome = ImportSalesSheet(list, read.sheet, read.source, limit, catalogue.get(),
                               [&running](int done, int total) {
                                 running.ShowRows(done, total);
                                 QCoreApplication::processEvents();
                               });
  }
  if (!outcome.Filled()) {
    Ui().Warning(outcome.warning);
    return;
  }
  if (!outcome.errors.isEmpty()) Ui().Plain(outcome.errors);
  Ui().Information(outcome.report);
  if (outcome.over_limit) Ui().Warning(outcome.limit_warning);
  list.ShowTotals(outcome.gross, outcome.net, outcome.tax);
}

}  // namespace tolvane
