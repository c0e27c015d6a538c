/*
 * Shows an import's preview window, reads its file on a worker thread, then hands the records to a
 * subclass to show and save. The constructor builds a table box, a note line and a bottom bar,
 * floats a hidden progress bar over the table and starts a timer. The timer's first tick reaches
 * ReadOnWorker through StartReading. ReadOnWorker runs the subclass's Read on a QThread while a
 * local event loop keeps the window live, and sends percentage changes back as queued calls to
 * ShowProgress. done() and the reading scope share reading_, stop_, close_pending_ and
 * pending_result_: a close asked for during the reading sets stop_ and is carried out once the
 * worker has ended.
 */
#include "app/ImportPreviewDialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

#include "app/DialogRunner.h"
#include "app/GridView.h"
#include "app/HandlerGuard.h"
#include "app/Widgets.h"

namespace tolvane {

namespace {

// Milliseconds from the timer's start in the constructor to its first tick, which begins the
// reading.
constexpr int kReadDelayMs = 300;

// Fits a 64-bit count into 0..INT_MAX for the progress bar and the hooks: 3000000000 becomes
// 2147483647, and -5 becomes 0.
int ClampToInt(qint64 v) { return int(std::clamp<qint64>(v, 0, INT_MAX)); }

}  // namespace

ImportPreviewDialog::ImportPreviewDialog(Interaction& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  grid_box = new QWidget(this);
  auto* grid_layout = new QVBoxLayout(grid_box);
  grid_layout->setContentsMargins(0, 0, 0, 0);
  view = new GridView(grid_box);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSortingEnabled(false);
  view->setWordWrap(false);
  view->horizontalHeader()->setSectionsMovable(false);
  view->horizontalHeader()->setHighlightSections(false);
  view->verticalHeader()->setDefaultSectionSize(22);
  grid_layout->addWidget(view);
  layout->addWidget(grid_box, 1);

  label_note = new QLabel(this);
  label_note->setObjectName(QStringLiteral("label_note"));
  label_note->setStyleSheet(QStringLiteral("QLabel { color: #a00000; padding: 4px 16px; }"));
  label_note->setWordWrap(true);
  label_note->setVisible(false);
  layout->addWidget(label_note);

  // The import's own control at the left, 保存 in the middle, 取消 at the right.
  auto* bottom_bar = new QWidget(this);
  bottom_bar->setObjectName(QStringLiteral("bottom_bar"));
  auto* bar = new QHBoxLayout(bottom_bar);
  bar->setContentsMargins(16, 12, 16, 12);
  bottom_left_ = new QHBoxLayout;
  Btn_Save = MakeButton(bottom_bar, "Btn_Save", QString(), QString());
  Btn_cancel =
      MakeButton(bottom_bar, "Btn_cancel", QStringLiteral("取消"), QStringLiteral("取消并退出"));
  // Neither button becomes the default when it has focus, so Enter pressed in the table clicks
  // neither of them.
  for (QPushButton* b : {Btn_Save, Btn_cancel}) {
    b->setMinimumSize(120, 36);
    b->setAutoDefault(false);
  }
  // Nothing to save until the file has been read.
  Btn_Save->setEnabled(false);
  bar->addLayout(bottom_left_, 1);
  bar->addWidget(Btn_Save, 0);
  bar->addStretch(1);
  bar->addWidget(Btn_cancel, 0);
  layout->addWidget(bottom_bar);

  progress_bar = new QProgressBar(this);
  QFont bold = progress_bar->font();
  bold.setBold(true);
  progress_bar->setFont(bold);
  progress_bar->setVisible(false);
  // The bar is a child of the dialog, not of grid_box, so raise() keeps it drawn above the table;
  // eventFilter places it whenever grid_box is resized.
  progress_bar->raise();
  grid_box->installEventFilter(this);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kReadDelayMs);

  // Each handler runs under Guard, so an exception from Save or from the reading ends in the error
  // box and the window stays open.
  connect(Btn_Save, &QPushButton::clicked, this, [this] { Guard([this] { Btn_SaveClick(); }); });
  connect(Btn_cancel, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_cancelClick(); }); });
  // The timer repeats; StartReading stops it and read_started_ turns away any tick that comes
  // later.
  connect(Timer1, &QTimer::timeout, this, [this] { StartReading(); });
  Timer1->start();
}

ImportPreviewDialog::~ImportPreviewDialog() = default;

int ImportPreviewDialog::ShowModal() { return runner_ ? runner_->Run(*this) : exec(); }

void ImportPreviewDialog::SetRememberedSize(const QSize& size) {
  if (size.isValid()) resize(size);
}

void ImportPreviewDialog::SetNote(const QString& text) {
  label_note->setText(text);
  label_note->setVisible(!text.isEmpty());
}

void ImportPreviewDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show places the window; a later show keeps the place the user moved it to.
  if (placed_) return;
  placed_ = true;
  if (QScreen* s = screen()) {
    // Never larger than the screen's free area, whatever the scaling.
    const QRect available = s->availableGeometry();
    resize(size().boundedTo(available.size()));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // The frame includes the title bar, so a frame taller or wider than the free area is kept from
    // starting above or left of it.
    move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
  }
}

bool ImportPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  // The progress bar lies over the middle of the table, whatever its size.
  if (watched == grid_box && event->type() == QEvent::Resize) {
    const QRect grid = grid_box->geometry();
    // Grid and bar share the dialog's coordinates: a 300-pixel-wide grid gets a 280-pixel bar, and
    // any grid wider than 420 gets a 400-pixel bar.
    const int width = std::min(400, grid.width() - 20);
    const int height = progress_bar->sizeHint().height();
    progress_bar->setGeometry(grid.center().x() - width / 2, grid.center().y() - height / 2, width,
                              height);
  }
  return QDialog::eventFilter(watched, event);
}

void ImportPreviewDialog::Guard(const std::function<void()>& handler) { RunGuarded(ui_, handler); }

void ImportPreviewDialog::StartReading() {
  Timer1->stop();
  if (read_started_) return;
  read_started_ = true;
  Guard([this] { ReadOnWorker(); });
}

void ImportPreviewDialog::ShowProgress(qint64 done, qint64 total) {
  if (!reading_) return;
  // The maximum is at least 1, since a 0..0 range would turn the bar into a busy indicator when
  // total is 0.
  progress_bar->setRange(0, std::max(ClampToInt(total), 1));
  progress_bar->setValue(std::min(ClampToInt(done), progress_bar->maximum()));
  progress_bar->setVisible(true);
  // Once a close is pending the hook is skipped, so a test does not act on a window that is about
  // to close.
  if (events_hook_ && !close_pending_) events_hook_(ClampToInt(done));
}

void ImportPreviewDialog::ReadOnWorker() {
  // Whatever ends the reading, a close asked for meanwhile happens now.
  struct ReadingScope {
    ImportPreviewDialog& form;
    explicit ReadingScope(ImportPreviewDialog& f) : form(f) {
      form.reading_ = true;
      form.stop_.store(false);
      form.Btn_Save->setEnabled(false);
    }
    ~ReadingScope() {
      form.reading_ = false;
      form.progress_bar->setVisible(false);
      form.Btn_Save->setEnabled(form.CanSave());
      // reading_ is already false here, so the close asked for during the reading goes straight to
      // QDialog::done with the saved result.
      if (form.close_pending_) form.QDialog::done(form.pending_result_);
    }
  } scope(*this);

  // Reported from the worker; only a change of the percentage reaches the
  // window, so the bar repaints at most a hundred times. The bar carries the
  // reports: it outlives the worker, and what is still queued when the worker
  // has ended is dropped.
  QProgressBar* bar = progress_bar;
  int sent_percent = -1;
  const auto report = [this, bar, &sent_percent](qint64 done, qint64 total) {
    if (reading_hook_) reading_hook_(ClampToInt(done));
    // For 250 of 1000 the percent is 25; done is capped at total, and a total of 0 counts as 100.
    const int percent = total > 0 ? int(std::min<qint64>(done, total) * 100 / total) : 100;
    if (percent == sent_percent) return;
    sent_percent = percent;
    // Queued on bar, so ShowProgress runs on the window's thread; any call still queued when the
    // worker ends is removed further down.
    QMetaObject::invokeMethod(
        bar, [this, done, total] { ShowProgress(done, total); }, Qt::QueuedConnection);
  };
  bool finished = false;
  std::exception_ptr failure;
  // The lambda captures finished, failure and report by reference, which is why the worker must be
  // waited for before this frame returns.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      finished = Read(report, stop_);
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  // The loop may also end early when the application quits; the worker is
  // still awaited, since it writes into this frame.
  if (!worker->isFinished()) loop.exec();
  // Reached only when the loop ended before the worker did: the stop flag makes Read end early so
  // that wait() returns.
  if (!worker->isFinished()) stop_.store(true);
  worker->wait();
  QCoreApplication::removePostedEvents(bar, QEvent::MetaCall);
  // The exception goes on to Guard and its error box; the scope's destructor has already run on
  // the way out and restored the buttons.
  if (failure) std::rethrow_exception(failure);
  // A stopped or cancelled reading shows nothing, so the preview keeps what it held before.
  if (!finished || close_pending_) return;
  ShowRead();
}

void ImportPreviewDialog::Btn_SaveClick() {
  if (reading_ || !CanSave()) return;
  if (Save()) accept();
}

void ImportPreviewDialog::Btn_cancelClick() { reject(); }

// While reading, the close is only noted and the worker is told to stop; ReadingScope's destructor
// completes it once the worker has ended.
void ImportPreviewDialog::done(int result) {
  if (reading_) {
    close_pending_ = true;
    pending_result_ = result;
    stop_.store(true);
    return;
  }
  QDialog::done(result);
}

}  // namespace tolvane
