/*
 * Checks the invoice export from end to end. Fill puts test cells into a SalesList, and
 * BuildInvoiceDocument turns that list, a header and a time into either an XmlDocument or an error
 * alternative. SerializeInvoiceDocument makes the bytes, and WriteInvoiceFile and WriteKpFile put
 * them on disk. Byte-exact fixtures pin the whole output, while Flatten reduces a built document
 * to name=text pairs so that data rows can check single elements. Other slots cover number
 * formatting, XML escaping, characters GBK or XML cannot hold, files written in pieces and control
 * characters, and they check that a refused write leaves the earlier file alone.
 */
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "base/Codec.h"
#include "base/Number.h"
#include "common/TestHome.h"
#include "invoice/InvoiceDocument.h"
#include "invoice/InvoiceFile.h"
#include "invoice/InvoiceXml.h"
#include "saleslist/SalesList.h"

using namespace tolvane;

namespace {

// A line as the tests write it: name, spec, unit, quantity, unit price,
// amount, rate, tax code, own code; "~" stands for an empty cell.
const QString kEmptyCell = QStringLiteral("~");
// Order of the cells in a test line. Fill sets cell j into column kLineFields[j], so every test
// line needs at least nine entries in this order.
constexpr int kLineFields[] = {kGoodsName, kSpec,    kUnit,    kQuantity, kUnitPrice,
                               kAmount,    kTaxRate, kTaxCode, kOwnCode};

// Sizes the list first, numbers lines from 1 in kSeq, then sets every cell except "~" ones. Those
// stay unset, while an empty string "" is still set as a value.
void Fill(SalesList& list, const QList<QStringList>& lines) {
  list.SetLineCount(int(lines.size()));
  for (int i = 0; i < int(lines.size()); ++i) {
    list.SetValue(i, kSeq, i + 1);
    for (int j = 0; j < int(std::size(kLineFields)); ++j) {
      const QString& cell = lines.at(i).at(j);
      if (cell != kEmptyCell) list.SetValue(i, kLineFields[j], cell);
    }
  }
}

// Header used by most tests. The byte fixtures contain these values, so changing one here changes
// the expected files too.
InvoiceHeader ExampleHeader() {
  InvoiceHeader h;
  h.BuyerName = QStringLiteral("东岭商贸有限公司");
  h.TaxNumber = QStringLiteral("91330000MA0000000X");
  h.BankAccount = QStringLiteral("东岭银行人民路支行 1200-0001");
  h.AddressPhone = QStringLiteral("东岭市人民路1号 555-0100");
  h.Reviewer = QStringLiteral("张三");
  h.Payee = QStringLiteral("李四");
  h.CodeVersion = QStringLiteral("30.0");
  return h;
}

// Fixed time so the built document is repeatable; HeaderFields shows how such a time is written
// into Djh.
const QDateTime kExampleTime(QDate(2024, 1, 5), QTime(14, 30, 12));

// The two lines behind both byte fixtures: a desk with quantity and unit price, and a service with
// only amount, a zero rate and a code.
QList<QStringList> ExampleLines() {
  return {
      {"办公桌", "DK-1400", "张", "2", "136", "272.00", "0.13", "1050201", "A-001"},
      {"技术服务费", "~", "~", "~", "~", "500.00", "0", "3040203", "~"},
  };
}

// Leaves of the document by name ("Gfmc"), goods line leaves as "n.Name", and
// the counts "Fp#" and "Sph#".
QMap<QString, QString> Flatten(const XmlDocument& doc) {
  // Leaves with the same name overwrite earlier ones. Only names that occur once outside the goods
  // lines are dependable keys.
  QMap<QString, QString> out;
  std::function<void(const XmlElement&, const QString&)> walk = [&](const XmlElement& e,
                                                                    const QString& prefix) {
    // Fpsj stores its child count but does not return, so its children are still walked for their
    // leaves.
    if (e.name == QLatin1String("Fpsj"))
      out[QStringLiteral("Fp#")] = QString::number(e.children.size());
    // Each Spxx child is one goods line. The 1-based prefix keeps lines apart, so the second
    // line's Spmc is "2.Spmc". The return stops a second walk without prefixes.
    if (e.name == QLatin1String("Spxx")) {
      out[QStringLiteral("Sph#")] = QString::number(e.children.size());
      for (size_t k = 0; k < e.children.size(); ++k)
        walk(e.children[k], QString::number(k + 1) + u'.');
      return;
    }
    // A childless element stores its text, possibly empty, which rows such as "1.Sl=" expect.
    if (e.children.empty()) {
      out[prefix + e.name] = e.text;
      return;
    }
    for (const XmlElement& c : e.children) walk(c, prefix);
  };
  walk(doc.root, QString());
  return out;
}

// A missing file and an empty one both give an empty array, so callers test for emptiness to catch
// an absent fixture.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class InvoiceFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Both fixtures come from the same lines and header and differ only in price mode.
  void ExampleFileByteForByte_data() {
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("tax inclusive") << true << "two-lines-tax-inclusive.xml";
    QTest::newRow("tax exclusive") << false << "two-lines-tax-exclusive.xml";
  }
  void ExampleFileByteForByte() {
    QFETCH(bool, inclusive);
    QFETCH(QString, fixture);
    // Fixtures live under the shared test data directory in an invoicefile folder.
    const QByteArray expected = ReadAll(test::TestDataDir() + "invoicefile/" + fixture);
    // An absent fixture would read as empty; failing here names that cause instead of a byte
    // mismatch.
    QVERIFY(!expected.isEmpty());
    SalesList list;
    list.SetPriceMode(inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive);
    Fill(list, ExampleLines());

    const InvoiceBuildResult built = BuildInvoiceDocument(ExampleHeader(), kExampleTime, list);
    // Build errors come back as other alternatives of the variant, so success must be checked
    // before std::get.
    QVERIFY(std::holds_alternative<XmlDocument>(built));
    const SerializedInvoice serialized = SerializeInvoiceDocument(std::get<XmlDocument>(built));
    QVERIFY(!serialized.error);
    // Byte-for-byte: encoding, indentation, CR LF line ends and number forms must all match the
    // fixture.
    QCOMPARE(serialized.bytes, expected);

    // The same bytes reach the disk, and the list is left as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    // WriteInvoiceFile takes the list, not the built document, so it builds again; its file must
    // still equal the fixture.
    const InvoiceFileOutcome outcome = WriteInvoiceFile(path, ExampleHeader(), kExampleTime, list);
    QCOMPARE(int(outcome.kind), int(InvoiceFileOutcome::Kind::kWritten));
    QCOMPARE(ReadAll(path), expected);
    // The unit price still reads as entered, so building in inclusive mode does not write its
    // quotient back into the sheet.
    QCOMPARE(list.Text(0, kUnitPrice), QStringLiteral("136"));
    QCOMPARE(list.LineCount(), 2);
  }

