/*
 * Checks the sales list and the table model over it: tax derivation per price mode, the limit
 * choice, imported totals, how cell values are stored, resizing, bulk-update notifications, and
 * the model's headers, flags, alignment, text and colours. Most tests build a SalesList, wrap it
 * in a SalesListModel where the view matters, change the list directly and then read back through
 * the list or the model. Signal spies count what the list and the model emit, so the tests pin
 * down when notifications happen as well as the values.
 */
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

#include "app/SalesListModel.h"
#include "base/Error.h"
#include "saleslist/SalesList.h"

using namespace tolvane;

class SalesListModelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row gives an amount and a rate with the expected tax, net and gross. The rows fit tax =
  // amount × rate / (1 + rate) when inclusive and amount × rate when exclusive, rounded to cents:
  // 272 inclusive gives 272 × 0.13 / 1.13 = 31.292…, so 31.29 and a net of 240.71.
  void DerivedValuesFollowThePriceMode_data() {
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("tax");
    QTest::addColumn<double>("net");
    QTest::addColumn<double>("gross");
    QTest::newRow("inclusive 100 at 13%") << true << 100.0 << 0.13 << 11.50 << 88.50 << 100.0;
    QTest::newRow("exclusive 100 at 13%") << false << 100.0 << 0.13 << 13.00 << 100.0 << 113.00;
    // A negative amount keeps every derived value negative, mirroring the positive 100 row.
    QTest::newRow("inclusive -100") << true << -100.0 << 0.13 << -11.50 << -88.50 << -100.0;
    QTest::newRow("inclusive rate 0") << true << 500.0 << 0.0 << 0.0 << 500.0 << 500.0;
    QTest::newRow("exclusive rate 0") << false << 500.0 << 0.0 << 0.0 << 500.0 << 500.0;
    QTest::newRow("inclusive 113") << true << 113.0 << 0.13 << 13.0 << 100.0 << 113.0;
    QTest::newRow("inclusive 272") << true << 272.0 << 0.13 << 31.29 << 240.71 << 272.0;
    QTest::newRow("exclusive 272") << false << 272.0 << 0.13 << 35.36 << 272.0 << 307.36;
  }
  void DerivedValuesFollowThePriceMode() {
    QFETCH(bool, inclusive);
    QFETCH(double, amount);
    QFETCH(double, rate);
    QFETCH(double, tax);
    QFETCH(double, net);
    QFETCH(double, gross);
    const PriceMode mode = inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive;
    // As the rows show, gross equals the input in inclusive mode and net equals it in exclusive
    // mode.
    const LineAmounts derived = DeriveAmounts(amount, rate, mode);
    QCOMPARE(derived.tax, tax);
    QCOMPARE(derived.net, net);
    QCOMPARE(derived.gross, gross);
  }

  // At rate -1 the inclusive divisor 1 + rate is zero, so the tax comes out infinite or NaN
  // instead of a clamped number.
  void InclusiveRateOfMinusOneIsNotFinite() {
    // Callers refuse such a row; the formula itself must not hide the problem.
    QVERIFY(!std::isfinite(TaxAmount(100, -1, PriceMode::TaxInclusive)));
  }

  // Indexes 0 to 4 pick limits from 1000 to 10000000, each ten times the one before, with their
  // captions; -1 (nothing chosen) and an index past the end both give 0 and a null text.
  void LimitMapsTheChosenItem_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << qint64(1000) << QString::fromUtf8("一千");
    QTest::newRow("1") << 1 << qint64(10000) << QString::fromUtf8("一万");
    QTest::newRow("2") << 2 << qint64(100000) << QString::fromUtf8("十万");
    QTest::newRow("3") << 3 << qint64(1000000) << QString::fromUtf8("百万");
    QTest::newRow("4") << 4 << qint64(10000000) << QString::fromUtf8("千万");
    QTest::newRow("none") << -1 << qint64(0) << QString();
    QTest::newRow("out of range") << 7 << qint64(0) << QString();
  }
  void LimitMapsTheChosenItem() {
    QFETCH(int, index);
    QFETCH(qint64, amount);
    QFETCH(QString, text);
    SalesList list;
    list.SetLimitIndex(index);
    QCOMPARE(list.LimitAmount(), amount);
    QCOMPARE(list.LimitText(), text);
  }

  // SetTotals takes gross, net and tax in that order; the spy counts one TotalsChanged for setting
  // and one for clearing.
  void TotalsAreKeptUntilCleared() {
    SalesList list;
    QSignalSpy spy(&list, &SalesList::TotalsChanged);
    QVERIFY(!list.ImportedTotals());
    list.SetTotals(Amount(), Amount::FromTicks(5000), Amount::FromYuan(-3));
    QVERIFY(list.ImportedTotals());
    QCOMPARE(list.ImportedTotals()->gross, Amount());
    QCOMPARE(list.ImportedTotals()->net, Amount::FromTicks(5000));
    QCOMPARE(list.ImportedTotals()->tax, Amount::FromYuan(-3));
    list.ClearTotals();
    QVERIFY(!list.ImportedTotals());
    QCOMPARE(spy.count(), 2);
  }

  // An amount is held in ticks of a ten-thousandth: 1234.56789 becomes 12345678.9 ticks, rounded
  // to 12345679. A rate reads back as text without trailing zeros, and a value as large as 1e300
  // is rejected with NumberError.
  void ValuesAreStoredByFieldKind() {
    SalesList list;
    list.SetLineCount(1);
    QVERIFY(list.IsEmptyCell(0, kGoodsName));
    list.SetValue(0, kSeq, 1);
    list.SetValue(0, kGoodsName, QString::fromUtf8(" 螺丝 "));
    list.SetValue(0, kTaxRate, 0.130);
    list.SetValue(0, kAmount, 1234.56789);
    list.SetValue(0, kQuantity, QString(""));
    QCOMPARE(list.GetValue(0, kSeq).toInt(), 1);
    QCOMPARE(list.Text(0, kGoodsName), QString::fromUtf8(" 螺丝 "));  // stored untrimmed
    QCOMPARE(list.Text(0, kTaxRate), QString("0.13"));
    QCOMPARE(list.AmountOf(0)->Ticks(), qint64(12345679));
    QVERIFY(!list.IsEmptyCell(0, kQuantity));  // empty text is not an empty cell
    // IsBlank treats empty text as blank, while IsEmptyCell only counts a cell with no value at
    // all.
    QVERIFY(list.IsBlank(0, kQuantity));
    // Setting an invalid QVariant clears the cell back to empty.
    list.SetValue(0, kAmount, QVariant());
    QVERIFY(list.IsEmptyCell(0, kAmount));
    QVERIFY_THROWS_EXCEPTION(NumberError, list.SetValue(0, kAmount, 1e300));
  }

  void SetLineCountKeepsOrDropsFromTheEnd() {
    SalesList list;
    list.SetLineCount(3);
    list.SetValue(0, kGoodsName, QString("a"));
    list.SetValue(2, kGoodsName, QString("c"));
    list.SetLineCount(2);
    QCOMPARE(list.LineCount(), 2);
    QCOMPARE(list.Text(0, kGoodsName), QString("a"));
    list.SetLineCount(4);
    QVERIFY(list.IsEmptyCell(2, kGoodsName));  // appended lines are empty
    list.SetLineCount(0);
    QCOMPARE(list.LineCount(), 0);
  }

  // Bulk updates nest by count: only the outermost EndBulkUpdate sends a single LinesReset, and
  // edits made inside send no CellChanged. Afterwards each SetValue sends CellChanged with the row
  // and the field as its two arguments.
  void BulkUpdatesNestAndSendNoCellNotification() {
    SalesList list;
    QSignalSpy cells(&list, &SalesList::CellChanged);
    QSignalSpy resets(&list, &SalesList::LinesReset);
    list.BeginBulkUpdate();
    list.BeginBulkUpdate();
    list.SetLineCount(2);
    list.SetValue(0, kTaxCode, QString("1050201"));
    list.EndBulkUpdate();
    list.SetValue(1, kTaxCode, QString("1050202"));
    QCOMPARE(resets.count(), 0);  // still inside the outer update
    list.EndBulkUpdate();
    QCOMPARE(cells.count(), 0);
    QCOMPARE(resets.count(), 1);
    list.SetValue(1, kTaxCode, QString("x"));
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).toInt(), 1);
    QCOMPARE(cells.at(0).at(1).toInt(), int(kTaxCode));
    list.EndBulkUpdate();  // an unmatched end is harmless
    QVERIFY(!list.InBulkUpdate());
  }

  // QAbstractItemModelTester checks the model's consistency on every signal it sends, so this
  // drives a bulk fill, a single cell edit and a shrink from three rows to one while the tester
  // watches; the model shows 15 columns, one per field.
  void ModelPassesTheTesterThroughUpdates() {
    SalesList list;
    SalesListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.BeginBulkUpdate();
    list.SetLineCount(3);
    for (int i = 0; i < 3; ++i) {
      list.SetValue(i, kSeq, i + 1);
      list.SetValue(i, kGoodsName, QString("g%1").arg(i));
      list.SetValue(i, kAmount, 10.5 * i);
    }
    list.EndBulkUpdate();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 15);
    list.SetValue(1, kTaxCode, QString("1"));
    list.SetLineCount(1);
    QCOMPARE(model.rowCount(), 1);
  }

  // Captions follow the price mode: switching to exclusive sends headerDataChanged once and
  // changes the unit price and amount captions. Only the tax code column is editable; amounts
  // align right, the code centred and names left.
  void ModelShowsCaptionsAlignmentAndEditability() {
    SalesList list;
    SalesListModel model(list);
    list.SetLineCount(1);
    const QStringList inclusive = {
        "序号",       "商品名称",         "规格型号",   "计量单位",     "数量",
        "单价(含税)", "金额(含税)",       "税率",       "税收分类编码", "税收分类名称",
        "企业自编码", "是否使用优惠政策", "零税率标识", "优惠政策说明", "差额税计算扣除额"};
    for (int f = 0; f < kFieldCount; ++f) {
      QCOMPARE(model.headerData(f, Qt::Horizontal, Qt::DisplayRole).toString(), inclusive.at(f));
    }
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    list.SetPriceMode(PriceMode::TaxExclusive);
    QCOMPARE(headers.count(), 1);
    QCOMPARE(model.headerData(kUnitPrice, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("单价(不含税)"));
    QCOMPARE(model.headerData(kAmount, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("金额(不含税)"));
    for (int f = 0; f < kFieldCount; ++f) {
      QCOMPARE(bool(model.flags(model.index(0, f)) & Qt::ItemIsEditable), f == kTaxCode);
    }
    QCOMPARE(model.data(model.index(0, kAmount), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(model.data(model.index(0, kTaxCode), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(model.data(model.index(0, kGoodsName), Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignLeft | Qt::AlignVCenter);
    // Editing another column is refused; editing the code stores it as typed.
    QVERIFY(!model.setData(model.index(0, kGoodsName), "x", Qt::EditRole));
    QSignalSpy cells(&list, &SalesList::CellChanged);
    // setData with EditRole on the code column returns true and writes through the list, so
    // CellChanged fires once and the text keeps its spaces.
    QVERIFY(model.setData(model.index(0, kTaxCode), " 1050201 ", Qt::EditRole));
    QCOMPARE(list.Text(0, kTaxCode), QString(" 1050201 "));
    QCOMPARE(cells.count(), 1);
  }

  // Amounts show two decimals, rounding the third: 1234.567 gives 1234.57, and negative values
  // keep their sign.
  void AmountIsShownWithTwoDecimals_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1234.5") << 1234.5 << "1234.50";
    QTest::newRow("-3") << -3.0 << "-3.00";
    QTest::newRow("1234.567") << 1234.567 << "1234.57";
  }
  void AmountIsShownWithTwoDecimals() {
    QFETCH(double, amount);
    QFETCH(QString, shown);
    SalesList list;
    SalesListModel model(list);
    list.SetLineCount(1);
    list.SetValue(0, kAmount, amount);
    QCOMPARE(model.data(model.index(0, kAmount), Qt::DisplayRole).toString(), shown);
  }

  // The code cell is coloured when unset or only spaces; the name cell when unset or an empty
  // string. Each column is judged on its own value, as the "name only" and "code without name"
  // rows show.
  void CellColoursFollowTheValues_data() {
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<bool>("code_coloured");
    QTest::addColumn<bool>("name_coloured");
    QTest::newRow("both empty") << QVariant() << QVariant() << true << true;
    QTest::newRow("code of spaces") << QVariant("   ") << QVariant() << true << true;
    QTest::newRow("code without name") << QVariant("1050201") << QVariant("") << false << true;
    QTest::newRow("complete") << QVariant("1050201") << QVariant("家具") << false << false;
    QTest::newRow("name only") << QVariant() << QVariant("家具") << true << false;
  }
  void CellColoursFollowTheValues() {
    QFETCH(QVariant, code);
    QFETCH(QVariant, name);
    QFETCH(bool, code_coloured);
    QFETCH(bool, name_coloured);
    SalesList list;
    SalesListModel model(list);
    list.SetLineCount(1);
    list.SetValue(0, kTaxCode, code);
    list.SetValue(0, kTaxCodeName, name);
    const auto background = [&](int f) {
      return model.data(model.index(0, f), Qt::BackgroundRole).value<QBrush>().color();
    };
    const auto foreground = [&](int f) {
      return model.data(model.index(0, f), Qt::ForegroundRole).value<QBrush>().color();
    };
    // An unset role reads as a default QBrush, so an uncoloured cell compares equal to this
    // colour.
    const QColor none = QBrush().color();
    // The two columns get different backgrounds when coloured but share the same text colour.
    QCOMPARE(background(kTaxCode), code_coloured ? QColor(135, 206, 250) : none);
    QCOMPARE(background(kTaxCodeName), name_coloured ? QColor(255, 128, 128) : none);
    QCOMPARE(foreground(kTaxCode), code_coloured ? QColor(128, 0, 0) : none);
    QCOMPARE(foreground(kTaxCodeName), name_coloured ? QColor(128, 0, 0) : none);
    // No column other than the two code fields carries any background.
    for (int f = 0; f < kFieldCount; ++f) {
      if (f == kTaxCode || f == kTaxCodeName) continue;
      QVERIFY(!model.data(model.index(0, f), Qt::BackgroundRole).isValid());
    }
  }

  // The list's cell change turns into exactly one dataChanged, so a view repaints the name cell's
  // colour as soon as a name is set.
  void ColourChangesAsSoonAsTheValueDoes() {
    SalesList list;
    SalesListModel model(list);
    list.SetLineCount(1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.data(model.index(0, kTaxCodeName), Qt::BackgroundRole).isValid());
    list.SetValue(0, kTaxCodeName, QString::fromUtf8("家具"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!model.data(model.index(0, kTaxCodeName), Qt::BackgroundRole).isValid());
  }
};

// Runs the tests under a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(SalesListModelTest)
#include "tst_saleslistmodel.moc"
