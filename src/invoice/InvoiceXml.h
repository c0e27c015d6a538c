#pragma once

#include <QByteArray>
#include <QString>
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

}  // namespace tolvane
