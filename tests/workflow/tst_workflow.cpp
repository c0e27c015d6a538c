#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include "base/Codec.h"
#include "common/TestHome.h"
#include "invoice/Split.h"
#include "workflow/ExportOperation.h"
#include "workflow/ImportOperation.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

// One sales line: name, quantity, unit price, amount, rate; code 1010101.
struct Row {
  QString name;
  QString quantity;
  QString price;
  QString amount;
  QString rate = QStringLiteral("0.13");
};

void Fill(SalesList& list, PriceMode mode, const QList<Row>& rows) {
  list.SetPriceMode(mode);
  list.SetLineCount(int(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    list.SetValue(i, kGoodsName, rows[i].name);
    if (!rows[i].quantity.isEmpty()) list.SetValue(i, kQuantity, rows[i].quantity);
    if (!rows[i].price.isEmpty()) list.SetValue(i, kUnitPrice, rows[i].price);
    list.SetValue(i, kAmount, rows[i].amount);
    list.SetValue(i, kTaxRate, rows[i].rate);
    list.SetValue(i, kTaxCode, QStringLiteral("1010101"));
  }
}

Invoice Whole(const SalesList& list) {
  InvoiceLinesResult built = BuildInvoiceLines(list);
  Invoice whole;
  whole.mode = list.GetPriceMode();
  whole.lines = std::get<std::vector<InvoiceLine>>(built);
  return whole;
}

// "2x10:1000.00,3x1:5.00|4:..." : per invoice, each line's source row, its
// quantity when it has one, and its amount in the price mode.
QString Shape(const std::vector<Invoice>& invoices) {
  QStringList parts;
  for (const Invoice& inv : invoices) {
    QStringList lines;
    for (const InvoiceLine& l : inv.lines) {
      lines << QString::number(l.source_row) +
                   (l.quantity.isEmpty() ? QString() : u'x' + l.quantity) + u':' +
                   l.amount.ToDisplayText();
    }
    parts << lines.join(u',');
  }
  return parts.join(u'|');
}

}  // namespace

class WorkflowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void splitFollowsTheRule_data() {
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("limit");      // yuan; 0 for no split by limit
    QTest::addColumn<int>("max_lines");  // 0 for no cap
    QTest::addColumn<QString>("shape");  // empty when refused
    QTest::addColumn<QString>("refusal");

