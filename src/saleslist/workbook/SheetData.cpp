/*
 * Implements SheetData's lookups over its key-sorted entry array and text pool, and SheetBuilder,
 * which fills those same members while a file is parsed. The builder appends entries as cells
 * arrive, skipping empty cells while keys rise; after one out-of-order key it keeps everything,
 * and Sort later keeps only the last entry per key and drops empty ones. Two builders reading
 * halves of one part are joined by Append when CanAppend holds; shared-string cells carry an index
 * until ResolveShared turns it into an offset flagged as lying in the other builder's pool. Finish
 * or FinishUsedRange comes last, since each moves the sheet out.
 */
#include <algorithm>

#include "saleslist/workbook/SheetBuilder.h"
#include "saleslist/workbook/Workbook.h"

namespace tolvane {

namespace {

// Compares an entry with a bare key, so std::lower_bound can search the entries by key alone.
struct KeyLess {
  template <class E>
  bool operator()(const E& e, quint64 key) const {
    return e.key < key;
  }
};

}  // namespace

QString SheetData::Cell(int row, int col) const {
  if (row < 0 || col < 0) return QString();
  const quint64 key = Key(row, col);
  // The binary search relies on entries_ staying sorted with one entry per key; row 2, column 3 is
  // key 0x0000000200000003.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess());
  if (it == entries_.end() || it->key != key) return QString();
  return QString(pool_.constData() + it->offset, it->length);
}

void SheetData::SetCell(int row, int col, const QString& text) {
  if (row < 0 || col < 0) return;
  if (row + 1 > rows_) rows_ = row + 1;
  if (col + 1 > cols_) cols_ = col + 1;
  const quint64 key = Key(row, col);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key, KeyLess());
  const bool present = it != entries_.end() && it->key == key;
  // Empty text removes the cell instead of storing it, but the extent widened above stays widened.
  if (text.isEmpty()) {
    if (present) entries_.erase(it);
    return;
  }
  // A replaced text stays in the pool unused: callers set a cell once or twice.
  const Entry entry{key, quint32(pool_.size()), quint32(text.size())};
  pool_.append(text);
  if (present) {
    *it = entry;
  } else {
    entries_.insert(it, entry);
  }
}

// Jumps with lower_bound to each row's first entry; a row qualifies when it has none or its lowest
// column is at or past `columns`. Entries at (0,0) and (1,5) with columns 3 give 1.
int SheetData::FirstRowWithoutText(int from, int columns) const {
  int row = std::max(from, 0);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), Key(row, 0), KeyLess());
  while (row < rows_) {
    if (it == entries_.end() || int(it->key >> 32) != row || int(quint32(it->key)) >= columns) {
      return row;
    }
    ++row;
    it = std::lower_bound(it, entries_.end(), Key(row, 0), KeyLess());
  }
  return rows_;
}

void SheetData::ForEachCell(
    const std::function<void(int row, int col, QStringView text)>& visit) const {
  for (const Entry& e : entries_) {
    if (e.length == 0) continue;
    visit(int(e.key >> 32), int(quint32(e.key)),
          QStringView(pool_.constData() + e.offset, qsizetype(e.length)));
  }
}

void SheetData::ForEachCellInRows(
    int first, int last,
    const std::function<void(int row, int col, QStringView text)>& visit) const {
  if (last < first || last < 0) return;
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), Key(std::max(first, 0), 0), KeyLess());
  // The first key of the row after `last`, so the loop ends after the last column of row `last`.
  const quint64 end_key = Key(last + 1, 0);
  for (; it != entries_.end() && it->key < end_key; ++it) {
    if (it->length == 0) continue;
    visit(int(it->key >> 32), int(quint32(it->key)),
          QStringView(pool_.constData() + it->offset, qsizetype(it->length)));
  }
}

// Each guard is divided by `share`: share 2 allows 8M cells and 128M pool characters; a share
// below 1 counts as 1.
SheetBuilder::SheetBuilder(QString too_large, int share)
    : too_large_(std::move(too_large)),
      max_cells_(kMaxCells / std::max(share, 1)),
      max_pool_chars_(kMaxPoolChars / std::max(share, 1)) {}

PooledText SheetBuilder::Pool(QStringView text) {
  QString& pool = sheet_.pool_;
  if (text.isEmpty()) return {};
  // Checked before appending, so the pool never passes the guard.
  if (pool.size() + text.size() > max_pool_chars_) throw HostileWorkbookError(too_large_);
  const PooledText pooled{quint32(pool.size()), quint32(text.size())};
  pool.append(text);
  return pooled;
}