  // Each row gives lines, an outcome text and name=value pairs that must appear among the
  // flattened leaves. A row checks only the pairs it lists.
  void LineRules_data() {
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::addColumn<QString>("outcome");  // "ok", "missing n", "number n text"
    QTest::addColumn<QStringList>("expected");

    const QStringList desk = {"办公桌", "DK-1400", "张",      "2",    "136",
                              "272.00", "0.13",    "1050201", "A-001"};
    const QStringList service = {"技术服务费", "~", "~", "~", "~", "500.00", "0", "3040203", "~"};
    // Returns a copy of a line with one cell replaced; nesting calls replaces several.
    auto with = [](QStringList line, int column, const QString& value) {
      line[column] = value;
      return line;
    };
    // Columns of a test line.
    enum { Name, Spec, Unit, Qty, Price, Amt, Rate, Code, Own };

    QTest::newRow("two lines make one invoice")
        << true << QList<QStringList>{desk, service} << "ok"
        << QStringList{"Zsl=1", "Fp#=1", "Sph#=2", "1.Xh=1", "2.Xh=2", "Hsbz=0", "Bz="};
    QTest::newRow("blank name on line 3 of 5 ends the walk")
        << true
        << QList<QStringList>{desk, service, with(desk, Name, " \t "), with(desk, Code, "~"),
                              with(with(service, Rate, "x"), Code, " ")}
        << "ok" << QStringList{"Sph#=2", "2.Spmc=技术服务费"};
    QTest::newRow("blank name on line 1 gives no lines")
        << true << QList<QStringList>{with(desk, Name, "~"), service} << "ok"
        << QStringList{"Sph#=0", "Fp#=1"};
    // Without a unit price, quantity and price are both left empty but the amount is still split:
    // 272.00 / 1.13 ≈ 240.707 rounds to 240.71, and 272.00 − 240.71 = 31.29.
    QTest::newRow("quantity without unit price")
        << true << QList<QStringList>{with(desk, Price, "~")} << "ok"
        << QStringList{"1.Sl=", "1.Dj=", "1.Je=240.71", "1.Se=31.29"};
    QTest::newRow("unit price without quantity")
        << true << QList<QStringList>{with(desk, Qty, "")} << "ok"
        << QStringList{"1.Sl=", "1.Dj=", "1.Je=240.71"};
    // Inclusive mode writes the unit price 136 / 1.13 unrounded to 18 digits, while amount and tax
    // are rounded to cents.
    QTest::newRow("272.00 at 0.13 inclusive")
        << true << QList<QStringList>{desk} << "ok"
        << QStringList{"1.Sl=2", "1.Dj=120.353982300884956", "1.Je=240.71", "1.Slv=0.13",
                       "1.Se=31.29"};
    // Exclusive mode keeps price and amount as entered and adds tax of 272.00 × 0.13 = 35.36.
    QTest::newRow("272.00 at 0.13 exclusive")
        << false << QList<QStringList>{desk} << "ok"
        << QStringList{"1.Dj=136", "1.Je=272.00", "1.Se=35.36"};
    QTest::newRow("exclusive unit price in canonical form")
        << false << QList<QStringList>{with(desk, Price, "12.50")} << "ok"
        << QStringList{"1.Dj=12.5"};
    // −113.00 / 1.13 is exactly −100.00 with tax −13.00, and −56.5 / 1.13 gives −50, written
    // without decimals.
    QTest::newRow("negative amount inclusive")
        << true << QList<QStringList>{with(with(desk, Amt, "-113.00"), Price, "-56.5")} << "ok"
        << QStringList{"1.Je=-100.00", "1.Se=-13.00", "1.Dj=-50"};
    QTest::newRow("rate 0 marks the line")
        << true << QList<QStringList>{service} << "ok"
        << QStringList{"1.Lslbz=1", "1.Se=0.00", "1.Je=500.00", "1.Slv=0"};
    // 103 / 1.03 = 100.00 and tax 3.00; with this nonzero rate Lslbz is empty.
    QTest::newRow("rate 0.03 leaves the mark empty")
        << true << QList<QStringList>{with(with(service, Rate, "0.03"), Amt, "103")} << "ok"
        << QStringList{"1.Lslbz=", "1.Se=3.00", "1.Je=100.00"};
    // The rate text keeps its trailing zero, while its value still gives 272.00 × 0.13 = 35.36.
    QTest::newRow("rate written as held") << false << QList<QStringList>{with(desk, Rate, "0.130")}
                                          << "ok" << QStringList{"1.Slv=0.130", "1.Se=35.36"};
    // The code is trimmed, then padded with zeros to nineteen characters: seven digits plus twelve
    // zeros.
    QTest::newRow("code trimmed and padded")
        << true << QList<QStringList>{with(desk, Code, " 1050201 ")} << "ok"
        << QStringList{"1.Spbm=1050201000000000000"};
    QTest::newRow("19-character code unchanged")
        << true << QList<QStringList>{with(desk, Code, "1090511030000000000")} << "ok"
        << QStringList{"1.Spbm=1090511030000000000"};
    // A code longer than nineteen characters keeps only its first nineteen.
    QTest::newRow("20-character code cut")
        << true << QList<QStringList>{with(desk, Code, "12345678901234567890")} << "ok"
        << QStringList{"1.Spbm=1234567890123456789"};
    // Only the code is trimmed; goods name and spec keep their spaces.
    QTest::newRow("texts written untrimmed")
        << true << QList<QStringList>{with(with(desk, Name, " 办公桌 "), Spec, " DK ")} << "ok"
        << QStringList{"1.Spmc= 办公桌 ", "1.Ggxh= DK ", "1.Qyspbm=A-001"};
    QTest::newRow("empty cells give empty elements")
        << true << QList<QStringList>{service} << "ok"
        << QStringList{"1.Ggxh=", "1.Jldw=", "1.Qyspbm=", "1.Syyhzcbz=0", "1.Kce=0", "1.Yhzcsm="};
    // A code of spaces only counts as missing and is reported by its 1-based line.
    QTest::newRow("code of spaces only")
        << true << QList<QStringList>{desk, with(service, Code, "   ")} << "missing 2"
        << QStringList{};
    QTest::newRow("code empty cell") << true << QList<QStringList>{with(desk, Code, "~"), service}
                                     << "missing 1" << QStringList{};
    // A number error carries the line and a message quoting the cell text as held.
    QTest::newRow("rate not a number") << true << QList<QStringList>{desk, with(desk, Rate, "13%")}
                                       << "number 2 “13%”不是有效的数字" << QStringList{};
    // An unset cell is quoted as empty text.
    QTest::newRow("rate empty cell") << true << QList<QStringList>{with(desk, Rate, "~")}
                                     << "number 1 “”不是有效的数字" << QStringList{};
    QTest::newRow("amount empty cell") << false << QList<QStringList>{with(desk, Amt, "~")}
                                       << "number 1 “”不是有效的数字" << QStringList{};
    QTest::newRow("unit price not a number")
        << true << QList<QStringList>{with(desk, Price, "1,36")} << "number 1 “1,36”不是有效的数字"
        << QStringList{};
    // The unit price is read only when a quantity is present, so an unreadable price there causes
    // no error.
    QTest::newRow("unit price not read without quantity")
        << true << QList<QStringList>{with(with(desk, Price, "abc"), Qty, "~")} << "ok"
        << QStringList{"1.Dj="};
    QTest::newRow("rate -1 inclusive is refused, never written as zero")
        << true << QList<QStringList>{with(desk, Rate, "-1")} << "number 1 “-1”不是有效的数字"
        << QStringList{};
    // Within one line the numbers are checked before the code.
    QTest::newRow("number error comes before the code of its line")
        << true << QList<QStringList>{with(with(desk, Rate, "x"), Code, "~")}
        << "number 1 “x”不是有效的数字" << QStringList{};
    // Across lines the first failing line wins, whichever kind of failure it has; this row and the
    // next check both orders.
    QTest::newRow("missing code on 2 before number error on 3")
        << true << QList<QStringList>{desk, with(desk, Code, ""), with(desk, Amt, "~")}
        << "missing 2" << QStringList{};
    QTest::newRow("number error on 2 before missing code on 3")
        << true << QList<QStringList>{desk, with(desk, Rate, "?"), with(desk, Code, "")}
        << "number 2 “?”不是有效的数字" << QStringList{};
  }
  // Matches on the variant: each error alternative is rendered in the outcome format and compared.
  // A success must have been expected as "ok" before its pairs are checked.
  void LineRules() {
    QFETCH(bool, inclusive);
    QFETCH(QList<QStringList>, lines);
    QFETCH(QString, outcome);
    QFETCH(QStringList, expected);
    SalesList list;
    list.SetPriceMode(inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive);
    Fill(list, lines);
    const InvoiceBuildResult built = BuildInvoiceDocument(ExampleHeader(), kExampleTime, list);
    if (const auto* missing = std::get_if<MissingTaxCode>(&built)) {
      QCOMPARE(QStringLiteral("missing %1").arg(missing->line), outcome);
      return;
    }
    if (const auto* number = std::get_if<NumberConversionError>(&built)) {
      QCOMPARE(QStringLiteral("number %1 %2").arg(number->line).arg(number->message), outcome);
      return;
    }
    QCOMPARE(QStringLiteral("ok"), outcome);
    const QMap<QString, QString> values = Flatten(std::get<XmlDocument>(built));
    for (const QString& e : expected) {
      // The key is the text before the first '='; the value is everything after it, so a value may
      // itself contain '='.
      const QString key = e.section(u'=', 0, 0);
      // Naming the key in the failure message shows which expected element is missing.
      QVERIFY2(values.contains(key), qPrintable(key));
      QCOMPARE(values.value(key), e.section(u'=', 1));
    }
  }

