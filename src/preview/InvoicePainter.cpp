/*
 * Paints one preview page of an invoice in a fixed page space of tenths of a millimetre, which
 * PaintPreviewPage scales and centres into the caller's target rectangle. Depending on the page,
 * it draws a 销货清单 page, a 数电 invoice page or the single-page paper invoice, then the draft stamp,
 * the footer and the translucent watermark on top. Canvas wraps the painter with the chosen font
 * family and fits each text into its box by shrinking, wrapping and finally eliding. The font
 * family is resolved once per process and reused for every page.
 */
#include "preview/InvoicePainter.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

#include "base/AmountWords.h"
#include "base/Text.h"

namespace tolvane {

namespace {

// A page is laid out in tenths of a millimetre: A4 landscape.
constexpr double kPageWidth = 2970;
// 297 × 210 mm; PreviewPageSizeMm divides both by 10.
constexpr double kPageHeight = 2100;
// 16 mm margins on either side, leaving kWidth = 2650 for the form; every column table below sums
// to exactly that.
constexpr double kLeft = 160;
constexpr double kRight = 2810;
constexpr double kWidth = kRight - kLeft;

const QColor kFrame(150, 80, 40);  // the printed form's brown
const QColor kData(0, 0, 0);       // what the invoice fills in
const QColor kDraft(200, 0, 0);
const QColor kNote(110, 110, 110);  // our own notes outside the form

// Pen widths in page units: 0.4 mm for the outer frame and heavy rules, 0.25 mm for the rest.
constexpr double kFramePen = 4;
constexpr double kRulePen = 2.5;

// The CJK font file of fonts-wqy-zenhei, on which the program depends.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
};
// Preferred family name when the font file reports it among its families.
const char* const kFontFamily = "WenQuanYi Zen Hei";

// Holds a reference to the painter, so a Canvas must not outlive it. All sizes it is given are in
// page units, because PaintPreviewPage has already scaled the painter.
class Canvas {
 public:
  Canvas(QPainter& painter, QString family) : p_(painter), family_(std::move(family)) {}

  QFont Font(double px, bool bold = false) const {
    QFont font(family_);
    // Pixel size in page units, so 30 is 3 mm; rounded and never below 1.
    font.setPixelSize(std::max(1, qRound(px)));
    font.setBold(bold);
    // Metrics at these sizes must not depend on the screen's hinting: the
    // same layout goes to the PDF.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
  }

  void Line(double x1, double y1, double x2, double y2, double width = kRulePen,
            const QColor& color = kFrame) {
    // FlatCap ends each line exactly at its end points, so rules meet the frame without poking
    // past it.
    p_.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  }

  void Box(const QRectF& r, double width = kFramePen, const QColor& color = kFrame) {
    p_.setPen(QPen(color, width));
    // Outline only, whatever brush the painter was left with.
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(r);
  }

  // Text inside `r`: at `px` when it fits, else smaller down to `min_px`
  // (wrapped onto further lines when `wrap`), and only then cut with "…".
  void Text(const QRectF& r, const QString& text, double px, Qt::Alignment align,
            const QColor& color = kData, bool wrap = false, double min_px = 0, bool bold = false) {
    // Empty text or an empty box draws nothing.
    if (text.isEmpty() || r.width() <= 0 || r.height() <= 0) return;
    // Default floor: 60% of px, but not below 18 and never above px. px 30 gives 18, px 54 gives
    // 32.4, and px 10 gives 10, so small text is never enlarged.
    if (min_px <= 0) min_px = std::min(px, std::max(18.0, px * 0.6));
    p_.setPen(color);
    // Shrinks one unit per round, clamped at min_px. Once size reaches min_px the branch below
    // returns, so the loop always ends.
    for (double size = px;; size = std::max(min_px, size - 1)) {
      const QFont font = Font(size, bold);
      const QFontMetricsF metrics(font);
      const int single = int(align) | Qt::TextSingleLine;
      QList<int> tries = {single};
      // A single line is tried first, then wrapping at words, then wrapping anywhere, which lets
      // names without spaces, such as CJK text, break inside a run.
      if (wrap) tries << (int(align) | Qt::TextWordWrap) << (int(align) | Qt::TextWrapAnywhere);
      for (const int flags : tries) {
        const QRectF need = metrics.boundingRect(r, flags, text);
        // Half a unit of slack absorbs rounding in the measured bounds.
        if (need.width() <= r.width() + 0.5 && need.height() <= r.height() + 0.5) {
          p_.setFont(font);
          p_.drawText(r, flags, text);
          return;
        }
      }
      if (size <= min_px) {
        p_.setFont(font);
        // How many lines of this font fit the height, at least 1. A box too low for two lines is
        // treated as single-line.
        const int rows = wrap ? std::max(1, int(r.height() / metrics.lineSpacing())) : 1;
        if (rows == 1) {
          p_.drawText(r, int(align) | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, r.width()));
        } else {
          // Cut to what the rows hold; a little slack for the wrapping's losses.
          const QString cut = metrics.elidedText(text, Qt::ElideRight, r.width() * rows * 0.92);
          p_.drawText(r, int(align) | Qt::TextWrapAnywhere, cut);
        }
        return;
      }
    }
  }

