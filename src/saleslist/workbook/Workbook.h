#pragma once

#include <QHash>
#include <QString>

#include "base/Error.h"

namespace tolvane {

// A workbook that cannot be read: the text says why, in words for the user.
class WorkbookError : public Error {
 public:
  using Error::Error;
};

// One worksheet's cells as text, by the import's cell-text rules: a text cell
// gives its text, a number its 15-digit text, a formula its cached result, an
// empty cell empty text. Memory grows with the cells present, never with the
// declared sheet area.
class SheetData {
 public:
  // Rows and columns the import takes: for the first reader the positions of
  // the last row and column that hold a cell (0 for an empty sheet).
  int RowCount() const { return rows_; }
  int ColumnCount() const { return cols_; }
  void SetExtent(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
  }

  // Row and column from 0; empty text when the cell is absent.
  QString Cell(int row, int col) const { return cells_.value(Key(row, col)); }
  // Stores a cell and widens the extent to hold it.
  void SetCell(int row, int col, const QString& text) {
    cells_.insert(Key(row, col), text);
    if (row + 1 > rows_) rows_ = row + 1;
    if (col + 1 > cols_) cols_ = col + 1;
  }
  qsizetype CellCount() const { return cells_.size(); }

 private:
  static quint64 Key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
  QHash<quint64, QString> cells_;
  int rows_ = 0;
  int cols_ = 0;
};

// The first reader: the first worksheet of an .xlsx/.xlsm or .xls (BIFF5/BIFF8)
// workbook, by the file's real format whatever its extension. Throws
// WorkbookError for encrypted, truncated or foreign files.
SheetData ReadFirstSheet(const QString& path);

// The fallback: LibreOffice, headless, converts the workbook in a private
// temporary folder; the active sheet is read, its extent being the used range.
// Throws WorkbookError, also when LibreOffice is not installed.
SheetData ReadWithOffice(const QString& path);

}  // namespace tolvane