  void HeaderFields_data() {
    QTest::addColumn<bool>("empty");
    QTest::newRow("filled") << false;
    QTest::newRow("all empty") << true;
  }
  void HeaderFields() {
    QFETCH(bool, empty);
    // An all-default header must still give every header element, each empty.
    const InvoiceHeader header = empty ? InvoiceHeader{} : ExampleHeader();
    SalesList list;
    Fill(list, ExampleLines());
    const InvoiceBuildResult built =
        BuildInvoiceDocument(header, QDateTime(QDate(2023, 12, 31), QTime(9, 5, 7)), list);
    QVERIFY(std::holds_alternative<XmlDocument>(built));
    // Reaches the invoice element by fixed child positions, so this breaks if the nesting or order
    // of the document changes.
    const XmlElement& fp =
        std::get<XmlDocument>(built).root.children.at(1).children.at(1).children.at(0);
    QStringList names;
    for (const XmlElement& c : fp.children) names << c.name;
    // Header elements must appear in this order, with the goods lines last.
    QCOMPARE(names, QStringList({"Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh", "Bz", "Fhr", "Skr",
                                 "Spbmbbh", "Hsbz", "Spxx"}));
    const QMap<QString, QString> v = Flatten(std::get<XmlDocument>(built));
    // Djh is the build time as fourteen digits with leading zeros; a time of 9:05:07 ends in
    // 090507.
    QCOMPARE(v["Djh"], QStringLiteral("20231231090507"));
    QCOMPARE(v["Gfmc"], header.BuyerName);
    QCOMPARE(v["Gfsh"], header.TaxNumber);
    QCOMPARE(v["Gfyhzh"], header.BankAccount);
    QCOMPARE(v["Gfdzdh"], header.AddressPhone);
    QCOMPARE(v["Fhr"], header.Reviewer);
    QCOMPARE(v["Skr"], header.Payee);
    QCOMPARE(v["Spbmbbh"], header.CodeVersion);
    if (empty) {
      const QByteArray bytes = SerializeInvoiceDocument(std::get<XmlDocument>(built)).bytes;
      // Empty fields are written as separate open and close tags, not self-closing ones, indented
      // eight spaces and ended by CR LF.
      QVERIFY(bytes.contains("        <Gfmc></Gfmc>\r\n        <Gfsh></Gfsh>\r\n"));
      QVERIFY(bytes.contains("        <Spbmbbh></Spbmbbh>\r\n"));
    }
  }

