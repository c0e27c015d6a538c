#include "invoice/InvoiceDocument.h"

#include "base/Text.h"

namespace tolvane {

const XmlElement* XmlElement::Child(const QString& child_name) const {
  for (const XmlElement& c : children) {
    if (c.name == child_name) return &c;
  }
  return nullptr;
}

XmlElement& AddTextElement(XmlElement& parent, const QString& name, const QString& text) {
  XmlElement& e = parent.children.emplace_back();
  e.name = name;
  e.text = text;
  return e;
}

namespace {

XmlElement& AddElement(XmlElement& parent, const QString& name, size_t child_count) {
  XmlElement& e = parent.children.emplace_back();
  e.name = name;
  e.children.reserve(child_count);
  return e;
}

void AddInvoice(XmlElement& fpsj, const Invoice& invoice) {
  XmlElement& fp = AddElement(fpsj, QStringLiteral("Fp"), 11);
  const InvoiceHeader& header = invoice.header;
  AddTextElement(fp, QStringLiteral("Djh"), invoice.document_number);
  AddTextElement(fp, QStringLiteral("Gfmc"), header.BuyerName);
  AddTextElement(fp, QStringLiteral("Gfsh"), header.TaxNumber);
  AddTextElement(fp, QStringLiteral("Gfyhzh"), header.BankAccount);
  AddTextElement(fp, QStringLiteral("Gfdzdh"), header.AddressPhone);
  AddTextElement(fp, QStringLiteral("Bz"), QString());
  AddTextElement(fp, QStringLiteral("Fhr"), header.Reviewer);
  AddTextElement(fp, QStringLiteral("Skr"), header.Payee);
  AddTextElement(fp, QStringLiteral("Spbmbbh"), header.CodeVersion);
  AddTextElement(fp, QStringLiteral("Hsbz"), QStringLiteral("0"));
  XmlElement& spxx = AddElement(fp, QStringLiteral("Spxx"), invoice.lines.size());
  int xh = 0;
  for (const InvoiceLine& line : invoice.lines) {
    XmlElement& sph = AddElement(spxx, QStringLiteral("Sph"), 15);
    AddTextElement(sph, QStringLiteral("Xh"), QString::number(++xh));
    AddTextElement(sph, QStringLiteral("Spmc"), line.name);
    AddTextElement(sph, QStringLiteral("Ggxh"), line.spec);
    AddTextElement(sph, QStringLiteral("Jldw"), line.unit);
    const bool priced = !line.net_unit_price.isEmpty();
    AddTextElement(sph, QStringLiteral("Sl"), priced ? line.quantity : QString());
    AddTextElement(sph, QStringLiteral("Dj"), line.net_unit_price);
    AddTextElement(sph, QStringLiteral("Je"), line.net.ToDisplayText());
    AddTextElement(sph, QStringLiteral("Slv"), line.rate);
    AddTextElement(sph, QStringLiteral("Se"), line.tax.ToDisplayText());
    AddTextElement(sph, QStringLiteral("Spbm"), line.code);
    AddTextElement(sph, QStringLiteral("Qyspbm"), line.own_code);
    QString policy_flag = QStringLiteral("0");
    QString zero_rate_flag = line.zero_rate ? QStringLiteral("1") : QString();
    QString policy_note;
    if (line.policy_columns) {
      if (!IsBlank(line.policy_flag)) policy_flag = Trim(line.policy_flag);
      if (!IsBlank(line.zero_rate_flag)) zero_rate_flag = Trim(line.zero_rate_flag);
      policy_note = line.policy_note;
    }
    AddTextElement(sph, QStringLiteral("Syyhzcbz"), policy_flag);
    AddTextElement(sph, QStringLiteral("Kce"), QStringLiteral("0"));
    AddTextElement(sph, QStringLiteral("Lslbz"), zero_rate_flag);
    AddTextElement(sph, QStringLiteral("Yhzcsm"), policy_note);
  }
}

}  // namespace

XmlDocument BuildKpDocument(const std::vector<Invoice>& invoices) {
  XmlDocument doc;
  XmlElement& kp = doc.root;
  kp.name = QStringLiteral("Kp");
  kp.children.reserve(2);
  AddTextElement(kp, QStringLiteral("Version"), QStringLiteral("2.0"));
  XmlElement& fpxx = AddElement(kp, QStringLiteral("Fpxx"), 2);
  AddTextElement(fpxx, QStringLiteral("Zsl"), QString::number(invoices.size()));
  XmlElement& fpsj = AddElement(fpxx, QStringLiteral("Fpsj"), invoices.size());
  for (const Invoice& invoice : invoices) AddInvoice(fpsj, invoice);
  return doc;
}

InvoiceBuildResult BuildInvoiceDocument(const InvoiceHeader& header, const QDateTime& document_time,
                                        const SalesList& list) {
  InvoiceLinesResult built = BuildInvoiceLines(list);
  if (const auto* missing = std::get_if<MissingTaxCode>(&built)) return *missing;
  if (const auto* number = std::get_if<NumberConversionError>(&built)) return *number;
  std::vector<Invoice> invoices(1);
  invoices[0].header = header;
  invoices[0].mode = list.GetPriceMode();
  invoices[0].lines = std::move(std::get<std::vector<InvoiceLine>>(built));
  NumberInvoices(invoices, document_time);
  return BuildKpDocument(invoices);
}

}  // namespace tolvane
