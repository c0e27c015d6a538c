#include "invoice/InvoiceFile.h"

#include "base/AtomicFile.h"
#include "invoice/InvoiceXml.h"

namespace tolvane {

std::optional<QString> ReplaceFileContents(const QString& path, const QByteArray& bytes) {
  return ReplaceFileAtomically(path, bytes);
}

QString MissingTaxCodeMessage(int line) {
  return QStringLiteral("开票清单的第 ") + QString::number(line) +
         QStringLiteral(" 行未填写【税收分类编码】,无法生成开票文件！");
}

QString WriteFailedMessage(const QString& path, const QString& reason) {
  return QStringLiteral("无法写入文件 %1：%2").arg(path, reason);
}

QString ExportSuccessMessage(const QString& path) {
  return path + QStringLiteral("\n文件导出成功！\n\n请在开票软件中导入该.xml文件并开具发票。");
}

InvoiceFileOutcome WriteKpFile(const QString& path, const std::vector<Invoice>& invoices,
                               const ReplaceGate& gate) {
  using Kind = InvoiceFileOutcome::Kind;
  InvoiceFileOutcome outcome;
  // Encoded straight into the new file as it is made: a large file never sits
  // in memory whole. A value the file cannot hold gives up the new file, so
  // the old one stays.
  std::optional<UnencodableText> bad;
  bool every_value_seen = false;
  bool gate_closed = false;
  auto reason = ReplaceFileAtomically(path, [&](const FileChunkWriter& write) {
    KpStreamResult streamed = StreamKpInvoices(invoices, write);
    bad = std::move(streamed.error);
    every_value_seen = !streamed.stopped;
    if (bad || streamed.stopped) return false;
    gate_closed = gate && !gate();
    return !gate_closed;
  });
  if (gate_closed) {
    outcome.kind = Kind::kRefused;
    return outcome;
  }
  if (!bad && reason && !every_value_seen) {
    // The file failed before every value was seen. A value that no file can
    // hold is still what the user must hear about first.
    bad = StreamKpInvoices(invoices, [](QByteArrayView) { return true; }).error;
  }
  if (bad) {
    outcome.kind = Kind::kUnencodable;
    outcome.line = bad->line;
    outcome.message = bad->message;
    return outcome;
  }
  if (reason) {
    outcome.kind = Kind::kWriteFailed;
    outcome.message = WriteFailedMessage(path, *reason);
    return outcome;
  }
  outcome.invoices = int(invoices.size());
  return outcome;
}

InvoiceFileOutcome WriteInvoiceFile(const QString& path, const InvoiceHeader& header,
                                    const QDateTime& document_time, const SalesList& list) {
  using Kind = InvoiceFileOutcome::Kind;
  InvoiceFileOutcome outcome;
  InvoiceLinesResult built = BuildInvoiceLines(list);
  if (const auto* missing = std::get_if<MissingTaxCode>(&built)) {
    outcome.kind = Kind::kMissingTaxCode;
    outcome.line = missing->line;
    outcome.message = MissingTaxCodeMessage(missing->line);
    return outcome;
  }
  if (const auto* number = std::get_if<NumberConversionError>(&built)) {
    outcome.kind = Kind::kNumberError;
    outcome.line = number->line;
    outcome.message = number->message;
    return outcome;
  }
  std::vector<Invoice> invoices(1);
  invoices[0].header = header;
  invoices[0].mode = list.GetPriceMode();
  invoices[0].lines = std::move(std::get<std::vector<InvoiceLine>>(built));
  NumberInvoices(invoices, document_time);
  return WriteKpFile(path, invoices);
}

}  // namespace tolvane
