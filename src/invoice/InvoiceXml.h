#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

#include "invoice/InvoiceDocument.h"

namespace tolvane {

// A value that GBK cannot hold: where it is and which character it is.
struct UnencodableText {
  int line = 0;     // Xh of the goods line, 0 for the invoice header
  QString element;  // e.g. "Spmc"
  QString character;
  QString message;  // for the user, naming line, field and character
};

struct SerializedInvoice {
  QByteArray bytes;  // complete file content when `error` is empty
  std::optional<UnencodableText> error;
};

// The file's exact bytes: the declaration, one element per line indented by
// two spaces per level, CR LF line ends, & < > escaped, GBK throughout. A
// character outside GBK, or one that XML does not allow (a control character,
// half of a surrogate pair), is reported instead of being replaced.
SerializedInvoice SerializeInvoiceDocument(const XmlDocument& document);

// The same bytes for the Kp document of `invoices` (BuildKpDocument), written
// straight into GBK as the elements come, without building the tree or the
// whole text first. On an error `bytes` is empty.
SerializedInvoice SerializeKpInvoices(const std::vector<Invoice>& invoices);

// Takes the next piece of the file; false when it could not be written.
using KpByteSink = std::function<bool(QByteArrayView bytes)>;

struct KpStreamResult {
  std::optional<UnencodableText> error;  // the first value the file cannot hold
  bool stopped = false;                  // the sink refused a piece; the rest was not made
};

// The bytes of SerializeKpInvoices handed to `sink` in pieces of about 1 MB as
// they are made, so that the whole file is never in memory. Stops at the
// first value the file cannot hold (the pieces before it have been handed
// on) or at the first piece the sink refuses.
KpStreamResult StreamKpInvoices(const std::vector<Invoice>& invoices, const KpByteSink& sink);

}  // namespace tolvane
