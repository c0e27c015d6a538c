#pragma once

#include <QString>
#include <optional>

#include "base/Amount.h"
#include "base/Decimal.h"
#include "invoice/Invoice.h"

namespace tolvane {

// Which file's figures: the Kp file carries the net unit price and the net
// amount (Hsbz 0); the 数电 workbook the sheet's price and amount in the
// list's price mode.
enum class FiguresOf { kKpFile, kShudianWorkbook };

// The quantity, unit price and amount one file writes for a line, as the
// receiving software reads them; nothing when the line carries no quantity
// and price there.
struct WrittenFigures {
  QString quantity;
  QString price;
  int price_digits = Decimal::kCellDigits;  // significant digits the price text holds
  Amount amount;                            // whole cents, as written
};
std::optional<WrittenFigures> WrittenFiguresOf(const InvoiceLine& line, FiguresOf file);

// The receiving software's rule |quantity × price − amount| <= 0.01 on the
// figures as written; nothing when quantity or price is no number or the
// product is out of range.
std::optional<ProductComparison> CompareWrittenFigures(const WrittenFigures& figures);

}  // namespace tolvane
