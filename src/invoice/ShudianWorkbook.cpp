/*
 * Fills the two data sheets of the platform's batch-invoicing xlsx template, one row per invoice
 * on sheet 1 and one per goods line on sheet 2, and replaces the target file atomically.
 * WriteShudianWorkbook first builds every row and refuses what the platform cannot take. It then
 * reads the template, checking every part it reads against the zip directory, the header row of
 * each sheet, and the length limits from row 2. Rows from 4 on are spliced into both sheets, and
 * every other part is copied as read into a new zip that ZipWriter builds in memory.
 */
#include "invoice/ShudianWorkbook.h"

#include "invoice/TemplateZip.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <iterator>
#include <optional>

#include "base/AtomicFile.h"
#include "base/ColumnLetters.h"
#include "base/Error.h"
#include "base/Number.h"
#include "base/Text.h"
#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/XlsxReader.h"

namespace tolvane {

namespace {

using Kind = InvoiceFileOutcome::Kind;

const QString kInvoiceSheet = QStringLiteral("1-发票基本信息");
const QString kLineSheet = QStringLiteral("2-发票明细信息");

// Rows 1 to 3 of each sheet are the template's; data starts at row 4.
constexpr int kFirstDataRow = 4;
// The template's own limit of detail lines per invoice.
constexpr int kMaxLinesPerInvoice = 2000;
// The template inflates to about 6 MB, its largest part to 4.5 MB; nothing of
// a real one comes near these, a zip bomb does.
constexpr qint64 kMaxTemplatePart = qint64(32) << 20;
// kMaxTemplatePart caps each part both as declared in the zip directory and as ReadAll reads it,
// while kMaxTemplateTotal bounds only the sum of the declared sizes.
constexpr qint64 kMaxTemplateTotal = qint64(64) << 20;

// Sheet 1 columns, from 0.
enum InvoiceColumn {
  kSerial = 0,         // A 发票流水号
  kInvoiceType = 1,    // B 发票类型
  kTaxIncluded = 3,    // D 是否含税
  kBuyerName = 5,      // F 购买方名称
  kBuyerTaxId = 6,     // G 购买方纳税人识别号
  kBuyerAddress = 10,  // K 购买方地址
  kBuyerPhone = 16,    // Q 购买方电话
  kBuyerBank = 17,     // R 购买方开户银行
  kBuyerAccount = 18,  // S 购买方银行账号
  kRemark = 22,        // W 备注
  kPayee = 37,         // AL 收款人
  kReviewer = 38,      // AM 复核人
  // kInvoiceColumns and kLineColumns are the widths of a Row's cells vector. Columns between the
  // filled ones stay empty strings, and RowsXml writes no cell for them.
  kInvoiceColumns = 39,
};

// Sheet 2 columns, from 0.
enum LineColumn {
  kLineSerial = 0,   // A 发票流水号
  kItemName = 1,     // B 项目名称
  kTaxCode = 2,      // C 商品和服务税收编码
  kSpec = 3,         // D 规格型号
  kUnitName = 4,     // E 单位
  kQuantity = 5,     // F 数量
  kPrice = 6,        // G 单价
  kLineAmount = 7,   // H 金额
  kRate = 8,         // I 税率
  kDiscount = 9,     // J 折扣金额
  kPolicyUsed = 10,  // K 是否使用优惠政策
  kPolicyType = 11,  // L 优惠政策类型
  kLineColumns = 14,
};

struct ColumnHeader {
  int column;
  const char16_t* header;
};

// The columns this writer fills, with the header row 3 must show above each:
// a template whose columns moved must not be filled by position.
const ColumnHeader kInvoiceHeaders[] = {
    {kSerial, u"发票流水号"},
    {kInvoiceType, u"发票类型"},
    {kTaxIncluded, u"是否含税"},
    {kBuyerName, u"购买方名称"},
    {kBuyerTaxId, u"购买方纳税人识别号"},
    {kBuyerAddress, u"购买方地址"},
    {kBuyerPhone, u"购买方电话"},
    {kBuyerBank, u"购买方开户银行"},
    {kBuyerAccount, u"购买方银行账号"},
    {kRemark, u"备注"},
    {kPayee, u"收款人"},
    {kReviewer, u"复核人"},
};
const ColumnHeader kLineHeaders[] = {
    {kLineSerial, u"发票流水号"},
    {kItemName, u"项目名称"},
    {kTaxCode, u"商品和服务税收编码"},
    {kSpec, u"规格型号"},
    {kUnitName, u"单位"},
    {kQuantity, u"数量"},
    {kPrice, u"单价"},
    {kLineAmount, u"金额"},
    {kRate, u"税率"},
    {kDiscount, u"折扣金额"},
    {kPolicyUsed, u"是否使用优惠政策"},
    {kPolicyType, u"优惠政策类型"},
};

// One row to write, with the list line it comes from for messages (0: the
// invoice's header fields).
struct Row {
  // Indexed by column from 0. An empty string means no cell is written.
  std::vector<QString> cells;
  int list_line = 0;  // from 1
};

// Every whitespace character is removed, inside the text as well, so a header cell written as "购买方
// 名称" or broken over two lines still matches.
QString NoBlanks(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (!c.isSpace()) out.append(c);
  }
  return out;
}

// Only space, tab and the ideographic space U+3000 count. Line breaks are not blanks here, unlike
// NoBlanks' isSpace.
bool IsBlankChar(QChar c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

// Full-width digits ０ to ９ count as digits, as do ASCII ones.
bool IsDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９'); }

bool IsPhoneChar(QChar c) {
  return IsDigit(c) || IsBlankChar(c) || c == u'-' || c == u'+' || c == u'(' || c == u')' ||
         c == u'－' || c == u'＋' || c == u'（' || c == u'）';
}

bool IsAccountChar(QChar c) { return IsDigit(c) || IsBlankChar(c) || c == u'-' || c == u'－'; }

QString StripBlanks(QString text) {
  while (!text.isEmpty() && IsBlankChar(text.front())) text.remove(0, 1);
  while (!text.isEmpty() && IsBlankChar(text.back())) text.chop(1);
  return text;
}

// Splits at the first run of blanks after which only `tail_char`s follow
// (among them a digit). A text that is all tail is the tail alone.
SplitField SplitTail(const QString& raw, bool (*tail_char)(QChar)) {
  const QString text = StripBlanks(Trim(raw));
  qsizetype start = text.size();  // where the longest run of tail characters begins
  while (start > 0 && tail_char(text.at(start - 1))) --start;
  // When the whole text is tail characters, the split is at 0, and the whole text is the tail as
  // long as it has a digit.
  qsizetype split = start == 0 ? 0 : -1;
  // The tail starts after a blank, so that it never takes the end of a word
  // ("人民路1号" keeps its 1).
  for (qsizetype p = start + 1; split < 0 && p < text.size(); ++p) {
    if (IsBlankChar(text.at(p - 1)) && !IsBlankChar(text.at(p))) split = p;
  }
  if (split < 0) return {text, QString()};
  const QString tail = text.mid(split);
  bool has_digit = false;
  for (const QChar c : tail) has_digit = has_digit || IsDigit(c);
  // A tail without a digit (only dashes, say) is no tail, and the whole text stays the head.
  if (!has_digit) return {text, QString()};
  return {StripBlanks(text.left(split)), tail};
}

// The digits of `text`.
int DigitCount(QStringView text) {
  int n = 0;
  for (const QChar c : text) n += IsDigit(c) ? 1 : 0;
  return n;
}

// A group that may stand before the rest of a phone number: an area code
// (0571), a country code (+86), a parenthesised code, or the first three
// digits of a mobile number written 138 0000 0000.
bool IsPhonePrefix(QStringView group, int digits_after) {
  if (group.isEmpty()) return false;
  const QChar first = group.front();
  const int digits = DigitCount(group);
  // A group with no digits, or with more than five, is never a prefix.
  if (digits == 0 || digits > 5) return false;
  if (first == u'0' || first == u'０' || first == u'+' || first == u'＋' || first == u'(' ||
      first == u'（') {
    return true;
  }
  return digits == 3 && (first == u'1' || first == u'１') && digits_after == 8;
}

// The text as an OOXML string: XML escapes, and _xHHHH_ for the characters
// XML cannot carry (and for a literal "_x" that would read as such a code).
QString EscapeCellText(const QString& text) {
  static const QRegularExpression escape_like(QStringLiteral("^_x[0-9A-Fa-f]{4}_"));
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (u == u'&') {
      out += QStringLiteral("&amp;");
    } else if (u == u'<') {
      out += QStringLiteral("&lt;");
    } else if (u == u'>') {
      out += QStringLiteral("&gt;");
    } else if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF) {
      out += QStringLiteral("_x") + QString::number(int(u), 16).toUpper().rightJustified(4, u'0') +
             u'_';
    } else if (u == u'_' && escape_like.match(QStringView(text).mid(i)).hasMatch()) {
      out += QStringLiteral("_x005F_");
    } else {
      out.append(c);
    }
  }
  return out;
}