  // Characters one under the other, spread over `r` as the form's side labels are.
  void Vertical(const QRectF& r, const QString& text, double px, const QColor& color = kFrame) {
    if (text.isEmpty()) return;
    p_.setFont(Font(px));
    p_.setPen(color);
    // Characters are spread over the height but never more than 2 × px apart. For 购买方 at px 34 in
    // a box 320 high, 106.7 is capped to 68, and the run starts 102 above the centre.
    const double step = std::min(r.height() / text.size(), px * 2.0);
    double y = r.center().y() - step * text.size() / 2;
    for (const QChar c : text) {
      p_.drawText(QRectF(r.left(), y, r.width(), step), Qt::AlignCenter, QString(c));
      y += step;
    }
  }

  // The title in the form's colour, centred, with the double rule under it.
  void Title(const QString& text, double top, double px) {
    const QFont font = Font(px);
    const QFontMetricsF metrics(font);
    p_.setFont(font);
    p_.setPen(kFrame);
    // The box spans the whole page width, so the title is centred on the page rather than between
    // the margins.
    const QRectF r(0, top, kPageWidth, px * 1.4);
    p_.drawText(r, Qt::AlignCenter, text);
    // The rules reach 40 units past the text on each side; the second lies 10 units below the
    // first.
    const double half = metrics.horizontalAdvance(text) / 2 + 40;
    const double y = r.bottom() + 6;
    Line(kPageWidth / 2 - half, y, kPageWidth / 2 + half, y, 3);
    Line(kPageWidth / 2 - half, y + 10, kPageWidth / 2 + half, y + 10, 3);
  }

  // ⊗, drawn: the font need not have the sign.
  void CrossedCircle(const QPointF& centre, double radius) {
    p_.setPen(QPen(kData, 2.5));
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(centre, radius, radius);
    // 0.7071 ≈ 1/√2, so the diagonals end on the circle at 45°.
    const double d = radius * 0.7071;
    p_.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
    p_.drawLine(centre + QPointF(-d, d), centre + QPointF(d, -d));
  }

  // Used for drawing the Canvas does not wrap, such as the watermark's path.
  QPainter& Painter() { return p_; }

 private:
  QPainter& p_;
  QString family_;
};

// The columns of the lines, left to right, and their widths.
struct Column {
  const char16_t* title;
  double width;
  Qt::Alignment align;
};

// Returns one more edge than there are columns, starting at kLeft. Since each table sums to 2650,
// the last edge lands on kRight.
std::vector<double> Edges(const std::vector<Column>& columns) {
  std::vector<double> edges = {kLeft};
  for (const Column& c : columns) edges.push_back(edges.back() + c.width);
  return edges;
}

// Both tables are built once. Any layout other than kShudian gets the paper columns.
const std::vector<Column>& InvoiceColumns(PreviewLayout layout) {
  static const std::vector<Column> paper = {{u"货物或应税劳务、服务名称", 860, Qt::AlignLeft},
                                            {u"规格型号", 300, Qt::AlignHCenter},
                                            {u"单 位", 150, Qt::AlignHCenter},
                                            {u"数 量", 240, Qt::AlignRight},
                                            {u"单 价", 330, Qt::AlignRight},
                                            {u"金 额", 360, Qt::AlignRight},
                                            {u"税率", 130, Qt::AlignHCenter},
                                            {u"税 额", 280, Qt::AlignRight}};
  static const std::vector<Column> shudian = {
      {u"项目名称", 820, Qt::AlignLeft},       {u"规格型号", 300, Qt::AlignHCenter},
      {u"单 位", 150, Qt::AlignHCenter},       {u"数 量", 240, Qt::AlignRight},
      {u"单 价", 330, Qt::AlignRight},         {u"金 额", 360, Qt::AlignRight},
      {u"税率/征收率", 170, Qt::AlignHCenter}, {u"税 额", 280, Qt::AlignRight}};
  return layout == PreviewLayout::kShudian ? shudian : paper;
}

// Nine columns: 序号, then the eight cells of LineCells in the same order.
const std::vector<Column>& ListColumns() {
  static const std::vector<Column> columns = {
      {u"序号", 120, Qt::AlignHCenter},     {u"货物（劳务）名称", 800, Qt::AlignLeft},
      {u"规格型号", 280, Qt::AlignHCenter}, {u"单位", 140, Qt::AlignHCenter},
      {u"数 量", 230, Qt::AlignRight},      {u"单 价", 320, Qt::AlignRight},
      {u"金 额", 340, Qt::AlignRight},      {u"税率", 130, Qt::AlignHCenter},
      {u"税 额", 290, Qt::AlignRight}};
  return columns;
}

// The printed texts of one line, in the order of InvoiceColumns.
std::array<QString, 8> LineCells(const InvoiceLine& line, const PreviewOptions& options) {
  return {PrintedItemName(line, options),
          line.spec,
          line.unit,
          PrintedQuantity(line),
          PrintedUnitPrice(line),
          line.net.ToDisplayText(),
          PrintedRate(line),
          PrintedTax(line)};
}

