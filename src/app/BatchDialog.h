#pragma once

#include <QDialog>
#include <QList>
#include <atomic>
#include <memory>
#include <vector>

#include "app/Interaction.h"
#include "customers/CustomerDirectory.h"
#include "workflow/BatchOperation.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;

namespace tolvane {

// 批量开票: many sales lists, each for its own buyer, read on a worker and
// shown one row per list; then written into one file or one file per list.
// Not modal: the main window stays usable while it is open.
class BatchDialog : public QDialog {
  Q_OBJECT
 public:
  // `defaults` carries the main window's invoice settings at opening time.
  BatchDialog(Interaction& ui, AppPaths paths, ConvertOptions defaults, QWidget* parent = nullptr);
  ~BatchDialog() override;

  // Adds workbooks and folders (a folder's workbooks, sorted by name) and
  // reads them on the worker.
  void AddInputs(const QStringList& inputs);
  // Reads a buyers map for the lists read from now on, and re-reads the table.
  void LoadBuyerMap(const QString& path);
  // Writes what can be written: one file, or one per list (`each`).
  void Write();

  bool Reading() const { return worker_ != nullptr; }
  void CancelReading() { cancel_.store(true); }
  QTableWidget* Table() const { return table_; }
  const std::vector<BatchList>& Lists() const { return lists_; }
  QCheckBox* EachCheck() const { return each_check_; }
  QComboBox* FormatBox() const { return format_box_; }

 Q_SIGNALS:
  void ReadingFinished();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  BatchRequest Request() const;
  void StartReading(const QStringList& workbooks);
  void ShowRow(int row);
  void ShowTotals();
  void BuyerEdited(int row);
  void ModeToggled(int row);
  // Checks the list of `row` again as it now stands and shows it.
  void Recheck(int row);
  void ShowFindings(int row);

  Interaction& ui_;
  AppPaths paths_;
  ConvertOptions defaults_;
  std::vector<BuyerMapEntry> map_;
  QString map_folder_;
  QList<BuyerInfo> customers_;
  std::vector<BatchList> lists_;

  std::atomic<bool> cancel_{false};
  QThread* worker_ = nullptr;
  bool filling_ = false;  // the table is being filled: its edits are not the user's

  QTableWidget* table_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QPushButton* write_button_ = nullptr;
  QCheckBox* each_check_ = nullptr;
  QComboBox* format_box_ = nullptr;
  QLabel* totals_label_ = nullptr;
  QLabel* map_label_ = nullptr;
};

}  // namespace tolvane