// The default style of each column, from the sheet's <cols>: the template's
// text style for the cells of that column (numFmt "@").
std::vector<QString> ColumnStyles(const QByteArray& xml, int columns) {
  std::vector<QString> styles(static_cast<size_t>(columns));
  static const QRegularExpression col(QStringLiteral("<col\\b([^>]*)/?>"));
  static const QRegularExpression attr(QStringLiteral("\\b(min|max|style)=\"(\\d+)\""));
  const QString text = QString::fromUtf8(xml.left(xml.indexOf("<sheetData")));
  for (auto it = col.globalMatch(text); it.hasNext();) {
    const QString attrs = it.next().captured(1);
    int min = 0, max = 0;
    QString style;
    for (auto a = attr.globalMatch(attrs); a.hasNext();) {
      const auto m = a.next();
      if (m.captured(1) == u"min") min = m.captured(2).toInt();
      if (m.captured(1) == u"max") max = m.captured(2).toInt();
      if (m.captured(1) == u"style") style = m.captured(2);
    }
    // A <col> without min or max leaves both at 0, and this loop then runs from 1 to 0 and sets
    // nothing.
    for (int c = std::max(min, 1); c <= std::min(max, columns); ++c) styles[size_t(c - 1)] = style;
  }
  // A column the template left without a style (收款人, 复核人) takes the text
  // style of the sheet's first column, so that every value is text for Excel too.
  const QString first = styles.empty() ? QString() : styles.front();
  for (QString& style : styles) {
    if (style.isEmpty()) style = first;
  }
  return styles;
}

// Rows are numbered one after another from 4, in vector order, whatever their list lines. Each
// non-empty value becomes an inline string in the column's style, so codes, amounts and rates stay
// text. Cell references come from ColumnLetters on the 0-based column.
QByteArray RowsXml(const std::vector<Row>& rows, const std::vector<QString>& styles) {
  QString out;
  int r = kFirstDataRow;
  for (const Row& row : rows) {
    out += QStringLiteral("\n<row r=\"%1\">").arg(r);
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const QString& value = row.cells[c];
      if (value.isEmpty()) continue;
      out += QStringLiteral("<c r=\"%1%2\"").arg(ColumnLetters(int(c))).arg(r);
      if (c < styles.size() && !styles[c].isEmpty())
        out += QStringLiteral(" s=\"%1\"").arg(styles[c]);
      // xml:space="preserve" is added only when the value starts or ends with a blank or a line
      // feed, so those edge characters are kept as written.
      const bool keep_blanks = IsBlankChar(value.front()) || IsBlankChar(value.back()) ||
                               value.front() == u'\n' || value.back() == u'\n';
      out += keep_blanks ? QStringLiteral(" t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                         : QStringLiteral(" t=\"inlineStr\"><is><t>");
      out += EscapeCellText(value);
      out += QStringLiteral("</t></is></c>");
    }
    out += QStringLiteral("</row>");
    ++r;
  }
  return out.toUtf8();
}