  // Each row formats a price, first divided by one plus the rate when a rate is given. The rows
  // pin 18 significant digits, rounding half away from zero, and exponent form below 1E-5 and from
  // 1E18.
  void GeneralFormat_data() {
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");  // empty: the price as it stands
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << "50"
                             << ""
                             << "50";
    QTest::newRow("trailing zero") << "12.50"
                                   << ""
                                   << "12.5";
    QTest::newRow("extended precision quotient") << "136"
                                                 << "0.13"
                                                 << "120.353982300884956";
    QTest::newRow("negative quotient") << "-136"
                                       << "0.13"
                                       << "-120.353982300884956";
    QTest::newRow("exact quotient") << "113"
                                    << "0.13"
                                    << "100";
    QTest::newRow("small") << "0.00001"
                           << ""
                           << "0.00001";
    // 0.0000015 is below 1E-5, so it is written in exponent form.
    QTest::newRow("below the plain range") << "0.0000015"
                                           << ""
                                           << "1.5E-6";
    // This value has nineteen significant digits; cutting to 18 rounds the trailing .5 up to
    // ...679.
    QTest::newRow("half rounds away from zero") << "123456789012345678.5"
                                                << ""
                                                << "123456789012345679";
    QTest::newRow("negative half rounds away from zero") << "-123456789012345678.5"
                                                         << ""
                                                         << "-123456789012345679";
    // Rounding to 18 digits carries through every nine to 1E17, which is still below 1E18 and so
    // is written plainly.
    QTest::newRow("rounding carries into a new digit") << "99999999999999999.95"
                                                       << ""
                                                       << "100000000000000000";
    QTest::newRow("from 1E18 in exponent form") << "1000000000000000000"
                                                << ""
                                                << "1E18";
    QTest::newRow("just below a power of ten") << "99999999999999999.4"
                                               << ""
                                               << "99999999999999999.4";
    // 0.1 is inexact in binary, but 18 digits hide the error.
    QTest::newRow("a tenth, inexact in binary") << "0.1"
                                                << ""
                                                << "0.1";
    // Negative zero is written without its sign.
    QTest::newRow("zero") << "-0"
                          << ""
                          << "0";
  }
  void GeneralFormat() {
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(QString, text);
    long double value = ParseNumberLong(price);
    // The quotient is formed in long double before formatting, which the 18-digit quotient rows
    // depend on.
    if (!rate.isEmpty()) value /= 1.0L + ParseNumberLong(rate);
    QCOMPARE(FormatGeneral18(value), text);
  }

