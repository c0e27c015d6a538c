#pragma once

#include <QString>
#include <variant>
#include <vector>

#include "invoice/Invoice.h"

namespace tolvane {

// How one sales list becomes several invoices. Both off: one invoice, as always.
struct SplitOptions {
  bool by_limit = false;
  Amount limit;       // the net amount one invoice may carry, with by_limit
  int max_lines = 0;  // at most this many lines an invoice; 0 for no cap

  bool Active() const { return by_limit || max_lines > 0; }
};

// A line or group that no invoice can take; nothing is written.
struct SplitRefusal {
  int source_row = 0;  // as the spreadsheet shows it
  QString message;
};

using SplitResult = std::variant<std::vector<Invoice>, SplitRefusal>;

// Splits `whole` in list order. A goods line and the negative (discount) lines
// right after it form a group that stays on one invoice. Each invoice takes
// the next group while its net total stays within the limit and its line count
// within the cap; otherwise the group opens the next invoice. A single line
// whose net amount alone is over the limit is first divided by quantity (whole
// units, each part's amount from its quantity and the unit price, the last
// part taking the rest, so that the parts add up to the line exactly).
// Document numbers are left empty: NumberInvoices gives them.
SplitResult SplitInvoice(const Invoice& whole, const SplitOptions& options);

}  // namespace tolvane