    const QList<Row> three{
        {"甲", "", "", "400", "0"}, {"乙", "", "", "500", "0"}, {"丙", "", "", "300", "0"}};
    QTest::newRow("limit only") << false << three << 1000 << 0 << "2:400.00,3:500.00|4:300.00"
                                << "";
    QTest::newRow("lines only") << false << three << 0 << 2 << "2:400.00,3:500.00|4:300.00"
                                << "";
    QTest::newRow("both, the cap binds first")
        << false << three << 10000 << 1 << "2:400.00|3:500.00|4:300.00"
        << "";
    QTest::newRow("everything fits one invoice")
        << false << three << 10000 << 8 << "2:400.00,3:500.00,4:300.00"
        << "";
    // The discount stays with its goods line, so the pair opens the next invoice.
    QTest::newRow("discount group at the boundary") << false
                                                    << QList<Row>{{"甲", "", "", "600", "0"},
                                                                  {"乙", "", "", "300", "0"},
                                                                  {"乙", "", "", "-50", "0"}}
                                                    << 800 << 0 << "2:600.00|3:300.00,4:-50.00"
                                                    << "";
    QTest::newRow("divided line, tax excluded")
        << false << QList<Row>{{"甲", "25", "100", "2500", "0.13"}} << 1000 << 0
        << "2x10:1000.00|2x10:1000.00|2x5:500.00"
        << "";
    // 565 with tax is 500 without: two units fit 1000.
    QTest::newRow("divided line, tax included")
        << true << QList<Row>{{"甲", "3", "565", "1695", "0.13"}} << 1000 << 0
        << "2x2:1130.00|2x1:565.00"
        << "";
    // The last part takes what the rounded parts leave: the parts add up to the cent.
    QTest::newRow("divided line with a price in fractions of a cent")
        << false << QList<Row>{{"甲", "3", "333.333", "1000", "0"}} << 400 << 0
        << "2x1:333.33|2x1:333.33|2x1:333.34"
        << "";
    QTest::newRow("one unit over the limit")
        << false << QList<Row>{{"甲", "2", "1500", "3000", "0"}} << 1000 << 0 << ""
        << "Excel表第2行（序号1）的单价超过开票限额";
    QTest::newRow("fractional quantity")
        << false << QList<Row>{{"甲", "2.5", "1000", "2500", "0"}} << 1000 << 0 << ""
        << "Excel表第2行（序号1）的不含税金额超过开票限额，但数量不是大于1的整数";
    QTest::newRow("no unit price")
        << false << QList<Row>{{"甲", "", "", "2500", "0"}} << 1000 << 0 << ""
        << "Excel表第2行（序号1）的不含税金额超过开票限额，但没有数量或单价";
    QTest::newRow("discount group over the limit") << false
                                                   << QList<Row>{{"甲", "", "", "100", "0"},
                                                                 {"乙", "20", "100", "2000", "0"},
                                                                 {"乙", "", "", "-100", "0"}}
                                                   << 1000 << 0 << ""
                                                   << "Excel表第3行（序号2）的商品行与其折扣行";
    QTest::newRow("group longer than the cap") << false
                                               << QList<Row>{{"甲", "", "", "100", "0"},
                                                             {"甲", "", "", "-10", "0"},
                                                             {"甲", "", "", "-10", "0"}}
                                               << 0 << 2 << ""
                                               << "Excel表第2行（序号1）的商品行与其折扣行共3行";
  }

  void splitFollowsTheRule() {
    QFETCH(bool, inclusive);
    QFETCH(QList<Row>, rows);
    QFETCH(int, limit);
    QFETCH(int, max_lines);
    QFETCH(QString, shape);
    QFETCH(QString, refusal);
    SalesList list;
    Fill(list, inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive, rows);
    const Invoice whole = Whole(list);
    SplitOptions options;
    options.by_limit = limit > 0;
    options.limit = Amount::FromYuan(limit);
    options.max_lines = max_lines;
    const SplitResult result = SplitInvoice(whole, options);
    if (!refusal.isEmpty()) {
      QVERIFY(std::holds_alternative<SplitRefusal>(result));
      QVERIFY2(std::get<SplitRefusal>(result).message.startsWith(refusal),
               qPrintable(std::get<SplitRefusal>(result).message));
      return;
    }
    QVERIFY(std::holds_alternative<std::vector<Invoice>>(result));
    const auto& invoices = std::get<std::vector<Invoice>>(result);
    QCOMPARE(Shape(invoices), shape);
    // Every invoice within both caps; the amounts in the price mode add up exactly.
    Amount amounts;
    for (const Invoice& inv : invoices) {
      if (limit > 0) QVERIFY(inv.NetTotal() <= Amount::FromYuan(limit));
      if (max_lines > 0) QVERIFY(int(inv.lines.size()) <= max_lines);
      for (const InvoiceLine& l : inv.lines) {
        amounts += l.amount;
        QCOMPARE(l.gross, l.net + l.tax);
      }
    }
    Amount whole_amounts;
    for (const InvoiceLine& l : whole.lines) whole_amounts += l.amount;
    QCOMPARE(amounts, whole_amounts);
  }

  // The file with several invoices, read back: Zsl counts the Fp, every Djh is
  // its own, and Xh starts from 1 in each.
  void splitFileReadsBack() {
    TestHome home;
    SalesList list;
    QList<Row> rows;
    for (int i = 0; i < 20; ++i) rows << Row{QStringLiteral("货%1").arg(i), "", "", "100", "0"};
    Fill(list, PriceMode::TaxExclusive, rows);
    ExportRequest request;
    request.path = home.File(QStringLiteral("out.xml"));
    request.split.max_lines = 8;
    request.document_time = QDateTime(QDate(2026, 12, 12), QTime(14, 30, 12));
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kWritten);
    QCOMPARE(outcome.invoices, 3);
    QVERIFY(ExportedMessage(request, outcome).contains(QStringLiteral("共 3 张发票")));

    QFile f(request.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString text = DecodeGb18030(f.readAll());
    text.replace(QStringLiteral("encoding=\"GBK\""), QStringLiteral("encoding=\"UTF-8\""));
    QXmlStreamReader xml(text);
    int zsl = -1;
    QStringList djh;
    QList<int> lines_per_fp;
    QList<int> first_xh;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      const QString name = xml.name().toString();
      if (name == QLatin1String("Zsl")) zsl = xml.readElementText().toInt();
      if (name == QLatin1String("Djh")) djh << xml.readElementText();
      if (name == QLatin1String("Fp")) lines_per_fp << 0;
      if (name == QLatin1String("Xh")) {
        const int xh = xml.readElementText().toInt();
        if (lines_per_fp.last()++ == 0) first_xh << xh;
      }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(zsl, 3);
    QCOMPARE(lines_per_fp, (QList<int>{8, 8, 4}));
    QCOMPARE(first_xh, (QList<int>{1, 1, 1}));
    QCOMPARE(djh, (QStringList{"20261212143012-01", "20261212143012-02", "20261212143012-03"}));
  }

  // With the split on but nothing to split, the file is the unsplit one.
  void fitsInOneIsTheUnsplitFile() {
    TestHome home;
    SalesList list;
    Fill(list, PriceMode::TaxInclusive,
         {{"甲", "2", "136", "272"}, {"乙", "", "", "-20"}, {"丙", "1", "50", "50"}});
    ExportRequest plain;
    plain.path = home.File(QStringLiteral("plain.xml"));
    plain.document_time = QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0));
    ExportRequest split = plain;
    split.path = home.File(QStringLiteral("split.xml"));
    split.split.by_limit = true;
    split.split.limit = Amount::FromYuan(10000);
    split.split.max_lines = 8;
    QCOMPARE(ExportInvoices(list, plain).kind, InvoiceFileOutcome::Kind::kWritten);
    QCOMPARE(ExportInvoices(list, split).kind, InvoiceFileOutcome::Kind::kWritten);
    QFile a(plain.path);
    QFile b(split.path);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
  }

  // The check before a write knows the invoice the write makes: a 专票 of the
  // 数电 workbook needs the buyer's tax number, a normal one and the Kp file
  // do not.
  void checkKnowsTheInvoiceType_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("tax_number_error");
    QTest::newRow("Kp file") << int(ExportFormat::kKp) << int(ShudianInvoiceType::kSpecial)
                             << false;
    QTest::newRow("数电 普票") << int(ExportFormat::kShudian) << int(ShudianInvoiceType::kNormal)
                               << false;
    QTest::newRow("数电 专票") << int(ExportFormat::kShudian) << int(ShudianInvoiceType::kSpecial)
                               << true;
  }
  void checkKnowsTheInvoiceType() {
    QFETCH(int, format);
    QFETCH(int, type);
    QFETCH(bool, tax_number_error);
    SalesList list;
    Fill(list, PriceMode::TaxInclusive, {{"甲", "2", "136", "272"}});
    ExportRequest request;
    request.format = ExportFormat(format);
    request.shudian.invoice_type = ShudianInvoiceType(type);
    request.header.BuyerName = QStringLiteral("东岭商贸有限公司");
    const std::vector<Finding> findings = CheckExport(list, request, nullptr);
    const bool found = std::any_of(findings.cbegin(), findings.cend(), [](const Finding& f) {
      return f.field == kHeaderTaxNumber && f.level == Finding::Level::kError;
    });
    QCOMPARE(found, tax_number_error);
  }

  // A stop request during the fallback conversion ends it and its processes.
  void cancelEndsTheFallbackConversion() {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
      QSKIP("LibreOffice is not installed");
    }
    ImportRequest request;
    request.path = TestDataDir() + QStringLiteral("saleslist/fallback_only.ods");
    ImportResult result;
    CancelFlag cancel{false};
    bool cancelled = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
      try {
        RunImport(request, result, {}, &cancel);
      } catch (const Cancelled&) {
        cancelled = true;
      }
    }));
    worker->start();
    QTest::qWait(300);  // the conversion is under way by now; it takes seconds
    cancel.store(true);
    QVERIFY(worker->wait(10000));
    QVERIFY(cancelled);
    QCOMPARE(result.lines.LineCount(), 0);
  }
};

Q_DECLARE_METATYPE(QList<Row>)

QTEST_MAIN(WorkflowTest)
#include "tst_workflow.moc"
