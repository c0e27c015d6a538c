/*
 * Turns invoices into the Kp document. AddInvoice and EmitKpDocument fix the names and order of
 * every element and hand them to a KpSink. TreeSink turns that stream back into an XmlElement tree
 * by keeping a stack of open elements. BuildKpDocument runs the emit into a throwaway holder and
 * keeps its one child as the root. BuildInvoiceDocument builds one sales list's lines, returns the
 * first build failure, and otherwise numbers a single invoice before building the tree.
 */
#include "invoice/InvoiceDocument.h"

#include "base/Text.h"

namespace tolvane {

// Scans in child order, so with duplicate names the earliest one is returned.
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

void AddInvoice(KpSink& out, const Invoice& invoice) {
  const InvoiceHeader& header = invoice.header;
  out.Open(QLatin1StringView("Fp"));
  out.Leaf(QLatin1StringView("Djh"), invoice.document_number);
  out.Leaf(QLatin1StringView("Gfmc"), header.BuyerName);
  out.Leaf(QLatin1StringView("Gfsh"), header.TaxNumber);
  out.Leaf(QLatin1StringView("Gfyhzh"), header.BankAccount);
  out.Leaf(QLatin1StringView("Gfdzdh"), header.AddressPhone);
  out.Leaf(QLatin1StringView("Bz"), header.Remark);
  out.Leaf(QLatin1StringView("Fhr"), header.Reviewer);
  out.Leaf(QLatin1StringView("Skr"), header.Payee);
  out.Leaf(QLatin1StringView("Spbmbbh"), header.CodeVersion);
  // Written as "0" whatever invoice.mode is, because Dj and Je below always carry the net values.
  out.Leaf(QLatin1StringView("Hsbz"), u"0");
  out.Open(QLatin1StringView("Spxx"));
  int xh = 0;
  QString number;
  for (const InvoiceLine& line : invoice.lines) {
    out.Open(QLatin1StringView("Sph"));
    // Xh restarts at 1 in each Fp, so an invoice's third line gets "3".
    number.setNum(++xh);
    out.Leaf(QLatin1StringView("Xh"), number);
    out.Leaf(QLatin1StringView("Spmc"), line.name);
    out.Leaf(QLatin1StringView("Ggxh"), line.spec);
    out.Leaf(QLatin1StringView("Jldw"), line.unit);
    const bool priced = !line.net_unit_price.isEmpty();
    // A line with no net unit price (no quantity or no price) also gets an empty Sl, so quantity
    // and price appear together or not at all.
    out.Leaf(QLatin1StringView("Sl"), priced ? QStringView(line.quantity) : QStringView());
    out.Leaf(QLatin1StringView("Dj"), line.net_unit_price);
    out.Leaf(QLatin1StringView("Je"), line.net.DisplayChars().View());
    out.Leaf(QLatin1StringView("Slv"), line.rate);
    out.Leaf(QLatin1StringView("Se"), line.tax.DisplayChars().View());
    out.Leaf(QLatin1StringView("Spbm"), line.code);
    out.Leaf(QLatin1StringView("Qyspbm"), line.own_code);
    // The marks decided with the line (DecidePolicyMark).
    out.Leaf(QLatin1StringView("Syyhzcbz"), line.policy.policy_flag);
    out.Leaf(QLatin1StringView("Kce"), u"0");
    out.Leaf(QLatin1StringView("Lslbz"), line.policy.zero_rate_flag);
    out.Leaf(QLatin1StringView("Yhzcsm"), line.policy.policy_note);
    out.Close();
  }
  // Closes Spxx, then Fp; each Open needs exactly one Close to keep the sink's stack of open
  // elements balanced.
  out.Close();
  out.Close();
}

// Builds the tree from the emitted elements.
class TreeSink : public KpSink {
 public:
  // The root starts on the stack, so the first Open becomes its child.
  explicit TreeSink(XmlElement& root) : open_{&root} {}

  void Open(QLatin1StringView name) override {
    XmlElement& e = Top().children.emplace_back();
    e.name = name;
    open_.push_back(&e);
  }
  void Leaf(QLatin1StringView name, QStringView text) override {
    XmlElement& e = Top().children.emplace_back();
    e.name = name;
    e.text = text.toString();
  }
  void Close() override { open_.pop_back(); }

 private:
  XmlElement& Top() { return *open_.back(); }
  // Pointers stay valid: an element's children only grow while it is the top.
  std::vector<XmlElement*> open_;
};

}  // namespace

void EmitKpDocument(KpSink& sink, const std::vector<Invoice>& invoices) {
  sink.Open(QLatin1StringView("Kp"));
  sink.Leaf(QLatin1StringView("Version"), u"2.0");
  sink.Open(QLatin1StringView("Fpxx"));
  // With no invoices this is "0" and Fpsj is left empty.
  sink.Leaf(QLatin1StringView("Zsl"), QString::number(invoices.size()));
  sink.Open(QLatin1StringView("Fpsj"));
  for (const Invoice& invoice : invoices) AddInvoice(sink, invoice);
  sink.Close();
  sink.Close();
  sink.Close();
}

XmlDocument BuildKpDocument(const std::vector<Invoice>& invoices) {
  XmlDocument doc;
  XmlElement holder;
  TreeSink sink(holder);
  EmitKpDocument(sink, invoices);
  // EmitKpDocument opens exactly one top element, Kp, so front() is it; moving it avoids copying
  // the whole tree.
  doc.root = std::move(holder.children.front());
  return doc;
}

InvoiceBuildResult BuildInvoiceDocument(const InvoiceHeader& header, const QDateTime& document_time,
                                        const SalesList& list) {
  InvoiceLinesResult built = BuildInvoiceLines(list);
  // A failure returns before any invoice exists, so no partial document is made.
  if (const auto* missing = std::get_if<MissingTaxCode>(&built)) return *missing;
  if (const auto* number = std::get_if<NumberConversionError>(&built)) return *number;
  std::vector<Invoice> invoices(1);
  invoices[0].header = header;
  invoices[0].mode = list.GetPriceMode();
  invoices[0].lines = std::move(std::get<std::vector<InvoiceLine>>(built));
  // With a count of 1, the Djh is the 14-digit time alone, with no "-01" suffix.
  NumberInvoices(invoices, document_time);
  return BuildKpDocument(invoices);
}

}  // namespace tolvane
