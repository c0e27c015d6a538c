/*
 * Records and replays undo steps for the code and code-name columns of a SalesList. Record takes a
 * snapshot of both cells on the given lines, runs the change, and pushes one Step that holds only
 * the lines whose values differ. Restore writes the before or after values back while restoring_
 * is set.
 */
#include "app/CodeHistory.h"

#include <QUndoCommand>

namespace tolvane {

class CodeHistory::Step : public QUndoCommand {
 public:
  Step(CodeHistory& history, const QString& label, QList<LineCodes> lines)
      : QUndoCommand(label), history_(history), lines_(std::move(lines)) {}
  void undo() override { history_.Restore(lines_, false); }
  void redo() override {
    // Pushing the step runs redo once; the change is already made then.
    if (first_) {
      first_ = false;
      return;
    }
    history_.Restore(lines_, true);
  }

 private:
  CodeHistory& history_;
  QList<LineCodes> lines_;
  bool first_ = true;
};

void CodeHistory::Record(const QString& label, const QList<int>& lines,
                         const std::function<void()>& change) {
  QList<LineCodes> codes;
  for (int line : lines) {
    codes.append(
        {line, list_.GetValue(line, kTaxCode), list_.GetValue(line, kTaxCodeName), {}, {}});
  }
  change();
  QList<LineCodes> changed;
  for (LineCodes& c : codes) {
    // A change may have removed lines; such a list starts its own history.
    if (c.line >= list_.LineCount()) continue;
    c.code_after = list_.GetValue(c.line, kTaxCode);
    c.name_after = list_.GetValue(c.line, kTaxCodeName);
    if (c.code_after != c.code_before || c.name_after != c.name_before) changed << c;
  }
  // A change that altered nothing pushes no step, so undo never lands on an empty one.
  if (!changed.isEmpty()) stack_.push(new Step(*this, label, std::move(changed)));
}

void CodeHistory::RecordAll(const QString& label, const std::function<void()>& change) {
  QList<int> lines;
  for (int line = 0; line < list_.LineCount(); ++line) lines << line;
  Record(label, lines, change);
}

void CodeHistory::Restore(const QList<LineCodes>& lines, bool after) {
  // This is set while writing, so the code-entry handler neither looks the restored code up again
  // nor overwrites the restored name.
  restoring_ = true;
  for (const LineCodes& c : lines) {
    // Lines past the end of the current list are skipped instead of written.
    if (c.line >= list_.LineCount()) continue;
    list_.SetValue(c.line, kTaxCode, after ? c.code_after : c.code_before);
    list_.SetValue(c.line, kTaxCodeName, after ? c.name_after : c.name_before);
  }
  restoring_ = false;
}

}  // namespace tolvane