// One row of cells between `edges`, each padded and fitted.
void DrawCells(Canvas& c, const std::vector<double>& edges, const std::vector<Column>& columns,
               double y, double height, const QStringList& cells, double px) {
  // Stops at the shorter of columns and cells, so a short cell list leaves the remaining columns
  // blank.
  for (size_t i = 0; i < columns.size() && i < size_t(cells.size()); ++i) {
    // 10 units of padding left and right, 2 at top and bottom.
    const QRectF r(edges[i] + 10, y + 2, edges[i + 1] - edges[i] - 20, height - 4);
    // Right-aligned figure columns never wrap; they only shrink and then elide, so a number is not
    // broken across lines.
    const bool wrap = columns[i].align == Qt::AlignLeft || columns[i].align == Qt::AlignHCenter;
    c.Text(r, cells[int(i)], px, columns[i].align | Qt::AlignVCenter, kData, wrap);
  }
}

void DrawHeaderRow(Canvas& c, const std::vector<double>& edges, const std::vector<Column>& columns,
                   double y, double height, double px) {
  // Headers are centred and not wrapped: they shrink, then elide.
  for (size_t i = 0; i < columns.size(); ++i) {
    const QRectF r(edges[i] + 6, y, edges[i + 1] - edges[i] - 12, height);
    c.Text(r, QString::fromUtf16(columns[i].title), px, Qt::AlignCenter, kFrame);
  }
}

// The rate all `lines` share, or empty when they differ.
QString CommonRate(const std::vector<InvoiceLine>& lines) {
  if (lines.empty()) return {};
  const QString first = PrintedRate(lines.front());
  for (const InvoiceLine& l : lines) {
    if (PrintedRate(l) != first) return {};
  }
  return first;
}

// Empty lines give false, so an invoice without lines prints its tax total as a figure, not ***.
bool AllTaxHidden(const std::vector<InvoiceLine>& lines) {
  return !lines.empty() && std::all_of(lines.begin(), lines.end(), [](const InvoiceLine& l) {
    return PrintedTax(l) == u"***";
  });
}

QString TaxTotalText(const Invoice& invoice) {
  return AllTaxHidden(invoice.lines) ? QStringLiteral("***") : PrintedYuan(invoice.TaxTotal());
}

// The red stamp in the top left corner.
void DrawDraftStamp(Canvas& c) {
  // A 60 × 11 mm box in red at the left margin.
  const QRectF r(kLeft, 70, 600, 110);
  c.Box(r, 5, kDraft);
  // Regular weight: the font has no bold face, and a synthetic one smears on screen.
  c.Text(r.adjusted(10, 0, -10, 0), DraftMark(), 54, Qt::AlignCenter, kDraft);
}

// The same mark, large and faint, across the page. Drawn as outlines, not
// text: a reader of the PDF's text (or a copy from it) gets the invoice's
// words without the mark's characters scattered among them.
void DrawWatermark(Canvas& c) {
  QPainter& p = c.Painter();
  // Drawing the text as a filled path, rather than as text, is what keeps its characters out of
  // the PDF's text.
  const QFont font = c.Font(240);
  QPainterPath path;
  path.addText(0, 0, font, DraftMark());
  const QRectF bounds = path.boundingRect();
  p.save();
  // Rotates about a point 6 mm below the page centre; translating by the path's centre afterwards
  // puts the middle of the mark on that point.
  p.translate(kPageWidth / 2, kPageHeight / 2 + 60);
  p.rotate(-18);
  p.translate(-bounds.center());
  p.setPen(Qt::NoPen);
  // The draft red at alpha 34 of 255, faint enough to read the form through it.
  p.setBrush(QColor(kDraft.red(), kDraft.green(), kDraft.blue(), 34));
  p.drawPath(path);
  p.restore();
}

QString RowsText(int first, int last) {
  // For example, 12 and 12 give Excel第12行, while 12 and 19 give Excel第12–19行.
  return first == last ? QStringLiteral("Excel第%1行").arg(first)
                       : QStringLiteral("Excel第%1–%2行").arg(first).arg(last);
}

