/*
 * A QTableView with spreadsheet-like handling outside an editor: Copy puts the selection on the
 * clipboard as tab-separated text, Paste writes lines into editable cells, Delete clears them and
 * Enter moves down. A click on the cell that is already current and selected starts editing. Paste
 * and clear both go through Write, which hands the cells to writer_ when one is set and otherwise
 * calls setData cell by cell. A tooltip that would only repeat fully visible text is suppressed.
 */
#include "app/GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace tolvane {

GridView::GridView(QWidget* parent) : QTableView(parent) {}

// Typing does not jump to a row whose text starts with the typed letters.
void GridView::keyboardSearch(const QString&) {}

QString GridView::SelectionAsText() const {
  const QModelIndexList cells =
      selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList{};
  if (cells.isEmpty() || !model()) return {};
  // The copy covers the bounding rectangle of the selection. Cells (2,1) and (4,3) give rows 2–4
  // and columns 1–3, nine cells, including unselected ones inside.
  int top = cells.first().row(), bottom = top;
  int left = cells.first().column(), right = left;
  for (const QModelIndex& i : cells) {
    top = std::min(top, i.row());
    bottom = std::max(bottom, i.row());
    left = std::min(left, i.column());
    right = std::max(right, i.column());
  }
  QStringList rows;
  for (int r = top; r <= bottom; ++r) {
    // Hidden rows and columns inside the rectangle are left out.
    if (isRowHidden(r)) continue;
    QStringList fields;
    for (int c = left; c <= right; ++c) {
      if (isColumnHidden(c)) continue;
      QString text = model()->index(r, c).data(Qt::DisplayRole).toString();
      // A tab or line break inside a cell would split it in the spreadsheet.
      text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
      fields << text;
    }
    rows << fields.join(u'\t');
  }
  // The text ends with a line break, as a spreadsheet's copy does.
  return rows.join(u'\n') + u'\n';
}

void GridView::CopySelection() const {
  const QString text = SelectionAsText();
  // An empty selection leaves the clipboard as it was.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

QModelIndexList GridView::SelectedEditableCells() const {
  QModelIndexList out;
  if (!model() || !selectionModel()) return out;
  QModelIndexList cells = selectionModel()->selectedIndexes();
  // Without a selection the current cell is the target.
  if (cells.isEmpty() && currentIndex().isValid()) cells << currentIndex();
  for (const QModelIndex& i : cells) {
    if (model()->flags(i) & Qt::ItemIsEditable) out << i;
  }
  // Cells are ordered by row, then column, so pasted values fill them top to bottom.
  std::sort(out.begin(), out.end(), [](const QModelIndex& a, const QModelIndex& b) {
    return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
  });
  return out;
}

void GridView::Paste() { Paste(QApplication::clipboard()->text()); }

void GridView::Paste(const QString& text) {
  // A view that cannot be edited ignores pastes.
  if (editTriggers() == NoEditTriggers) return;
  QStringList values;
  if (paste_reader_) {
    const std::optional<QStringList> read = paste_reader_(text);
    // An empty optional from the reader cancels the paste.
    if (!read) return;
    values = *read;
  } else {
    values = text.split(u'\n');
    // A spreadsheet ends the copied range with a line break; a CRLF leaves a \r.
    for (QString& v : values) {
      if (v.endsWith(u'\r')) v.chop(1);
      // Of a copied row only its first field is taken.
      v = v.section(u'\t', 0, 0).trimmed();
    }
  }
  while (!values.isEmpty() && values.last().isEmpty()) values.removeLast();
  if (values.isEmpty()) return;
  QModelIndexList cells = SelectedEditableCells();
  if (cells.isEmpty()) return;
  if (cells.size() == 1 && values.size() > 1) {
    // Like a spreadsheet: a column pasted into one cell runs down from it.
    const QModelIndex top = cells.first();
    // For example, one cell on row 3 and five values adds rows 4 to 7, stopping early at the end
    // of the model or at a cell that cannot be edited.
    for (int row = top.row() + 1; cells.size() < values.size(); ++row) {
      const QModelIndex below = model()->index(row, top.column());
      if (!below.isValid() || !(model()->flags(below) & Qt::ItemIsEditable)) break;
      cells << below;
    }
    if (cells.size() < values.size() && notify_) {
      notify_(QStringLiteral("复制了%1个单元格，下面只有%2行：只粘贴了前%2个。")
                  .arg(values.size())
                  .arg(cells.size()));
    }
  }
  QStringList texts;
  for (qsizetype i = 0; i < cells.size(); ++i) {
    // A single value goes into every target cell; several values pair with the cells in order, and
    // extras on either side are dropped.
    if (values.size() == 1) {
      texts << values.first();
    } else if (i < values.size()) {
      texts << values.at(i);
    }
  }
  // Only as many cells as there are texts are written.
  Write(cells.mid(0, texts.size()), texts);
}

void GridView::ClearSelectedCells() {
  if (editTriggers() == NoEditTriggers) return;
  const QModelIndexList cells = SelectedEditableCells();
  // Clearing writes an empty string to each editable selected cell.
  Write(cells, QStringList(cells.size(), QString()));
}

void GridView::Write(const QModelIndexList& cells, const QStringList& texts) {
  if (cells.isEmpty()) return;
  if (writer_) {
    writer_(cells, texts);
    return;
  }
  // Without a writer each cell is set on its own through setData's default edit role.
  for (qsizetype i = 0; i < cells.size(); ++i) model()->setData(cells.at(i), texts.at(i));
}

void GridView::MoveDown() {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !model()) return;
  const QModelIndex below = model()->index(current.row() + 1, current.column());
  if (below.isValid()) setCurrentIndex(below);
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // The delegate ends an edit by Enter with this hint (Esc reverts, Tab moves on).
  const bool by_enter = hint == QAbstractItemDelegate::SubmitModelCache;
  // Enter's hint is replaced by NoHint, and the view moves down itself, the same as Enter outside
  // an editor.
  QTableView::closeEditor(editor, by_enter ? QAbstractItemDelegate::NoHint : hint);
  if (by_enter) MoveDown();
}

