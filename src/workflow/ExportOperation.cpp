/*
 * Turns a sales list into invoices and either writes them as a KP XML file or a 数电 workbook, or
 * checks them first. BuildAndSplit is the one place invoices are built: lines, then optional
 * policy marks, merging and splitting, giving either invoices or a failure outcome. Export builds
 * with every code required and numbers the result. The check lets lines without a code through, so
 * the split's findings still show, and MergeFindings joins those to the sheet check's findings.
 * When a numbering file is set, numbers are taken from it only just before the file is written, so
 * an earlier failure uses none up.
 */
#include "workflow/ExportOperation.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "base/Error.h"
#include "base/Text.h"
#include "invoice/DocumentNumbers.h"
#include "invoice/Merge.h"

namespace tolvane {

SplitOptions SplitFor(const ExportRequest& request) {
  SplitOptions split = request.split;
  // kp_figures is set from the format here, so a caller's own setting of it in request.split has
  // no effect.
  split.kp_figures = request.format == ExportFormat::kKp;
  return split;
}

namespace {

// Builds the invoices of `list` and splits them; `require_codes` false lets
// lines without a code through (for a preview and for the check).
PreparedInvoices BuildAndSplit(const SalesList& list, const InvoiceHeader& header,
                               const SplitOptions& split, bool use_policy_columns,
                               bool require_codes, bool merge_lines) {
  using Kind = InvoiceFileOutcome::Kind;
  InvoiceLinesResult built = BuildInvoiceLines(list, require_codes);
  InvoiceFileOutcome failure;
  // Build failures come back as a failure outcome carrying the line and message; callers tell them
  // apart by kind.
  if (const auto* missing = std::get_if<MissingTaxCode>(&built)) {
    failure.kind = Kind::kMissingTaxCode;
    failure.line = missing->line;
    failure.message = MissingTaxCodeMessage(missing->line);
    return failure;
  }
  if (const auto* number = std::get_if<NumberConversionError>(&built)) {
    failure.kind = Kind::kNumberError;
    failure.line = number->line;
    failure.message = number->message;
    return failure;
  }
  Invoice whole;
  whole.header = header;
  whole.mode = list.GetPriceMode();
  whole.lines = std::move(std::get<std::vector<InvoiceLine>>(built));
  // Policy marks are decided on the whole list before merging and splitting, so both of those
  // steps see the decided marks.
  if (use_policy_columns) {
    for (InvoiceLine& line : whole.lines) {
      line.policy = DecidePolicyMark(line.rate_value, line.policy_flag, line.zero_rate_flag,
                                     line.policy_note, true);
    }
  }
  if (merge_lines) MergeIdenticalLines(whole.lines, whole.mode);
  std::vector<Invoice> invoices;
  // With no split active the whole list becomes a single invoice, however many lines it has.
  if (split.Active()) {
    SplitResult parts = SplitInvoice(whole, split);
    if (const auto* refused = std::get_if<SplitRefusal>(&parts)) {
      failure.kind = Kind::kSplitRefused;
      // source_row is taken to count from 1, so the outcome's line is one less; CheckBuilt adds
      // the 1 back for its finding.
      failure.line = refused->source_row - 1;
      failure.message = refused->message;
      return failure;
    }
    invoices = std::move(std::get<std::vector<Invoice>>(parts));
  } else {
    invoices.push_back(std::move(whole));
  }
  return invoices;
}

}  // namespace

PreparedInvoices PrepareInvoices(const SalesList& list, const InvoiceHeader& header,
                                 const SplitOptions& split, const QDateTime& document_time,
                                 bool use_policy_columns, bool merge_lines) {
  PreparedInvoices prepared =
      BuildAndSplit(list, header, split, use_policy_columns, true, merge_lines);
  if (auto* invoices = std::get_if<std::vector<Invoice>>(&prepared)) {
    // Only a successful build is numbered here, from document_time; numbers from a numbering file
    // replace these at write time.
    NumberInvoices(*invoices, document_time);
  }
  return prepared;
}

InvoicePreview PreviewInvoices(const SalesList& list, const SplitOptions& split, bool merge_lines) {
  InvoicePreview preview;
  PreparedInvoices prepared =
      BuildAndSplit(list, InvoiceHeader(), split, false, false, merge_lines);
  if (auto* failure = std::get_if<InvoiceFileOutcome>(&prepared)) {
    preview.problem =
        failure->kind == InvoiceFileOutcome::Kind::kNumberError
            ? QStringLiteral("开票清单的第 %1 行：%2").arg(failure->line).arg(failure->message)
            : failure->message;
  } else {
    preview.invoices = std::move(std::get<std::vector<Invoice>>(prepared));
  }
  return preview;
}

namespace {

CheckOptions CheckOptionsFor(const SalesList& list, const ExportRequest& request) {
  CheckOptions options;
  // Every format other than KP counts as 数电, and a special invoice only counts there.
  options.shudian = request.format != ExportFormat::kKp;
  options.special_invoice =
      options.shudian && request.shudian.invoice_type == ShudianInvoiceType::kSpecial;
  options.split = request.split;
  options.limit = Amount::FromYuan(list.LimitAmount());
  options.use_policy_columns = request.use_policy_columns;
  return options;
}

// The invoices as this write makes them (split, with the file's own figures).
std::vector<Finding> CheckBuilt(const PreparedInvoices& built, const CheckOptions& options) {
  std::vector<Finding> written;
  if (const auto* failure = std::get_if<InvoiceFileOutcome>(&built)) {
    // A number error is the sheet check's finding already.
    if (failure->kind == InvoiceFileOutcome::Kind::kSplitRefused) {
      // failure->line + 1 turns the outcome's line back into the row that refused->source_row
      // gave.
      written.push_back(Finding{failure->line + 1, -1, Finding::Level::kError, failure->message});
    }
  } else {
    written = CheckWrittenInvoices(std::get<std::vector<Invoice>>(built), options);
  }
  return written;
}

// A line without a code is taken along, so that the missing code the sheet's
// check reports does not hide what the split makes of the rest.
PreparedInvoices BuildForCheck(const SalesList& list, const ExportRequest& request) {
  return BuildAndSplit(list, request.header, SplitFor(request), request.use_policy_columns, false,
                       request.merge_lines);
}

}  // namespace

std::vector<Finding> CheckSheetForExport(const SalesList& list, const ExportRequest& request,
                                         CatalogueLookup* catalogue) {
  return CheckInvoice(list, request.header, CheckOptionsFor(list, request), catalogue);
}

std::vector<Finding> CheckPreparedInvoices(const SalesList& list, const ExportRequest& request,
                                           const PreparedInvoices& prepared) {
  // Built with every code present, the invoices are what the check's own
  // build (which lets a line without a code through) would give: the same
  // lines in the same order, refused at the same line. Only a missing code
  // makes them differ.
  const auto* failure = std::get_if<InvoiceFileOutcome>(&prepared);
  if (failure && failure->kind == InvoiceFileOutcome::Kind::kMissingTaxCode) {
    // The check's own build is redone only in this case; otherwise the invoices already prepared
    // for writing are checked as they are.
    return CheckBuilt(BuildForCheck(list, request), CheckOptionsFor(list, request));
  }
  return CheckBuilt(prepared, CheckOptionsFor(list, request));
}

std::vector<Finding> MergeFindings(std::vector<Finding> findings, std::vector<Finding> written) {
  // A cell the sheet's check found as bad or worse already is not named twice.
  // Looked up by cell: both lists may hold a finding for every line.
  std::unordered_map<int64_t, Finding::Level> worst;
  // With no written findings there is nothing to filter, so the map stays empty and the sheet
  // findings are only sorted.
  if (!written.empty()) {
    for (const Finding& k : findings) {
      // The row fills the high 32 bits and the field the low 32, giving one key per cell; the
      // uint32_t cast stops a field of -1 from spilling sign bits into the row, so row 3, field -1
      // becomes 0x00000003FFFFFFFF.
      const int64_t cell = (int64_t(k.row) << 32) | uint32_t(k.field);
      const auto [it, added] = worst.try_emplace(cell, k.level);
      // The map keeps the smallest level found for each cell, and a written finding is added below
      // only when its level is smaller still; a smaller level thus ranks as worse.
      if (!added && k.level < it->second) it->second = k.level;
    }
  }
  for (Finding& f : written) {
    const auto it = worst.find((int64_t(f.row) << 32) | uint32_t(f.field));
    if (it == worst.end() || it->second > f.level) findings.push_back(std::move(f));
  }
  // The sort is stable, so within a row the sheet's findings stay ahead of the written ones
  // appended after them.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.row < b.row; });
  return findings;
}

std::vector<Finding> CheckExport(const SalesList& list, const ExportRequest& request,
                                 CatalogueLookup* catalogue) {
  return MergeFindings(CheckSheetForExport(list, request, catalogue),
                       CheckBuilt(BuildForCheck(list, request), CheckOptionsFor(list, request)));
}

InvoiceFileOutcome ExportInvoices(const SalesList& list, const ExportRequest& request) {
  // The numbers PrepareInvoices gives from document_time are replaced by the numbering file's,
  // when one is set, inside WritePreparedInvoices.
  return WritePreparedInvoices(
      PrepareInvoices(list, request.header, SplitFor(request), request.document_time,
                      request.use_policy_columns, request.merge_lines),
      request);
}

namespace {

// Gives the invoices numbers this program folder never handed out before,
// taken as late as possible: only a write that gets this far uses one up.
std::optional<InvoiceFileOutcome> TakeNumbers(std::vector<Invoice>& invoices,
                                              const ExportRequest& request) {
  try {
    // One number is asked for per invoice; the count is cast to int for TakeDocumentNumbers.
    NumberInvoices(invoices, TakeDocumentNumbers(request.numbering_file, request.document_time,
                                                 int(invoices.size())));
  } catch (const Error& e) {
    // A numbering Error is reported as a write failure with its message, and no file is written.
    InvoiceFileOutcome failed;
    failed.kind = InvoiceFileOutcome::Kind::kWriteFailed;
    failed.message = QStringLiteral("无法取得不重复的单据号，未生成文件：") + e.Message();
    return failed;
  }
  return std::nullopt;
}

InvoiceFileOutcome WriteNumbered(const std::vector<Invoice>& invoices, const ExportRequest& request,
                                 const ReplaceGate& gate) {
  InvoiceFileOutcome outcome;
  switch (request.format) {
    case ExportFormat::kKp:
      outcome = WriteKpFile(request.path, invoices, gate);
      break;
    case ExportFormat::kShudian:
      // The 数电 path asks the gate itself before writing, while the KP writer is handed the gate.
      if (gate && !gate()) {
        InvoiceFileOutcome refused;
        refused.kind = InvoiceFileOutcome::Kind::kRefused;
        return refused;
      }
      outcome =
          WriteShudianWorkbook(request.path, request.template_path, invoices, request.shudian);
      break;
  }
  // Net and tax totals are summed only for a written file; on any other outcome they are left as
  // the writer returned them.
  if (outcome.kind == InvoiceFileOutcome::Kind::kWritten) {
    for (const Invoice& invoice : invoices) {
      outcome.net_total += invoice.NetTotal();
      outcome.tax_total += invoice.TaxTotal();
    }
  }
  return outcome;
}

}  // namespace

InvoiceFileOutcome WritePreparedInvoices(const PreparedInvoices& prepared,
                                         const ExportRequest& request, const ReplaceGate& gate) {
  if (const auto* failure = std::get_if<InvoiceFileOutcome>(&prepared)) return *failure;
  const std::vector<Invoice>& invoices = std::get<std::vector<Invoice>>(prepared);
  // Without a numbering file the invoices keep the numbers they already carry, so no copy is
  // needed.
  if (request.numbering_file.isEmpty()) return WriteNumbered(invoices, request, gate);
  // The caller keeps its invoices as they were: the numbers go on a copy.
  std::vector<Invoice> numbered = invoices;
  if (auto failed = TakeNumbers(numbered, request)) return *failed;
  return WriteNumbered(numbered, request, gate);
}

std::optional<InvoiceFileOutcome> NumberPreparedInvoices(PreparedInvoices& prepared,
                                                         const ExportRequest& request) {
  auto* invoices = std::get_if<std::vector<Invoice>>(&prepared);
  // A failed build, or no numbering file, leaves the invoices untouched and reports no failure.
  if (!invoices || request.numbering_file.isEmpty()) return std::nullopt;
  return TakeNumbers(*invoices, request);
}

InvoiceFileOutcome WritePreparedInvoices(PreparedInvoices&& prepared, const ExportRequest& request,
                                         const ReplaceGate& gate) {
  if (const auto* failure = std::get_if<InvoiceFileOutcome>(&prepared)) return *failure;
  // This overload owns its invoices as an rvalue, so it numbers them in place instead of copying
  // them as the const overload does.
  if (auto failed = NumberPreparedInvoices(prepared, request)) return *failed;
  return WriteNumbered(std::get<std::vector<Invoice>>(prepared), request, gate);
}

ExportReport ReportExport(const ExportRequest& request, const InvoiceFileOutcome& outcome) {
  using Kind = InvoiceFileOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kWritten:
      return {ExportReport::Kind::kWritten, ExportedMessage(request, outcome)};
    case Kind::kMissingTaxCode:
    case Kind::kUnencodable:
    case Kind::kSplitRefused:
    case Kind::kRefused:
      return {ExportReport::Kind::kRefused, outcome.message};
    case Kind::kNumberError:
      return {ExportReport::Kind::kNumberError, outcome.message};
    // kWriteFailed breaks out to the write-failed report below, which also catches any kind not
    // listed.
    case Kind::kWriteFailed:
      break;
  }
  return {ExportReport::Kind::kWriteFailed, outcome.message};
}

