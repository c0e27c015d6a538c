#pragma once

#include <QDateTime>
#include <QString>
#include <variant>
#include <vector>

namespace tolvane {

class SalesList;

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

// The window's buyer and invoice-setting fields, each as the user left it.
struct InvoiceHeader {
  QString BuyerName;
  QString TaxNumber;
  QString BankAccount;
  QString AddressPhone;
  QString Reviewer;
  QString Payee;
  QString CodeVersion;
};

// The build stopped at a written line whose tax code is blank (line from 1).
struct MissingTaxCode {
  int line = 0;
};

// The build stopped at a line whose rate, amount or unit price is not a number.
// `message` is the conversion error's own text.
struct NumberConversionError {
  int line = 0;
  QString message;
};

using InvoiceBuildResult = std::variant<XmlDocument, MissingTaxCode, NumberConversionError>;

// The Kp document of one invoice from the lines of `list` (up to the first
// blank goods name) under its price mode. A failure never returns a partial
// document; the list is not changed.
InvoiceBuildResult BuildInvoiceDocument(const InvoiceHeader& header, const QDateTime& document_time,
                                        const SalesList& list);

// The unit price format: rounded to 18 significant digits, halves away from
// zero, plain decimal without trailing zeros for 1E-5 <= |x| < 1E18; exponent
// form ("1.5E-7", "1E20") outside that range.
QString FormatGeneral18(long double value);

}  // namespace tolvane
