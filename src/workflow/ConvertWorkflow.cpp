/*
 * Carries out the separate steps of one workbook convert: choosing the list's limit, deriving the
 * split, importing the workbook into the list, building the export request and storing the buyer
 * afterwards. The import request and the split both read the limit from the list, so
 * SetConvertLimit must run before ImportForConvert and ConvertSplit.
 */
#include "workflow/ConvertWorkflow.h"

#include "base/Text.h"
#include "store/Schema.h"

namespace tolvane {

void SetConvertLimit(SalesList& list, const ConvertOptions& options) {
  // An index outside 0 to kLimitCount - 1, such as the default -1, clears the limit rather than
  // passing the index on.
  list.SetLimitIndex(options.limit_index >= 0 && options.limit_index < SalesList::kLimitCount
                         ? options.limit_index
                         : -1);
}

SplitOptions ConvertSplit(const ConvertOptions& options, const SalesList& list) {
  SplitOptions split;
  split.max_lines = options.max_lines;
  // A list without a limit (LimitAmount 0) ignores split_by_limit, leaving only the max_lines cap
  // in force.
  if (options.split_by_limit && list.LimitAmount() > 0) {
    split.by_limit = true;
    split.limit = Amount::FromYuan(list.LimitAmount());
  }
  return split;
}

void ImportForConvert(const ConvertOptions& options, const AppPaths& paths, SalesList& list,
                      ImportResult& imported, const ImportProgress& progress,
                      const CancelFlag* cancel) {
  ImportRequest request;
  request.path = options.workbook;
  request.mode = options.mode;
  request.limit = ImportLimit::Of(list);
  request.catalogue_file = paths.CatalogueFile();
  RunImport(request, imported, progress, cancel);
  // A failed read leaves the list as it was; every other status fills it.
  if (imported.status == ImportResult::Status::kReadFailed) return;
  ApplyImport(list, imported);
  // Without a window, the codes the workbook itself carries are the ones given
  // by hand; those that code assignment fills are not.
  for (int i = 0; i < list.LineCount(); ++i) {
    // Every line is set, so a line the workbook left without a code is marked as not given by
    // hand.
    list.SetCodeByHand(i, !list.IsBlank(i, kTaxCode));
  }
}

ExportRequest ConvertExportRequest(const ConvertOptions& options, const SplitOptions& split) {
  ExportRequest request;
  request.path = options.output;
  request.header = options.header;
  request.split = split;
  request.use_policy_columns = options.use_policy_columns;
  request.merge_lines = options.merge_lines;
  request.document_time = options.document_time;
  request.format = options.format;
  request.template_path = options.template_path;
  request.shudian.invoice_type = options.invoice_type;
  request.numbering_file = options.numbering_file;
  return request;
}

void SaveConvertBuyer(Connection& library, const InvoiceHeader& header,
                      const CustomerDirectory::ConfirmUpdate& confirm_update) {
  // A blank buyer name stores nothing, and the customer table is not even created.
  if (IsBlank(header.BuyerName)) return;
  EnsureCustomerTable(library);
  CustomerDirectory directory(library);
  // Save receives the names already stored, together with the buyer's four header fields and the
  // confirmation callback.
  QStringList names = directory.LoadNames();
  directory.Save({header.BuyerName, header.TaxNumber, header.AddressPhone, header.BankAccount},
                 names, confirm_update);
}

}  // namespace tolvane
