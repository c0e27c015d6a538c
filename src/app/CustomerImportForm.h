#pragma once

#include <QDialog>
#include <functional>

#include "app/Interaction.h"
#include "customers/CustomerFile.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace tolvane {

class DialogRunner;

class CustomerPreviewModel;

// The customer import window: reads one customer file shortly after it is
// shown, previews its records with their count, and on 保存 saves them into
// the customer directory in one transaction. One window per file.
class CustomerImportForm : public QDialog {
  Q_OBJECT

 public:
  // `library_file` is custom.dll; `file_path` the customer file to read.
  CustomerImportForm(Interaction& ui, const QString& library_file, const QString& file_path,
                     QWidget* parent = nullptr);
  ~CustomerImportForm() override;

  int ShowModal();
  // `runner` shows it (tests: acts on it); without one it is shown as usual.
  void SetRunner(DialogRunner* runner) { runner_ = runner; }

  // Called whenever the reading has handled events, with the records read so
  // far; tests act on the window from here.
  void SetEventsHook(std::function<void(int k)> hook) { events_hook_ = std::move(hook); }

  CustomerPreviewModel* PreviewModel() const { return preview_model_; }
  bool IsReading() const { return reading_; }
  const CustomerImportResult& Saved() const { return saved_; }

  // --- handlers -----------------------------------------------------------
  void StartReading();  // the timer's tick; reads the file once
  void Btn_SaveClick();
  void Btn_cancelClick();

  // --- controls -------------------------------------------------------------
  QTableView* view_records = nullptr;
  QLabel* label_count = nullptr;
  QPushButton* Btn_Save = nullptr;
  QPushButton* Btn_cancel = nullptr;
  QProgressBar* progress = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  // A close asked for while the file is read stops the reading first.
  void done(int result) override;

 private:
  DialogRunner* runner_ = nullptr;
  void Guard(const std::function<void()>& handler);
  void ReadFile();

  Interaction& ui_;
  QString library_file_;
  QString file_path_;
  CustomerPreviewModel* preview_model_ = nullptr;
  CustomerImportResult saved_;
  std::function<void(int)> events_hook_;
  bool read_started_ = false;
  bool reading_ = false;
  bool close_pending_ = false;
  int pending_result_ = Rejected;
};

}  // namespace tolvane
