#pragma once

// The Excel sales list import's two steps: reading the sheet and turning its
// rows into lines. workflow/ImportOperation runs them for the window and for
// `tolvane-cli convert`.

#include <QString>
#include <functional>

#include "saleslist/SalesList.h"
#include "saleslist/workbook/Workbook.h"

namespace tolvane {

class CatalogueLookup;

// Which reader produced the sheet. The rows are treated the same way, except
// that amounts read by the first reader are rounded to cents and the fallback
// has its own wording of the "fewer than six columns" warning.
enum class SheetSource { FirstReader, Fallback };

struct SalesSheet {
  SheetData sheet;
  SheetSource source = SheetSource::FirstReader;
};

// Reads the first sheet of `path` with the first reader; when that fails for
// any reason, reads the file again with the fallback. Throws the fallback's
// WorkbookError when both fail (the first reader's error is not shown).
// Touches no list and no window, so it may run on a worker thread.
SalesSheet ReadSalesSheet(const QString& path, const CancelFlag* cancel = nullptr);

// The invoice limit, taken once when the import starts.
struct ImportLimit {
  qint64 amount = 0;  // yuan; 0 when no limit item is chosen
  QString text;       // the item's text, trimmed; shown between the brackets
  static ImportLimit Of(const SalesList& list) { return {list.LimitAmount(), list.LimitText()}; }
};

// Called on the calling thread before every row whose number (as the
// spreadsheet shows it) is a multiple of ten, with the rows done so far and
// the rows to do (row count minus the header). The window processes its
// pending events here and moves its progress bar.
using ImportProgress = std::function<void(int rows_done, int rows_total)>;

struct ImportOutcome {
  // Set when the sheet has fewer than two rows or six columns: the lines, the
  // totals and everything else stayed as they were; show this as a warning and
  // nothing else.
  QString warning;

  // Every bad cell of the list (the first ones listed, the rest counted),
  // each one preceded by CR LF (so a box shows an empty first line), and a
  // closing sentence that nothing was imported; empty when no cell was bad.
  // A list with bad cells is refused as a whole: the caller shows this and
  // keeps what it had before.
  QString errors;
  int error_count = 0;  // bad cells in all
  int error_row = 0;    // the first bad row as the spreadsheet shows it; 0 when none

  // Totals of the good rows (of the whole list when no cell is bad).
  Amount gross;
  Amount net;
  Amount tax;

  // The totals report, five lines joined by CR LF.
  QString report;
  // True when the net total is above the limit; `limit_warning` is its text.
  bool over_limit = false;
  QString limit_warning;

  bool Filled() const { return warning.isEmpty(); }
  // The import must not reach the shown list: a warning or bad cells.
  bool Refused() const { return !warning.isEmpty() || error_count > 0; }
};

// Replaces the lines of `list` with the rows of `sheet` (row 1 is the header)
// inside one bulk update, checking every row and naming each code from the
// catalogue, under the list's current price mode. It does not show or set the
// totals: the caller does, after its message boxes. Throws Cancelled when
// `cancel` is set (checked with each progress report). `catalogue` may be null (no names); its
// errors are ignored and leave the names blank. Row errors are values in the outcome, never
// exceptions; the bulk update is ended on every way out.
ImportOutcome ImportSalesSheet(SalesList& list, const SheetData& sheet, SheetSource source,
                               const ImportLimit& limit, CatalogueLookup* catalogue,
                               const ImportProgress& progress = {},
                               const CancelFlag* cancel = nullptr);

// The fixed texts of the import, for callers that show them.
QString ImportFileDialogTitle();   // 导入开票销货清单（Excel表格）
QString ImportFileDialogFilter();  // 开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*
QString PriceModeQuestion();       // asks whether the amounts include tax; Yes is inclusive
QString ImportReportText(Amount gross, Amount net, Amount tax);
QString LimitWarningText(const QString& limit_text);
// The same when the list will be split by the limit: no single invoice is over it.
QString SplitLimitNoteText(const QString& limit_text);

}  // namespace tolvane
