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
  // Whose figures a divided line's parts must keep quantity × price = amount
  // on: the Kp file's net ones (true), or the list's own, which the 数电
  // workbook carries. Both where one division can do both.
  bool kp_figures = true;

  bool Active() const { return by_limit || max_lines > 0; }
};

// A line or group that no invoice can take; nothing is written.
struct SplitRefusal {
  int source_row = 0;  // as the spreadsheet shows it
  QString message;
};

using SplitResult = std::variant<std::vector<Invoice>, SplitRefusal>;

// Splits `whole` in list order. A goods line and the one negative (discount)
// line right after it form a group that stays on one invoice; a negative line
// after a negative line is a line of its own. Each invoice takes the next
// group while its net total stays within the limit and its line count within
// the cap; otherwise the group opens the next invoice. In a list without
// positive lines (returns) the limit holds for the net amounts without sign.
// A single line whose net amount alone is over the limit is first divided by
// quantity into parts of whole units: part k ends at round(A·Cₖ/Q) (A the
// amount, Q the quantity, Cₖ the units up to it), so that the parts add up to
// the line exactly and each keeps |quantity × price − amount| <= 0.01 on the
// figures of the file (SplitOptions::kp_figures), and of the other file too
// where one division can do both. Each part's tax is its own, by the per-line
// rule. A line no division can keep so is refused, naming its row.
// Document numbers are left empty: NumberInvoices gives them.
SplitResult SplitInvoice(const Invoice& whole, const SplitOptions& options);

}  // namespace tolvane
