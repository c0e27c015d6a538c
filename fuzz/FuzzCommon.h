#pragma once

// Shared by the fuzz targets: the readers take paths, so each input is
// written to one scratch file first.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "saleslist/workbook/Workbook.h"

namespace tolvane::fuzz {

// Writes the input to the process's scratch file (memory-backed where the
// system has /dev/shm) and returns its path; `suffix` is the file's extension.
QString WriteInput(const uint8_t* data, size_t size, const char* suffix);

// Reads the input as a workbook with the first reader: a refusal is fine, a
// cell outside the extent the sheet reports is not.
inline void ReadFirstSheetOf(const uint8_t* data, size_t size, const char* suffix) {
  const QString path = WriteInput(data, size, suffix);
  try {
    const SheetData sheet = ReadFirstSheet(path);
    sheet.ForEachCell([&](int row, int col, QStringView) {
      if (row >= sheet.RowCount() || col >= sheet.ColumnCount()) __builtin_trap();
    });
  } catch (const WorkbookError&) {
  }
}

// What a reading gave, as one text to compare another reading with: the
// extent, the count of stored cells and every cell, or the error. Traps on a
// cell outside the extent or over Excel's limit of one cell's text.
inline QString ReadingText(const std::function<SheetData()>& read) {
  try {
    const SheetData sheet = read();
    QString text = QString::number(sheet.RowCount()) + u'x' + QString::number(sheet.ColumnCount()) +
                   u' ' + QString::number(sheet.CellCount());
    sheet.ForEachCell([&](int row, int col, QStringView cell) {
      if (row >= sheet.RowCount() || col >= sheet.ColumnCount()) __builtin_trap();
      if (cell.size() > 32767) __builtin_trap();
      text += u'\n' + QString::number(row) + u',' + QString::number(col) + u'=' + cell.toString();
    });
    return text;
  } catch (const WorkbookError& e) {
    return QStringLiteral("error: ") + e.Message();
  }
}

}  // namespace tolvane::fuzz