// The template's sheet XML with rows from 4 on replaced by `rows_xml`; rows 1
// to 3 and everything around <sheetData> stay byte for byte. Nothing when the
// part does not look like a worksheet.
std::optional<QByteArray> SpliceRows(const QByteArray& xml, const QByteArray& rows_xml,
                                     const QString& last_cell) {
  const qsizetype open = xml.indexOf("<sheetData");
  if (open < 0) return std::nullopt;
  const qsizetype open_end = xml.indexOf('>', open);
  if (open_end < 0) return std::nullopt;
  QByteArray out;
  out.reserve(xml.size() + rows_xml.size());
  qsizetype rest = 0;
  // A '/' just before the '>' means <sheetData/> has no rows and no closing tag.
  if (xml.at(open_end - 1) == '/') {
    out += xml.left(open) + "<sheetData>" + rows_xml + "</sheetData>";
    rest = open_end + 1;
  } else {
    const qsizetype close = xml.indexOf("</sheetData>", open_end);
    if (close < 0) return std::nullopt;
    out += xml.left(open_end + 1);
    static const QRegularExpression row_number(QStringLiteral("\\br=\"(\\d+)\""));
    qsizetype pos = open_end + 1;
    // A row without an r attribute takes the number after the previous row's, so the first such
    // row counts as 1.
    int implicit_row = 0;
    while (true) {
      qsizetype row = xml.indexOf("<row", pos);
      if (row < 0 || row >= close) break;
      const qsizetype tag_end = xml.indexOf('>', row);
      if (tag_end < 0 || tag_end > close) return std::nullopt;
      qsizetype end = 0;
      // A self-closed <row .../> ends at its own tag.
      if (xml.at(tag_end - 1) == '/') {
        end = tag_end + 1;
      } else {
        end = xml.indexOf("</row>", tag_end);
        if (end < 0 || end > close) return std::nullopt;
        // The 6 is the length of "</row>", so end points just past it.
        end += 6;
      }
      const auto m = row_number.match(QString::fromUtf8(xml.mid(row, tag_end - row)));
      const int number = m.hasMatch() ? m.captured(1).toInt() : implicit_row + 1;
      implicit_row = number;
      // The gap before a kept row (a line break in the template) goes with it.
      if (number < kFirstDataRow) out += xml.mid(pos, end - pos);
      pos = end;
    }
    out += rows_xml;
    out += xml.mid(pos, close - pos);
    out += "</sheetData>";
    // The 12 is the length of "</sheetData>".
    rest = close + 12;
  }
  out += xml.mid(rest);
  // The used area, as a reader that trusts <dimension> should see it.
  static const QRegularExpression dimension(QStringLiteral("<dimension ref=\"[^\"]*\"\\s*/>"));
  // <dimension> is looked for only before <sheetData>. It is rewritten only when there are rows,
  // so with no rows the template's own ref stays. Example: two invoices give last_cell "AM5" and
  // ref="A1:AM5".
  QString head = QString::fromUtf8(out.left(out.indexOf("<sheetData")));
  const auto m = dimension.match(head);
  if (m.hasMatch() && !rows_xml.isEmpty()) {
    const QByteArray replacement =
        QStringLiteral("<dimension ref=\"A1:%1\"/>").arg(last_cell).toUtf8();
    // head is a prefix of out, so the first occurrence of the matched text is the one in the head.
    const qsizetype at = out.indexOf(m.captured(0).toUtf8());
    out.replace(at, m.captured(0).toUtf8().size(), replacement);
  }
  return out;
}

// One filled sheet of the template.
struct TemplateSheet {
  QString part;
  QByteArray xml;
  std::vector<int> limits;  // from row 2; 0 where none is given
};

QString TemplateMessage(const QString& template_path, const QString& why) {
  return QStringLiteral("无法使用数电导入模板 %1：%2").arg(template_path, why);
}

// Reads one of the two sheets, checks its header row and takes its limits.
// Throws Error with the user's text.
// Checks a part as read against the zip's directory; throws Error.
using PartCheck = std::function<void(const QString& part, const QByteArray& bytes)>;

// Finds the part by sheet name, reads its raw bytes under the part cap and runs check on them,
// then reads the cell values through a separate ReadXlsx pass. Cell(2, c) is row 3 and Cell(1, c)
// is row 2, counting rows from 0. Each listed header must equal its row-3 cell once blanks are
// removed, or the function throws Error with the column letter, the expected header and the header
// found.
TemplateSheet LoadSheet(const wb::ZipPackage& zip, const QString& template_path,
                        const QString& sheet, const ColumnHeader* headers, size_t header_count,
                        int columns, const PartCheck& check) {
  TemplateSheet out;
  out.part = wb::SheetPartByName(zip, template_path, sheet);
  if (out.part.isEmpty()) {
    throw Error(TemplateMessage(template_path, QStringLiteral("找不到工作表“%1”。").arg(sheet)));
  }
  wb::GsfRef input = zip.Open(out.part);
  if (!input) throw Error(TemplateMessage(template_path, QStringLiteral("文件已损坏。")));
  out.xml = wb::OleStorage::ReadAll(input.Input(), kMaxTemplatePart, template_path);
  check(out.part, out.xml);
  const SheetData cells =
      wb::ReadXlsx(zip, template_path, wb::SheetChoice::Named, wb::ExtentRule::ToLastCell, sheet);
  for (size_t i = 0; i < header_count; ++i) {
    const QString want = QString::fromUtf16(headers[i].header);
    const QString have = NoBlanks(cells.Cell(2, headers[i].column));
    if (have != want) {
      throw Error(TemplateMessage(template_path,
                                  QStringLiteral("工作表“%1”第3行的%2列应为“%3”，实为“%4”。"
                                                 "请使用电子发票服务平台的批量开票导入模板。")
                                      .arg(sheet, ColumnLetters(headers[i].column), want, have)));
    }
  }
  // A row-2 text of "限 50 字符" gives a limit of 50. A column whose text has no such phrase keeps 0,
  // which means no limit.
  static const QRegularExpression limit(QStringLiteral("限\\s*(\\d+)\\s*字符"));
  out.limits.assign(size_t(columns), 0);
  for (int c = 0; c < columns; ++c) {
    const auto m = limit.match(cells.Cell(1, c));
    if (m.hasMatch()) out.limits[size_t(c)] = m.captured(1).toInt();
  }
  return out;
}

