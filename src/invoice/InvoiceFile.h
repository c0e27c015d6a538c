#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "invoice/InvoiceDocument.h"

namespace tolvane {

class SalesList;

// Replaces the file at `path` as a whole (ReplaceFileAtomically): a failed
// write leaves an existing file exactly as it was, and a target that is no
// regular file is refused. Returns the reason on failure, nothing on success.
std::optional<QString> ReplaceFileContents(const QString& path, const QByteArray& bytes);

// What became of one attempt to write the invoice file.
struct InvoiceFileOutcome {
  enum class Kind {
    kWritten,
    kMissingTaxCode,  // a written line has a blank tax code; nothing written
    kNumberError,     // a rate, amount or unit price is not a number; nothing written
    kUnencodable,     // a value holds a character outside GBK; nothing written
    kSplitRefused,    // a line or group fits no invoice of the split; nothing written
    kRefused,         // the format cannot carry the invoices as they are; nothing written
    kWriteFailed,     // the file system refused; an existing file is unchanged
  };
  Kind kind = Kind::kWritten;
  int line = 0;      // the line of the failure, from 1; 0 when none
  QString message;   // the text the user sees for a failure
  int invoices = 0;  // how many invoices the written file holds
  // The totals of the invoices written (after a split: of its parts).
  Amount net_total;
  Amount tax_total;
  QString warning;  // after kWritten: what the user should know (an unofficial template)
};

// Asked once the new contents are complete, before they replace the old file:
// false keeps the old file. Lets a caller finish other work (the check) while
// the file is being made.
using ReplaceGate = std::function<bool()>;

// Writes `invoices` as one Kp file: encoded piece by piece into a new file that
// then replaces the old one as a whole. Never kMissingTaxCode or kNumberError.
// A gate that says no gives kRefused with no message.
InvoiceFileOutcome WriteKpFile(const QString& path, const std::vector<Invoice>& invoices,
                               const ReplaceGate& gate = {});

// Builds one invoice from `list`, serialises it in memory and only then writes it.
InvoiceFileOutcome WriteInvoiceFile(const QString& path, const InvoiceHeader& header,
                                    const QDateTime& document_time, const SalesList& list);

// The texts the user sees.
QString MissingTaxCodeMessage(int line);
QString WriteFailedMessage(const QString& path, const QString& reason);
QString ExportSuccessMessage(const QString& path);

}  // namespace tolvane
