#pragma once

// The steps of `tolvane-cli convert`, one function each, so that a batch of
// lists runs the very same steps as a single list.

#include <QDateTime>
#include <QString>
#include <functional>

#include "customers/CustomerDirectory.h"
#include "invoice/Invoice.h"
#include "invoice/Split.h"
#include "saleslist/SalesList.h"
#include "store/Database.h"
#include "workflow/ExportOperation.h"
#include "workflow/ImportOperation.h"
#include "workflow/Paths.h"

namespace tolvane {

// What one convert (or check) of a workbook is asked to do, with the settings
// file's values already in place of the options that were not given.
struct ConvertOptions {
  QString workbook;
  QString output;
  ExportFormat format = ExportFormat::kKp;
  ShudianInvoiceType invoice_type = ShudianInvoiceType::kNormal;
  QString template_path;
  int limit_index = -1;  // -1: no limit chosen
  PriceMode mode = PriceMode::TaxInclusive;
  bool split_by_limit = false;  // --split
  int max_lines = 0;            // --max-lines; 0 for no cap
  // custom.dll, which remembers the last document number handed out; empty:
  // numbers from document_time alone.
  QString numbering_file;
  InvoiceHeader header;
  bool assign_codes = false;
  bool remember_codes = false;
  bool use_policy_columns = false;
  bool force = false;        // write despite errors of the check
  bool merge_lines = false;  // 合并相同商品行
  QDateTime document_time;
};

// The list's invoice limit as ConvertOptions chooses it (limit_index outside
// 0..4 chooses none).
void SetConvertLimit(SalesList& list, const ConvertOptions& options);

// The split that `options` asks for, against the list's limit (set first with
// SetConvertLimit). `by_limit` is only honoured when the list has a limit.
SplitOptions ConvertSplit(const ConvertOptions& options, const SalesList& list);

// Step 1: reads the workbook into `imported` and, when it filled, into `list`
// (whose limit must be set). The codes the workbook carries count as given by
// hand; those that code assignment fills do not.
void ImportForConvert(const ConvertOptions& options, const AppPaths& paths, SalesList& list,
                      ImportResult& imported, const ImportProgress& progress = {},
                      const CancelFlag* cancel = nullptr);

// The export request of one convert, for `split` and the options' output.
ExportRequest ConvertExportRequest(const ConvertOptions& options, const SplitOptions& split);

// After a written file: stores the buyer in the customer directory as the
// window does after its success message. `confirm_update` answers the
// "details changed" question. Nothing happens for a blank name. Throws Error.
void SaveConvertBuyer(Connection& library, const InvoiceHeader& header,
                      const CustomerDirectory::ConfirmUpdate& confirm_update);

}  // namespace tolvane