  void ReservedCharactersRoundTrip() {
    SalesList list;
    QList<QStringList> lines = ExampleLines();
    // Holds &, <, > and double quotes; element text escapes the first three and leaves quotes as
    // they are.
    const QString name = QStringLiteral("A&B <桌> & \"C\"");
    lines[0][0] = name;
    Fill(list, lines);
    InvoiceHeader header = ExampleHeader();
    header.BuyerName = QStringLiteral("甲&乙");
    const InvoiceBuildResult built = BuildInvoiceDocument(header, kExampleTime, list);
    const SerializedInvoice s = SerializeInvoiceDocument(std::get<XmlDocument>(built));
    QVERIFY(!s.error);
    // The expected bytes mix escapes with the GBK bytes of the CJK character, since the file is
    // GBK encoded.
    QVERIFY(s.bytes.contains("<Spmc>A&amp;B &lt;" + QStringEncoder("GBK").encode(u"桌") +
                             "&gt; &amp; \"C\"</Spmc>"));
    // Reads the bytes back with QXmlStreamReader; each Spmc and the Gfmc must return their
    // original text.
    QXmlStreamReader reader(s.bytes);
    QStringList names;
    QString buyer;
    while (!reader.atEnd()) {
      if (reader.readNext() != QXmlStreamReader::StartElement) continue;
      if (reader.name() == QLatin1String("Spmc")) names << reader.readElementText();
      if (reader.name() == QLatin1String("Gfmc")) buyer = reader.readElementText();
    }
    // A parse error means the escaping produced malformed XML.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(names, QStringList({name, QStringLiteral("技术服务费")}));
    QCOMPARE(buyer, header.BuyerName);
  }

