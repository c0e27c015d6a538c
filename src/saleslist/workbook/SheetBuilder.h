#pragma once

// Inside the readers: how a sheet is collected while a file is parsed.

#include <QString>
#include <QStringView>
#include <limits>
#include <vector>

#include "saleslist/workbook/Workbook.h"

namespace tolvane {

// A text already in the builder's pool: shared strings are pooled once and
// every cell that uses one only points at it, so a workbook that repeats a
// long string in many cells costs the string once.
struct PooledText {
  quint32 offset = 0;
  quint32 length = 0;
};

// Collects cells in file order and hands over a SheetData. Cells normally come
// row by row, left to right; then they are appended as they come. Any cell out
// of that order switches to sort-at-the-end, where a later cell of the same
// address replaces an earlier one, as it does in the spreadsheet programs.
class SheetBuilder {
 public:
  // Guards against files built to exhaust memory: far above any real sales
  // list, far below what the machine holds.
  static constexpr qsizetype kMaxCells = 16 * 1024 * 1024;
  static constexpr qsizetype kMaxPoolChars = 256 * 1024 * 1024;

  // `too_large` is the message thrown when a guard trips; `share` divides
  // the guards, for a builder that holds part of a sheet beside another.
  explicit SheetBuilder(QString too_large, int share = 1);

  PooledText Pool(QStringView text);
  // A cell with a text already pooled (empty for a cell without value).
  void Add(int row, int col, PooledText text);
  void Add(int row, int col, QStringView text) { Add(row, col, Pool(text)); }
  // A cell without a value (formatting only): counts for the extent only.
  void Touch(int row, int col) { Add(row, col, PooledText{}); }

  // Whether the cells of `later`, read from the rest of the same part by a
  // builder of their own, are what this builder would have made of them: both
  // in order, and the first of `later` after the last of these. Empty cells
  // are only left out in order, so out of order they may not be joined.
  bool CanAppend(const SheetBuilder& later) const;
  // Takes over the cells of `later`, which kept the texts of this builder's
  // pool (AddShared) apart from its own. Throws when the two together are
  // beyond the guards, as one builder reading both halves would have.
  void Append(SheetBuilder&& later);
  // Of a builder whose shared strings are read into another's pool, by
  // another thread while this one fills: a shared string cell by its index,
  // until ResolveShared.
  void AddSharedIndex(int row, int col, qulonglong index);
  // Turns the indexes into the strings (pooled in the other builder) and
  // leaves out the cells they make empty, as in-order empty cells are left
  // out. False when an index is beyond the strings, or the cells are not in
  // order (where empty ones would count): the builder is then of no use.
  bool ResolveShared(const std::vector<PooledText>& strings);

  bool Empty() const { return max_row_ < 0; }
  int FirstRow() const { return min_row_; }
  int FirstColumn() const { return min_col_; }

  // The sheet with the extent running from A1 to the last row and column
  // that hold a cell.
  SheetData Finish();
  // The sheet with the extent of the used range: the rows and columns from
  // the first to the last that hold a cell.
  SheetData FinishUsedRange();

 private:
  void Sort();

  // Pool offsets stay below kMaxPoolChars (2^28), so the top bit is free.
  static constexpr quint32 kOtherPool = 0x80000000u;
  // No text is this long (32767 at most): the length of an entry that holds
  // a shared string's index as its offset.
  static constexpr quint32 kSharedIndex = 0xFFFFFFFFu;

  QString too_large_;
  qsizetype max_cells_;
  qsizetype max_pool_chars_;
  SheetData sheet_;
  bool sorted_ = true;
  quint64 first_key_ = 0;
  quint64 last_key_ = 0;
  bool any_ = false;
  int min_row_ = std::numeric_limits<int>::max();
  int min_col_ = std::numeric_limits<int>::max();
  int max_row_ = -1;
  int max_col_ = -1;
};

}  // namespace tolvane
