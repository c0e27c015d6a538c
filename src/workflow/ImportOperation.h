#pragma once

#include <QString>
#include <functional>

#include "base/Error.h"
#include "saleslist/Import.h"
#include "saleslist/SalesList.h"

namespace tolvane {

// What the user chose for one import.
struct ImportRequest {
  QString path;
  PriceMode mode = PriceMode::TaxInclusive;
  ImportLimit limit;
  QString catalogue_file;  // data.dll, to name the codes; empty for no names
};

// The finished import, not yet shown: the caller applies it to its list with
// ApplyImport, which is the only step that touches what the user sees.
struct ImportResult {
  enum class Status {
    kFilled,      // the lines are ready; `outcome` says what to report
    kWarning,     // too few rows or columns: show outcome.warning, change nothing
    kBadCells,    // cells that are no numbers: show outcome.errors, change nothing
    kReadFailed,  // neither reader could read the file: show `read_error`, change nothing
  };
  Status status = Status::kFilled;
  QString read_error;
  ImportOutcome outcome;
  SalesList lines;  // filled away from any view
};

// Reads the workbook and turns its rows into lines, touching no list that a
// view shows, so it may run on a worker thread. `progress` is called on the
// calling thread. Throws Cancelled as soon as `cancel` is set; a fallback
// conversion under way is ended first.
void RunImport(const ImportRequest& request, ImportResult& result,
               const ImportProgress& progress = {}, const CancelFlag* cancel = nullptr);

// Replaces the lines of `list` by the import's in one reset and sets its price
// mode. A refused import (a failed read, a warning, bad cells) changes nothing,
// not even the price mode: the list stays as it was before the import.
// The totals are the caller's: it shows them after its messages.
void ApplyImport(SalesList& list, ImportResult& result);

}  // namespace tolvane
