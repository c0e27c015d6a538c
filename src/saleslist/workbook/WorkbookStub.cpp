// Placeholder until the readers land.
#include "saleslist/workbook/Workbook.h"

namespace tolvane {

SheetData ReadFirstSheet(const QString&) { throw WorkbookError(QStringLiteral("reader not built")); }
SheetData ReadWithOffice(const QString&) { throw WorkbookError(QStringLiteral("reader not built")); }

}  // namespace tolvane
