#pragma once

#include <QDateTime>
#include <QString>
#include <variant>
#include <vector>

#include "invoice/Invoice.h"

namespace tolvane {

// One element of the invoice document: either text content or child elements.
// The format uses no attributes and no namespaces.
struct XmlElement {
  QString name;
  QString text;
  std::vector<XmlElement> children;

  // The first child of that name, or nullptr.
  const XmlElement* Child(const QString& child_name) const;
};

struct XmlDocument {
  QString version = QStringLiteral("1.0");
  QString encoding = QStringLiteral("GBK");
  XmlElement root;
};

// Appends a new leaf element `name` with `text` as the last child of `parent`;
// empty text still appends the element. Returns the new element.
XmlElement& AddTextElement(XmlElement& parent, const QString& name, const QString& text);

// Receives the elements of a Kp document in document order: an element with
// children is opened and closed around them, a leaf comes whole. Element names
// are ASCII.
class KpSink {
 public:
  virtual ~KpSink() = default;
  virtual void Open(QLatin1StringView name) = 0;
  virtual void Leaf(QLatin1StringView name, QStringView text) = 0;
  virtual void Close() = 0;
};

// The elements of the Kp document of `invoices`, one Fp each, in order; Zsl
// counts them. The one place that names and orders the elements: the tree
// below and the file writer both take them from here.
void EmitKpDocument(KpSink& sink, const std::vector<Invoice>& invoices);

// The Kp document of `invoices` as a tree (EmitKpDocument).
XmlDocument BuildKpDocument(const std::vector<Invoice>& invoices);

using InvoiceBuildResult = std::variant<XmlDocument, MissingTaxCode, NumberConversionError>;

// The Kp document of one invoice from the lines of `list` (up to the first
// blank goods name) under its price mode. A failure never returns a partial
// document; the list is not changed.
InvoiceBuildResult BuildInvoiceDocument(const InvoiceHeader& header, const QDateTime& document_time,
                                        const SalesList& list);

}  // namespace tolvane
