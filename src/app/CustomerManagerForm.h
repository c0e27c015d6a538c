#pragma once

#include <QDialog>
#include <functional>

#include "app/DialogRunner.h"
#include "app/Interaction.h"
#include "store/Database.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace tolvane {

class CustomerTableModel;

// The 客户管理 window: the customer directory with a filter box. A cell is
// edited in place and saved at once; a customer is removed after a question;
// 导入客户 reads the invoicing software's customer file through the import
// window. Works on the main window's connection to custom.dll.
class CustomerManagerForm : public QDialog {
  Q_OBJECT

 public:
  CustomerManagerForm(Interaction& ui, Connection& library, QWidget* parent = nullptr);
  ~CustomerManagerForm() override;

  // Shows the window modally and returns when it has closed.
  int ShowModal();
  // `runner` shows it (tests: acts on it); without one it is shown as usual.
  void SetRunner(DialogRunner* runner) { runner_ = runner; }
  // Shows the customer import window this one opens.
  DialogRunner& Dialogs() { return dialogs_; }

  CustomerTableModel* Model() const { return model_; }
  QSortFilterProxyModel* Filtered() const { return filtered_; }

  // --- handlers -----------------------------------------------------------
  void FilterChanged(const QString& text);
  void RemoveClick();
  void ImportClick();
  // Reads the directory again and shows the count.
  void Reload();

  // --- controls -------------------------------------------------------------
  QLineEdit* edit_filter = nullptr;
  QTableView* view_customers = nullptr;
  QLabel* label_count = nullptr;
  QPushButton* btn_import = nullptr;
  QPushButton* btn_remove = nullptr;
  QPushButton* btn_close = nullptr;

 private:
  DialogRunner* runner_ = nullptr;
  DialogRunner dialogs_;
  void Guard(const std::function<void()>& handler);
  void ShowCount();

  Interaction& ui_;
  Connection& library_;
  CustomerTableModel* model_ = nullptr;
  QSortFilterProxyModel* filtered_ = nullptr;
};

}  // namespace tolvane
