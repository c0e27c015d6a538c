#pragma once

#include "app/ImportPreviewDialog.h"
#include "customers/CustomerFile.h"

namespace tolvane {

class CustomerPreviewModel;

// The customer import window (ImportPreviewDialog): reads one customer file,
// previews its records with their count, and on 保存 saves them into the
// customer directory in one transaction. One window per file.
class CustomerImportForm : public ImportPreviewDialog {
  Q_OBJECT

 public:
  // `library_file` is custom.dll; `file_path` the customer file to read.
  CustomerImportForm(Interaction& ui, const QString& library_file, const QString& file_path,
                     QWidget* parent = nullptr);
  ~CustomerImportForm() override;

  CustomerPreviewModel* PreviewModel() const { return preview_model_; }
  const CustomerImportResult& Saved() const { return saved_; }

  // --- controls -------------------------------------------------------------
  QTableView* view_records = nullptr;
  QLabel* label_count = nullptr;
  QProgressBar* progress = nullptr;

 protected:
  bool Read(const std::function<void(qint64 done, qint64 total)>& progress,
            const std::atomic<bool>& stop) override;
  void ShowRead() override;
  bool CanSave() const override;
  bool Save() override;

 private:
  QString library_file_;
  QString file_path_;
  CustomerPreviewModel* preview_model_ = nullptr;
  // Filled on the reading thread, taken over by the window once it has ended.
  CustomerReadResult read_;
  CustomerImportResult saved_;
};

}  // namespace tolvane