// Columns without a listed header are named by their letters.
QString HeaderOf(const ColumnHeader* headers, size_t count, int column) {
  for (size_t i = 0; i < count; ++i) {
    if (headers[i].column == column) return QString::fromUtf16(headers[i].header);
  }
  return ColumnLetters(column);
}

// The first value longer than its column allows, as the message to show.
std::optional<InvoiceFileOutcome> CheckLengths(const std::vector<Row>& rows,
                                               const TemplateSheet& sheet,
                                               const ColumnHeader* headers, size_t header_count) {
  for (const Row& row : rows) {
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const int limit = c < sheet.limits.size() ? sheet.limits[c] : 0;
      const qsizetype length = ShudianCharacterCount(row.cells[c]);
      if (limit <= 0 || length <= limit) continue;
      InvoiceFileOutcome refused;
      refused.kind = Kind::kRefused;
      refused.line = row.list_line;
      const QString column = HeaderOf(headers, header_count, int(c));
      if (row.list_line > 0) {
        refused.message = QStringLiteral(
                              "开票清单的第 %1 行的【%2】有 %3 个字符，超过数电导入表该栏 %4 "
                              "个字符的上限，无法生成数电导入表！")
                              .arg(row.list_line)
                              .arg(column)
                              .arg(length)
                              .arg(limit);
      } else {
        refused.message = QStringLiteral(
                              "【%1】有 %2 个字符，超过数电导入表该栏 %3 "
                              "个字符的上限，无法生成数电导入表！")
                              .arg(column)
                              .arg(length)
                              .arg(limit);
      }
      return refused;
    }
  }
  return std::nullopt;
}

InvoiceFileOutcome Refused(int list_line, const QString& message) {
  InvoiceFileOutcome out;
  out.kind = Kind::kRefused;
  out.line = list_line;
  out.message = message;
  return out;
}

// A blank cell means nothing to deduct. A number other than 0 is a deduction. Text that does not
// parse also counts as a deduction, so the line is refused rather than its value quietly dropped.
bool IsNonZeroDeduction(const QString& deduction) {
  const QString d = Trim(deduction);
  if (d.isEmpty()) return false;
  try {
    return ParseNumber(d) != 0;
  } catch (const Error&) {
    return true;  // something that is not a number is no "nothing to deduct"
  }
}