// Our own line under the form: the mark again, which invoice and rows the
// page shows, the page number, and the lines merged from several rows.
void DrawFooter(Canvas& c, const std::vector<Invoice>& invoices, const PreviewOptions& options,
                const PreviewPage& page) {
  // page.invoice is already range-checked by PaintPreviewPage, the only caller here.
  const Invoice& invoice = invoices[size_t(page.invoice)];
  QStringList parts = {
      DraftMark(), QStringLiteral("第 %1 张，共 %2 张").arg(page.invoice + 1).arg(invoices.size())};
  if (!invoice.lines.empty()) {
    parts << RowsText(invoice.lines.front().source_row, invoice.lines.back().source_row);
  }
  if (!invoice.document_number.isEmpty()) {
    parts << QStringLiteral("单据号 %1").arg(invoice.document_number);
  }
  // Only a hint, shown while the seller name is blank.
  if (IsBlank(options.seller.name)) parts << QStringLiteral("销售方信息可在开票设置中填写");
  parts << QStringLiteral("第 %1 页，共 %2 页").arg(page.sheet).arg(page.sheets);
  QStringList merged;
  // Merge notes cover the lines this page shows. A page showing no lines covers the whole invoice,
  // unless its lines are on a list, in which case it covers none and the list pages carry the
  // notes.
  const int first = page.line_count > 0 ? page.first_line : 0;
  const int end = page.line_count > 0 ? page.first_line + page.line_count
                                      : (page.lines_on_list ? 0 : int(invoice.lines.size()));
  for (int i = first; i < end; ++i) {
    const InvoiceLine& line = invoice.lines[size_t(i)];
    if (line.merged_source_rows.empty()) continue;
    QStringList rows;
    for (const int row : line.merged_source_rows) rows << QString::number(row);
    // i + 1 is the line's 1-based number within the whole invoice, not within the page.
    merged << QStringLiteral("第%1行由Excel第%2行合并").arg(i + 1).arg(rows.join(u'、'));
  }
  QString text = parts.join(QStringLiteral(" · "));
  if (!merged.isEmpty()) text += QStringLiteral("\n") + merged.join(QStringLiteral("；"));
  // The footer band runs from y 1975 to 2085 below the frame. It starts at 26 units, shrinks to
  // 20, and wraps, so the merge notes can take the extra lines.
  c.Text(QRectF(kLeft, 1975, kWidth, 110), text, 26, Qt::AlignLeft | Qt::AlignTop, kNote, true, 20);
}

// One shape for buyer and seller, so both party blocks share their drawing code.
struct PartyFields {
  QString name;
  QString tax_number;
  QString address_phone;
  QString bank_account;
};

PartyFields Buyer(const InvoiceHeader& h) {
  return {h.BuyerName, h.TaxNumber, h.AddressPhone, h.BankAccount};
}

PartyFields Seller(const SellerDetails& s) {
  return {s.name, s.tax_number, s.address_phone, s.bank_account};
}

// A party block of the paper invoice: the side label, four fields, and on
// the right a second labelled area (密码区, 备注).
void DrawPaperParty(Canvas& c, double y, double h, const QString& label, const PartyFields& f,
                    const QString& side_label, const QString& side_text) {
  // x positions of the rules after the side label, before the right-hand label and after it.
  constexpr double kLabelEdge = 240;
  constexpr double kSideEdge = 1640;
  constexpr double kSideText = 1720;
  c.Line(kLabelEdge, y, kLabelEdge, y + h);
  c.Line(kSideEdge, y, kSideEdge, y + h);
  c.Line(kSideText, y, kSideText, y + h);
  c.Vertical(QRectF(kLeft, y + 10, kLabelEdge - kLeft, h - 20), label, 34);
  c.Vertical(QRectF(kSideEdge, y + 10, kSideText - kSideEdge, h - 20), side_label, 34);
  const QString labels[] = {QStringLiteral("名　　　　称："), QStringLiteral("纳税人识别号："),
                            QStringLiteral("地 址、电 话："), QStringLiteral("开户行及账号：")};
  const QString values[] = {f.name, f.tax_number, f.address_phone, f.bank_account};
  // Four equal rows; a block 340 high gives rows of 85.
  const double row = h / 4;
  for (int i = 0; i < 4; ++i) {
    const double top = y + i * row;
    c.Text(QRectF(kLabelEdge + 15, top, 300, row), labels[i], 30, Qt::AlignLeft | Qt::AlignVCenter,
           kFrame);
    c.Text(QRectF(kLabelEdge + 320, top + 2, kSideEdge - kLabelEdge - 335, row - 4), values[i], 34,
           Qt::AlignLeft | Qt::AlignVCenter, kData, true);
  }
  c.Text(QRectF(kSideText + 15, y + 12, kRight - kSideText - 30, h - 24), side_text, 30,
         Qt::AlignLeft | Qt::AlignTop, kData, true, 20);
}

// 价税合计: the label, ⊗ and the words, （小写） and the figure.
void DrawGrandTotal(Canvas& c, double y, double h, double label_edge, const Invoice& invoice) {
  // The words and the figure both come from this one gross total, so they cannot disagree.
  const Amount gross = invoice.GrossTotal();
  c.Text(QRectF(kLeft + 10, y, label_edge - kLeft - 20, h), QStringLiteral("价税合计（大写）"), 30,
         Qt::AlignCenter, kFrame);
  c.Line(label_edge, y, label_edge, y + h);
  c.CrossedCircle(QPointF(label_edge + 45, y + h / 2), 16);
  // The words end at x 2060, just before the （小写） label at 2070.
  c.Text(QRectF(label_edge + 80, y + 4, 2060 - label_edge - 90, h - 8), AmountInWords(gross), 36,
         Qt::AlignLeft | Qt::AlignVCenter);
  c.Text(QRectF(2070, y, 170, h), QStringLiteral("（小写）"), 30, Qt::AlignCenter, kFrame);
  c.Text(QRectF(2240, y + 4, kRight - 2250, h - 8), PrintedYuan(gross), 36,
         Qt::AlignLeft | Qt::AlignVCenter);
}

