#pragma once

// Inside the readers: Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5) workbook streams.

#include <QByteArray>
#include <QString>

#include "saleslist/workbook/Workbook.h"

namespace tolvane::wb {

// Reads the first worksheet of a workbook stream; `path` names the file in messages.
SheetData ReadBiff(const QByteArray& stream, const QString& path);

// The text of a cached error value (0x07 is "#DIV/0!"); empty for a code
// that is none.
QString BiffErrorText(int code);

// The number an RK value packs.
double DecodeRk(quint32 rk);

}  // namespace tolvane::wb