bool GridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && model()) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex cell = indexAt(help->pos());
    if (cell.isValid()) {
      const QString text = cell.data(Qt::DisplayRole).toString();
      const QString hint = cell.data(Qt::ToolTipRole).toString();
      // The room is the cell width less the focus frame margin on both sides and 2 more pixels.
      const int room =
          visualRect(cell).width() - 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 2;
      // A tooltip equal to the display text that fits is hidden, since it would show nothing new.
      if (hint == text && fontMetrics().horizontalAdvance(text) <= room) {
        QToolTip::hideText();
        event->ignore();
        return true;
      }
    }
  }
  return QTableView::viewportEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex hit = indexAt(event->position().toPoint());
  // Editing by click needs a plain left press on the cell that is already current and selected,
  // while no editor is open.
  const bool chosen = hit.isValid() && hit == currentIndex() && selectionModel() &&
                      selectionModel()->isSelected(hit);
  // A persistent index is kept so the press still refers to the same cell, or becomes invalid, if
  // the model changes before the release.
  click_edits_ = chosen && event->button() == Qt::LeftButton &&
                         event->modifiers() == Qt::NoModifier && state() != EditingState
                     ? QPersistentModelIndex(hit)
                     : QPersistentModelIndex();
  QTableView::mousePressEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  const QModelIndex pressed = click_edits_;
  click_edits_ = QPersistentModelIndex();
  // The editor opens only if the release lands on the pressed cell and that cell is still
  // editable.
  if (pressed.isValid() && indexAt(event->position().toPoint()) == pressed &&
      editTriggers() != NoEditTriggers && (model()->flags(pressed) & Qt::ItemIsEditable)) {
    edit(pressed);
  }
}

void GridView::keyPressEvent(QKeyEvent* event) {
  // While an editor is open, every key goes to the base class and the editor.
  if (state() != EditingState) {
    if (event == QKeySequence::Copy) {
      CopySelection();
      return;
    }
    if (event == QKeySequence::Paste) {
      Paste();
      return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
      ClearSelectedCells();
      return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      MoveDown();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

}  // namespace tolvane