// 开票人 is always left blank, and the 销售方（章） slot appears only when seller_stamp is set (the paper
// invoice).
void DrawSignatures(Canvas& c, double y, const InvoiceHeader& h, bool seller_stamp) {
  struct Item {
    const char16_t* label;
    QString value;
    double x;
  };
  std::vector<Item> items = {{u"收款人：", h.Payee, kLeft + 40},
                             {u"复核人：", h.Reviewer, 860},
                             {u"开票人：", QString(), 1500}};
  if (seller_stamp) items.push_back({u"销售方：（章）", QString(), 2150});
  for (const Item& item : items) {
    const QString label = QString::fromUtf16(item.label);
    c.Text(QRectF(item.x, y, 230, 60), label, 30, Qt::AlignLeft | Qt::AlignVCenter, kFrame);
    c.Text(QRectF(item.x + 130, y, 470, 60), item.value, 32, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// The paper invoice: one page, 8 lines, or 详见销货清单.
void DrawPaperInvoice(Canvas& c, const Invoice& invoice, const PreviewOptions& options,
                      const PreviewPage& page) {
  // An invoice of the special type has no 校验码 row in the corner.
  const bool special = options.invoice_type == ShudianInvoiceType::kSpecial;
  c.Title(PreviewTitle(options), 85, 80);
  QStringList corner = {QStringLiteral("发票代码："), QStringLiteral("发票号码："),
                        QStringLiteral("开票日期：")};
  if (!special) corner << QStringLiteral("校 验 码：");
  for (int i = 0; i < corner.size(); ++i) {
    c.Text(QRectF(2250, 80 + i * 58, 560, 55), corner[i], 30, Qt::AlignLeft | Qt::AlignVCenter,
           kFrame);
  }
  c.Text(QRectF(kLeft, 300, 800, 60), QStringLiteral("机器编号："), 30,
         Qt::AlignLeft | Qt::AlignVCenter, kFrame);

  // Heights of the bands from the top of the frame down. Each band below starts where the one
  // above ends, so changing one constant moves everything beneath it.
  constexpr double kTop = 380, kParty = 340, kHead = 80, kRow = 70, kSum = 80, kGrand = 90;
  const double lines_top = kTop + kParty + kHead;
  const double sum_top = lines_top + kInvoiceLineRows * kRow;
  const double grand_top = sum_top + kSum;
  const double seller_top = grand_top + kGrand;
  const double bottom = seller_top + kParty;

  DrawPaperParty(c, kTop, kParty, QStringLiteral("购买方"), Buyer(invoice.header),
                 QStringLiteral("密码区"), QString());

  const std::vector<Column>& columns = InvoiceColumns(PreviewLayout::kTaxControl);
  const std::vector<double> edges = Edges(columns);
  c.Line(kLeft, kTop + kParty, kRight, kTop + kParty);
  DrawHeaderRow(c, edges, columns, kTop + kParty, kHead, 30);
  // Inner column rules run from the header down to 价税合计; the outer edges come from the frame box.
  for (size_t i = 1; i + 1 < edges.size(); ++i)
    c.Line(edges[i], kTop + kParty, edges[i], grand_top);

  // With the lines on a list, one row stands for all of them: the net total, the shared rate if
  // there is one, and the tax total.
  if (page.lines_on_list) {
    QStringList cells = {
        QStringLiteral("（详见销货清单）"),
        QString(),
        QString(),
        QString(),
        QString(),
        invoice.NetTotal().ToDisplayText(),
        CommonRate(invoice.lines),
        AllTaxHidden(invoice.lines) ? QStringLiteral("***") : invoice.TaxTotal().ToDisplayText()};
    DrawCells(c, edges, columns, lines_top, kRow, cells, 32);
  } else {
    for (int i = 0; i < page.line_count; ++i) {
      const auto cells = LineCells(invoice.lines[size_t(page.first_line + i)], options);
      DrawCells(c, edges, columns, lines_top + i * kRow, kRow,
                QStringList(cells.begin(), cells.end()), 32);
    }
  }

  c.Line(kLeft, sum_top, kRight, sum_top, kRulePen);
  c.Text(QRectF(edges[0], sum_top, edges[1] - edges[0], kSum), QStringLiteral("合　　　计"), 30,
         Qt::AlignCenter, kFrame);
  // Edges 5–6 bound 金额 and 7–8 bound 税额 in the paper column table.
  c.Text(QRectF(edges[5] + 10, sum_top, edges[6] - edges[5] - 20, kSum),
         PrintedYuan(invoice.NetTotal()), 34, Qt::AlignRight | Qt::AlignVCenter);
  c.Text(QRectF(edges[7] + 10, sum_top, edges[8] - edges[7] - 20, kSum), TaxTotalText(invoice), 34,
         Qt::AlignRight | Qt::AlignVCenter);

  c.Line(kLeft, grand_top, kRight, grand_top, kFramePen);
  DrawGrandTotal(c, grand_top, kGrand, edges[1], invoice);
  c.Line(kLeft, seller_top, kRight, seller_top, kFramePen);
  DrawPaperParty(c, seller_top, kParty, QStringLiteral("销售方"), Seller(options.seller),
                 QStringLiteral("备注"), invoice.header.Remark);
  // The frame is drawn last, over the ends of the inner rules.
  c.Box(QRectF(kLeft, kTop, kWidth, bottom - kTop));
  DrawSignatures(c, bottom + 15, invoice.header, true);
}

// A 销货清单 page: the lines in a grid, 小计 on each page, 总计 on the last.
void DrawListPage(Canvas& c, const Invoice& invoice, const PreviewOptions& options,
                  const PreviewPage& page) {
  const bool special = options.invoice_type == ShudianInvoiceType::kSpecial;
  c.Title(QStringLiteral("销售货物或者提供应税劳务、服务清单"), 85, 64);
  const auto field = [&c](double y, const QString& label, const QString& value) {
    c.Text(QRectF(kLeft, y, 300, 55), label, 30, Qt::AlignLeft | Qt::AlignVCenter, kFrame);
    c.Text(QRectF(kLeft + 300, y, 1700, 55), value, 32, Qt::AlignLeft | Qt::AlignVCenter);
  };
  field(215, QStringLiteral("购买方名称："), invoice.header.BuyerName);
  field(275, QStringLiteral("销售方名称："), options.seller.name);
  c.Text(QRectF(kLeft, 335, 1500, 55),
         QStringLiteral("所属%1代码：")
             .arg(special ? QStringLiteral("增值税专用发票") : QStringLiteral("增值税普通发票")),
         30, Qt::AlignLeft | Qt::AlignVCenter, kFrame);
  c.Text(QRectF(1300, 335, 500, 55), QStringLiteral("号码："), 30, Qt::AlignLeft | Qt::AlignVCenter,
         kFrame);
  c.Text(QRectF(2200, 335, kRight - 2200, 55),
         QStringLiteral("共 %1 页　第 %2 页").arg(page.count).arg(page.number), 30,
         Qt::AlignRight | Qt::AlignVCenter, kFrame);

  const std::vector<Column>& columns = ListColumns();
  const std::vector<double> edges = Edges(columns);
  constexpr double kTop = 405, kHead = 70, kRow = 60, kRemark = 90;
  const double rows_top = kTop + kHead;
  // kListLineRows rows of lines, then one row each for 小计 and 总计, then 备注.
  const double subtotal_top = rows_top + kListLineRows * kRow;
  const double total_top = subtotal_top + kRow;
  const double remark_top = total_top + kRow;
  const double bottom = remark_top + kRemark;

  DrawHeaderRow(c, edges, columns, kTop, kHead, 28);
  // A rule every kRow from the top of the rows down to 备注; the half unit guards against the sum of
  // doubles falling just short.
  for (double y = rows_top; y <= remark_top + 0.5; y += kRow) c.Line(kLeft, y, kRight, y);
  for (size_t i = 1; i + 1 < edges.size(); ++i) {
    // 小计, 总计 and 备注 span 序号 and the name.
    const double end = i == 1 ? subtotal_top : remark_top;
    c.Line(edges[i], kTop, edges[i], end);
  }
  // The page subtotal adds only this page's lines. Tax counts only lines whose tax is printed, and
  // shows *** when no line on the page shows any.
  Amount net;
  Amount tax;
  bool tax_shown = false;
  for (int i = 0; i < page.line_count; ++i) {
    const int index = page.first_line + i;
    const InvoiceLine& line = invoice.lines[size_t(index)];
    const auto cells = LineCells(line, options);
    // 序号 is the index in the whole invoice, so numbering continues across list pages.
    QStringList row = {QString::number(index + 1)};
    row += QStringList(cells.begin(), cells.end());
    DrawCells(c, edges, columns, rows_top + i * kRow, kRow, row, 28);
    net += line.net;
    if (PrintedTax(line) != u"***") {
      tax += line.tax;
      tax_shown = true;
    }
  }
  // Label across 序号 and the name; net under 金额 (edges 6–7) and tax under 税额 (edges 8–9), one
  // column right of the invoice layout because of 序号.
  const auto totals = [&](double y, const QString& label, Amount n, const QString& t) {
    c.Text(QRectF(edges[0], y, edges[2] - edges[0], kRow), label, 30, Qt::AlignCenter, kFrame);
    c.Text(QRectF(edges[6] + 10, y, edges[7] - edges[6] - 20, kRow), PrintedYuan(n), 30,
           Qt::AlignRight | Qt::AlignVCenter);
    c.Text(QRectF(edges[8] + 10, y, edges[9] - edges[8] - 20, kRow), t, 30,
           Qt::AlignRight | Qt::AlignVCenter);
  };
  totals(subtotal_top, QStringLiteral("小　计"), net,
         tax_shown ? PrintedYuan(tax) : QStringLiteral("***"));
  // 总计 appears on the last list page only; on the others its row stays empty.
  if (page.Last())
    totals(total_top, QStringLiteral("总　计"), invoice.NetTotal(), TaxTotalText(invoice));
  c.Text(QRectF(edges[0], remark_top, edges[1] - edges[0], kRemark), QStringLiteral("备注"), 30,
         Qt::AlignCenter, kFrame);
  c.Line(edges[1], remark_top, edges[1], bottom);
  c.Text(QRectF(edges[1] + 15, remark_top + 5, kRight - edges[1] - 30, kRemark - 10),
         invoice.header.Remark, 28, Qt::AlignLeft | Qt::AlignVCenter, kData, true, 18);
  c.Box(QRectF(kLeft, kTop, kWidth, bottom - kTop));
  c.Text(QRectF(kLeft + 40, bottom + 15, 800, 60), QStringLiteral("销售方（章）："), 30,
         Qt::AlignLeft | Qt::AlignVCenter, kFrame);
  c.Text(QRectF(2100, bottom + 15, 700, 60), QStringLiteral("填开日期："), 30,
         Qt::AlignLeft | Qt::AlignVCenter, kFrame);
}

// A party block of the 数电 invoice: one half of the band.
void DrawShudianParty(Canvas& c, double x, double right, double y, double h, const QString& label,
                      const PartyFields& f) {
  // An 80-wide strip for the vertical label, then the four fields up to `right`.
  const double label_edge = x + 80;
  c.Line(label_edge, y, label_edge, y + h);
  c.Vertical(QRectF(x, y + 10, 80, h - 20), label, 30);
  const QString labels[] = {QStringLiteral("名称："),
                            QStringLiteral("统一社会信用代码/纳税人识别号："),
                            QStringLiteral("地址、电话："), QStringLiteral("开户行及账号：")};
  const QString values[] = {f.name, f.tax_number, f.address_phone, f.bank_account};
  const double row = h / 4;
  for (int i = 0; i < 4; ++i) {
    const double top = y + i * row;
    // The long 统一社会信用代码/纳税人识别号 label gets 450 units; the others get 200.
    const double label_width = i == 1 ? 450 : 200;
    c.Text(QRectF(label_edge + 15, top, label_width, row), labels[i], 27,
           Qt::AlignLeft | Qt::AlignVCenter, kFrame);
    const double value_left = label_edge + 15 + label_width;
    c.Text(QRectF(value_left, top + 2, right - value_left - 15, row - 4), values[i], 32,
           Qt::AlignLeft | Qt::AlignVCenter, kData, true);
  }
}

// A page of the 数电 invoice: the header and parties on every page, the
// totals and 备注 on the last.
void DrawShudianPage(Canvas& c, const Invoice& invoice, const PreviewOptions& options,
                     const PreviewPage& page) {
  c.Title(PreviewTitle(options), 85, 72);
  c.Text(QRectF(2250, 90, 560, 55), QStringLiteral("发票号码："), 30,
         Qt::AlignLeft | Qt::AlignVCenter, kFrame);
  c.Text(QRectF(2250, 150, 560, 55), QStringLiteral("开票日期："), 30,
         Qt::AlignLeft | Qt::AlignVCenter, kFrame);
  // The page count is shown only when the invoice runs over more than one page.
  if (page.count > 1) {
    c.Text(QRectF(2250, 250, 560, 55),
           QStringLiteral("共 %1 页　第 %2 页").arg(page.count).arg(page.number), 30,
           Qt::AlignRight | Qt::AlignVCenter, kFrame);
  }

  constexpr double kTop = 320, kParty = 320, kHead = 70, kRow = 60, kSum = 70, kGrand = 90;
  // A fixed bottom: the frame has the same height on every page, however many lines the page
  // carries.
  constexpr double kBottom = 1800;
  // Splits the party band into equal buyer and seller halves.
  constexpr double kMiddle = kLeft + kWidth / 2;
  DrawShudianParty(c, kLeft, kMiddle, kTop, kParty, QStringLiteral("购买方信息"),
                   Buyer(invoice.header));
  c.Line(kMiddle, kTop, kMiddle, kTop + kParty);
  DrawShudianParty(c, kMiddle, kRight, kTop, kParty, QStringLiteral("销售方信息"),
                   Seller(options.seller));
  const double head_top = kTop + kParty;
  c.Line(kLeft, head_top, kRight, head_top, kFramePen);

  const std::vector<Column>& columns = InvoiceColumns(PreviewLayout::kShudian);
  const std::vector<double> edges = Edges(columns);
  DrawHeaderRow(c, edges, columns, head_top, kHead, 28);
  const double rows_top = head_top + kHead;
  for (int i = 0; i < page.line_count; ++i) {
    const auto cells = LineCells(invoice.lines[size_t(page.first_line + i)], options);
    DrawCells(c, edges, columns, rows_top + i * kRow, kRow, QStringList(cells.begin(), cells.end()),
              30);
  }

  // Every page but the last ends with a continuation note instead of the totals.
  if (!page.Last()) {
    c.Text(QRectF(kLeft, kBottom - 60, kWidth - 20, 55), QStringLiteral("（续下页）"), 28,
           Qt::AlignRight | Qt::AlignVCenter, kFrame);
  } else {
    // On the last page the totals start after kShudianLastLineRows rows, so the last page holds
    // that many lines at most.
    const double sum_top = rows_top + kShudianLastLineRows * kRow;
    const double grand_top = sum_top + kSum;
    const double remark_top = grand_top + kGrand;
    c.Text(QRectF(edges[0], sum_top, edges[1] - edges[0], kSum), QStringLiteral("合　　计"), 30,
           Qt::AlignCenter, kFrame);
    c.Text(QRectF(edges[5] + 10, sum_top, edges[6] - edges[5] - 20, kSum),
           PrintedYuan(invoice.NetTotal()), 32, Qt::AlignRight | Qt::AlignVCenter);
    c.Text(QRectF(edges[7] + 10, sum_top, edges[8] - edges[7] - 20, kSum), TaxTotalText(invoice),
           32, Qt::AlignRight | Qt::AlignVCenter);
    c.Line(kLeft, grand_top, kRight, grand_top, kFramePen);
    DrawGrandTotal(c, grand_top, kGrand, edges[1], invoice);
    c.Line(kLeft, remark_top, kRight, remark_top, kFramePen);
    c.Line(kLeft + 80, remark_top, kLeft + 80, kBottom);
    c.Vertical(QRectF(kLeft, remark_top + 10, 80, kBottom - remark_top - 20),
               QStringLiteral("备注"), 30);
    c.Text(QRectF(kLeft + 100, remark_top + 12, kWidth - 120, kBottom - remark_top - 24),
           invoice.header.Remark, 30, Qt::AlignLeft | Qt::AlignTop, kData, true, 20);
  }
  c.Box(QRectF(kLeft, kTop, kWidth, kBottom - kTop));
  DrawSignatures(c, kBottom + 15, invoice.header, false);
}

}  // namespace

QSizeF PreviewPageSizeMm() { return QSizeF(kPageWidth / 10, kPageHeight / 10); }

// Resolved once per process. The known font file is tried first, preferring its expected family
// and otherwise taking its first family; next come installed families in order of preference; and
// if none is found, the result is empty.
QString PreviewFontFamily() {
  static const QString family = [] {
    for (const char* path : kFontFiles) {
      if (!QFileInfo::exists(QString::fromLatin1(path))) continue;
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
      if (id < 0) continue;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (families.contains(QLatin1String(kFontFamily))) return QString::fromLatin1(kFontFamily);
      if (!families.isEmpty()) return families.first();
    }
    // Installed elsewhere: an installed CJK family, by name.
    const QStringList installed = QFontDatabase::families();
    for (const QString& wanted :
         {QString::fromLatin1(kFontFamily), QStringLiteral("Noto Sans CJK SC"),
          QStringLiteral("Noto Serif CJK SC"), QStringLiteral("SimSun"), QStringLiteral("宋体")}) {
      if (installed.contains(wanted)) return wanted;
    }
    return QString();
  }();
  return family;
}

QString PreviewFontProblem() {
  // An empty result means the preview can be drawn.
  if (!PreviewFontFamily().isEmpty()) return {};
  return QStringLiteral(
      "找不到中文字体，无法绘制发票预览。请安装文泉驿正黑字体（Debian 软件包 fonts-wqy-zenhei）。");
}

void PaintPreviewPage(QPainter& painter, const QRectF& target, const std::vector<Invoice>& invoices,
                      const PreviewOptions& options, const PreviewPage& page) {
  // An invoice index out of range draws nothing and leaves the painter untouched.
  if (page.invoice < 0 || size_t(page.invoice) >= invoices.size()) return;
  const Invoice& invoice = invoices[size_t(page.invoice)];
  painter.save();
  // Keeps the aspect ratio and centres the page. A 1485 × 1050 target gives scale 0.5 and is
  // filled; a 1000 × 1000 target gives 0.3367, a page 1000 × 707, and 146.5 left blank above and
  // below.
  const double scale = std::min(target.width() / kPageWidth, target.height() / kPageHeight);
  painter.translate(target.center().x() - kPageWidth * scale / 2,
                    target.center().y() - kPageHeight * scale / 2);
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A white page, so the preview looks the same on any background or paint device.
  painter.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
  Canvas c(painter, PreviewFontFamily());
  if (page.kind == PreviewPage::Kind::kList) {
    DrawListPage(c, invoice, options, page);
  } else if (options.layout == PreviewLayout::kShudian) {
    DrawShudianPage(c, invoice, options, page);
  } else {
    DrawPaperInvoice(c, invoice, options, page);
  }
  // Stamp, footer and watermark come after the form so they sit on top of it; the translucent
  // watermark is drawn last.
  DrawDraftStamp(c);
  DrawFooter(c, invoices, options, page);
  DrawWatermark(c);
  // Pairs with the save above, so the caller's transform and render hints come back unchanged.
  painter.restore();
}

}  // namespace tolvane
