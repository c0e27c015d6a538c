#pragma once

// Inside the readers: Office Open XML workbooks (.xlsx, .xlsm, .xltx, Strict).

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/Workbook.h"

namespace tolvane::wb {

enum class SheetChoice {
  First,   // the first sheet in workbook order that is not a chart sheet
  Active,  // the sheet the workbook was saved with active
  Named,   // the sheet of the name given
};

enum class ExtentRule {
  ToLastCell,  // from A1 to the last row and column that hold a cell
  UsedRange,   // the bounding box of the cells present
};

// Reads one sheet of the package; `path` names the file in messages. With
// SheetChoice::Named, `sheet_name` says which (throws NoSheet when absent).
SheetData ReadXlsx(const ZipPackage& zip, const QString& path, SheetChoice choice,
                   ExtentRule extent, const QString& sheet_name = QString());

// The part that holds the worksheet of that name (as the workbook lists it),
// or empty text when there is none.
QString SheetPartByName(const ZipPackage& zip, const QString& path, const QString& sheet_name);

// The cells of a sheet part read with its shared strings part (empty for
// none), both already unpacked, in the 1900 date system: the parsing of the
// two big parts without the package around them.
SheetData ReadSheetParts(QByteArrayView shared_strings, QByteArrayView sheet, const QString& path);

// Sheet parts of at least this many bytes are parsed in two halves at once,
// each on a thread; the cells are the same either way. Tests set it low, so
// that small parts take that way too.
void SetSplitParseFrom(qint64 bytes);
// How many sheets were read so, the second half joined to the first, since
// the program started: the tests check that the halves are joined where they can be.
int SecondHalvesJoined();

// Whether a number cell's text is already what the number gives as text:
// a plain decimal without needless zeros that keeps its digits through a double.
bool IsPlainNumberText(QStringView text);

// Replaces the _xHHHH_ escapes of OOXML strings by their characters.
QString DecodeXmlEscapes(const QString& text);

// An ISO 8601 date, date-time or time as a spreadsheet serial number in the
// given date system; nothing when the text is not one.
std::optional<double> IsoToSerial(QStringView text, bool date1904);

}  // namespace tolvane::wb