  void CharacterOutsideGbk_data() {
    QTest::addColumn<int>("line");   // 0: the header
    QTest::addColumn<int>("field");  // a line field, or -1 for the buyer name
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // A character outside GBK is reported with the line, the field label, the element name and the
    // character itself.
    QTest::newRow("emoji in goods name")
        << 2 << int(kGoodsName) << QStringLiteral("服务😀费")
        << QStringLiteral(
               "开票清单的第 2 "
               "行【商品名称】(Spmc)中的字符“😀”无法以GBK编码写入，无法生成开票文件！");
    // A character beyond the BMP, held as a surrogate pair, is quoted whole.
    QTest::newRow("rare character in unit")
        << 1 << int(kUnit) << QStringLiteral("𠮷")
        << QStringLiteral(
               "开票清单的第 1 "
               "行【计量单位】(Jldw)中的字符“𠮷”无法以GBK编码写入，无法生成开票文件！");
    QTest::newRow("emoji in buyer name")
        << 0 << -1 << QStringLiteral("东岭🏢")
        << QStringLiteral("【名称】(Gfmc)中的字符“🏢”无法以GBK编码写入，无法生成开票文件！");
    // Characters that GBK holds but XML does not allow: the file would not import.
    const QString refused = QStringLiteral("中含有不能写入开票文件的字符 %1，无法生成开票文件！");
    // U+FFFF is refused and reported by its code point rather than quoted.
    QTest::newRow("U+FFFF in model")
        << 1 << int(kSpec) << QStringLiteral("DK") + QChar(0xFFFF)
        << QStringLiteral("开票清单的第 1 行【规格型号】(Ggxh)") + refused.arg("U+FFFF");
    // A high surrogate at the end of the text has no partner to form a pair.
    QTest::newRow("lone high surrogate ends the goods name")
        << 2 << int(kGoodsName) << QStringLiteral("服务") + QChar(0xD83D)
        << QStringLiteral("开票清单的第 2 行【商品名称】(Spmc)") + refused.arg("U+D83D");
    QTest::newRow("lone low surrogate in buyer name")
        << 0 << -1 << QChar(0xDE00) + QStringLiteral("东岭")
        << QStringLiteral("【名称】(Gfmc)") + refused.arg("U+DE00");
  }
  void CharacterOutsideGbk() {
    QFETCH(int, line);
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    SalesList list;
    Fill(list, ExampleLines());
    InvoiceHeader header = ExampleHeader();
    if (line == 0) {
      header.BuyerName = value;
    } else {
      list.SetValue(line - 1, field, value);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old content");
    }
    const InvoiceFileOutcome outcome = WriteInvoiceFile(path, header, kExampleTime, list);
    QCOMPARE(int(outcome.kind), int(InvoiceFileOutcome::Kind::kUnencodable));
    QCOMPARE(outcome.line, line);
    QCOMPARE(outcome.message, message);
    QCOMPARE(ReadAll(path), QByteArray("old content"));
    // No temporary or partial file is left beside the target, hidden ones included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xml"});
  }