QString DefaultExportFileName(const QString& workbook_file_name, ExportFormat format) {
  // The 数电 ending carries its own .xlsx, so that workbook's name never clashes with the source
  // workbook's.
  return ReplaceExtension(workbook_file_name, format == ExportFormat::kShudian
                                                  ? QStringLiteral("-数电.xlsx")
                                                  : QStringLiteral(".xml"));
}

QString ExportedMessage(const ExportRequest& request, const InvoiceFileOutcome& outcome) {
  QString text = request.format == ExportFormat::kShudian
                     ? ShudianExportSuccessMessage(request.path)
                     : ExportSuccessMessage(request.path);
  // Totals are added to the message only when a split was asked for, inserted right after the
  // success phrase.
  if (request.split.Active()) {
    text.replace(QStringLiteral("文件导出成功！"),
                 QStringLiteral("文件导出成功！") + WrittenTotalsText(outcome));
  }
  // A writer's warning follows the message after a blank line.
  if (!outcome.warning.isEmpty()) text += QStringLiteral("\n\n") + outcome.warning;
  return text;
}

}  // namespace tolvane

namespace tolvane {

QString WrittenTotalsText(const InvoiceFileOutcome& outcome) {
  // The gross amount shown is net plus tax, summed here from the outcome's two totals.
  return QStringLiteral("共 %1 张发票，不含税金额 %2，税额 %3，价税合计 %4。")
      .arg(outcome.invoices)
      .arg(outcome.net_total.ToDisplayText(), outcome.tax_total.ToDisplayText(),
           (outcome.net_total + outcome.tax_total).ToDisplayText());
}

}  // namespace tolvane
