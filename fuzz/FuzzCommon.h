#pragma once

// Shared by the fuzz targets: the readers take paths, so each input is
// written to one scratch file first.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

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

}  // namespace tolvane::fuzz