// Sheet 2's rows of one invoice: discount lines folded into their goods line.
std::optional<InvoiceFileOutcome> BuildLineRows(const Invoice& invoice, std::vector<Row>& rows) {
  const std::vector<InvoiceLine>& lines = invoice.lines;
  const size_t first_row = rows.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const InvoiceLine& line = lines[i];
    // list_line is stored from 0 and shown from 1.
    const int list_line = line.list_line + 1;
    if (IsNonZeroDeduction(line.deduction)) {
      return Refused(list_line,
                     QStringLiteral("开票清单的第 %1 行填写了差额税计算扣除额，数电批量开票不支持"
                                    "差额开具，无法生成数电导入表！请在电子发票服务平台逐张开具。")
                         .arg(list_line));
    }
    // Reached only for a negative line that no goods line took as its discount: one at the start
    // of the invoice, or a second negative line in a row.
    if (line.amount < Amount()) {
      return Refused(list_line,
                     QStringLiteral("开票清单的第 %1 行金额为负数，但不是紧跟在商品行之后的折扣行，"
                                    "数电导入表无法填写！")
                         .arg(list_line));
    }
    static const QRegularExpression code_digits(QStringLiteral("^[0-9]{19}$"));
    if (!code_digits.match(line.code).hasMatch()) {
      return Refused(list_line, QStringLiteral("开票清单的第 %1 行的税收分类编码不是数字，"
                                               "无法生成数电导入表！")
                                    .arg(list_line));
    }
    Amount discount;
    size_t next = i + 1;
    // One discount line per goods line: a negative line after it is a line of its own.
    for (; next == i + 1 && next < lines.size() && lines[next].amount < Amount(); ++next) {
      const InvoiceLine& d = lines[next];
      const int d_line = d.list_line + 1;
      if (IsNonZeroDeduction(d.deduction)) {
        return Refused(
            d_line, QStringLiteral("开票清单的第 %1 行填写了差额税计算扣除额，数电批量开票不支持"
                                   "差额开具，无法生成数电导入表！请在电子发票服务平台逐张开具。")
                        .arg(d_line));
      }
      if (d.rate_value != line.rate_value) {
        return Refused(d_line, QStringLiteral("开票清单的第 %1 行是第 %2 行的折扣行，但税率不同，"
                                              "数电导入表无法填写！")
                                   .arg(d_line)
                                   .arg(list_line));
      }
      // Discount amounts are negative, so subtracting them adds up a positive discount: 0 - (-10)
      // = 10.
      discount -= d.amount;
    }
    // A discount equal to the goods amount passes. Only a larger one is refused.
    if (discount > line.amount) {
      return Refused(list_line + 1,
                     QStringLiteral("开票清单的第 %1 行的折扣金额大于第 %2 行商品的金额，"
                                    "数电导入表无法填写！")
                         .arg(list_line + 1)
                         .arg(list_line));
    }
    // DecimalPlaces gives 0 for text that is not a number, so such text passes this check.
    for (const QString* number : {&line.quantity, &line.unit_price}) {
      if (DecimalPlaces(Trim(*number)) > ShudianLimits::kDecimals) {
        return Refused(list_line, QStringLiteral("开票清单的第 %1 行的【%2】“%3”超过13位小数，"
                                                 "数电导入表无法填写！请改为最多13位小数。")
                                      .arg(list_line)
                                      .arg(number == &line.quantity ? QStringLiteral("数量")
                                                                    : QStringLiteral("单价"))
                                      .arg(Trim(*number)));
      }
    }
    const ShudianPolicyCells policy = ShudianPolicyOf(line.policy, line.rate_value);
    if (!policy.problem.isEmpty()) {
      return Refused(list_line, QStringLiteral("开票清单的第 %1 行：%2，无法生成数电导入表！")
                                    .arg(list_line)
                                    .arg(policy.problem));
    }
    Row row;
    row.list_line = list_line;
    row.cells.resize(kLineColumns);
    row.cells[kLineSerial] = invoice.document_number;
    row.cells[kItemName] = Trim(line.name);
    row.cells[kTaxCode] = line.code;
    row.cells[kSpec] = Trim(line.spec);
    row.cells[kUnitName] = Trim(line.unit);
    row.cells[kQuantity] = Trim(line.quantity);
    row.cells[kPrice] = Trim(line.unit_price);
    row.cells[kLineAmount] = line.amount.ToDisplayText();
    row.cells[kRate] = NumberToText(line.rate_value);
    // The discount cell is written only when a discount was folded in.
    if (discount != Amount()) row.cells[kDiscount] = discount.ToDisplayText();
    row.cells[kPolicyUsed] = policy.used;
    row.cells[kPolicyType] = policy.type;
    rows.push_back(std::move(row));
    // Together with the loop's ++i, this continues after the folded discount line.
    i = next - 1;
  }
  // Example: 2001 rows put the 2001st row, rows[first_row + 2000], in the message as the first row
  // over the limit.
  const size_t count = rows.size() - first_row;
  if (count > size_t(kMaxLinesPerInvoice)) {
    const int at = rows[first_row + kMaxLinesPerInvoice].list_line;
    return Refused(at, QStringLiteral("发票 %1 有 %2 行商品明细，超过数电导入表每张发票 %3 行的"
                                      "上限（开票清单的第 %4 行起超出）。请在拆分发票时把每张发票"
                                      "的行数限制在 %3 行以内，再生成数电导入表。")
                           .arg(invoice.document_number)
                           .arg(count)
                           .arg(kMaxLinesPerInvoice)
                           .arg(at));
  }
  return std::nullopt;
}

// A zip package written in memory with libgsf.
class ZipWriter {
 public:
  // A memory sink is wrapped by a zip outfile. When that fails, root_ stays null, the GError is
  // freed and dropped, and both Add and Finish then fail.
  ZipWriter() {
    wb::InitGsf();
    sink_ = gsf_output_memory_new();
    GError* error = nullptr;
    root_ = gsf_outfile_zip_new(sink_, &error);
    if (error) g_error_free(error);
  }
  ~ZipWriter() {
    // Folders are released last-made first, before the root and then the sink.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) g_object_unref(it->second);
    if (root_) g_object_unref(root_);
    if (sink_) g_object_unref(sink_);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Example: "xl/worksheets/sheet1.xml" is written as the deflated entry "sheet1.xml" inside the
  // folder "xl/worksheets", which Folder creates along with "xl" if they do not exist yet. The
  // entry is closed at once, and gsf_output_close runs only when the write succeeded.
  bool Add(const QString& name, const QByteArray& bytes) {
    if (!root_) return false;
    const qsizetype slash = name.lastIndexOf(u'/');
    GsfOutfile* folder = slash < 0 ? root_ : Folder(name.left(slash));
    if (!folder) return false;
    const QByteArray leaf = name.mid(slash + 1).toUtf8();
    GsfOutput* child = gsf_outfile_new_child_full(folder, leaf.constData(), FALSE,
                                                  "compression-level", GSF_ZIP_DEFLATED, nullptr);
    if (!child) return false;
    const bool ok = gsf_output_write(child, size_t(bytes.size()),
                                     reinterpret_cast<const guint8*>(bytes.constData())) &&
                    gsf_output_close(child);
    g_object_unref(child);
    return ok;
  }

  // Closes the package; nothing when a step failed.
  std::optional<QByteArray> Finish() {
    if (!root_) return std::nullopt;
    bool ok = true;
    // Inner folders first: a folder is done when its entries are.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      ok = gsf_output_close(GSF_OUTPUT(it->second)) && ok;
    }
    ok = gsf_output_close(GSF_OUTPUT(root_)) && ok;
    if (!ok) return std::nullopt;
    // The bytes are taken from the memory sink only after the root is closed, and the QByteArray
    // holds its own copy of them.
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink_));
    const gsf_off_t size = gsf_output_size(sink_);
    if (!data || size <= 0) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
  }

 private:
  // Looks for the path among the folders already made. A missing folder is created under its
  // parent, and the parent is first found or created the same way.
  GsfOutfile* Folder(const QString& path) {
    for (const auto& f : folders_) {
      if (f.first == path) return f.second;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    GsfOutfile* parent = slash < 0 ? root_ : Folder(path.left(slash));
    if (!parent) return nullptr;
    GsfOutput* folder =
        gsf_outfile_new_child(parent, path.mid(slash + 1).toUtf8().constData(), TRUE);
    if (!folder) return nullptr;
    folders_.emplace_back(path, GSF_OUTFILE(folder));
    return GSF_OUTFILE(folder);
  }

  GsfOutput* sink_ = nullptr;
  GsfOutfile* root_ = nullptr;
  std::vector<std::pair<QString, GsfOutfile*>> folders_;  // in the order made
};

}  // namespace

