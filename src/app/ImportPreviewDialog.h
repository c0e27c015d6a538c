#pragma once

#include <QDialog>
#include <atomic>
#include <functional>

#include "app/Interaction.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace tolvane {

class DialogRunner;

// The window of an import from a file the invoicing software exported (goods,
// customers): read → preview → save. Shortly after it is shown it reads its
// file once, on a worker thread, with a progress bar over the table; the
// window repaints and takes a close meanwhile. Then it shows the records, and
// 保存 saves them. A close asked for during the reading stops it, and the
// window closes once the worker has ended; a stopped reading changes nothing.
// What differs between the imports (the reading, the preview's model, the
// save, the texts, a control of their own in the bottom bar) is supplied by a
// subclass.
class ImportPreviewDialog : public QDialog {
  Q_OBJECT

 public:
  ~ImportPreviewDialog() override;

  // Shows the window modally and returns when it has closed.
  int ShowModal();
  // `runner` shows it (tests: acts on it); without one it is shown as usual.
  void SetRunner(DialogRunner* runner) { runner_ = runner; }
  // Opens at the size the user left the window at, when one was saved.
  void SetRememberedSize(const QSize& size);

  // Called on the window's thread when a progress report of the reading has
  // been shown, with the records read so far; tests act on the window here.
  void SetEventsHook(std::function<void(int done)> hook) { events_hook_ = std::move(hook); }
  // Called on the reading thread at every record; tests hold the reading here.
  void SetReadingHook(std::function<void(int done)> hook) { reading_hook_ = std::move(hook); }

  bool IsReading() const { return reading_; }

  // --- handlers -----------------------------------------------------------
  // The timer's tick: reads the file once, and returns when the reading has
  // ended (the window handles its events meanwhile).
  void StartReading();
  void Btn_SaveClick();
  void Btn_cancelClick();

  // --- controls -------------------------------------------------------------
  QWidget* grid_box = nullptr;  // holds the table; the progress bar lies over its middle
  QTableView* view = nullptr;
  QLabel* label_note = nullptr;  // under the table; hidden while it has no text
  QPushButton* Btn_Save = nullptr;
  QPushButton* Btn_cancel = nullptr;
  QProgressBar* progress_bar = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  explicit ImportPreviewDialog(Interaction& ui, QWidget* parent = nullptr);

  Interaction& Ui() { return ui_; }
  // The left of the bottom bar, for the import's own control.
  QHBoxLayout* BottomLeft() { return bottom_left_; }
  // Shows `text` under the table, or hides the line when it is empty.
  void SetNote(const QString& text);

  // Runs on the reading thread: reads the file, reporting `progress(done,
  // total)` and ending early once `stop` is set. Returns false when it
  // stopped; then it must have changed nothing. An exception reaches the
  // window's error box.
  virtual bool Read(const std::function<void(qint64 done, qint64 total)>& progress,
                    const std::atomic<bool>& stop) = 0;
  // Runs on the window's thread after a reading that ran to its end: shows
  // what was read, and any message about it.
  virtual void ShowRead() = 0;
  // Whether 保存 may be pressed after the reading.
  virtual bool CanSave() const = 0;
  // Asks and saves; true when saved, and the window closes.
  virtual bool Save() = 0;

  // A close asked for while the file is read stops the reading first.
  void done(int result) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Guard(const std::function<void()>& handler);
  void ReadOnWorker();
  void ShowProgress(qint64 done, qint64 total);

  Interaction& ui_;
  DialogRunner* runner_ = nullptr;
  QHBoxLayout* bottom_left_ = nullptr;
  std::function<void(int)> events_hook_;
  std::function<void(int)> reading_hook_;
  std::atomic<bool> stop_{false};
  bool read_started_ = false;
  bool reading_ = false;
  bool close_pending_ = false;
  int pending_result_ = Rejected;
  bool placed_ = false;
};

}  // namespace tolvane
