#pragma once

#include <QList>
#include <QString>
#include <QUndoStack>
#include <QVariant>
#include <functional>

#include "saleslist/SalesList.h"

namespace tolvane {

// The undo history of the code column: each step holds the codes and code
// names of the lines it changed, before and after, so that undoing puts back
// exactly what the grid showed (the look-up is not run again).
class CodeHistory {
 public:
  struct LineCodes {
    int line = 0;
    // The cells' values: an empty cell stays empty, not an empty text.
    QVariant code_before, name_before;
    QVariant code_after, name_after;
  };

  explicit CodeHistory(SalesList& list) : list_(list) {}

  // Runs `change`, which may change the codes of `lines` (and their names
  // through the look-up), and records what it changed as one step named
  // `label`. Nothing is recorded when nothing changed.
  void Record(const QString& label, const QList<int>& lines, const std::function<void()>& change);
  // Every line of the list.
  void RecordAll(const QString& label, const std::function<void()>& change);

  void Undo() { stack_.undo(); }
  void Redo() { stack_.redo(); }
  bool CanUndo() const { return stack_.canUndo(); }
  bool CanRedo() const { return stack_.canRedo(); }
  // A new list starts a new history.
  void Clear() { stack_.clear(); }
  // True while an undo or redo writes codes: those are not looked up again.
  bool Restoring() const { return restoring_; }
  QUndoStack& Stack() { return stack_; }

 private:
  class Step;
  void Restore(const QList<LineCodes>& lines, bool after);

  SalesList& list_;
  QUndoStack stack_;
  bool restoring_ = false;
};

}  // namespace tolvane
