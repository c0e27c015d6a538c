#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "invoice/Check.h"
#include "invoice/Invoice.h"
#include "invoice/InvoiceFile.h"
#include "invoice/ShudianWorkbook.h"
#include "invoice/Split.h"

namespace tolvane {

// The file formats an export can write.
enum class ExportFormat {
  kKp,       // the invoicing software's XML import file
  kShudian,  // the e-invoice platform's batch-import workbook
};

struct ExportRequest {
  QString path;
  ExportFormat format = ExportFormat::kKp;
  InvoiceHeader header;
  SplitOptions split;
  QDateTime document_time;
  // kShudian: the template to fill (the program folder's copy) and its choices.
  QString template_path;
  ShudianOptions shudian;
  bool use_policy_columns = false;  // 按表中优惠政策列开具
  bool merge_lines = false;         // 合并相同商品行
  // custom.dll of the program folder, which remembers the last document number
  // handed out (TakeDocumentNumbers); empty: the numbers come from
  // document_time alone.
  QString numbering_file;
};

// The request's split, its parts keeping the figures of the request's format.
SplitOptions SplitFor(const ExportRequest& request);

// The invoices of `list` as one export would write them: built, split and
// numbered; or the failure that stops the export (nothing is written then).
using PreparedInvoices = std::variant<std::vector<Invoice>, InvoiceFileOutcome>;
PreparedInvoices PrepareInvoices(const SalesList& list, const InvoiceHeader& header,
                                 const SplitOptions& split, const QDateTime& document_time,
                                 bool use_policy_columns = false, bool merge_lines = false);

// The check before writing, under the request's format, split and policy
// option, against the list's limit: the sheet's lines and buyer, then the
// invoices this write makes of them (CheckWrittenInvoices; a split that is
// refused is an error there). `catalogue` may be null.
std::vector<Finding> CheckExport(const SalesList& list, const ExportRequest& request,
                                 CatalogueLookup* catalogue);

// CheckExport in its two halves, for a caller that prepares the invoices
// anyway and runs the sheet's check beside it: the sheet's lines and buyer;
// the invoices as written, taken from what PrepareInvoices gave for the same
// list and request (built again only when a missing code refused them); and
// the two merged as CheckExport merges them.
std::vector<Finding> CheckSheetForExport(const SalesList& list, const ExportRequest& request,
                                         CatalogueLookup* catalogue);
std::vector<Finding> CheckPreparedInvoices(const SalesList& list, const ExportRequest& request,
                                           const PreparedInvoices& prepared);
std::vector<Finding> MergeFindings(std::vector<Finding> sheet, std::vector<Finding> written);

// The invoices the list would become under `split`, for showing before
// anything is written: lines without a code are included. `problem` says why
// there are none (a number error, or a line the split cannot place).
struct InvoicePreview {
  std::vector<Invoice> invoices;
  QString problem;
};
InvoicePreview PreviewInvoices(const SalesList& list, const SplitOptions& split,
                               bool merge_lines = false);

// Prepares the invoices and writes them in the request's format. On success
// the outcome counts the invoices written.
InvoiceFileOutcome ExportInvoices(const SalesList& list, const ExportRequest& request);
// The second half of ExportInvoices: writes what PrepareInvoices gave (or
// returns its failure), so that the preparing can overlap other work.
// `gate` is asked before the new file replaces the old one (see ReplaceGate);
// the 数电 workbook asks it before it is made.
InvoiceFileOutcome WritePreparedInvoices(const PreparedInvoices& prepared,
                                         const ExportRequest& request,
                                         const ReplaceGate& gate = {});
// The same, numbering the invoices in place rather than on a copy: for a
// caller that has no use for them after the write.
InvoiceFileOutcome WritePreparedInvoices(PreparedInvoices&& prepared, const ExportRequest& request,
                                         const ReplaceGate& gate = {});
// Numbers prepared invoices in place as the write would (nothing without a
// numbering file); the outcome that stops the export when no numbers can be
// had. Written then with the request's numbering file cleared, they keep them.
std::optional<InvoiceFileOutcome> NumberPreparedInvoices(PreparedInvoices& prepared,
                                                         const ExportRequest& request);

// How the user is told an export's outcome; the window and tolvane-cli both go by it.
struct ExportReport {
  enum class Kind {
    kWritten,      // the file is written: information
    kRefused,      // the list cannot be written as it is (a missing code, a value outside
                   // GBK, the split, the format's limits): nothing written, the list must change
    kNumberError,  // a value of the list is not a number: an error, nothing written
    kWriteFailed,  // the file system refused: an error, an existing file is unchanged
  };
  Kind kind = Kind::kWritten;
  QString text;  // the success message, or the failure's own text
};
ExportReport ReportExport(const ExportRequest& request, const InvoiceFileOutcome& outcome);

// The file name proposed for an export of the workbook named `workbook_file_name`:
// its name with ".xml" for the Kp file, with "-数电.xlsx" for the 数电 workbook.
QString DefaultExportFileName(const QString& workbook_file_name, ExportFormat format);

// The success message: the path, the fixed text, and when the split is on the
// number of invoices and the totals of the invoices written.
QString ExportedMessage(const ExportRequest& request, const InvoiceFileOutcome& outcome);

// "共 N 张发票，不含税金额 …，税额 …，价税合计 …。": the sums of the invoices
// as written (a divided line's parts may differ from the undivided tax by a cent).
QString WrittenTotalsText(const InvoiceFileOutcome& outcome);

}  // namespace tolvane
