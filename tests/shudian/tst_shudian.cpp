// The 数电 batch-import workbook: the filled template read back with our own
// reader, its untouched parts, the refusals, the window's button and
// LibreOffice opening the result.
#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include "ZipBuilder.h"

#include "app/TmainForm.h"
#include "base/Number.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "invoice/Check.h"
#include "invoice/InvoiceDocument.h"
#include "invoice/ShudianWorkbook.h"
#include "saleslist/SalesList.h"
#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/Workbook.h"
#include "saleslist/workbook/XlsxReader.h"
#include "store/Database.h"
#include "workflow/AppSettings.h"
#include "workflow/ExportOperation.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// Sheet names are matched exactly, both in the template and in the written file, so any difference
// in text makes ReadNamedSheet and SheetPart miss the sheet.
const QString kInvoiceSheet = QStringLiteral("1-发票基本信息");
const QString kLineSheet = QStringLiteral("2-发票明细信息");
// Fixed document time for every export here. The serial the tests expect, "20240105143012", is
// this date and time run together as year, month, day, hour, minute and second.
const QDateTime kTime(QDate(2024, 1, 5), QTime(14, 30, 12));

// Built from the build output folder and the template's file name; initTestCase stops the run
// early if nothing is there.
QString TemplatePath() { return test::BuildBinDir() + ShudianTemplateFileName(); }

// A line as the tests write it: name, model (规格型号), unit, quantity, unit price,
// amount, rate, tax code, policy flag, policy note, deduction; "~" leaves the
// cell empty, and a shorter list leaves the rest empty.
const int kFields[] = {kGoodsName, kSpec,    kUnit,       kQuantity,   kUnitPrice, kAmount,
                       kTaxRate,   kTaxCode, kPolicyFlag, kPolicyNote, kDeduction};

// Each entry j of a test line goes to field kFields[j], so entry 7 is the tax code and entry 9 the
// policy note. Sequence numbers run from 1 in list order. Entries given as "~" are skipped, so
// {"办公桌", "~", ...} leaves the model empty.
void Fill(SalesList& list, const QList<QStringList>& lines) {
  list.BeginBulkUpdate();
  // The rows must exist before SetValue addresses them by index, and the whole fill sits inside
  // one bulk update.
  list.SetLineCount(int(lines.size()));
  for (int i = 0; i < int(lines.size()); ++i) {
    list.SetValue(i, kSeq, i + 1);
    for (int j = 0; j < int(lines[i].size()); ++j) {
      if (lines[i][j] != QLatin1String("~")) list.SetValue(i, kFields[j], lines[i][j]);
    }
  }
  list.EndBulkUpdate();
}

// WritesEveryCell expects AddressPhone to come out as address "东岭市人民路1号" and phone "0571-8888
// 0100", and BankAccount as bank "东岭银行人民路支行" and account "6222 0000 1111".
InvoiceHeader Buyer() {
  InvoiceHeader h;
  h.BuyerName = QStringLiteral("东岭商贸有限公司");
  h.TaxNumber = QStringLiteral("913300001234567890");  // all digits: must stay text
  h.AddressPhone = QStringLiteral("东岭市人民路1号 0571-8888 0100");
  h.BankAccount = QStringLiteral("东岭银行人民路支行 6222 0000 1111");
  h.Reviewer = QStringLiteral("张三");
  h.Payee = QStringLiteral("李四");
  return h;
}

// Goods, its discount, a tax-free service and a line with XML characters.
QList<QStringList> MixedLines() {
  // The second line has the same name, rate and code as the first and a negative amount, so it
  // becomes the first line's discount (J4 "22.50") rather than a row of its own. The fourth line's
  // model is trimmed to "钢制 <A&B>", and its rate "0.090" is written as "0.09".
  return {
      {"办公桌", "DK-1400", "张", "2", "136", "272.00", "0.13", "1050201"},
      {"办公桌", "~", "~", "~", "~", "-22.5", "0.13", "1050201"},
      {"技术服务费", "~", "~", "~", "~", "500", "0", "3040203", "1", "免税"},
      {"文件柜", " 钢制 <A&B> ", "个", "1.5", "75.333", "113", "0.090", "1050202", "0", "~", "0"},
  };
}

// Every export in the file starts from this request; a test then changes single fields such as
// template_path, split or use_policy_columns before the call.
ExportRequest Request(const QString& path, ShudianInvoiceType type) {
  ExportRequest r;
  r.path = path;
  r.format = ExportFormat::kShudian;
  r.header = Buyer();
  r.document_time = kTime;
  r.template_path = TemplatePath();
  r.shudian.invoice_type = type;
  return r;
}

using Cells = QMap<QString, QString>;  // "B4" -> text

// Turns a 0-based row and column into an A1 reference by repeated base-26 division with no zero
// digit. Example: row 3, col 37 gives c = 38, which yields 'L' ((38-1)%26 = 11), then c = 1 yields
// 'A', so the result is "AL4".
QString CellName(int row, int col) {
  QString name;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
  return name + QString::number(row + 1);
}

// Every cell with text of the sheet from row `from` (1-based) on.
Cells ReadCells(const QString& path, const QString& sheet, int from) {
  Cells out;
  // Reads through the program's own workbook reader, not through the XML, so the check covers what
  // that reader gets back from the file.
  const SheetData data = ReadNamedSheet(path, sheet);
  data.ForEachCell([&](int row, int col, QStringView text) {
    // row is 0-based and from is 1-based, so from = 4 keeps row index 3 onward. Only cells that
    // ForEachCell visits land in the map, which is why tests can treat an absent key as an empty
    // cell.
    if (row + 1 >= from) out.insert(CellName(row, col), text.toString());
  });
  return out;
}

// Rows 1 to 3, every cell of them.
Cells HeaderCells(const QString& path, const QString& sheet) {
  // Gathers the three title rows so they can be compared with the template's, whatever columns
  // they use.
  Cells out;
  const SheetData data = ReadNamedSheet(path, sheet);
  data.ForEachCell([&](int row, int col, QStringView text) {
    if (row < 3) out.insert(CellName(row, col), text.toString());
  });
  return out;
}

// Gives an empty array when the file cannot be opened. That empty array never equals "earlier
// file", so a refusal that removed the earlier file still fails the Refusals comparison.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every part of a package by name, in the package's order.
QList<QPair<QString, QByteArray>> Parts(const QString& path) {
  // Parts come in the zip directory's order, so two packages can be compared index by index. Each
  // part is read with a cap of qint64(64) << 20 = 67,108,864 bytes.
  QList<QPair<QString, QByteArray>> out;
  const wb::FileBytes file(path);
  const wb::ZipPackage zip(file);
  for (const QString& name : zip.Names()) {
    wb::GsfRef input = zip.Open(name);
    out.append({name, wb::OleStorage::ReadAll(input.Input(), qint64(64) << 20, path)});
  }
  return out;
}

// The written sheet's data cells: their s and t attributes by reference.
QMap<QString, QPair<QString, QString>> DataCellAttributes(const QByteArray& xml) {
  // The regex takes the trailing digits of a reference ("AL4" gives 4). Rows 1 to 3 are skipped,
  // so only written data cells are collected. An absent s or t attribute shows up as an empty
  // string.
  QMap<QString, QPair<QString, QString>> out;
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"c") continue;
    const QString ref = r.attributes().value(QLatin1StringView("r")).toString();
    static const QRegularExpression row(QStringLiteral("\\d+$"));
    if (row.match(ref).captured(0).toInt() < 4) continue;
    out.insert(ref, qMakePair(r.attributes().value(QLatin1StringView("s")).toString(),
                              r.attributes().value(QLatin1StringView("t")).toString()));
  }
  return out;
}

// The default style of each column (from 1) as the sheet's <cols> give it.
QMap<int, QString> ColumnStyles(const QByteArray& xml) {
  // A <col> element covers columns min through max inclusive. Columns with no style attribute are
  // left out, so the caller's fallback applies to them.
  QMap<int, QString> out;
  QXmlStreamReader r(xml);
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"col") continue;
    const auto a = r.attributes();
    for (int c = a.value(QLatin1StringView("min")).toInt();
         c <= a.value(QLatin1StringView("max")).toInt(); ++c) {
      if (a.hasAttribute(QLatin1StringView("style")))
        out.insert(c, a.value(QLatin1StringView("style")).toString());
    }
  }
  return out;
}

