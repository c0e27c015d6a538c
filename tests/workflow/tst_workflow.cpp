#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include "base/Codec.h"
#include "common/TestHome.h"
#include "invoice/Check.h"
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

}  // namespace

// Declared before the first data table names the type, or the metatype is instantiated first.
Q_DECLARE_METATYPE(QList<Row>)

namespace {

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

// The receiving software's rule, stated apart from the program's own
// arithmetic: |quantity × price − amount| <= 0.01 for an integer quantity, a
// plain decimal price and a two-decimal amount, all in integers.
bool RuleHolds(const QString& quantity, const QString& price, const QString& amount) {
  if (price.contains(u'E') || amount.indexOf(u'.') != amount.size() - 3) return false;
  const qsizetype point = price.indexOf(u'.');
  const int decimals = point < 0 ? 0 : int(price.size() - point - 1);
  QString digits = price;
  digits.remove(u'.');
  QString cents_text = amount;
  cents_text.remove(u'.');
  bool ok_q = false, ok_p = false, ok_a = false;
  const __int128 q = quantity.toLongLong(&ok_q);
  const __int128 p = digits.toLongLong(&ok_p);
  const __int128 cents = cents_text.toLongLong(&ok_a);
  if (!ok_q || !ok_p || !ok_a) return false;
  const int scale = std::max(decimals, 2);
  __int128 lhs = q * p;
  for (int i = decimals; i < scale; ++i) lhs *= 10;
  __int128 rhs = cents;
  __int128 cent = 1;
  for (int i = 2; i < scale; ++i) {
    rhs *= 10;
    cent *= 10;
  }
  const __int128 diff = lhs > rhs ? lhs - rhs : rhs - lhs;
  return diff <= cent;
}

// The figures of a line that a file writes keep the rule: the Kp file's net
// ones, the 数电 workbook's in the price mode.
QString RuleBroken(const InvoiceLine& l, bool kp = true, bool shudian = true) {
  if (kp && !RuleHolds(l.quantity, l.net_unit_price, l.net.ToDisplayText())) {
    return QStringLiteral("Kp %1 x %2 = %3")
        .arg(l.quantity, l.net_unit_price, l.net.ToDisplayText());
  }
  if (shudian && !RuleHolds(l.quantity, l.unit_price, l.amount.ToDisplayText())) {
    return QStringLiteral("数电 %1 x %2 = %3")
        .arg(l.quantity, l.unit_price, l.amount.ToDisplayText());
  }
  return {};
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
    // Cumulative rounding: part k ends at round(1000·k/3), so every part is
    // within a cent of its own quantity × price and the parts add up exactly.
    QTest::newRow("divided line with a price in fractions of a cent")
        << false << QList<Row>{{"甲", "3", "333.333", "1000", "0"}} << 400 << 0
        << "2x1:333.33|2x1:333.34|2x1:333.33"
        << "";
    // The line: the twentieth part no longer takes all the rounding.
    QTest::newRow("579700 × 0.345 by 一万")
        << false << QList<Row>{{"甲", "579700", "0.345", "199996.5", "0.13"}} << 10000 << 0
        << QStringList(10, QStringLiteral("2x28985:9999.83|2x28985:9999.82")).join(u'|') << "";
    // The limit holds for net amounts: two 含税 lines of 565 (500 net) fit 1000.
    QTest::newRow("limit on net amounts, tax included")
        << true << QList<Row>{{"甲", "1", "565", "565"}, {"乙", "1", "565", "565"}} << 1000 << 0
        << "2x1:565.00,3x1:565.00"
        << "";
    // A negative line after a discount is no discount of the goods line.
    QTest::newRow("one discount per goods line") << false
                                                 << QList<Row>{{"甲", "", "", "100", "0"},
                                                               {"甲", "", "", "-10", "0"},
                                                               {"甲", "", "", "-10", "0"}}
                                                 << 0 << 2 << "2:100.00,3:-10.00|4:-10.00"
                                                 << "";
    // Returns alone: each line its own group, the limit on the amount without sign.
    const QList<Row> returns(5, Row{"退", "-2", "500", "-1000", "0"});
    QTest::newRow("five returns, two lines an invoice")
        << false << returns << 0 << 2
        << "2x-2:-1000.00,3x-2:-1000.00|4x-2:-1000.00,5x-2:-1000.00|6x-2:-1000.00"
        << "";
    QTest::newRow("five returns against a limit")
        << false << returns << 1000 << 0
        << "2x-2:-1000.00|3x-2:-1000.00|4x-2:-1000.00|5x-2:-1000.00|6x-2:-1000.00"
        << "";
    QTest::newRow("a return over the limit is divided")
        << false << QList<Row>{{"退", "-10", "500", "-5000", "0.13"}} << 2000 << 0
        << "2x-4:-2000.00|2x-4:-2000.00|2x-2:-1000.00"
        << "";
    QTest::newRow("quantity and amount of opposite signs")
        << false << QList<Row>{{"退", "10", "500", "-5000", "0"}, {"退", "-1", "1", "-1", "0"}}
        << 1000 << 0 << ""
        << "Excel表第2行（序号1）的数量与金额一正一负";
    QTest::newRow("no division keeps quantity × price = amount")
        << false << QList<Row>{{"甲", "4", "500", "2000.05", "0"}} << 1000 << 0 << ""
        << "Excel表第2行（序号1）的数量×单价与金额相差0.05";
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
    QTest::newRow("group longer than the cap")
        << false << QList<Row>{{"甲", "", "", "100", "0"}, {"甲", "", "", "-10", "0"}} << 0 << 1
        << ""
        << "Excel表第2行（序号1）的商品行与其折扣行共2行";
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
      const Amount net = inv.NetTotal() < Amount() ? -inv.NetTotal() : inv.NetTotal();
      if (limit > 0) QVERIFY(net <= Amount::FromYuan(limit));
      if (max_lines > 0) QVERIFY(int(inv.lines.size()) <= max_lines);
      for (const InvoiceLine& l : inv.lines) {
        amounts += l.amount;
        QCOMPARE(l.gross, l.net + l.tax);
        // Each part's tax is its own, by the per-line rule.
        QCOMPARE(l.tax, Amount::FromDouble(
                            TaxAmount(l.amount.ToDouble(), l.rate_value, list.GetPriceMode())));
        if (l.divided) QVERIFY2(RuleBroken(l).isEmpty(), qPrintable(RuleBroken(l)));
      }
    }
    Amount whole_amounts;
    for (const InvoiceLine& l : whole.lines) whole_amounts += l.amount;
    QCOMPARE(amounts, whole_amounts);
  }

  // Property: for many random lines over the limit (prices of 2 to 6
  // decimals, both price modes, rates 0 to 13 %, every limit, amounts up to a
  // cent off quantity × price), the split either divides the line so that
  // every part keeps quantity × price = amount within a cent on both files'
  // figures, the parts add up to the line, each part's tax is its own and
  // each invoice keeps the limit on its net amount; or, only for the Kp
  // file's net figures of a 含税 line, refuses with the reason.
  void splitPartsKeepTheRule() {
    QRandomGenerator random(20261213);
    const double rates[] = {0, 0.01, 0.03, 0.05, 0.06, 0.09, 0.13};
    int divided = 0;
    int refused = 0;
    for (int n = 0; n < 1500; ++n) {
      const bool inclusive = random.bounded(2) == 1;
      const double rate = rates[random.bounded(7)];
      const int limit_index = random.bounded(SalesList::kLimitCount);
      SalesList probe;
      probe.SetLimitIndex(limit_index);
      const qint64 limit = probe.LimitAmount();
      const int decimals = 2 + random.bounded(5);
      qint64 scale = 1;
      for (int i = 0; i < decimals; ++i) scale *= 10;
      // A price up to the limit (or 5000), a quantity that makes 1.05 to 40 limits.
      const qint64 top = std::min<qint64>(limit, 5000) * scale;
      const qint64 mantissa = 1 + qint64(random.bounded(double(top)));
      const double price = double(mantissa) / double(scale);
      const double factor = 1.05 + random.bounded(39.0);
      const qint64 quantity =
          std::max<qint64>(2, qint64(std::ceil(double(limit) * factor / price)));
      // The amount: quantity × price rounded to cents, maybe a cent off where
      // the line still keeps the rule.
      const __int128 exact = __int128(quantity) * mantissa;  // in 10^-decimals
      const __int128 unit = scale / 100;
      __int128 cents = (exact * 2 + unit) / (unit * 2);
      const int shift = random.bounded(3) - 1;
      const __int128 off = (cents + shift) * unit - exact;
      if ((off < 0 ? -off : off) <= unit) cents += shift;
      const QString price_text = QString::number(price, 'f', decimals);
      const QString amount_text = QStringLiteral("%1.%2")
                                      .arg(qint64(cents / 100))
                                      .arg(int(cents % 100), 2, 10, QChar(u'0'));
      const QString rate_text = QString::number(rate);
      const QString what = QStringLiteral("%1 %2 x %3 = %4, rate %5, limit %6")
                               .arg(inclusive ? "含税" : "不含税")
                               .arg(quantity)
                               .arg(price_text, amount_text, rate_text)
                               .arg(limit);

      SalesList list;
      Fill(list, inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive,
           {Row{"甲", QString::number(quantity), price_text, amount_text, rate_text}});
      const Invoice whole = Whole(list);
      QCOMPARE(whole.lines.size(), size_t(1));
      for (const bool kp : {true, false}) {
        SplitOptions options;
        options.by_limit = true;
        options.limit = Amount::FromYuan(limit);
        options.kp_figures = kp;
        const QString file = what + (kp ? QStringLiteral(" (Kp)") : QStringLiteral(" (数电)"));
        const SplitResult result = SplitInvoice(whole, options);
        if (const auto* refusal = std::get_if<SplitRefusal>(&result)) {
          // Only the Kp file's net figures of a 含税 line may leave no division.
          QVERIFY2(kp && inclusive && refusal->message.contains(QStringLiteral("除不尽")),
                   qPrintable(file + u' ' + refusal->message));
          ++refused;
          continue;
        }
        const auto& invoices = std::get<std::vector<Invoice>>(result);
        if (whole.lines[0].net <= options.limit) continue;
        ++divided;
        Amount amount;
        qint64 units = 0;
        for (const Invoice& inv : invoices) {
          QVERIFY2(inv.NetTotal() <= options.limit, qPrintable(file));
          for (const InvoiceLine& l : inv.lines) {
            QVERIFY2(RuleBroken(l, kp, !kp).isEmpty(), qPrintable(file + u' ' + RuleBroken(l)));
            const Amount tax =
                Amount::FromDouble(TaxAmount(l.amount.ToDouble(), rate, list.GetPriceMode()));
            QVERIFY2(l.tax == tax, qPrintable(file));
            QCOMPARE(l.net, inclusive ? (l.amount - tax).RoundedToCents() : l.amount);
            QCOMPARE(l.gross, l.net + l.tax);
            amount += l.amount;
            units += l.quantity.toLongLong();
          }
        }
        QVERIFY2(amount == whole.lines[0].amount, qPrintable(file));
        QCOMPARE(units, quantity);
      }
    }
    // The cases did reach the division; a refusal stays the exception.
    QVERIFY(divided > 2000);
    QVERIFY(refused < divided / 20);
    qInfo() << "divided" << divided << "refused" << refused;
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

  // The check before a write sees the invoices that write makes: the Kp
  // file's net figures of a 含税 list, a split that cannot be made.
  void checkSeesTheWrittenInvoices_data() {
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("limit");  // split by this limit; 0 for none
    QTest::addColumn<int>("level");  // of the finding on row 2 beyond the sheet's; -1 for none
    QTest::addColumn<QString>("text");
    const QList<Row> agreed{{"甲", "3", "33.33", "100"}};
    QTest::newRow("含税 net figures off, Kp file")
        << true << agreed << int(ExportFormat::kKp) << 0 << int(Finding::Level::kWarning)
        << "数量3×单价29.4955752212389381=88.486726，与不含税金额88.50相差0.013274";
    QTest::newRow("含税 net figures off, 数电 workbook carries the sheet's")
        << true << agreed << int(ExportFormat::kShudian) << 0 << -1 << "";
    QTest::newRow("不含税, nothing beyond the sheet")
        << false << agreed << int(ExportFormat::kKp) << 0 << -1 << "";
    QTest::newRow("a split that cannot be made")
        << false << QList<Row>{{"甲", "2", "1500", "3000"}} << int(ExportFormat::kKp) << 1000
        << int(Finding::Level::kError) << "Excel表第2行（序号1）的单价超过开票限额";
    QTest::newRow("a divided line, 数电")
        << false << QList<Row>{{"甲", "579700", "0.345", "199996.5"}} << int(ExportFormat::kShudian)
        << 10000 << -1 << "";
  }
  void checkSeesTheWrittenInvoices() {
    QFETCH(bool, inclusive);
    QFETCH(QList<Row>, rows);
    QFETCH(int, format);
    QFETCH(int, limit);
    QFETCH(int, level);
    QFETCH(QString, text);
    SalesList list;
    Fill(list, inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive, rows);
    ExportRequest request;
    request.format = ExportFormat(format);
    request.header.BuyerName = QStringLiteral("东岭商贸有限公司");
    request.split.by_limit = limit > 0;
    request.split.limit = Amount::FromYuan(limit);
    CheckOptions options;
    options.shudian = request.format == ExportFormat::kShudian;
    options.split = request.split;
    const std::vector<Finding> sheet = CheckInvoice(list, request.header, options, nullptr);
    const std::vector<Finding> all = CheckExport(list, request, nullptr);
    std::vector<Finding> beyond;
    for (const Finding& f : all) {
      const bool known = std::any_of(sheet.cbegin(), sheet.cend(), [&](const Finding& k) {
        return k.row == f.row && k.level == f.level && k.text == f.text;
      });
      if (!known) beyond.push_back(f);
    }
    if (level < 0) {
      QVERIFY2(beyond.empty(), qPrintable(beyond.empty() ? QString() : beyond[0].text));
      return;
    }
    QCOMPARE(beyond.size(), size_t(1));
    QCOMPARE(beyond[0].row, 2);
    QCOMPARE(int(beyond[0].level), level);
    QVERIFY2(beyond[0].text.contains(text), qPrintable(beyond[0].text));
  }

  // convert checks in two halves (the sheet beside the writing, the invoices
  // it prepared itself): together they must say what the one check says,
  // also where a missing code or a bad number stops the preparing.
  void checkInHalvesIsTheWholeCheck_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("blank_code");  // index of a line without a code; -1 for none
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<int>("added");  // findings of the invoices as written
    const QList<Row> rows{{"甲", "3", "33.33", "100"},
                          {"乙", "2", "1500", "3000"},
                          {"丙", "579700", "0.345", "199996.5"},
                          {"甲", "3", "33.33", "100"}};
    QTest::newRow("Kp, net figures off")
        << rows.mid(0, 1) << -1 << int(ExportFormat::kKp) << 0 << false << 1;
    QTest::newRow("Kp, split refused")
        << rows << -1 << int(ExportFormat::kKp) << 1000 << false << 1;
    QTest::newRow("数电, divided")
        << rows.mid(2) << -1 << int(ExportFormat::kShudian) << 10000 << false << 0;
    QTest::newRow("missing code before a refused split")
        << rows << 0 << int(ExportFormat::kKp) << 1000 << false << 1;
    // The line without a code still has its net figures checked.
    QTest::newRow("missing code, no split")
        << rows << 3 << int(ExportFormat::kKp) << 0 << false << 2;
    QTest::newRow("bad number") << QList<Row>{{"甲", "x", "33.33", "100"},
                                              {"乙", "2", "1500", "3000"}}
                                << -1 << int(ExportFormat::kKp) << 1000 << false << 1;
    QTest::newRow("merged") << rows << -1 << int(ExportFormat::kKp) << 10000 << true << 1;
  }
  void checkInHalvesIsTheWholeCheck() {
    QFETCH(QList<Row>, rows);
    QFETCH(int, blank_code);
    QFETCH(int, format);
    QFETCH(int, limit);
    QFETCH(bool, merge);
    QFETCH(int, added);
    SalesList list;
    Fill(list, PriceMode::TaxInclusive, rows);
    if (blank_code >= 0) list.SetValue(blank_code, kTaxCode, QString());
    ExportRequest request;
    request.format = ExportFormat(format);
    request.header.BuyerName = QStringLiteral("东岭商贸有限公司");
    request.split.by_limit = limit > 0;
    request.split.limit = Amount::FromYuan(limit);
    request.merge_lines = merge;
    const auto texts = [](const std::vector<Finding>& findings) {
      QStringList out;
      for (const Finding& f : findings) {
        out << QStringLiteral("%1/%2/%3 %4").arg(f.row).arg(f.field).arg(int(f.level)).arg(f.text);
      }
      return out;
    };
    const QStringList whole = texts(CheckExport(list, request, nullptr));
    const PreparedInvoices prepared =
        PrepareInvoices(list, request.header, SplitFor(request), request.document_time,
                        request.use_policy_columns, request.merge_lines);
    const QStringList halves = texts(MergeFindings(CheckSheetForExport(list, request, nullptr),
                                                   CheckPreparedInvoices(list, request, prepared)));
    QCOMPARE(halves, whole);
    QCOMPARE(whole.size() - texts(CheckSheetForExport(list, request, nullptr)).size(), added);
  }

  // A finding of the invoices as written is dropped only when the sheet's
  // check named the same cell as bad or worse.
  void mergedFindingsNameACellOnce_data() {
    QTest::addColumn<int>("sheet_level");  // -1: the sheet has nothing on that cell
    QTest::addColumn<int>("sheet_field");
    QTest::addColumn<int>("written_level");
    QTest::addColumn<bool>("kept");
    using L = Finding::Level;
    QTest::newRow("nothing known") << -1 << int(kAmount) << int(L::kWarning) << true;
    QTest::newRow("known as error") << int(L::kError) << int(kAmount) << int(L::kWarning) << false;
    QTest::newRow("known alike") << int(L::kWarning) << int(kAmount) << int(L::kWarning) << false;
    QTest::newRow("known milder") << int(L::kWarning) << int(kAmount) << int(L::kError) << true;
    QTest::newRow("another cell") << int(L::kError) << int(kQuantity) << int(L::kWarning) << true;
  }
  void mergedFindingsNameACellOnce() {
    QFETCH(int, sheet_level);
    QFETCH(int, sheet_field);
    QFETCH(int, written_level);
    QFETCH(bool, kept);
    std::vector<Finding> sheet{{1, -1, Finding::Level::kNote, QStringLiteral("发票")},
                               {9, int(kAmount), Finding::Level::kError, QStringLiteral("后")}};
    if (sheet_level >= 0) {
      sheet.push_back({4, sheet_field, Finding::Level(sheet_level), QStringLiteral("表")});
    }
    // A milder finding on the same cell after it must not hide it.
    sheet.push_back({4, int(kAmount), Finding::Level::kNote, QStringLiteral("提示")});
    const Finding written{4, int(kAmount), Finding::Level(written_level), QStringLiteral("写")};
    const std::vector<Finding> merged = MergeFindings(sheet, {written});
    const auto it = std::find_if(merged.cbegin(), merged.cend(),
                                 [](const Finding& f) { return f.text == QStringLiteral("写"); });
    QCOMPARE(it != merged.cend(), kept);
    QCOMPARE(merged.size(), sheet.size() + (kept ? 1 : 0));
    // In row order, the sheet's first among equals.
    for (size_t i = 1; i < merged.size(); ++i) QVERIFY(merged[i - 1].row <= merged[i].row);
    QCOMPARE(merged.back().text, QStringLiteral("后"));
  }

  // What the split can get wrong is an error of the invoices as written,
  // whichever way they came about.
  void writtenInvoicesKeepTheirRules_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("shudian");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::newRow("over the limit") << "limit" << false << 2 << int(Finding::Level::kError)
                                    << "第1张发票的不含税金额1400.00超过开票限额1000.00";
    QTest::newRow("over the line cap") << "cap" << false << 2 << int(Finding::Level::kError)
                                       << "第1张发票有3行，超过每张发票最多2行";
    QTest::newRow("discount on another invoice")
        << "discount" << false << 5 << int(Finding::Level::kError) << "分在了两张发票上";
    QTest::newRow("a part's figures, Kp 不含税")
        << "part" << false << 3 << int(Finding::Level::kError)
        << "拆分后的一部分：数量2×单价100=200.00，与金额200.05相差0.05";
    QTest::newRow("a part's figures, 数电")
        << "part" << true << 3 << int(Finding::Level::kError) << "相差0.05";
    QTest::newRow("nothing wrong") << "" << false << 0 << -1 << "";
  }
  void writtenInvoicesKeepTheirRules() {
    QFETCH(QString, fault);
    QFETCH(bool, shudian);
    QFETCH(int, row);
    QFETCH(int, level);
    QFETCH(QString, text);
    SalesList list;
    Fill(list, PriceMode::TaxExclusive,
         {{"甲", "", "", "500", "0"},
          {"乙", "4", "100", "400", "0"},
          {"丙", "", "", "500", "0"},
          {"丙", "", "", "-50", "0"}});
    const Invoice whole = Whole(list);
    std::vector<Invoice> invoices(2);
    invoices[0].mode = invoices[1].mode = PriceMode::TaxExclusive;
    invoices[0].lines = {whole.lines[0], whole.lines[1]};
    invoices[1].lines = {whole.lines[2], whole.lines[3]};
    CheckOptions options;
    options.shudian = shudian;
    options.split.by_limit = true;
    options.split.limit = Amount::FromYuan(1000);
    options.split.max_lines = 3;
    if (fault == QLatin1String("limit")) {
      invoices[0].lines.push_back(whole.lines[2]);
      invoices[1].lines = {whole.lines[3]};
      invoices[1].lines[0].amount = invoices[1].lines[0].net = Amount::FromYuan(50);
    } else if (fault == QLatin1String("cap")) {
      options.split.max_lines = 2;
      options.split.by_limit = false;
      invoices[0].lines.push_back(whole.lines[2]);
      invoices[1].lines = {whole.lines[3]};
      invoices[1].lines[0].amount = invoices[1].lines[0].net = Amount::FromYuan(50);
    } else if (fault == QLatin1String("discount")) {
      options.split.by_limit = false;
      invoices[0].lines.push_back(whole.lines[2]);
      invoices[1].lines = {whole.lines[3]};
    } else if (fault == QLatin1String("part")) {
      // Two parts of 2 units whose amounts are 0.05 apart from 200 each.
      InvoiceLine a = whole.lines[1];
      a.divided = true;
      a.quantity = QStringLiteral("2");
      a.amount = a.net = a.gross = Amount::FromTicks(2000500);
      InvoiceLine b = a;
      b.amount = b.net = b.gross = Amount::FromTicks(1999500);
      invoices[0].lines = {whole.lines[0], a, b};
    }
    const std::vector<Finding> findings = CheckWrittenInvoices(invoices, options);
    if (level < 0) {
      QVERIFY2(findings.empty(), qPrintable(findings.empty() ? QString() : findings[0].text));
      return;
    }
    QVERIFY(!findings.empty());
    QCOMPARE(findings[0].row, row);
    QCOMPARE(int(findings[0].level), level);
    QVERIFY2(findings[0].text.contains(text), qPrintable(findings[0].text));
  }

  // The line written as the Kp file: every Sph keeps the rule as
  // written, the Je add up to the line, and the message gives the sums of the
  // invoices as written.
  void splitFileKeepsTheRuleAndReportsItsTotals() {
    TestHome home;
    SalesList list;
    Fill(list, PriceMode::TaxExclusive, {{"甲", "579700", "0.345", "199996.5"}});
    ExportRequest request;
    request.path = home.File(QStringLiteral("out.xml"));
    request.split.by_limit = true;
    request.split.limit = Amount::FromYuan(10000);
    request.document_time = QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0));
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kWritten);
    QCOMPARE(outcome.invoices, 20);
    QFile f(request.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QString text = DecodeGb18030(f.readAll());
    text.replace(QStringLiteral("encoding=\"GBK\""), QStringLiteral("encoding=\"UTF-8\""));
    QXmlStreamReader xml(text);
    QString sl, dj;
    qint64 je_total = 0;
    qint64 se_total = 0;
    int lines = 0;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      const QString name = xml.name().toString();
      if (name == QLatin1String("Sl")) sl = xml.readElementText();
      if (name == QLatin1String("Dj")) dj = xml.readElementText();
      if (name == QLatin1String("Se")) {
        se_total += qRound64(xml.readElementText().toDouble() * 100);
      }
      if (name == QLatin1String("Je")) {
        const QString je = xml.readElementText();
        QVERIFY2(RuleHolds(sl, dj, je), qPrintable(sl + u' ' + dj + u' ' + je));
        je_total += qRound64(je.toDouble() * 100);
        ++lines;
      }
    }
    QCOMPARE(lines, 20);
    QCOMPARE(je_total, qint64(19999650));
    const QString message = ExportedMessage(request, outcome);
    const QString net =
        QStringLiteral("%1.%2").arg(je_total / 100).arg(je_total % 100, 2, 10, QChar(u'0'));
    const QString tax =
        QStringLiteral("%1.%2").arg(se_total / 100).arg(se_total % 100, 2, 10, QChar(u'0'));
    QVERIFY2(message.contains(QStringLiteral("共 20 张发票，不含税金额 %1，税额 %2").arg(net, tax)),
             qPrintable(message));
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

QTEST_MAIN(WorkflowTest)
#include "tst_workflow.moc"
