#pragma once

#include <QDialog>
#include <vector>

#include "invoice/Check.h"

class QTableWidget;
class QPushButton;

namespace tolvane {

// The list of findings of the check: row, column, level and text, in row
// order. Before a write it closes with the user's choice; on its own (检查)
// it stays open beside the window. Double-clicking a finding asks the window
// to select that cell.
class CheckResultsDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Purpose {
    kReview,         // 检查: only 关闭
    kBeforeWrite,    // warnings: 返回修改 or 仍要生成
    kErrorsBlocking  // errors: 返回修改 or 仍要生成（不推荐）
  };
  // What closed the dialog.
  enum class Choice { kBack, kContinue, kOverride };

  CheckResultsDialog(const std::vector<Finding>& findings, PriceMode mode, Purpose purpose,
                     QWidget* parent = nullptr);

  // Replaces the shown findings (a second 检查 reuses the open window).
  void SetFindings(const std::vector<Finding>& findings, PriceMode mode);
  Choice GetChoice() const { return choice_; }
  QTableWidget* Table() const { return table_; }

 Q_SIGNALS:
  void FindingActivated(int row, int field);

 private:
  QTableWidget* table_ = nullptr;
  Purpose purpose_;
  Choice choice_ = Choice::kBack;
};

}  // namespace tolvane