// numFmtId of each cellXfs entry.
QStringList CellFormats(const QByteArray& styles) {
  // in_xfs is set only between <cellXfs> and </cellXfs>, so xf entries of cellStyleXfs are not
  // counted. The resulting list index therefore equals a cell's s attribute.
  QStringList out;
  QXmlStreamReader r(styles);
  bool in_xfs = false;
  while (!r.atEnd()) {
    const auto t = r.readNext();
    if (t == QXmlStreamReader::EndElement && r.name() == u"cellXfs") in_xfs = false;
    if (t != QXmlStreamReader::StartElement) continue;
    if (r.name() == u"cellXfs") in_xfs = true;
    if (in_xfs && r.name() == u"xf")
      out << r.attributes().value(QLatin1StringView("numFmtId")).toString();
  }
  return out;
}

// Gives a 1-based column number from the letters of a reference and stops at the first digit:
// "AL4" gives 1, then 1 * 26 + 12 = 38. This numbering matches ColumnStyles, and equals CellName's
// 0-based column plus one.
int ColumnNumber(const QString& ref) {
  int c = 0;
  for (const QChar ch : ref) {
    if (!ch.isLetter()) break;
    c = c * 26 + (ch.unicode() - u'A' + 1);
  }
  return c;
}

// Gives the part name of a sheet found by its visible name, so the sheet's bytes can be picked out
// of the list Parts returns.
QString SheetPart(const QString& path, const QString& sheet) {
  const wb::FileBytes file(path);
  const wb::ZipPackage zip(file);
  return wb::SheetPartByName(zip, path, sheet);
}

// A minimal CSV reader: comma separated, double quotes doubled inside quotes.
QList<QStringList> ParseCsv(const QString& text) {
  QList<QStringList> rows;
  QStringList row;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      row << field;
      field.clear();
    } else if (c == u'\n') {
      row << field;
      rows << row;
      row.clear();
      field.clear();
    } else if (c != u'\r') {
      field += c;
    }
  }
  // Keeps a final row when the text does not end with a newline; a trailing newline leaves nothing
  // pending, so no empty row is added.
  if (!field.isEmpty() || !row.isEmpty()) rows << (row << field);
  return rows;
}

// The program folder of a window test: the catalogue and the template.
void CopyTemplateInto(const TestHome& home) {
  // The window looks for the template by ShudianTemplateFileName in its program folder, so window
  // tests place a copy in the test home before the form is built.
  QVERIFY(QFile::copy(TemplatePath(), home.File(ShudianTemplateFileName())));
}

}  // namespace