QString ShudianTemplateFileName() {
  return QStringLiteral("(V260401版)批量开票-导入开票模板.xlsx");
}

QString ShudianInvoiceTypeText(ShudianInvoiceType type) {
  // Every type other than kSpecial gives 普通发票.
  return type == ShudianInvoiceType::kSpecial ? QStringLiteral("增值税专用发票")
                                              : QStringLiteral("普通发票");
}

// Example: "杭州市人民路1号 0571 88886666". The groups are "0571" and "88886666". The last group has 8
// digits, and "0571" is a prefix, so it joins to make 12 digits. The result is head "杭州市人民路1号" and
// tail "0571 88886666".
SplitField SplitAddressPhone(const QString& raw) {
  const QString text = StripBlanks(Trim(raw));
  qsizetype start = text.size();  // where the run of phone characters at the end begins
  while (start > 0 && IsPhoneChar(text.at(start - 1))) --start;
  // The groups of that run, separated by blanks; the first one counts only
  // when the run is the whole text or a blank opens it, so that a phone never
  // takes the end of a word ("人民路1号" keeps its 1).
  std::vector<std::pair<qsizetype, qsizetype>> groups;  // begin, end
  for (qsizetype p = start; p < text.size();) {
    while (p < text.size() && IsBlankChar(text.at(p))) ++p;
    const qsizetype begin = p;
    while (p < text.size() && !IsBlankChar(text.at(p))) ++p;
    if (p > begin) groups.emplace_back(begin, p);
  }
  // A run that starts inside a word loses its first group to the address: in "大厦12 88886666" the
  // run starts at "12", so that group is removed and "12" stays in the head.
  if (!groups.empty() && start > 0 && groups.front().first == start) {
    groups.erase(groups.begin());
  }
  if (groups.empty()) return {text, QString()};
  size_t first = groups.size() - 1;
  int digits = DigitCount(
      QStringView(text).sliced(groups[first].first, groups[first].second - groups[first].first));
  while (first > 0) {
    const auto& before = groups[first - 1];
    const QStringView group = QStringView(text).sliced(before.first, before.second - before.first);
    // Groups are added leftwards until the number has at least 7 digits and the next group is no
    // prefix. Example: "+86 571 88886666". "571" is no prefix, but it comes after "+86" and has at
    // most 4 digits, so it joins, and then "+86" joins as a prefix.
    if (digits >= 7 && !IsPhonePrefix(group, digits)) {
      // An area code without its 0 after a country code: +86 571 88886666.
      const bool after_country_code =
          first >= 2 && DigitCount(group) <= 4 &&
          (text.at(groups[first - 2].first) == u'+' || text.at(groups[first - 2].first) == u'＋');
      if (!after_country_code) break;
    }
    digits += DigitCount(group);
    --first;
  }
  // Fewer than 7 digits is a room or house number, not a phone.
  if (digits < 7) return {text, QString()};
  const qsizetype split = groups[first].first;
  return {StripBlanks(text.left(split)), text.mid(split)};
}

SplitField SplitBankAccount(const QString& text) { return SplitTail(text, IsAccountChar); }

// Counts UTF-16 units except low surrogates, so a surrogate pair counts as one character.
qsizetype ShudianCharacterCount(const QString& text) {
  qsizetype n = 0;
  for (const QChar c : text) {
    if (!c.isLowSurrogate()) ++n;
  }
  return n;
}

// Decimal places are the fraction's digits minus the exponent, never below 0. "1.2345" gives 4,
// "1.5e-3" gives 1 − (−3) = 4, and "12e2" gives 0. Text the pattern rejects, such as "1,000",
// gives 0.
int DecimalPlaces(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("^[+-]?(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,4}))?$"));
  const auto m = number.match(text);
  if (!m.hasMatch()) return 0;
  const int places = int(m.captured(2).size()) - m.captured(3).toInt();
  return std::max(places, 0);
}

// A plain substring test: any name containing one of the marks anywhere counts, 店 included.
bool LooksLikeEnterprise(const QString& buyer_name) {
  static const char16_t* const kMarks[] = {
      u"公司",   u"厂",     u"企业",   u"集团", u"合作社", u"事务所", u"商行",
      u"经营部", u"门市部", u"工作室", u"商店", u"超市",   u"酒店",   u"店",
  };
  for (const char16_t* mark : kMarks) {
    if (buyer_name.contains(QString::fromUtf16(mark))) return true;
  }
  return false;
}

