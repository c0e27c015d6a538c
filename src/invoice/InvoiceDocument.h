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

// The Kp document of `invoices`, one Fp each, in order; Zsl counts them.
XmlDocument BuildKpDocument(const std::vector<Invoice>& invoices);

using InvoiceBuildResult = std::variant<XmlDocument, MissingTaxCode, NumberConversionError>;

// The Kp document of one invoice from the lines of `list` (up to the first
// blank goods name) under its price mode. A failure never returns a partial
// document; the list is not changed.
InvoiceBuildResult BuildInvoiceDocument(const InvoiceHeader& header, const QDateTime& document_time,
                                        const SalesList& list);

}  // namespace tolvane