  // Large files leave memory in pieces: the file must hold the same bytes as
  // the document serialised whole, across pieces and for an invoice without
  // lines; a bad value after the first pieces still leaves the old file alone.
  void LargeFileInPiecesMatchesTheWholeDocument() {
    SalesList list;
    QList<QStringList> lines;
    // Three thousand lines whose names hold '&', so escaping happens in every piece.
    for (int i = 0; i < 3000; ++i) {
      lines.append({QStringLiteral("办公桌&椅 %1").arg(i), "DK-1400", "张", "2", "136", "272.00",
                    "0.13", "1050201", "A-001"});
    }
    Fill(list, lines);
    // Builds the lines once, without header or time, and shares them between two invoices.
    auto built = BuildInvoiceLines(list);
    QVERIFY(std::holds_alternative<std::vector<InvoiceLine>>(built));
    // The middle invoice keeps no lines, covering an invoice without goods between two full ones.
    std::vector<Invoice> invoices(3);
    for (Invoice& invoice : invoices) {
      invoice.header = ExampleHeader();
      invoice.mode = list.GetPriceMode();
    }
    invoices[0].lines = std::get<std::vector<InvoiceLine>>(built);
    invoices[2].lines = invoices[0].lines;
    // NumberInvoices runs before both the whole serialisation and WriteKpFile, so both see the
    // same invoices.
    NumberInvoices(invoices, kExampleTime);
    const SerializedInvoice whole = SerializeInvoiceDocument(BuildKpDocument(invoices));
    QVERIFY(!whole.error);
    // Over 3 MiB, large enough that the file is written in several pieces.
    QVERIFY(whole.bytes.size() > 3 * (1 << 20));
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    QCOMPARE(int(WriteKpFile(path, invoices).kind), int(InvoiceFileOutcome::Kind::kWritten));
    // QVERIFY rather than QCOMPARE keeps a mismatch from printing megabytes of bytes.
    QVERIFY(ReadAll(path) == whole.bytes);

    invoices[2].lines[2999].name = QStringLiteral("服务😀费");
    const InvoiceFileOutcome refused = WriteKpFile(path, invoices);
    QCOMPARE(int(refused.kind), int(InvoiceFileOutcome::Kind::kUnencodable));
    QCOMPARE(refused.line, 3000);
    QVERIFY(ReadAll(path) == whole.bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xml"});
  }

  // A control character in a goods name, spec, unit or own code (a line break
  // typed with Alt+Enter, a tab, a stray NUL or ESC) is one space per run in
  // the file; the sheet keeps its text.
  void ControlCharactersAreOneSpace_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("element");  // "Name=written text"
    QTest::newRow("LF in goods name") << int(kGoodsName) << "螺丝\n钉"
                                      << "Spmc=螺丝 钉";
    // Tab, CR LF, CR LF between 1400 and B form one run and so become a single space.
    QTest::newRow("CR LF and tab in model, one run") << int(kSpec) << "DK\t1400\r\n\r\nB"
                                                     << "Ggxh=DK 1400 B";
    QTest::newRow("leading tab in unit") << int(kUnit) << "\t张"
                                         << "Jldw= 张";
    // Passing the length keeps the NUL inside the string instead of ending it there.
    QTest::newRow("NUL in goods name")
        << int(kGoodsName) << QString::fromUtf16(u"螺丝\0尾", 4) << "Spmc=螺丝 尾";
    // The literal is split so the hex escape stops after 1b rather than taking the following
    // digits.
    QTest::newRow("ESC in own code") << int(kOwnCode)
                                     << "A\x1b"
                                        "001"
                                     << "Qyspbm=A 001";
    // U+0085 and U+2028 are replaced like the other control characters.
    QTest::newRow("C1 next line and line separator")
        << int(kGoodsName) << QString::fromUtf16(u"甲\u0085乙\u2028丙") << "Spmc=甲 乙 丙";
  }
  void ControlCharactersAreOneSpace() {
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, element);
    SalesList list;
    Fill(list, ExampleLines());
    list.SetValue(0, field, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    const InvoiceFileOutcome outcome = WriteInvoiceFile(path, ExampleHeader(), kExampleTime, list);
    QCOMPARE(int(outcome.kind), int(InvoiceFileOutcome::Kind::kWritten));
    const QString name = element.section(u'=', 0, 0);
    // The file is decoded as GB18030, which contains GBK.
    const QString text = DecodeGb18030(ReadAll(path));
    QVERIFY2(text.contains(u'<' + name + u'>' + element.section(u'=', 1) + QStringLiteral("</") +
                           name + u'>'),
             qPrintable(text));
    QCOMPARE(list.Text(0, field), value);  // the sheet is not changed
    // Line ends are the file's CR LF only.
    QCOMPARE(text.count(u'\n'), text.count(QStringLiteral("\r\n")));
    QVERIFY(!text.contains(u'\t'));
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(InvoiceFileTest)
#include "tst_invoicefile.moc"