// The 0 or 1 flag is checked first. A non-empty zero-rate mark then decides everything, and it
// requires a rate of exactly 0: 1 gives 是 with 免税, 2 gives 是 with 不征税, and 3 gives 否 only when the
// sheet gave the flag 0, otherwise empty cells; 0 and every other mark are refused. Without a
// zero-rate mark, flag 1 needs a trimmed note that exactly matches one of kTypes.
ShudianPolicyCells ShudianPolicyOf(const PolicyMark& mark, double rate) {
  // The template's list for 优惠政策类型, as it spells them.
  static const char16_t* const kTypes[] = {
      u"简易征收",
      u"稀土产品",
      u"免税",
      u"不征税",
      u"先征后退",
      u"100%先征后退",
      u"50%先征后退",
      u"按3%简易征收",
      u"按5%简易征收",
      u"按5%简易征收减按1.5%计证",
      u"即征即退30%",
      u"即征即退50%",
      u"即征即退70%",
      u"即征即退100%",
      u"超税负3%即征即退",
      u"超税负8%即征即退",
      u"超税负12%即征即退",
      u"超税负6%即征即退",
      u"按2%简易征收",
      u"按3%简易征收减按1.5%计征",
  };
  ShudianPolicyCells cells;
  const QString& flag = mark.policy_flag;
  const QString& zero = mark.zero_rate_flag;
  const QString yes = QStringLiteral("是");
  if (flag != u"0" && flag != u"1") {
    cells.problem = QStringLiteral("是否使用优惠政策只能为0或1，表中为“%1”").arg(flag);
    return cells;
  }
  if (!zero.isEmpty()) {
    if (rate != 0) {
      cells.problem =
          QStringLiteral("税率不为0，却标有零税率标识“%1”，数电导入表无法填写").arg(zero);
    } else if (zero == u"1") {
      cells.used = yes;
      cells.type = QStringLiteral("免税");
    } else if (zero == u"2") {
      cells.used = yes;
      cells.type = QStringLiteral("不征税");
    } else if (zero == u"3") {
      if (flag == u"1") {
        cells.problem =
            QStringLiteral("零税率标识3（普通零税率）不使用优惠政策，但是否使用优惠政策为1");
      } else if (mark.flag_from_sheet) {
        cells.used = QStringLiteral("否");
      }
    } else if (zero == u"0") {
      cells.problem = QStringLiteral(
          "零税率标识0（出口零税）数电导入表的优惠政策类型中没有，请在电子发票服务平台开具");
    } else {
      cells.problem = QStringLiteral("零税率标识只能为空或0、1、2、3，表中为“%1”").arg(zero);
    }
    return cells;
  }
  if (flag == u"1") {
    const QString type = Trim(mark.policy_note);
    if (type.isEmpty()) {
      cells.problem =
          QStringLiteral("使用优惠政策时数电导入表须填写优惠政策类型，但优惠政策说明为空");
      return cells;
    }
    QStringList types;
    for (const char16_t* t : kTypes) types << QString::fromUtf16(t);
    if (!types.contains(type)) {
      cells.problem = QStringLiteral("优惠政策说明“%1”不是数电导入表的优惠政策类型（%2）之一")
                          .arg(type, types.join(QStringLiteral("、")));
      return cells;
    }
    cells.used = yes;
    cells.type = type;
  } else if (mark.flag_from_sheet) {
    cells.used = QStringLiteral("否");
  }
  return cells;
}

QString ShudianExportSuccessMessage(const QString& path) {
  return path + QStringLiteral(
                    "\n文件导出成功！\n\n请在电子发票服务平台的【批量开票】中导入该Excel文件"
                    "并开具发票。");
}

