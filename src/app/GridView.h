#pragma once

#include <QTableView>
#include <functional>
#include <optional>

namespace tolvane {

// The window's grids edit like a spreadsheet: Ctrl+C copies the selected
// range as tab-separated text, Ctrl+V and Delete write into the selected
// editable cells, Enter commits and moves down, F2 or typing edits the current
// cell, and so does a further click on the chosen cell, at once: with the
// toolkit's delayed editing, keys typed in the first moments went astray.
// There is no keyboard search: a digit typed just after a commit would
// otherwise jump to another row and start overwriting that row's code.
class GridView : public QTableView {
  Q_OBJECT
 public:
  // Writes `texts[i]` into `cells[i]` as one edit; the default writes each
  // through the model's setData.
  using CellWriter = std::function<void(const QModelIndexList& cells, const QStringList& texts)>;

  explicit GridView(QWidget* parent = nullptr);

  void SetCellWriter(CellWriter writer) { writer_ = std::move(writer); }
  // Turns pasted text into the values to write from the top; nullopt when it
  // refuses the paste (and has said why). The default takes each row's first field.
  using PasteReader = std::function<std::optional<QStringList>(const QString& text)>;
  void SetPasteReader(PasteReader reader) { paste_reader_ = std::move(reader); }
  // Tells the user about a paste cut short at the last row.
  void SetNotifier(std::function<void(const QString&)> notify) { notify_ = std::move(notify); }

  // The selected range (from its first to its last row and column) as text
  // that a spreadsheet pastes into rows and columns.
  QString SelectionAsText() const;
  void CopySelection() const;
  // The clipboard's text into the selected editable cells: one value fills
  // them all; a column of values fills the selected cells from the top, or,
  // pasted into one cell, that cell and the ones below it.
  void Paste();
  void Paste(const QString& text);
  void ClearSelectedCells();

  void keyboardSearch(const QString& search) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A cell's hint shows only where its text does not fit, or where the hint
  // says more than the text.
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  QModelIndexList SelectedEditableCells() const;
  void Write(const QModelIndexList& cells, const QStringList& texts);
  void MoveDown();

  CellWriter writer_;
  PasteReader paste_reader_;
  std::function<void(const QString&)> notify_;
  QPersistentModelIndex click_edits_;  // pressed on the cell that was already chosen
};

}  // namespace tolvane