void SheetBuilder::Add(int row, int col, PooledText text) {
  if (row < min_row_) min_row_ = row;
  if (col < min_col_) min_col_ = col;
  if (row > max_row_) max_row_ = row;
  if (col > max_col_) max_col_ = col;
  const quint64 key = SheetData::Key(row, col);
  auto& entries = sheet_.entries_;
  if (!any_) first_key_ = key;
  // A key equal to or below the last one switches to sort-at-the-end for good.
  if (sorted_ && (!any_ || key > last_key_)) {
    any_ = true;
    last_key_ = key;
    // In order: an empty cell cannot hide an earlier one, so it needs no entry.
    if (text.length == 0) return;
  } else {
    // Out of order: keep empty cells too, they replace what came before them.
    sorted_ = false;
  }
  // Only stored entries count, so in-order empty cells never reach this guard.
  if (qsizetype(entries.size()) >= max_cells_) throw HostileWorkbookError(too_large_);
  entries.push_back({key, text.offset, text.length});
}

bool SheetBuilder::CanAppend(const SheetBuilder& later) const {
  // A half with no kept keys joins either way.
  return sorted_ && later.sorted_ && (!any_ || !later.any_ || later.first_key_ > last_key_);
}

void SheetBuilder::Append(SheetBuilder&& later) {
  auto& entries = sheet_.entries_;
  QString& pool = sheet_.pool_;
  const auto& more = later.sheet_.entries_;
  if (qsizetype(entries.size() + more.size()) > max_cells_ ||
      pool.size() + later.sheet_.pool_.size() > max_pool_chars_) {
    throw HostileWorkbookError(too_large_);
  }
  const auto shift = quint32(pool.size());
  entries.reserve(entries.size() + more.size());
  for (SheetData::Entry e : more) {
    // A flagged offset already points into this pool, so only the flag is cleared; the others
    // point into later's pool, which lands after this one's: with 100 characters here, offset 5
    // becomes 105.
    e.offset = (e.offset & kOtherPool) ? e.offset & ~kOtherPool : e.offset + shift;
    entries.push_back(e);
  }
  pool.append(later.sheet_.pool_);
  if (later.any_) {
    if (!any_) first_key_ = later.first_key_;
    any_ = true;
    last_key_ = later.last_key_;
  }
  min_row_ = std::min(min_row_, later.min_row_);
  min_col_ = std::min(min_col_, later.min_col_);
  max_row_ = std::max(max_row_, later.max_row_);
  max_col_ = std::max(max_col_, later.max_col_);
  later.sheet_ = SheetData();
}

void SheetBuilder::AddSharedIndex(int row, int col, qulonglong index) {
  // An index this large is beyond any strings part that can be read.
  if (index >= kOtherPool) throw WorkbookError(too_large_);
  Add(row, col, PooledText{quint32(index), kSharedIndex});
}

bool SheetBuilder::ResolveShared(const std::vector<PooledText>& strings) {
  // Out of order, an empty shared string would have to stay to replace an earlier entry, so the
  // builder gives up instead.
  if (!sorted_) return false;
  auto& entries = sheet_.entries_;
  size_t out = 0;
  for (SheetData::Entry e : entries) {
    if (e.length == kSharedIndex) {
      if (e.offset >= strings.size()) return false;
      const PooledText text = strings[e.offset];
      if (text.length == 0) continue;
      e.offset = text.offset | kOtherPool;
      e.length = text.length;
    }
    entries[out++] = e;
  }
  entries.resize(out);
  return true;
}

void SheetBuilder::Sort() {
  auto& entries = sheet_.entries_;
  if (!sorted_) {
    // A stable sort keeps arrival order among equal keys, so the loop below keeps the entry that
    // came last.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const SheetData::Entry& a, const SheetData::Entry& b) { return a.key < b.key; });
    // Of several entries for one cell the last one counts; empty ones then go.
    size_t out = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
      if (entries[i].length == 0) continue;
      entries[out++] = entries[i];
    }
    entries.resize(out);
    sorted_ = true;
  }
  entries.shrink_to_fit();
  sheet_.pool_.squeeze();
}

SheetData SheetBuilder::Finish() {
  Sort();
  if (Empty()) {
    sheet_.SetExtent(0, 0);
  } else {
    sheet_.SetExtent(max_row_ + 1, max_col_ + 1);
  }
  return std::move(sheet_);
}

SheetData SheetBuilder::FinishUsedRange() {
  Sort();
  if (Empty()) {
    sheet_.SetExtent(0, 0);
  } else {
    // Min bounds include Touched cells: cells in rows 3 to 7 and columns 2 to 4 give an extent of
    // 5 rows by 3 columns.
    sheet_.SetExtent(max_row_ - min_row_ + 1, max_col_ - min_col_ + 1);
  }
  return std::move(sheet_);
}

}  // namespace tolvane
