#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

#include "base/Error.h"

namespace tolvane {

// A workbook that cannot be read: the text says why, in words for the user.
class WorkbookError : public Error {
 public:
  using Error::Error;
};

// A workbook refused for a structure no spreadsheet program writes and that is
// made to exhaust a reader: elements nested hundreds deep, a cell beyond
// Excel's 32,767 characters, a part or sheet beyond the memory guards.
// Another reader would fare no better, so such a file goes to no fallback.
class HostileWorkbookError : public WorkbookError {
 public:
  using WorkbookError::WorkbookError;
};

class SheetBuilder;

// One worksheet's cells as text, by the import's cell-text rules: a text cell
// gives its text, a number its 15-digit text, a formula its cached result, an
// empty cell empty text. Memory grows with the cells present, never with the
// declared sheet area: the texts sit in one pool, the cells in one sorted array.
class SheetData {
 public:
  // Rows and columns the import takes: for the first reader the positions of
  // the last row and column that hold a cell (0 for an empty sheet); for the
  // fallback the size of the used range. Kept apart from the stored texts: a
  // cell that only carries formatting counts, but stores no text.
  int RowCount() const { return rows_; }
  int ColumnCount() const { return cols_; }
  void SetExtent(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
  }

  // Row and column from 0; empty text when the cell is absent.
  QString Cell(int row, int col) const;
  // Stores a cell and widens the extent to hold it.
  void SetCell(int row, int col, const QString& text);
  // Cells stored with a text (formatting-only cells are not stored).
  qsizetype CellCount() const { return qsizetype(entries_.size()); }

  // The first row from `from` on that stores no text in columns 0 to
  // `columns` - 1; RowCount() when there is none. Reading a sales list stops
  // at such a row, so the rows before it are all the lines a sheet can give,
  // whatever row its last cell claims.
  int FirstRowWithoutText(int from, int columns) const;

  // Every stored cell with a non-empty text, row by row, left to right.
  void ForEachCell(const std::function<void(int row, int col, QStringView text)>& visit) const;
  // The same for the rows first to last (from 0) only.
  void ForEachCellInRows(
      int first, int last,
      const std::function<void(int row, int col, QStringView text)>& visit) const;

 private:
  friend class SheetBuilder;
  struct Entry {
    quint64 key;  // row in the high half, column in the low half
    quint32 offset;
    quint32 length;
  };
  static quint64 Key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
  std::vector<Entry> entries_;  // sorted by key, one entry per key
  QString pool_;                // every text, end to end
  int rows_ = 0;
  int cols_ = 0;
};

// The first reader: the first worksheet of an .xlsx/.xlsm or .xls (BIFF5/BIFF8)
// workbook, by the file's real format whatever its extension. Throws
// WorkbookError for encrypted, truncated or foreign files.
SheetData ReadFirstSheet(const QString& path);

// The worksheet of that name in an .xlsx workbook, by the same cell-text
// rules. Throws WorkbookError, also when the workbook has no such sheet.
SheetData ReadNamedSheet(const QString& path, const QString& sheet_name);

// The fallback: LibreOffice, headless, converts the workbook in a private
// temporary folder; the active sheet is read, its extent being the used range.
// Throws WorkbookError, also when LibreOffice is not installed, and Cancelled
// as soon as `cancel` is set (the conversion's processes are ended first). A
// file the first reader has just refused with HostileWorkbookError is refused
// again with the same error, without a LibreOffice run.
SheetData ReadWithOffice(const QString& path, const CancelFlag* cancel = nullptr);

}  // namespace tolvane