// Qt Test runs each private slot as a test case. A slot ending in _data supplies the rows for the
// slot of the same name, which reads them with QFETCH.
class ShudianTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once before every test, and names the missing path in the failure message.
  void initTestCase() { QVERIFY2(QFile::exists(TemplatePath()), qPrintable(TemplatePath())); }

  // Each row gives the input text and the expected address and phone. Together the rows set out
  // the rule: the phone is a trailing part after a blank that holds digits, and a lone group such
  // as a room number stays with the address.
  void SplitsAddressAndPhone_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("phone");
    QTest::newRow("address and phone") << "东岭市人民路1号 555-0100"
                                       << "东岭市人民路1号"
                                       << "555-0100";
    QTest::newRow("phone with blanks") << "东岭市人民路1号  010 8888 8888"
                                       << "东岭市人民路1号"
                                       << "010 8888 8888";
    QTest::newRow("area code in parentheses") << "人民路1号 (0571)88888888"
                                              << "人民路1号"
                                              << "(0571)88888888";
    QTest::newRow("full-width parentheses and blank") << "人民路1号　（0571）88888888"
                                                      << "人民路1号"
                                                      << "（0571）88888888";
    QTest::newRow("international") << "东岭市人民路1号 +86-571-8888"
                                   << "东岭市人民路1号"
                                   << "+86-571-8888";
    // A room or house number written apart stays with the address.
    QTest::newRow("house number apart") << "Main St 5 555-0100"
                                        << "Main St 5"
                                        << "555-0100";
    QTest::newRow("room number before the phone") << "杭州市东岭大厦 1201 0571-88886666"
                                                  << "杭州市东岭大厦 1201"
                                                  << "0571-88886666";
    QTest::newRow("room number, area code apart") << "东岭大厦 1201 0571 88886666"
                                                  << "东岭大厦 1201"
                                                  << "0571 88886666";
    QTest::newRow("room number before a mobile") << "东岭大厦 1201 13800001111"
                                                 << "东岭大厦 1201"
                                                 << "13800001111";
    QTest::newRow("mobile in groups") << "人民路1号 138 0000 1111"
                                      << "人民路1号"
                                      << "138 0000 1111";
    QTest::newRow("room number alone is no phone") << "东岭大厦 1201"
                                                   << "东岭大厦 1201"
                                                   << "";
    QTest::newRow("country code apart") << "人民路1号 +86 571 88886666"
                                        << "人民路1号"
                                        << "+86 571 88886666";
    // No blank separates the digits from the word here, so nothing is split off.
    QTest::newRow("number at the end of a word stays") << "人民路1号楼101"
                                                       << "人民路1号楼101"
                                                       << "";
    QTest::newRow("no phone after the blank") << "东岭市 人民路"
                                              << "东岭市 人民路"
                                              << "";
    QTest::newRow("tail without a digit") << "东岭市人民路 ()-"
                                          << "东岭市人民路 ()-"
                                          << "";
    // With no address before the phone, the address part is empty and the whole text is the phone.
    QTest::newRow("phone only") << "0571-88888888"
                                << ""
                                << "0571-88888888";
    // The blanks at both ends are trimmed before the split, and do not end up in either part.
    QTest::newRow("outer blanks") << "  人民路1号 555-0100  "
                                  << "人民路1号"
                                  << "555-0100";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  // SplitField is compared as a whole, so the address and the phone must both match.
  void SplitsAddressAndPhone() {
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, phone);
    QCOMPARE(SplitAddressPhone(text), (SplitField{address, phone}));
  }

  // As these rows show, an account is split off only after a blank, never when it contains
  // parentheses, and a text of digits alone is all account with an empty bank.
  void SplitsBankAndAccount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("account");
    QTest::newRow("bank and account") << "东岭银行人民路支行 1200-0001"
                                      << "东岭银行人民路支行"
                                      << "1200-0001";
    QTest::newRow("account in groups") << "工商银行杭州分行 6222 0000 1111 2222"
                                       << "工商银行杭州分行"
                                       << "6222 0000 1111 2222";
    QTest::newRow("parentheses are no account") << "工行 (0571)8888"
                                                << "工行 (0571)8888"
                                                << "";
    QTest::newRow("no blank before the digits") << "工行6222"
                                                << "工行6222"
                                                << "";
    QTest::newRow("account only") << "6222000011112222"
                                  << ""
                                  << "6222000011112222";
    QTest::newRow("bank only") << "东岭银行 人民路支行"
                               << "东岭银行 人民路支行"
                               << "";
  }
  // Same pattern as SplitsAddressAndPhone, for the bank and account field.
  void SplitsBankAndAccount() {
    QFETCH(QString, text);
    QFETCH(QString, bank);
    QFETCH(QString, account);
    QCOMPARE(SplitBankAccount(text), (SplitField{bank, account}));
  }

  // Every filled cell of both sheets, read back with our own reader.
  void WritesEveryCell_data() {
    // The three rows switch, in order, the price mode, the invoice type and the policy columns.
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<bool>("special");
    QTest::addColumn<bool>("policy");
    QTest::newRow("含税 普票") << false << false << false;
    QTest::newRow("不含税 专票") << true << true << false;
    QTest::newRow("policy columns on") << false << false << true;
  }
  // Exports MixedLines once and compares every cell from row 4 on, in both sheets, with exact
  // maps. A stray cell or a missing one fails the test.
  void WritesEveryCell() {
    QFETCH(bool, exclusive);
    QFETCH(bool, special);
    QFETCH(bool, policy);
    QTemporaryDir dir;
    SalesList list;
    // The price mode decides D4: "否" when tax-exclusive and "是" when tax-inclusive.
    list.SetPriceMode(exclusive ? PriceMode::TaxExclusive : PriceMode::TaxInclusive);
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRequest request =
        Request(path, special ? ShudianInvoiceType::kSpecial : ShudianInvoiceType::kNormal);
    request.use_policy_columns = policy;
    // With no split limit, all four list lines make one invoice.
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
    QCOMPARE(outcome.invoices, 1);

    // The invoice serial is derived from kTime and ties each detail row to its invoice row.
    const QString serial = QStringLiteral("20240105143012");
    // G4 stays the eighteen-digit text as given. K4 and Q4 come from SplitAddressPhone, R4 and S4
    // from SplitBankAccount, AL4 is the payee and AM4 the reviewer.
    const Cells invoice_expected = {
        {"A4", serial},
        {"B4", special ? "增值税专用发票" : "普通发票"},
        {"D4", exclusive ? "否" : "是"},
        {"F4", "东岭商贸有限公司"},
        {"G4", "913300001234567890"},
        {"K4", "东岭市人民路1号"},
        {"Q4", "0571-8888 0100"},
        {"R4", "东岭银行人民路支行"},
        {"S4", "6222 0000 1111"},
        {"AL4", "李四"},
        {"AM4", "张三"},
    };
    QCOMPARE(ReadCells(path, kInvoiceSheet, 4), invoice_expected);

    // The tax code "1050201" is padded with zeros to 19 digits. Amounts get two decimals,
    // "272.00". The discount line gets no row: its -22.5 shows as J4 "22.50" on the goods row. Row
    // 5 is therefore the third list line, and row 6 the fourth.
    Cells line_expected = {
        {"A4", serial},
        {"B4", "办公桌"},
        {"C4", "1050201000000000000"},
        {"D4", "DK-1400"},
        {"E4", "张"},
        {"F4", "2"},
        {"G4", "136"},
        {"H4", "272.00"},
        {"I4", "0.13"},
        {"J4", "22.50"},
        {"A5", serial},
        {"B5", "技术服务费"},
        {"C5", "3040203000000000000"},
        {"H5", "500.00"},
        {"I5", "0"},
        // A zero rate is 免税 unless the sheet's columns say otherwise.
        {"K5", "是"},
        {"L5", "免税"},
        {"A6", serial},
        {"B6", "文件柜"},
        {"C6", "1050202000000000000"},
        {"D6", "钢制 <A&B>"},
        {"E6", "个"},
        {"F6", "1.5"},
        {"G6", "75.333"},
        {"H6", "113.00"},
        {"I6", "0.09"},
    };
    // Only with the policy columns on does the fourth line's flag "0" reach K6 as "否"; otherwise
    // K6 stays empty.
    if (policy) line_expected.insert("K6", "否");
    QCOMPARE(ReadCells(path, kLineSheet, 4), line_expected);

    // Rows 1 to 3 are the template's.
    for (const QString& sheet : {kInvoiceSheet, kLineSheet}) {
      // The title rows are compared cell for cell with the template's, for both sheets.
      QCOMPARE(HeaderCells(path, sheet), HeaderCells(TemplatePath(), sheet));
    }
  }

  // Only the two sheets differ from the template, and in them only the rows
  // from 4 on (and the used area).
  void KeepsEveryOtherPart() {
    QTemporaryDir dir;
    SalesList list;
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    const InvoiceFileOutcome outcome =
        ExportInvoices(list, Request(path, ShudianInvoiceType::kNormal));
    QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
    QVERIFY2(outcome.warning.isEmpty(), qPrintable(outcome.warning));  // the official template

    // Both sheet parts are looked up in the template, and a set size of 2 shows they are two
    // distinct parts.
    const QSet<QString> filled = {SheetPart(TemplatePath(), kInvoiceSheet),
                                  SheetPart(TemplatePath(), kLineSheet)};
    QCOMPARE(filled.size(), 2);
    const auto original = Parts(TemplatePath());
    const auto written = Parts(path);
    QStringList original_names, written_names;
    for (const auto& p : original) original_names << p.first;
    for (const auto& p : written) written_names << p.first;
    // The written package must have the same part names as the template, in the same order, so the
    // index-by-index loops below line up.
    QCOMPARE(written_names, original_names);
    for (qsizetype i = 0; i < original.size(); ++i) {
      if (filled.contains(original[i].first)) continue;
      // Every part other than the two filled sheets must be byte-identical to the template's.
      QVERIFY2(written[i].second == original[i].second, qPrintable(original[i].first));
    }

    // The dimension element is allowed to change, since the used area grows with the data. It is
    // removed from both heads before they are compared.
    static const QRegularExpression dimension(QStringLiteral("<dimension ref=\"[^\"]*\"/>"));
    for (qsizetype i = 0; i < original.size(); ++i) {
      if (!filled.contains(original[i].first)) continue;
      const QByteArray& before = original[i].second;
      const QByteArray& after = written[i].second;
      QVERIFY(after != before);
      // Panes, columns, merged cells, validations: all as they were.
      QString head_before = QString::fromUtf8(before.left(before.indexOf("<sheetData>")));
      QString head_after = QString::fromUtf8(after.left(after.indexOf("<sheetData>")));
      QVERIFY(head_after.contains(dimension));
      head_before.replace(dimension, QString());
      head_after.replace(dimension, QString());
      QCOMPARE(head_after, head_before);
      // Everything from </sheetData> to the end must also be unchanged.
      QCOMPARE(after.mid(after.indexOf("</sheetData>")),
               before.mid(before.indexOf("</sheetData>")));
      // Rows 1 to 3 byte for byte.
      const qsizetype rows_end = before.lastIndexOf("</row>") + 6;
      const qsizetype rows_start = before.indexOf("<sheetData>");
      QVERIFY(after.contains(before.mid(rows_start, rows_end - rows_start) + "\n<row r=\"4\">"));
    }
  }

  // Each data cell is an inline string in its column's text style.
  void CellsAreTextInTheColumnStyle() {
    QTemporaryDir dir;
    SalesList list;
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QCOMPARE(ExportInvoices(list, Request(path, ShudianInvoiceType::kNormal)).kind,
             InvoiceFileOutcome::Kind::kWritten);
    QByteArray styles;
    QHash<QString, QByteArray> parts;
    for (const auto& p : Parts(path)) parts.insert(p.first, p.second);
    // Gives each cell style index its number format, read from the written styles part.
    const QStringList formats = CellFormats(parts.value(QStringLiteral("xl/styles.xml")));
    QVERIFY(!formats.isEmpty());
    int cells = 0;
    for (const QString& sheet : {kInvoiceSheet, kLineSheet}) {
      // The bytes of each filled sheet are found by the part name SheetPart resolves in the
      // written file.
      const QByteArray xml = parts.value(SheetPart(path, sheet));
      const QMap<int, QString> column_styles = ColumnStyles(xml);
      const auto attributes = DataCellAttributes(xml);
      for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        ++cells;
        // Every data cell must be an inline string, so nothing is stored as a number and codes or
        // tax numbers cannot lose digits.
        QCOMPARE(it.value().second, QStringLiteral("inlineStr"));
        // The column's own style; where the template has none, the first column's.
        QCOMPARE(it.value().first,
                 column_styles.value(ColumnNumber(it.key()), column_styles.value(1)));
        QCOMPARE(formats.value(it.value().first.toInt()), QStringLiteral("49"));  // text, "@"
      }
    }
    // 11 cells on the invoice sheet plus 26 on the detail sheet: 10 in row 4, 7 in row 5 and 9 in
    // row 6, the same set WritesEveryCell expects. Cells left empty are not written at all.
    QCOMPARE(cells, 11 + 26);
  }

  // With the split on: one row per invoice, each line under its invoice's number.
  void SplitGivesOneRowPerInvoice() {
    QTemporaryDir dir;
    SalesList list;
    // Five list lines, the second one a discount of the first, split with at most two lines per
    // invoice.
    Fill(list, {
                   {"甲", "~", "~", "~", "~", "100", "0.13", "1050201"},
                   {"甲", "~", "~", "~", "~", "-10", "0.13", "1050201"},
                   {"乙", "~", "~", "~", "~", "200", "0.13", "1050201"},
                   {"丙", "~", "~", "~", "~", "300", "0.13", "1050201"},
                   {"丁", "~", "~", "~", "~", "400", "0.13", "1050201"},
               });
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRequest request = Request(path, ShudianInvoiceType::kNormal);
    request.split.max_lines = 2;
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));

    // The invoices are prepared again from the same inputs, so their document numbers and lines
    // can be compared with the sheets.
    const auto prepared = PrepareInvoices(list, request.header, request.split, kTime);
    const auto& invoices = std::get<std::vector<Invoice>>(prepared);
    QCOMPARE(int(invoices.size()), 3);
    QCOMPARE(outcome.invoices, 3);

    const Cells sheet1 = ReadCells(path, kInvoiceSheet, 4);
    const Cells sheet2 = ReadCells(path, kLineSheet, 4);
    QStringList serials;
    int line_row = 4;
    for (int i = 0; i < int(invoices.size()); ++i) {
      const QString row = QString::number(4 + i);
      // The invoice at index i takes invoice-sheet row 4 + i, and detail rows follow in invoice
      // order from row 4 with no gaps.
      QCOMPARE(sheet1.value("A" + row), invoices[size_t(i)].document_number);
      serials << sheet1.value("A" + row);
      for (const InvoiceLine& line : invoices[size_t(i)].lines) {
        if (line.amount < Amount()) continue;  // folded into the line above
        const QString r = QString::number(line_row++);
        QCOMPARE(sheet2.value("A" + r), invoices[size_t(i)].document_number);
        QCOMPARE(sheet2.value("B" + r), line.name);
      }
    }
    // The absence of A7 and of the row after the last detail row shows that nothing extra was
    // written.
    QCOMPARE(sheet1.contains("A7"), false);
    QCOMPARE(sheet2.contains("A" + QString::number(line_row)), false);
    // The first row carries the folded discount of 10 as "10.00".
    QCOMPARE(sheet2.value("J4"), QStringLiteral("10.00"));
    // The serials must be distinct, so each invoice in the file has a number of its own, and none
    // may exceed 20 characters.
    QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 3);
    for (const QString& s : serials) QVERIFY(s.size() <= 20);
  }

  // A row with a non-empty message expects a refusal whose message contains that text, and line
  // gives the list line blamed, with 0 meaning no line. An empty message expects a written file.
  void Refusals_data() {
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::addColumn<QString>("buyer");
    QTest::addColumn<QString>("tax_number");
    QTest::addColumn<bool>("special");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");  // a part of it; empty: written

    const QStringList good = {"办公桌", "~", "张", "2", "136", "272", "0.13", "1050201"};
    const QString name = QStringLiteral("东岭商贸有限公司");
    const QString tax = QStringLiteral("913300001234567890");
    QList<QStringList> many(2001, good);
    QTest::newRow("2001 lines") << many << name << tax << false << 2001
                                << "有 2001 行商品明细，超过数电导入表每张发票 2000 行的上限";
    // Removing one copy brings the list to exactly 2000 lines, which is allowed.
    many.removeLast();
    QTest::newRow("2000 lines are written") << many << name << tax << false << 0 << "";
    QList<QStringList> discounted(2000, good);
    // A discount inserted after the first line makes 2001 list lines but only 2000 detail rows,
    // since the discount is folded, so the file is written.
    discounted.insert(1, {"办公桌", "~", "~", "~", "~", "-10", "0.13", "1050201"});
    QTest::newRow("a discount line is no detail row")
        << discounted << name << tax << false << 0 << "";
    // A buyer name of blanks only counts as missing.
    QTest::newRow("no buyer name") << QList<QStringList>{good} << "  " << tax << false << 0
                                   << "数电导入表的【购买方名称】必须填写";
    QTest::newRow("专票 without tax number") << QList<QStringList>{good} << name << "" << true << 0
                                             << "开具增值税专用发票必须填写购货单位的纳税人识别号";
    QTest::newRow("普票 without tax number")
        << QList<QStringList>{good} << name << "" << false << 0 << "";
    QTest::newRow("name over 100 characters")
        << QList<QStringList>{good} << QString(101, u'东') << tax << false << 0
        << "【购买方名称】有 101 个字符，超过数电导入表该栏 100 个字符的上限";
    // 100 characters outside the BMP: 200 UTF-16 units, 400 UTF-8 bytes.
    QString wide;
    // Each U+20000 is one character made of two UTF-16 units. 100 of them pass a 100-character
    // limit, so limits count characters, not units or bytes.
    for (int i = 0; i < 100; ++i) wide += QString::fromUcs4(U"\U00020000");
    QTest::newRow("limits count characters")
        << QList<QStringList>{good} << wide << tax << false << 0 << "";
    QStringList long_model = good;
    // A 41-character model on the second list line exceeds its 40-character limit.
    long_model[1] = QString(41, u'x');
    QTest::newRow("规格型号 over 40 characters")
        << QList<QStringList>{good, long_model} << name << tax << false << 2
        << "开票清单的第 2 行的【规格型号】有 41 个字符，超过数电导入表该栏 40 个字符的上限";
    QStringList bad_code = good;
    // A tax code in scientific notation is not digits only, and is refused.
    bad_code[7] = QStringLiteral("1.05E+18");
    QTest::newRow("code not digits") << QList<QStringList>{good, bad_code} << name << tax << false
                                     << 2 << "开票清单的第 2 行的税收分类编码不是数字";
    QStringList deduction = good;
    // Entries 8 to 10 are the policy flag, policy note and deduction. A nonzero deduction is
    // refused, while "0.00" a few rows below passes.
    deduction << "~"
              << "~"
              << "50";
    QTest::newRow("差额 deduction") << QList<QStringList>{good, deduction} << name << tax << false
                                    << 2 << "开票清单的第 2 行填写了差额税计算扣除额";
    QStringList zero_deduction = good;
    zero_deduction << "~"
                   << "~"
                   << "0.00";
    QTest::newRow("zero deduction")
        << QList<QStringList>{zero_deduction} << name << tax << false << 0 << "";
    QStringList fourteen = good;
    // 14 decimal places exceed the 13 allowed for quantity; the next two rows show the same rule
    // for price, and 13 places being written.
    fourteen[3] = QStringLiteral("2.00000000000001");
    QTest::newRow("quantity with 14 decimals")
        << QList<QStringList>{good, fourteen} << name << tax << false << 2
        << "开票清单的第 2 行的【数量】“2.00000000000001”超过13位小数";
    QStringList fourteen_price = good;
    fourteen_price[4] = QStringLiteral("136.00000000000001");
    QTest::newRow("price with 14 decimals")
        << QList<QStringList>{fourteen_price} << name << tax << false << 1
        << "开票清单的第 1 行的【单价】“136.00000000000001”超过13位小数";
    QStringList thirteen = good;
    thirteen[3] = QStringLiteral("2.0000000000001");
    QTest::newRow("13 decimals are written")
        << QList<QStringList>{thirteen} << name << tax << false << 0 << "";
    QStringList rare = good;
    // Three rare characters plus 57 more give 60 characters, within the name limit, and characters
    // outside GBK are written.
    rare[0] = QStringLiteral("刘䶮𠮷") + QString(57, u'椅');
    QTest::newRow("characters outside GBK, 60 汉字")
        << QList<QStringList>{rare} << name << tax << false << 0 << "";
    QTest::newRow("negative line first")
        << QList<QStringList>{{"折扣", "~", "~", "~", "~", "-10", "0.13", "1050201"}, good} << name
        << tax << false << 1 << "开票清单的第 1 行金额为负数";
    // One discount line per goods line: the next negative line is none.
    QTest::newRow("negative line after a discount")
        << QList<QStringList>{good,
                              {"办公桌", "~", "~", "~", "~", "-10", "0.13", "1050201"},
                              {"办公桌", "~", "~", "~", "~", "-10", "0.13", "1050201"}}
        << name << tax << false << 3 << "开票清单的第 3 行金额为负数";
    // A discount of 300 exceeds the 272 of its goods line.
    QTest::newRow("discount over the amount")
        << QList<QStringList>{good, {"办公桌", "~", "~", "~", "~", "-300", "0.13", "1050201"}}
        << name << tax << false << 2 << "开票清单的第 2 行的折扣金额大于第 1 行商品的金额";
    // A discount must have its goods line's rate; 0.09 against 0.13 is refused.
    QTest::newRow("discount at another rate")
        << QList<QStringList>{good, {"办公桌", "~", "~", "~", "~", "-10", "0.09", "1050201"}}
        << name << tax << false << 2 << "开票清单的第 2 行是第 1 行的折扣行，但税率不同";
  }
  // An earlier file is placed at the output path first. A refusal must leave it unchanged, and a
  // success must replace it with a zip, which starts with "PK".
  void Refusals() {
    QFETCH(QList<QStringList>, lines);
    QFETCH(QString, buyer);
    QFETCH(QString, tax_number);
    QFETCH(bool, special);
    QFETCH(int, line);
    QFETCH(QString, message);
    QTemporaryDir dir;
    SalesList list;
    Fill(list, lines);
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier file");
    earlier.close();
    ExportRequest request =
        Request(path, special ? ShudianInvoiceType::kSpecial : ShudianInvoiceType::kNormal);
    // The buyer name and tax number come from the row, and the rest of the header stays as Buyer()
    // builds it.
    request.header.BuyerName = buyer;
    request.header.TaxNumber = tax_number;
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    if (message.isEmpty()) {
      QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
      QVERIFY(ReadAll(path).startsWith("PK"));
      return;
    }
    QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kRefused);
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    QCOMPARE(outcome.line, line);
    QCOMPARE(ReadAll(path), QByteArray("earlier file"));
  }

  // The detail rows of a 2000-line invoice with a discount: the discount is
  // folded, so the rows end at 2003.
  void DiscountDoesNotCountAsARow() {
    QTemporaryDir dir;
    SalesList list;
    // The discount -15.005 rounds to 15.01, and the goods line that follows has no discount.
    Fill(list, {{"甲", "~", "~", "~", "~", "100", "0.13", "1050201"},
                {"甲", "~", "~", "~", "~", "-15.005", "0.13", "1050201"},
                {"乙", "~", "~", "~", "~", "100", "0.13", "1050201"}});
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QCOMPARE(ExportInvoices(list, Request(path, ShudianInvoiceType::kNormal)).kind,
             InvoiceFileOutcome::Kind::kWritten);
    const Cells cells = ReadCells(path, kLineSheet, 4);
    QCOMPARE(cells.value("B4"), QStringLiteral("甲"));
    QCOMPARE(cells.value("J4"), QStringLiteral("15.01"));  // two decimals, half away from zero
    QCOMPARE(cells.value("B5"), QStringLiteral("乙"));
    // No discount follows 乙, so its J5 cell stays absent, and two list lines of goods give just
    // two detail rows.
    QVERIFY(!cells.contains("J5"));
    QVERIFY(!cells.contains("A6"));
  }

  // One mark per line, decided once and written by both formats: the Kp
  // file's Syyhzcbz|Lslbz|Yhzcsm and the workbook's 是否使用优惠政策|优惠政策类型,
  // or the workbook's refusal.
  void PolicyMarksInBothFormats_data() {
    // rate, flag, zero_flag and note fill the line's rate, policy flag, zero-rate flag and policy
    // note, and a blank value leaves the field unset. kp is the expected Kp triple; shudian is
    // either the expected K|L of the workbook or, without a "|", part of the refusal message.
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("zero_flag");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("use_columns");
    QTest::addColumn<QString>("kp");
    QTest::addColumn<QString>("shudian");  // K|L, or a part of the refusal
    QTest::newRow("zero rate: 免税") << "0"
                                     << ""
                                     << ""
                                     << "" << false << "0|1|"
                                     << "是|免税";
    QTest::newRow("taxed line") << "0.13"
                                << ""
                                << ""
                                << "" << false << "0||"
                                << "|";
    // Without use_columns, the flag columns are ignored and a zero rate gives 免税 in both formats.
    QTest::newRow("columns ignored without the option") << "0"
                                                        << "1"
                                                        << "3"
                                                        << "免税" << false << "0|1|"
                                                        << "是|免税";
    QTest::newRow("免税 from the columns") << "0"
                                           << "1"
                                           << "1"
                                           << "免税" << true << "1|1|免税"
                                           << "是|免税";
    QTest::newRow("不征税") << "0"
                            << "1"
                            << "2"
                            << "不征税" << true << "1|2|不征税"
                            << "是|不征税";
    QTest::newRow("普通零税率") << "0"
                                << "0"
                                << "3"
                                << "" << true << "0|3|"
                                << "否|";
    // A zero-rate mark of 3 with a blank flag leaves both workbook cells empty.
    QTest::newRow("普通零税率, flag blank") << "0"
                                            << ""
                                            << "3"
                                            << "" << true << "0|3|"
                                            << "|";
    QTest::newRow("blank mark keeps 免税") << "0"
                                           << ""
                                           << ""
                                           << "" << true << "0|1|"
                                           << "是|免税";
    QTest::newRow("简易征收 at 3 %") << "0.03"
                                     << "1"
                                     << ""
                                     << "按3%简易征收" << true << "1||按3%简易征收"
                                     << "是|按3%简易征收";
    // Here the Kp file carries the mark, while the workbook has no type for it and refuses.
    QTest::newRow("出口零税 has no 数电 type") << "0"
                                               << "1"
                                               << "0"
                                               << "出口零税" << true << "1|0|出口零税"
                                               << "出口零税";
    QTest::newRow("policy type not in the template's list") << "0.13"
                                                            << "1"
                                                            << ""
                                                            << "减半征收" << true << "1||减半征收"
                                                            << "不是数电导入表的优惠政策类型";
    // A flag of "1" with an empty note is refused in the workbook, yet is still written to the Kp
    // file as "1||".
    QTest::newRow("policy used without a type") << "0.13"
                                                << "1"
                                                << ""
                                                << "" << true << "1||"
                                                << "优惠政策说明为空";
    QTest::newRow("zero-rate mark on a taxed line") << "0.13"
                                                    << ""
                                                    << "1"
                                                    << "" << true << "0|1|"
                                                    << "税率不为0";
    QTest::newRow("普通零税率 with a policy") << "0"
                                              << "1"
                                              << "3"
                                              << "免税" << true << "1|3|免税"
                                              << "不使用优惠政策";
  }
  // One line is prepared once and fed to both the Kp builder and the workbook export, and then to
  // the check, so all three can be compared for the same marks.
  void PolicyMarksInBothFormats() {
    QFETCH(QString, rate);
    QFETCH(QString, flag);
    QFETCH(QString, zero_flag);
    QFETCH(QString, note);
    QFETCH(bool, use_columns);
    QFETCH(QString, kp);
    QFETCH(QString, shudian);
    SalesList list;
    Fill(list, {{"服务", "~", "~", "~", "~", "100", rate, "3040203"}});
    for (const auto& [field, value] :
         {std::pair{int(kPolicyFlag), flag}, std::pair{int(kZeroRateFlag), zero_flag},
          std::pair{int(kPolicyNote), note}}) {
      // A blank value is never set, so the field stays as Fill left it.
      if (!value.isEmpty()) list.SetValue(0, field, value);
    }
    // No split, and use_columns decides whether the flag columns count.
    const auto prepared = PrepareInvoices(list, Buyer(), {}, kTime, use_columns);
    const XmlDocument doc = BuildKpDocument(std::get<std::vector<Invoice>>(prepared));
    // Follows the Kp document down to the single goods line's element.
    const XmlElement* sph =
        doc.root.Child("Fpxx")->Child("Fpsj")->Child("Fp")->Child("Spxx")->Child("Sph");
    QCOMPARE(sph->Child("Syyhzcbz")->text + u'|' + sph->Child("Lslbz")->text + u'|' +
                 sph->Child("Yhzcsm")->text,
             kp);

    QTemporaryDir dir;
    ExportRequest request =
        Request(dir.filePath(QStringLiteral("out.xlsx")), ShudianInvoiceType::kNormal);
    request.use_policy_columns = use_columns;
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    if (!shudian.contains(u'|')) {
      QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kRefused);
      QCOMPARE(outcome.line, 1);
      QVERIFY2(outcome.message.contains(shudian), qPrintable(outcome.message));
      QVERIFY(!QFile::exists(request.path));
    } else {
      QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
      const Cells cells = ReadCells(request.path, kLineSheet, 4);
      QCOMPARE(cells.value("K4") + u'|' + cells.value("L4"), shudian);
      // The rate is written as NumberToText gives it, so "0.13" stays "0.13" and "0" stays "0".
      QCOMPARE(cells.value("I4"), NumberToText(rate.toDouble()));
    }
    // The check says the same before anything is written.
    CheckOptions options;
    options.shudian = true;
    options.use_policy_columns = use_columns;
    // No catalogue here: that finding of its own aside.
    const auto findings = CheckInvoice(list, Buyer(), options, nullptr);
    // Only line findings count here: an error with row above 0, since findings that concern the
    // file as a whole are not per line.
    const bool line_error = std::any_of(findings.begin(), findings.end(), [](const Finding& f) {
      return f.level == Finding::Level::kError && f.row > 0;
    });
    // The check must find a line error exactly when the export refuses.
    QCOMPARE(line_error, !shudian.contains(u'|'));
  }

  // A line break or tab in a cell is one space in the workbook, and what XML
  // cannot carry is escaped, never written raw.
  void ControlCharactersNeverReachTheXml() {
    QTemporaryDir dir;
    SalesList list;
    // A newline, a CRLF pair doubled, and a leading tab, all in the line fields.
    Fill(list, {{"办公\n桌", "DK\r\n\r\n1400", "\t张", "2", "136", "272", "0.13", "1050201"}});
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRequest request = Request(path, ShudianInvoiceType::kNormal);
    // Header fields come from the window or the command line as they are.
    request.header.Payee = QStringLiteral("李\x01四\x1F五");
    request.header.Reviewer = QStringLiteral("张\r三");
    QVERIFY(ExportInvoices(list, request).kind == InvoiceFileOutcome::Kind::kWritten);
    const Cells lines = ReadCells(path, kLineSheet, 4);
    // "\r\n\r\n" collapses to a single space, and the leading tab becomes a space that is then
    // trimmed.
    QCOMPARE(lines.value("B4"), QStringLiteral("办公 桌"));
    QCOMPARE(lines.value("D4"), QStringLiteral("DK 1400"));
    QCOMPARE(lines.value("E4"), QStringLiteral("张"));  // a leading space is trimmed
    const Cells invoices = ReadCells(path, kInvoiceSheet, 4);
    // Header fields keep their control characters when read back, so the writer stores them in an
    // escaped form the reader decodes, not as raw bytes.
    QCOMPARE(invoices.value("AL4"), QStringLiteral("李\x01四\x1F五"));
    QCOMPARE(invoices.value("AM4"), QStringLiteral("张\r三"));
    QHash<QString, QByteArray> parts;
    for (const auto& p : Parts(path)) parts.insert(p.first, p.second);
    for (const QString& sheet : {kInvoiceSheet, kLineSheet}) {
      const QByteArray xml = parts.value(SheetPart(path, sheet));
      // Well-formed XML, and no control character inside any cell text.
      QXmlStreamReader r(xml);
      bool in_text = false;
      int row = 0;
      while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement && r.name() == u"row") {
          row = r.attributes().value(QLatin1StringView("r")).toInt();
        }
        // Rows 1 to 3 are the template's own, with its line breaks.
        if (token == QXmlStreamReader::StartElement) in_text = r.name() == u"t" && row >= 4;
        if (token == QXmlStreamReader::EndElement) in_text = false;
        if (token == QXmlStreamReader::Characters && in_text) {
          // Text as the XML reader decodes it must hold no character below 0x20, tab and newline
          // included.
          for (const QChar c : r.text()) QVERIFY2(c.unicode() >= 0x20, qPrintable(sheet));
        }
      }
      // A malformed sheet would stop the loop with an error, and this reports what the reader
      // found.
      QVERIFY2(!r.hasError(), qPrintable(r.errorString()));
    }
  }

  // The limits the check uses are the template's own, in both versions.
  void LimitsAreTheTemplates_data() {
    // Both template versions; the earlier one lives in the shared folder and may be absent there.
    QTest::addColumn<QString>("template_path");
    QTest::newRow("V260401") << TemplatePath();
    QTest::newRow("V251101")
        << test::SharedDir() +
               QStringLiteral("data/shudian-template/(V251101版)批量开票-导入开票模板.xlsx");
  }
  void LimitsAreTheTemplates() {
    QFETCH(QString, template_path);
    if (!QFile::exists(template_path)) QSKIP("the template is not in the shared folder");
    using L = ShudianLimits;
    // Each entry pairs a column header with the ShudianLimits constant the check uses for that
    // column.
    const struct {
      const QString* sheet;
      const char16_t* header;
      int limit;
    } expected[] = {
        {&kInvoiceSheet, u"购买方名称", L::kBuyerName},
        {&kInvoiceSheet, u"购买方纳税人识别号", L::kBuyerTaxId},
        {&kInvoiceSheet, u"购买方地址", L::kBuyerAddress},
        {&kInvoiceSheet, u"购买方电话", L::kBuyerPhone},
        {&kInvoiceSheet, u"购买方开户银行", L::kBuyerBank},
        {&kInvoiceSheet, u"购买方银行账号", L::kBuyerAccount},
        {&kInvoiceSheet, u"收款人", L::kPayee},
        {&kInvoiceSheet, u"复核人", L::kReviewer},
        {&kLineSheet, u"项目名称", L::kItemName},
        {&kLineSheet, u"规格型号", L::kSpec},
        {&kLineSheet, u"单位", L::kUnit},
        {&kLineSheet, u"数量", L::kQuantity},
        {&kLineSheet, u"单价", L::kPrice},
        {&kLineSheet, u"金额", L::kAmount},
        {&kLineSheet, u"税率", L::kRate},
        {&kLineSheet, u"优惠政策类型", L::kPolicyType},
    };
    // Captures the number in a note such as "限 100 字符", with blanks allowed around the digits.
    static const QRegularExpression limit(QStringLiteral("限\\s*(\\d+)\\s*字符"));
    for (const auto& e : expected) {
      const SheetData data = ReadNamedSheet(template_path, *e.sheet);
      int column = -1;
      // Headers sit in the third row (index 2), and the first 60 columns are searched for a
      // trimmed exact match.
      for (int c = 0; c < 60 && column < 0; ++c) {
        if (data.Cell(2, c).trimmed() == QString::fromUtf16(e.header)) column = c;
      }
      QVERIFY2(column >= 0, qPrintable(QString::fromUtf16(e.header)));
      // The limit is read from the note in the second row (index 1) of the same column.
      const QString note = data.Cell(1, column);
      QCOMPARE(limit.match(note).captured(1).toInt(), e.limit);
      // The string view compares the text, not the pointer. Quantity and price notes must also
      // state the 13-decimal rule that Refusals tests.
      if (e.header == std::u16string_view(u"数量") || e.header == std::u16string_view(u"单价"))
        QVERIFY2(note.contains(QStringLiteral("13位小数")), qPrintable(note));
    }
  }

  // A missing file, an .xlsx without the platform's sheets, and an .xls file.
  void TemplateProblems_data() {
    QTest::addColumn<QString>("template_path");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "/nonexistent/模板.xlsx"
                             << "无法使用数电导入模板";
    QTest::newRow("not the platform's template")
        << test::BuildBinDir() + QStringLiteral("开票清单模板.xlsx")
        << "找不到工作表“1-发票基本信息”";
    QTest::newRow("an .xls file") << test::BuildBinDir() + QStringLiteral("开票清单模板.xls")
                                  << "不是Excel(.xlsx)工作簿";
  }
  void TemplateProblems() {
    QFETCH(QString, template_path);
    QFETCH(QString, message);
    QTemporaryDir dir;
    SalesList list;
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRequest request = Request(path, ShudianInvoiceType::kNormal);
    request.template_path = template_path;
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    // Template problems fail the write rather than the data check, and leave no output file.
    QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kWriteFailed);
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    QVERIFY(!QFile::exists(path));
  }

  // A template whose parts do not hold what its directory says, or that is
  // built to inflate far beyond any template, is refused: nothing written,
  // no success. A sound template that is not the platform's own is used,
  // with a warning.
  void DamagedTemplateIsRefused_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");  // empty: written, with the warning
    // The fault text names what to damage, as "crc ", "size " or "cut " followed by a part name.
    // "crc sheet" targets the detail sheet's part, and the remaining words add a part.
    QTest::newRow("checksum of a copied part") << "crc docProps/app.xml"
                                               << "docProps/app.xml 已损坏（校验和不符）";
    QTest::newRow("checksum of a filled sheet") << "crc sheet"
                                                << "已损坏（校验和不符）";
    QTest::newRow("size of a copied part") << "size xl/styles.xml"
                                           << "xl/styles.xml 已损坏（校验和不符）";
    QTest::newRow("copied part cut short") << "cut docProps/core.xml"
                                           << "docProps/core.xml 不是完整的XML";
    QTest::newRow("entries sharing their bytes") << "overlap"
                                                 << "相互重叠";
    QTest::newRow("a part inflating beyond the cap") << "bomb"
                                                     << "解压后超过";
    QTest::newRow("a part inflating beyond its declared size") << "liar"
                                                               << "数电导入模板";
    QTest::newRow("sound, not the official one") << "none"
                                                 << "";
  }
  void DamagedTemplateIsRefused() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QList<test::ZipPart> parts;
    const QString sheet = SheetPart(TemplatePath(), kLineSheet);
    for (const auto& [name, bytes] : Parts(TemplatePath())) parts.append({name, bytes});
    for (test::ZipPart& p : parts) {
      // crc_xor = 1 flips the lowest bit of the filled sheet's stored checksum, while 0x100 flips
      // a higher bit of the named part's.
      if (fault == u"crc sheet" && p.name == sheet) p.crc_xor = 1;
      if (fault == QStringLiteral("crc ") + p.name) p.crc_xor = 0x100;
      // The declared size is one byte more than the part really holds.
      if (fault == QStringLiteral("size ") + p.name) p.declared = p.bytes.size() + 1;
      // Dropping the last 20 bytes leaves the part's XML incomplete.
      if (fault == QStringLiteral("cut ") + p.name) p.bytes.chop(20);
    }
    if (fault == u"overlap") parts.append({QStringLiteral("xl/media/again.bin"), {}, 0, -1, 0});
    if (fault == u"bomb" || fault == u"liar") {
      // 40 << 20 = 41,943,040 zero bytes. As "bomb" this must exceed the inflation cap; as "liar"
      // it claims just 1000 bytes.
      test::ZipPart big{QStringLiteral("xl/media/big.bin"), QByteArray(40 << 20, '\0')};
      if (fault == u"liar") big.declared = 1000;
      parts.append(big);
    }
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("template.xlsx"));
    {
      QFile f(made);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The scope closes the file, so it is complete on disk before the export opens it.
      f.write(test::ZipOf(parts));
    }
    SalesList list;
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRequest request = Request(path, ShudianInvoiceType::kNormal);
    request.template_path = made;
    // The whole export, refusal included, must finish within 20000 ms.
    QElapsedTimer timer;
    timer.start();
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QVERIFY2(timer.elapsed() < 20000, "a bomb must be refused quickly");
    if (message.isEmpty()) {
      QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
      // A sound template that is not the official one still yields a file, and the message built
      // for the user contains the not-official warning.
      QVERIFY2(ExportedMessage(request, outcome).contains(QStringLiteral("这不是官方模板")),
               qPrintable(ExportedMessage(request, outcome)));
      // The data really lands in the copied template's detail sheet.
      QCOMPARE(ReadCells(path, kLineSheet, 4).value("C4"), QStringLiteral("1050201000000000000"));
      return;
    }
    QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kWriteFailed);
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    QVERIFY(!QFile::exists(path));
  }

  // The earlier version of the platform's template has the same two sheets.
  void FillsTheEarlierTemplateToo() {
    const QString earlier =
        test::SharedDir() +
        QStringLiteral("data/shudian-template/(V251101版)批量开票-导入开票模板.xlsx");
    if (!QFile::exists(earlier)) QSKIP("the V251101 template is not in the shared folder");
    QTemporaryDir dir;
    SalesList list;
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    ExportRequest request = Request(path, ShudianInvoiceType::kNormal);
    request.template_path = earlier;
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
    // The earlier template gets the same padded tax code in C4 of the detail sheet.
    QCOMPARE(ReadCells(path, kLineSheet, 4).value("C4"), QStringLiteral("1050201000000000000"));
  }

  // LibreOffice opens the workbook and shows the values as written.
  void OpensInLibreOffice() {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The test needs the soffice executable on the PATH.
    if (soffice.isEmpty()) QSKIP("LibreOffice is not installed");
    QTemporaryDir dir;
    SalesList list;
    Fill(list, MixedLines());
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QCOMPARE(ExportInvoices(list, Request(path, ShudianInvoiceType::kNormal)).kind,
             InvoiceFileOutcome::Kind::kWritten);
    // A fresh profile folder given through -env:UserInstallation keeps the conversion away from
    // any existing user profile.
    QTemporaryDir profile;
    QProcess p;
    p.setProgram(soffice);
    // Every sheet into a CSV file of its own, UTF-8, cells as shown.
    p.setArguments(
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,"
                        "false,false,-1"),
         QStringLiteral("--outdir"), dir.path(), path});
    p.start();
    // The conversion may take up to 300000 ms, five minutes.
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // One CSV per sheet, named after the workbook and the sheet.
    const QString sheet1 = dir.filePath(QStringLiteral("out-1-发票基本信息.csv"));
    const QString sheet2 = dir.filePath(QStringLiteral("out-2-发票明细信息.csv"));
    // If either CSV is missing, the message lists the folder's files and the converter's error
    // output.
    QVERIFY2(QFile::exists(sheet1) && QFile::exists(sheet2),
             qPrintable(QDir(dir.path()).entryList().join(u' ') +
                        QString::fromLocal8Bit(p.readAllStandardError())));
    const QList<QStringList> invoices = ParseCsv(QString::fromUtf8(ReadAll(sheet1)));
    // Index 3 is the fourth row, the first data row. Index 2 holds the template's column titles,
    // of which the first is 发票流水号.
    QVERIFY(invoices.size() >= 4);
    QCOMPARE(invoices[3].value(0), QStringLiteral("20240105143012"));
    QCOMPARE(invoices[3].value(5), QStringLiteral("东岭商贸有限公司"));
    QCOMPARE(invoices[3].value(6), QStringLiteral("913300001234567890"));
    QCOMPARE(invoices[2].value(0), QStringLiteral("发票流水号"));
    const QList<QStringList> lines = ParseCsv(QString::fromUtf8(ReadAll(sheet2)));
    QVERIFY(lines.size() >= 6);
    // The first ten columns of the first detail row, as the spreadsheet shows them, match what the
    // program's own reader saw in WritesEveryCell.
    QCOMPARE(lines[3].mid(0, 10),
             QStringList({"20240105143012", "办公桌", "1050201000000000000", "DK-1400", "张", "2",
                          "136", "272.00", "0.13", "22.50"}));
    // The third detail row, the fourth list line: the trimmed model with its XML characters
    // intact, and the rate as 0.09.
    QCOMPARE(lines[5].value(3), QStringLiteral("钢制 <A&B>"));
    QCOMPARE(lines[5].value(8), QStringLiteral("0.09"));
  }

  // before is an existing settings file; has_key says whether FPLX= must be present after saving.
  void InvoiceTypeIsKeptInTheSettings_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("special");
    QTest::addColumn<bool>("has_key");
    QTest::newRow("special") << QByteArray() << true << true;
    QTest::newRow("normal adds no key") << QByteArray() << false << false;
    // Saving a normal invoice type over FPLX=1 keeps a key in the file, and loading it gives a
    // normal invoice.
    QTest::newRow("normal over special") << QByteArray("[FPSetup]\r\nFPLX=1\r\n") << false << true;
  }
  void InvoiceTypeIsKeptInTheSettings() {
    QFETCH(QByteArray, before);
    QFETCH(bool, special);
    QFETCH(bool, has_key);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tolvane.ini"));
    if (!before.isEmpty()) {
      QFile f(ini);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(before);
    }
    SettingsToSave values;
    values.special_invoice = special;
    SaveSettings(ini, values);
    QCOMPARE(ReadAll(ini).contains("FPLX="), has_key);
    // The choice must survive the save and load round trip.
    QCOMPARE(LoadSettings(ini, QString()).special_invoice, special);
  }

  // 纳税人类型 in 开票设置: kept in the settings file, and the check under it
  // takes the 征收率 instead of the code's rate.
  void TaxpayerTypeInTheWindow_data() {
    QTest::addColumn<int>("taxpayer");
    QTest::addColumn<bool>("rate_warning");
    QTest::newRow("一般纳税人") << 0 << true;
    QTest::newRow("小规模纳税人") << 1 << false;
  }
  void TaxpayerTypeInTheWindow() {
    QFETCH(int, taxpayer);
    QFETCH(bool, rate_warning);
    ScriptedInteraction ui;
    TestHome home;
    {
      TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
      // A new window starts with the first taxpayer type, index 0.
      QCOMPARE(Find<QComboBox>(form, "Combo_NSRLX")->currentIndex(), 0);  // the default
      Find<QComboBox>(form, "Combo_NSRLX")->setCurrentIndex(taxpayer);
      Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QStringLiteral("张三"));
      // A rate of 0.03 on this code draws a rate finding for the first type but not for small
      // taxpayers.
      Fill(form.List(), {{"办公椅", "~", "把", "~", "~", "103", "0.03", "1050201010000000000"}});
      std::vector<Finding> seen;
      // The hook records the findings and answers kBack, so nothing goes past the check.
      form.check_results_step = [&](const std::vector<Finding>& findings, TmainForm::CheckStage) {
        seen = findings;
        return TmainForm::CheckChoice::kBack;
      };
      ui.Clear();
      Find<QPushButton>(form, "btn_JC")->click();
      QVERIFY(ui.Unexpected().isEmpty());
      bool warned = false;
      // True when any finding concerns the tax rate field.
      for (const Finding& f : seen) warned |= f.field == kTaxRate;
      QCOMPARE(warned, rate_warning);
      if (!rate_warning) {
        // With no finding, the first log entry is the all-clear.
        QCOMPARE(ui.Log().value(0), QStringLiteral("Information: 检查完毕，未发现问题。"));
      }
    }  // the window saves its settings as it goes
    const QString ini = AppPaths::Resolve(home.Path(), QString()).settings_file;
    QCOMPARE(LoadSettings(ini, QString()).small_taxpayer, taxpayer == 1);
    // A second window on the same home reads the saved type back.
    TmainForm again(ui, AppPaths::Resolve(home.Path(), QString()));
    QCOMPARE(Find<QComboBox>(again, "Combo_NSRLX")->currentIndex(), taxpayer);
  }

  // 生成数电导入表 in the window: the dialog, the file, the message, the buyer.
  void WindowButtonWritesWorkbook() {
    ScriptedInteraction ui;
    TestHome home;
    CopyTemplateInto(home);
    QTemporaryDir out;
    TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
    form.SetWriteFolder(home.Path());
    // The proposed file name is built from this file's base name plus "-数电.xlsx".
    Find<QLineEdit>(form, "edReadFilename")->setText(QStringLiteral("/data/单据/2019年3月.xlsx"));
    Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QStringLiteral("东岭商贸有限公司"));
    Find<QLineEdit>(form, "Edit_GFSH")->setText(QStringLiteral("91330000MA0000000X"));
    // Index 1 selects the 专用发票 type, which B4 later shows as 增值税专用发票.
    Find<QComboBox>(form, "Combo_FPLX")->setCurrentIndex(1);
    Fill(form.List(), MixedLines());
    // The lines carry heading codes, which the check calls errors: past them,
    // to see what the exporter writes.
    form.check_results_step = [](const std::vector<Finding>&, TmainForm::CheckStage) {
      return TmainForm::CheckChoice::kOverride;
    };
    ui.Clear();
    const QString path = out.filePath(QStringLiteral("2019年3月-数电.xlsx"));
    // Answers are queued in order: yes to the confirmation, then the path for the save dialog.
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(path);
    Find<QPushButton>(form, "Btn_Shudian")->click();

    QVERIFY(ui.Unexpected().isEmpty());
    // Three calls: the confirmation, the save dialog at index 1, and the success message, logged
    // at index 2.
    QCOMPARE(ui.Calls().size(), 3);
    const auto& dialog = ui.Calls().at(1);
    QCOMPARE(dialog.kind, QStringLiteral("SaveFile"));
    QCOMPARE(dialog.text, QStringLiteral("生成数电导入表（Excel格式）"));
    QCOMPARE(dialog.filter, QStringLiteral("Excel工作簿(*.xlsx)|*.xlsx"));
    QCOMPARE(dialog.proposed_name, QStringLiteral("2019年3月-数电.xlsx"));
    QCOMPARE(ui.Log().at(2), QStringLiteral("Information: ") + ShudianExportSuccessMessage(path));
    const Cells cells = ReadCells(path, kInvoiceSheet, 4);
    QCOMPARE(cells.value("B4"), QStringLiteral("增值税专用发票"));
    QCOMPARE(cells.value("G4"), QStringLiteral("91330000MA0000000X"));
    // The buyer is stored in the khxx table of the home's custom.dll database, as exactly one row.
    Connection db(home.File(QStringLiteral("custom.dll")));
    QCOMPARE(db.QueryText(QStringLiteral("select count(*) from khxx where MC=?"),
                          {QStringLiteral("东岭商贸有限公司")}),
             std::optional<QString>(QStringLiteral("1")));
  }

  void WindowButtonRefusalWritesNothing() {
    ScriptedInteraction ui;
    TestHome home;
    CopyTemplateInto(home);
    QTemporaryDir out;
    TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
    // No tax number is entered, so the 专票 request must be refused.
    Find<QComboBox>(form, "Combo_FPLX")->setCurrentIndex(1);  // 专票, and no tax number
    Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QStringLiteral("东岭商贸有限公司"));
    Fill(form.List(), MixedLines());
    form.check_results_step = [](const std::vector<Finding>&, TmainForm::CheckStage) {
      return TmainForm::CheckChoice::kOverride;
    };
    ui.Clear();
    const QString path = out.filePath(QStringLiteral("x.xlsx"));
    // Nothing is queued for the ui, so any confirmation or dialog would show up in the log beyond
    // the single error.
    Find<QPushButton>(form, "Btn_Shudian")->click();
    // Refused before the check's question and the save dialog.
    QCOMPARE(
        ui.Log(),
        QStringList{QStringLiteral("Error: 开具增值税专用发票必须填写购货单位的纳税人识别号！")});
    // After the refusal the path holds no file, and the khxx table stays empty.
    QVERIFY(!QFile::exists(path));
    Connection db(home.File(QStringLiteral("custom.dll")));
    QCOMPARE(db.QueryText(QStringLiteral("select count(*) from khxx"), {}),
             std::optional<QString>(QStringLiteral("0")));
  }
};

// Creates the application the window tests need and runs every slot of ShudianTest.
QTEST_MAIN(ShudianTest)
#include "tst_shudian.moc"
