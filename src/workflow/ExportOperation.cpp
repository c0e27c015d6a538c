#include "workflow/ExportOperation.h"

#include "base/Text.h"

namespace tolvane {

PreparedInvoices PrepareInvoices(const SalesList& list, const InvoiceHeader& header,
                                 const SplitOptions& split, const QDateTime& document_time,
                                 bool use_policy_columns) {
  using Kind = InvoiceFileOutcome::Kind;
  InvoiceLinesResult built = BuildInvoiceLines(list);
  InvoiceFileOutcome failure;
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
  for (InvoiceLine& line : whole.lines) line.policy_columns = use_policy_columns;
  std::vector<Invoice> invoices;
  if (split.Active()) {
    SplitResult parts = SplitInvoice(whole, split);
    if (const auto* refused = std::get_if<SplitRefusal>(&parts)) {
      failure.kind = Kind::kSplitRefused;
      failure.line = refused->source_row - 1;
      failure.message = refused->message;
      return failure;
    }
    invoices = std::move(std::get<std::vector<Invoice>>(parts));
  } else {
    invoices.push_back(std::move(whole));
  }
  NumberInvoices(invoices, document_time);
  return invoices;
}

InvoicePreview PreviewInvoices(const SalesList& list, const SplitOptions& split) {
  InvoicePreview preview;
  InvoiceLinesResult built = BuildInvoiceLines(list, false);
  if (const auto* number = std::get_if<NumberConversionError>(&built)) {
    preview.problem =
        QStringLiteral("开票清单的第 %1 行：%2").arg(number->line).arg(number->message);
    return preview;
  }
  Invoice whole;
  whole.mode = list.GetPriceMode();
  whole.lines = std::move(std::get<std::vector<InvoiceLine>>(built));
  if (!split.Active()) {
    preview.invoices.push_back(std::move(whole));
    return preview;
  }
  SplitResult parts = SplitInvoice(whole, split);
  if (const auto* refused = std::get_if<SplitRefusal>(&parts)) {
    preview.problem = refused->message;
  } else {
    preview.invoices = std::move(std::get<std::vector<Invoice>>(parts));
  }
  return preview;
}

std::vector<Finding> CheckExport(const SalesList& list, const ExportRequest& request,
                                 CatalogueLookup* catalogue) {
  CheckOptions options;
  options.shudian = request.format != ExportFormat::kKp;
  options.special_invoice =
      options.shudian && request.shudian.invoice_type == ShudianInvoiceType::kSpecial;
  options.split = request.split;
  options.limit = Amount::FromYuan(list.LimitAmount());
  options.use_policy_columns = request.use_policy_columns;
  return CheckInvoice(list, request.header, options, catalogue);
}

InvoiceFileOutcome ExportInvoices(const SalesList& list, const ExportRequest& request) {
  return WritePreparedInvoices(PrepareInvoices(list, request.header, request.split,
                                               request.document_time, request.use_policy_columns),
                               request);
}

InvoiceFileOutcome WritePreparedInvoices(const PreparedInvoices& prepared,
                                         const ExportRequest& request, const ReplaceGate& gate) {
  if (const auto* failure = std::get_if<InvoiceFileOutcome>(&prepared)) return *failure;
  const auto& invoices = std::get<std::vector<Invoice>>(prepared);
  switch (request.format) {
    case ExportFormat::kKp:
      break;
    case ExportFormat::kShudian:
      if (gate && !gate()) {
        InvoiceFileOutcome refused;
        refused.kind = InvoiceFileOutcome::Kind::kRefused;
        return refused;
      }
      return WriteShudianWorkbook(request.path, request.template_path, invoices, request.shudian);
  }
  return WriteKpFile(request.path, invoices, gate);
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
    case Kind::kWriteFailed:
      break;
  }
  return {ExportReport::Kind::kWriteFailed, outcome.message};
}

QString DefaultExportFileName(const QString& workbook_file_name, ExportFormat format) {
  return ReplaceExtension(workbook_file_name, format == ExportFormat::kShudian
                                                  ? QStringLiteral("-数电.xlsx")
                                                  : QStringLiteral(".xml"));
}

QString ExportedMessage(const ExportRequest& request, const InvoiceFileOutcome& outcome) {
  QString text = request.format == ExportFormat::kShudian
                     ? ShudianExportSuccessMessage(request.path)
                     : ExportSuccessMessage(request.path);
  if (request.split.Active()) {
    text.replace(QStringLiteral("文件导出成功！"),
                 QStringLiteral("文件导出成功！共 %1 张发票。").arg(outcome.invoices));
  }
  return text;
}

}  // namespace tolvane
