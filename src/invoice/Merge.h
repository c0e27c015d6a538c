#pragma once

#include <optional>
#include <vector>

#include "invoice/Invoice.h"

namespace tolvane {

// 合并相同商品行: merges each line into the first earlier line with the same
// name, spec, unit, unit price, code, rate, zero-rate mark (and own code and
// policy columns, so that nothing a line carries is lost). Quantities and
// amounts are added exactly; the merged line's tax follows the per-line rule
// from its new amount. A discount line, and a line followed by one, is never
// merged; nor is a line whose quantity cannot be added to the other's (one
// empty, or not a plain decimal). The merged line records the spreadsheet
// rows of the lines merged into it, in `merged_source_rows`.
void MergeIdenticalLines(std::vector<InvoiceLine>& lines, PriceMode mode);

// The exact sum of two plain decimal texts ("12", "-0.5"), without trailing
// zeros; nothing when either is not one or the sum is too long to be exact.
std::optional<QString> AddDecimalTexts(const QString& a, const QString& b);

}  // namespace tolvane