// Every row is built and checked first, so a refusal touches no file. The template is then read
// and filled, and the target is replaced only when a complete package exists in memory. Refusals
// come back as kRefused, and template and write problems as kWriteFailed with a message.
InvoiceFileOutcome WriteShudianWorkbook(const QString& path, const QString& template_path,
                                        const std::vector<Invoice>& invoices,
                                        const ShudianOptions& options) {
  // What the platform cannot take, before anything is read or written.
  std::vector<Row> invoice_rows;
  std::vector<Row> line_rows;
  // Document numbers already used by earlier invoices, so a repeat is refused before any template
  // work is done.
  QSet<QString> serials;
  for (const Invoice& invoice : invoices) {
    const InvoiceHeader& h = invoice.header;
    if (IsBlank(h.BuyerName)) {
      return Refused(0, QStringLiteral("购货单位名称为空：数电导入表的【购买方名称】必须填写，"
                                       "请先填写购货单位。"));
    }
    if (options.invoice_type == ShudianInvoiceType::kSpecial && IsBlank(h.TaxNumber)) {
      return Refused(0, QStringLiteral("开具增值税专用发票必须填写购货单位的纳税人识别号！"));
    }
    if (serials.contains(invoice.document_number)) {
      return Refused(
          0,
          QStringLiteral("发票流水号 %1 重复，无法生成数电导入表！").arg(invoice.document_number));
    }
    serials.insert(invoice.document_number);
    // The list keeps address and phone, and bank and account, as one text each. The sheet has a
    // column for each part.
    const SplitField address = SplitAddressPhone(h.AddressPhone);
    const SplitField bank = SplitBankAccount(h.BankAccount);
    Row row;
    row.cells.resize(kInvoiceColumns);
    row.cells[kSerial] = invoice.document_number;
    row.cells[kInvoiceType] = ShudianInvoiceTypeText(options.invoice_type);
    row.cells[kTaxIncluded] =
        invoice.mode == PriceMode::TaxInclusive ? QStringLiteral("是") : QStringLiteral("否");
    row.cells[kBuyerName] = Trim(h.BuyerName);
    row.cells[kBuyerTaxId] = Trim(h.TaxNumber);
    row.cells[kBuyerAddress] = address.head;
    row.cells[kBuyerPhone] = address.tail;
    row.cells[kBuyerBank] = bank.head;
    row.cells[kBuyerAccount] = bank.tail;
    row.cells[kRemark] = h.Remark;
    row.cells[kPayee] = Trim(h.Payee);
    row.cells[kReviewer] = Trim(h.Reviewer);
    invoice_rows.push_back(std::move(row));
    // Line rows of all invoices go into one vector, so sheet 2 lists them invoice after invoice,
    // in the order of `invoices`.
    if (auto refused = BuildLineRows(invoice, line_rows)) return *refused;
  }

  // The template: the two sheets to fill, and every part as it is.
  InvoiceFileOutcome failed;
  failed.kind = Kind::kWriteFailed;
  QByteArray package;
  QString official_warning;
  try {
    const wb::FileBytes file(template_path);
    if (wb::DetectFormat(file) != wb::Format::Xlsx) {
      throw Error(TemplateMessage(template_path, QStringLiteral("不是Excel(.xlsx)工作簿。")));
    }
    const wb::ZipPackage zip(file);
    // Every part is checked as it is read: its checksum and size against the
    // zip's directory, and the XML parts for being whole documents. A damaged
    // template is refused rather than copied under fresh checksums.
    const ZipDirectory directory = ReadZipDirectory(file.Data(), file.Size());
    if (!directory.error.isEmpty()) throw Error(TemplateMessage(template_path, directory.error));
    QHash<QString, const ZipEntryFacts*> facts;
    quint64 declared_total = 0;
    // Declared sizes are checked before anything is inflated. One entry over the part cap, or a
    // running total over the total cap, refuses the template, and the message names the total cap
    // in MB.
    for (const ZipEntryFacts& entry : directory.entries) {
      facts.insert(wb::ZipPackage::Normalize(entry.name), &entry);
      declared_total += entry.size;
      if (entry.size > quint64(kMaxTemplatePart) || declared_total > quint64(kMaxTemplateTotal)) {
        throw Error(TemplateMessage(
            template_path, QStringLiteral("解压后超过 %1 MB，不是电子发票服务平台的导入模板。")
                               .arg(kMaxTemplateTotal >> 20)));
      }
    }
    // Used both for the two sheets LoadSheet reads and for every part copied below. A part must
    // match its directory entry in size and CRC-32, and .xml and .rels parts must also be
    // well-formed.
    const PartCheck check = [&](const QString& part, const QByteArray& bytes) {
      const ZipEntryFacts* entry = facts.value(wb::ZipPackage::Normalize(part));
      if (!entry || quint64(bytes.size()) != entry->size || ZipCrc32(bytes) != entry->crc) {
        throw Error(TemplateMessage(template_path,
                                    QStringLiteral("其中的 %1 已损坏（校验和不符）。").arg(part)));
      }
      const QString lower = part.toLower();
      if ((lower.endsWith(QStringLiteral(".xml")) || lower.endsWith(QStringLiteral(".rels"))) &&
          !WellFormedXml(bytes)) {
        throw Error(
            TemplateMessage(template_path, QStringLiteral("其中的 %1 不是完整的XML。").arg(part)));
      }
    };
    const TemplateSheet invoice_sheet =
        LoadSheet(zip, template_path, kInvoiceSheet, kInvoiceHeaders, std::size(kInvoiceHeaders),
                  kInvoiceColumns, check);
    const TemplateSheet line_sheet = LoadSheet(zip, template_path, kLineSheet, kLineHeaders,
                                               std::size(kLineHeaders), kLineColumns, check);
    // An unofficial template is still filled; the notice only goes into outcome.warning.
    if (!IsOfficialTemplate(file.Data(), file.Size())) {
      official_warning = QStringLiteral(
          "注意：这不是官方模板（与电子发票服务平台发布的导入模板不同），请确认平台能够导入。");
    }
    // Lengths can only be checked once the template's row-2 limits are known. Sheet 1 is checked
    // before sheet 2.
    if (auto refused = CheckLengths(invoice_rows, invoice_sheet, kInvoiceHeaders,
                                    std::size(kInvoiceHeaders))) {
      return *refused;
    }
    if (auto refused = CheckLengths(line_rows, line_sheet, kLineHeaders, std::size(kLineHeaders))) {
      return *refused;
    }

    // Example: three line rows on sheet 2 give ColumnLetters(13) + "6", which is "N6".
    const auto fill = [&](const TemplateSheet& sheet, const std::vector<Row>& rows, int columns) {
      const QString last_cell =
          ColumnLetters(columns - 1) + QString::number(kFirstDataRow - 1 + int(rows.size()));
      auto xml = SpliceRows(sheet.xml, RowsXml(rows, ColumnStyles(sheet.xml, columns)), last_cell);
      if (!xml) {
        throw Error(TemplateMessage(template_path, QStringLiteral("工作表的格式无法识别。")));
      }
      return *xml;
    };
    // Keys and the names from zip.Names() both go through ZipPackage::Normalize, so the two filled
    // sheets are found whatever form their names take.
    QHash<QString, QByteArray> replaced;
    replaced.insert(wb::ZipPackage::Normalize(invoice_sheet.part),
                    fill(invoice_sheet, invoice_rows, kInvoiceColumns));
    replaced.insert(wb::ZipPackage::Normalize(line_sheet.part),
                    fill(line_sheet, line_rows, kLineColumns));

    ZipWriter writer;
    // Parts are written in zip.Names() order. The two sheets are swapped for their filled XML, and
    // every other part is read again, checked, and deflated into the new package.
    for (const QString& name : zip.Names()) {
      const auto it = replaced.constFind(wb::ZipPackage::Normalize(name));
      QByteArray bytes;
      if (it != replaced.constEnd()) {
        bytes = *it;
      } else {
        wb::GsfRef input = zip.Open(name);
        if (!input) throw Error(TemplateMessage(template_path, QStringLiteral("文件已损坏。")));
        bytes = wb::OleStorage::ReadAll(input.Input(), kMaxTemplatePart, template_path);
        check(name, bytes);
      }
      if (!writer.Add(name, bytes)) {
        failed.message = WriteFailedMessage(path, QStringLiteral("无法生成Excel文件。"));
        return failed;
      }
    }
    const auto written = writer.Finish();
    if (!written) {
      failed.message = WriteFailedMessage(path, QStringLiteral("无法生成Excel文件。"));
      return failed;
    }
    package = *written;
  } catch (const WorkbookError& e) {
    failed.message = TemplateMessage(template_path, e.Message());
    return failed;
  } catch (const Error& e) {
    failed.message = e.Message();
    return failed;
  }

  // The target is touched only here, after the whole package exists. A returned reason means it
  // could not be replaced.
  if (const auto reason = ReplaceFileAtomically(path, package)) {
    failed.message = WriteFailedMessage(path, *reason);
    return failed;
  }
  InvoiceFileOutcome outcome;
  // Success carries the number of invoices written and any notice about an unofficial template.
  outcome.invoices = int(invoices.size());
  outcome.warning = official_warning;
  return outcome;
}

}  // namespace tolvane
