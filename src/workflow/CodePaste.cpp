/*
 * Turns clipboard text into the codes a paste writes into the code column, or into a refusal that
 * writes nothing. Line breaks give rows and tabs give cells. With more than one column, the single
 * column whose filled cells are all 5 to 19 digits is taken. When several columns qualify, the
 * choice narrows to columns of exactly 19 digits. Every row of the chosen column must then be
 * blank or all digits, or nothing is pasted.
 */
#include "workflow/CodePaste.h"

#include <QList>
#include <algorithm>

#include "base/Text.h"

namespace tolvane {

namespace {

constexpr qsizetype kFullCodeDigits = 19;
// A short code names at least a class (1050201); fewer digits are a 序号 or a count.
constexpr qsizetype kShortestCode = 5;

bool AllDigits(const QString& text) {
  // Empty text fails, so a blank cell never passes as a code here.
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// The columns whose filled cells all pass `test` (and at least one is filled).
QList<int> ColumnsWhere(const QList<QStringList>& rows, int columns, bool (*test)(const QString&)) {
  QList<int> out;
  for (int c = 0; c < columns; ++c) {
    bool any = false, all = true;
    for (const QStringList& row : rows) {
      const QString value = row.value(c);
      // Blank cells neither pass nor fail a column; a column of only blanks is not counted.
      if (value.isEmpty()) continue;
      any = true;
      all = all && test(value);
    }
    if (any && all) out << c;
  }
  return out;
}

}  // namespace

CodePaste ReadPastedCodes(const QString& text) {
  CodePaste paste;
  QStringList lines = text.split(u'\n');
  // A spreadsheet ends the copied range with a line break; a CRLF leaves a \r.
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  while (!lines.isEmpty() && Trim(lines.last()).isEmpty()) lines.removeLast();
  if (lines.isEmpty()) return paste;
  QList<QStringList> rows;
  int columns = 0;
  for (const QString& line : lines) {
    QStringList cells = line.split(u'\t');
    for (QString& cell : cells) cell = Trim(cell);
    // Rows may differ in cell count; the widest sets how many columns are tested, and value()
    // gives empty text for a missing cell.
    columns = std::max(columns, int(cells.size()));
    rows << cells;
  }
  int column = 0;
  if (columns > 1) {
    QList<int> found = ColumnsWhere(rows, columns, [](const QString& v) {
      return AllDigits(v) && v.size() >= kShortestCode && v.size() <= kFullCodeDigits;
    });
    // For example, a 5-digit 序号 column and a 19-digit code column both pass the first test; the
    // exact-length test keeps only the code column.
    if (found.size() > 1) {
      found = ColumnsWhere(rows, columns, [](const QString& v) {
        return AllDigits(v) && v.size() == kFullCodeDigits;
      });
    }
    if (found.size() != 1) {
      paste.refusal = QStringLiteral("粘贴的内容有%1列，%2：未粘贴。请只复制税收分类编码一列。")
                          .arg(columns)
                          .arg(found.isEmpty() ? QStringLiteral("其中没有税收分类编码列")
                                               : QStringLiteral("无法确定哪一列是税收分类编码"));
      return paste;
    }
    column = found.first();
  }
  for (qsizetype r = 0; r < rows.size(); ++r) {
    const QString value = rows.at(r).value(column);
    if (!value.isEmpty() && !AllDigits(value)) {
      // r + 1 names the pasted row counting from 1.
      paste.refusal = QStringLiteral("粘贴的第%1行“%2”不是税收分类编码（编码只有数字）：未粘贴。")
                          .arg(r + 1)
                          .arg(value);
      // A refusal comes with no codes, so a partial paste is never written.
      paste.codes.clear();
      return paste;
    }
    paste.codes << value;
  }
  return paste;
}

}  // namespace tolvane
