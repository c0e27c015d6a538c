// The sales list import without a window: row checks, totals, limit, catalogue
// names, and the fixture workbooks through both readers.
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include "ImportTestSupport.h"
#include "base/Number.h"
#include "common/TestHome.h"
#include "saleslist/Import.h"
#include "store/Catalogue.h"
#include "store/Database.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

// The three codes cover the catalogue lookup's cases: kRice and kGrain are both expected to be
// named from the test home's data.dll (field 9), even though kGrain has no rate, while kAbsent
// must leave field 9 empty without failing the import.
const QString kRice = QStringLiteral("1010101010000000000");    // 稻谷, has a rate
const QString kGrain = QStringLiteral("1010101000000000000");   // 谷物, a heading without a rate
const QString kAbsent = QStringLiteral("1999999999999999999");  // not in the catalogue

// A full template row: A to M.
QStringList Row(const QString& name, const QString& amount, const QString& rate,
                const QString& code = {}) {
  // Columns A to M in template order: D (quantity) is always 1 and E (price) is left empty, so
  // only F (amount), G (rate) and H (code) vary. An empty text leaves the cell absent once it goes
  // through MakeSheet.
  return {name,
          QStringLiteral("M6"),
          QStringLiteral("个"),
          QStringLiteral("1"),
          {},
          amount,
          rate,
          code,
          {},
          {},
          {},
          {},
          {}};
}

// Joins gross, net and tax with '|' so one string compares all three totals; for example, 113 tax
// included at 13% gives "113.00|100.00|13.00".
QString TotalsText(const ImportOutcome& o) {
  return o.gross.ToDisplayText() + u'|' + o.net.ToDisplayText() + u'|' + o.tax.ToDisplayText();
}

// Reads the process's peak resident size (VmHWM, in kB) from /proc/self/status. Where the file
// cannot be opened or lacks the line, it returns 0, so two readings then differ by 0.
qint64 PeakMemoryKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // mid(6) drops the six-character "VmHWM:" tag; the first space-separated token after trimming
    // is the number, and the unit follows it.
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return 0;
}

// The fallback reader runs the office program, so the tests that use it are skipped when soffice
// is not found on the PATH.
bool HaveOffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

// What a refused import shows: every bad cell on a line of its own, then that
// nothing was imported.
QString Refusal(const QStringList& cells) {
  // Bad cells are joined with single newlines in row order, followed by a blank line and the
  // closing sentence; outcome.errors must equal this text exactly.
  return cells.join(u'\n') +
         QStringLiteral("\n\n销货清单未导入，表格保持导入前的内容。请改正以上单元格后重新导入。");
}
// row is the spreadsheet's own row number, so the first goods row is 2 (the header is row 1);
// reason is the bracketed detail that differs per case.
QString AmountCell(int row, const QString& reason) {
  return QStringLiteral("Excel表的第%1行，第6列(F列)是金额，应该为数字！请参照模板填写。【%2】")
      .arg(row)
      .arg(reason);
}
// Same shape as AmountCell but for column G; when one row has both faults, the amount text comes
// before the rate text.
QString RateCell(int row, const QString& reason) {
  return QStringLiteral("Excel表的第%1行，第7列(G列)是税率，应该为数字！请参照模板填写。【%2】")
      .arg(row)
      .arg(reason);
}

}  // namespace

// The tests drive ImportSalesSheet directly on SheetData built in memory or read from fixture
// files. The catalogue built in initTestCase supplies code names, and the tests that pass {} and
// nullptr run with no limit and no catalogue.
class TestImport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A stray cell far down (A1048576) claims a million rows; the list is sized
  // by the rows that can give lines, not by that claim.
  void strayCellFarDownCostsNoMemory() {
    // One goods row under the header, then a single cell at zero-based row 1048575, which is
    // spreadsheet row 1048576.
    QList<QStringList> rows{TemplateHeader(), Row(QStringLiteral("螺丝"), QStringLiteral("10"),
                                                  QStringLiteral("0.13"))};
    SheetData sheet = MakeSheet(rows);
    sheet.SetCell(1048575, 0, QStringLiteral("x"));
    // Peak memory is sampled just around the import; the allowed growth of 64 * 1024 kB is 64 MB.
    const qint64 before = PeakMemoryKb();
    SalesList list;
    const ImportOutcome outcome =
        ImportSalesSheet(list, sheet, SheetSource::FirstReader, {}, nullptr);
    QVERIFY(outcome.Filled());
    QCOMPARE(outcome.error_row, 3);  // the empty row after the goods line is bad, nothing below
    QCOMPARE(list.LineCount(), 2);
    QVERIFY2(PeakMemoryKb() - before < 64 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 kB").arg(PeakMemoryKb() - before)));
  }

  void initTestCase();
  void earlyEndsLeaveTheListAlone_data();
  void earlyEndsLeaveTheListAlone();
  void rows_data();
  void rows();
  void limit_data();
  void limit();
  void codeNamesFromTheCatalogue();
  void failingCatalogueLeavesNamesBlank();
  void longListsStopWhereShortOnesDo_data();
  void longListsStopWhereShortOnesDo();
  void manyBadCellsAreCountedNotListed();
  void longListCanBeStopped();
  void progressBeforeEveryTenthRow();
  void fillIsOneBulkUpdate();
  void messageTexts();
  void workbooks_data();
  void workbooks();
  void readSalesSheetTakesTheFirstReader();
  void readSalesSheetFallsBack();

 private:
  // Uses the fixture catalogue and the limit read from the list itself, so a test sets the limit
  // with SetLimitIndex before calling. The fallback flag only picks the SheetSource whose rules
  // the import follows; it does not change how the sheet was read.
  ImportOutcome Run(SalesList& list, const SheetData& sheet, bool fallback = false) {
    return ImportSalesSheet(list, sheet,
                            fallback ? SheetSource::Fallback : SheetSource::FirstReader,
                            ImportLimit::Of(list), catalogue_.get());
  }

  // Declared in build order: catalogue_ is built from *db_, and db_ opens a file inside home_.
  // Members are destroyed in reverse order, so catalogue_ goes first and home_ last.
  std::unique_ptr<TestHome> home_;
  std::unique_ptr<Connection> db_;
  std::unique_ptr<CatalogueLookup> catalogue_;
};

// Runs once before all tests. The default TestHome must provide data.dll, whose catalogue gives
// the code names checked below.
void TestImport::initTestCase() {
  home_ = std::make_unique<TestHome>();
  QVERIFY(QFile::exists(home_->File(QStringLiteral("data.dll"))));
  db_ = std::make_unique<Connection>(home_->File(QStringLiteral("data.dll")));
  catalogue_ = std::make_unique<CatalogueLookup>(*db_);
}

void TestImport::earlyEndsLeaveTheListAlone_data() {
  QTest::addColumn<QList<QStringList>>("sheet");
  QTest::addColumn<bool>("fallback");
  QTest::addColumn<QString>("warning");
  const QString too_few_rows = QStringLiteral("开票清单的Excel表不满两行，无数据!");
  // The header cut to its first five columns, A to E, for the sheets that end before the amount
  // column.
  const QStringList five = TemplateHeader().mid(0, 5);
  const QList<QStringList> last_column_e{
      five,
      {QStringLiteral("螺丝"), QStringLiteral("M6"), QStringLiteral("个"), QStringLiteral("10"),
       QStringLiteral("1.5")}};
  QTest::newRow("empty sheet") << QList<QStringList>{} << false << too_few_rows;
  QTest::newRow("header only") << QList<QStringList>{TemplateHeader()} << false << too_few_rows;
  QTest::newRow("header only, fallback")
      << QList<QStringList>{TemplateHeader()} << true << too_few_rows;
  // A title above the header: said so, instead of one number error per header cell.
  const QStringList goods_row{QStringLiteral("螺丝"), QStringLiteral("M6"),  QStringLiteral("个"),
                              QStringLiteral("10"),   QStringLiteral("1.5"), QStringLiteral("15"),
                              QStringLiteral("0.13")};
  // The warning names the row where the header was found: 2 for one title row, 3 for a title row
  // plus a blank row.
  const auto title_warning = [](int header) {
    return QStringLiteral(
               "开票清单Excel表的第1行不是表头（表头在第%1行）。请删除表头上方的标题行，"
               "使表头位于第1行，再导入。")
        .arg(header);
  };
  QTest::newRow("a title row above the header")
      << QList<QStringList>{{QStringLiteral("2024年1月销货清单")}, TemplateHeader(), goods_row}
      << false << title_warning(2);
  QTest::newRow("a title and a blank row above the header")
      << QList<QStringList>{{QStringLiteral("销货清单")}, {}, TemplateHeader(), goods_row} << true
      << title_warning(3);
  // Both readers refuse a sheet of five columns, but with different wording, so each reader's text
  // is checked separately.
  QTest::newRow("last column E") << last_column_e << false
                                 << QStringLiteral("开票清单的Excel表数据有问题，列数不满6列!");
  QTest::newRow("last column E, fallback")
      << last_column_e << true << QStringLiteral("开票清单的Excel表有问题，列数不满6列!");
}

void TestImport::earlyEndsLeaveTheListAlone() {
  QFETCH(QList<QStringList>, sheet);
  QFETCH(bool, fallback);
  QFETCH(QString, warning);
  SalesList list;
  list.SetLineCount(2);
  list.SetValue(1, kGoodsName, QStringLiteral("上次的"));
  QSignalSpy resets(&list, &SalesList::LinesReset);
  const ImportOutcome outcome = Run(list, MakeSheet(sheet), fallback);
  QCOMPARE(outcome.warning, warning);
  QVERIFY(!outcome.Filled());
  QVERIFY(outcome.report.isEmpty());
  QCOMPARE(list.LineCount(), 2);
  QCOMPARE(list.Text(1, kGoodsName), QStringLiteral("上次的"));
  QCOMPARE(resets.count(), 0);
}

void TestImport::rows_data() {
  QTest::addColumn<QList<QStringList>>("sheet");
  QTest::addColumn<int>("extent_rows");  // > 0: rows that only carry formatting widen the sheet
  QTest::addColumn<bool>("inclusive");
  QTest::addColumn<bool>("fallback");
  QTest::addColumn<int>("lines");
  QTest::addColumn<QString>("errors");
  QTest::addColumn<QString>("totals");
  QTest::addColumn<QStringList>("cells");
  const QStringList h = TemplateHeader();
  const QString screw = QStringLiteral("螺丝");
  const QString nut = QStringLiteral("螺母");

  // Tax included: 113 / 1.13 gives net 100.00 and tax 13.00. Field 0 holds the 1-based line
  // number, and field 9 is empty because the row has no code.
  QTest::newRow("tax included, 113 at 13%")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13"))} << 0
      << true << false << 1 << QString() << QStringLiteral("113.00|100.00|13.00")
      << QStringList{QStringLiteral("0:0=1"), QStringLiteral("0:1=螺丝"), QStringLiteral("0:6=113"),
                     QStringLiteral("0:7=0.13"), QStringLiteral("0:9=<empty>")};
  // Tax excluded: net 100 plus 13% gives 113.00 gross. The rate text "0.130" is stored as "0.13".
  QTest::newRow("tax excluded, 100 at 13%")
      << QList<QStringList>{h, Row(screw, QStringLiteral("100"), QStringLiteral("0.130"))} << 0
      << false << false << 1 << QString() << QStringLiteral("113.00|100.00|13.00")
      << QStringList{QStringLiteral("0:7=0.13")};
  // Spaces and tabs around each cell are removed, but the ideographic space U+3000 at the end of
  // the name stays. The absent unit cell gives an empty text (0:3=), not <empty>.
  QTest::newRow("cells are trimmed, U+3000 kept")
      << QList<QStringList>{h,
                            {QStringLiteral(" \t螺丝\u3000 "),
                             QStringLiteral(" M6 "),
                             {},
                             QStringLiteral(" 3 "),
                             QStringLiteral(" 1.5 "),
                             QStringLiteral(" 4.5 "),
                             QStringLiteral(" 0 ")}}
      << 0 << true << false << 1 << QString() << QStringLiteral("4.50|4.50|0.00")
      << QStringList{QStringLiteral("0:1=螺丝\u3000"), QStringLiteral("0:2=M6"),
                     QStringLiteral("0:3="),           QStringLiteral("0:4=3"),
                     QStringLiteral("0:5=1.5"),        QStringLiteral("0:7=0")};
  // With only columns A to F there is no rate: gross equals net (11.3 + 10 = 21.30), and the rate,
  // code and name fields stay empty.
  QTest::newRow("six columns: no rate, no tax")
      << QList<QStringList>{h.mid(0, 6),
                            {screw, {}, {}, {}, {}, QStringLiteral("11.3")},
                            {nut, {}, {}, {}, {}, QStringLiteral("10")}}
      << 0 << true << false << 2 << QString() << QStringLiteral("21.30|21.30|0.00")
      << QStringList{QStringLiteral("0:7=<empty>"), QStringLiteral("1:7=<empty>"),
                     QStringLiteral("1:8=<empty>"), QStringLiteral("1:0=2")};
  QTest::newRow("positions 9 to 13 shift by one, after M ignored")
      << QList<QStringList>{h + QStringList{QStringLiteral("备注")},
                            {screw, QStringLiteral("M6"), QStringLiteral("个"), QStringLiteral("2"),
                             QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("0"),
                             QStringLiteral("123"), QStringLiteral("A001"), QStringLiteral("0"),
                             QStringLiteral("1"), QStringLiteral("免税"), QStringLiteral("5"),
                             QStringLiteral("abc"), QStringLiteral("13%")}}
      << 0 << true << false << 1 << QString() << QStringLiteral("100.00|100.00|0.00")
      << QStringList{QStringLiteral("0:8=123"),   QStringLiteral("0:10=A001"),
                     QStringLiteral("0:11=0"),    QStringLiteral("0:12=1"),
                     QStringLiteral("0:13=免税"), QStringLiteral("0:14=5")};
  // The first reader stores 1234.567 as 1234.57; the fallback case below keeps 1234.567 in the
  // cell. The totals come out as 1234.57 either way.
  QTest::newRow("first reader rounds the amount to cents")
      << QList<QStringList>{h, Row(screw, QStringLiteral("1234.567"), QStringLiteral("0"))} << 0
      << true << false << 1 << QString() << QStringLiteral("1234.57|1234.57|0.00")
      << QStringList{QStringLiteral("0:6=1234.57")};
  QTest::newRow("fallback keeps the amount as read")
      << QList<QStringList>{h, Row(screw, QStringLiteral("1234.567"), QStringLiteral("0"))} << 0
      << true << true << 1 << QString() << QStringLiteral("1234.57|1234.57|0.00")
      << QStringList{QStringLiteral("0:6=1234.567")};
  // Two lines of 0.004 sum to 0.008, shown as 0.01, whereas rounding each line first would give
  // 0.00. With the fallback, 0.004 is not zero, so no cell is refused.
  QTest::newRow("fallback totals use the unrounded amounts")
      << QList<QStringList>{h, Row(screw, QStringLiteral("0.004"), QStringLiteral("0")),
                            Row(nut, QStringLiteral("0.004"), QStringLiteral("0"))}
      << 0 << false << true << 2 << QString() << QStringLiteral("0.01|0.01|0.00")
      << QStringList{QStringLiteral("0:6=0.004")};
  // A bad cell refuses the import, and the rows after it are still read so
  // that every bad cell is listed at once.
  QTest::newRow("amount 0 is a bad cell; later rows are read too")
      << QList<QStringList>{h, Row(screw, QStringLiteral("100"), QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("0"), QStringLiteral("0.13")),
                            Row(screw, QStringLiteral("5"), QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("0"), QStringLiteral("0.13"))}
      << 0 << true << false << 4
      << Refusal({AmountCell(3, QStringLiteral("金额不该为0")),
                  AmountCell(5, QStringLiteral("金额不该为0"))})
      << QString()
      << QStringList{QStringLiteral("1:6=0"), QStringLiteral("1:7=0.13"), QStringLiteral("1:0=2"),
                     QStringLiteral("2:6=5"), QStringLiteral("3:0=4")};
  // With the first reader, 0.004 rounds to 0.00, so the zero-amount rule refuses it, unlike the
  // fallback case above.
  QTest::newRow("amount 0.004 rounds to 0 with the first reader")
      << QList<QStringList>{h, Row(screw, QStringLiteral("0.004"), QStringLiteral("0.13"))} << 0
      << true << false << 1 << Refusal({AmountCell(2, QStringLiteral("金额不该为0"))})
      << QStringLiteral("0.00|0.00|0.00") << QStringList{QStringLiteral("0:6=0")};
  // Grouped digits are not parsed: the amount field stays <empty>, while the rate in the same row
  // is still stored.
  QTest::newRow("amount with digit grouping")
      << QList<QStringList>{h, Row(screw, QStringLiteral("1,200"), QStringLiteral("0.13"))} << 0
      << true << false << 1
      << Refusal({AmountCell(2, QStringLiteral("“1,200”不是有效的数字：请去掉千位分隔符"))})
      << QStringLiteral("0.00|0.00|0.00")
      << QStringList{QStringLiteral("0:6=<empty>"), QStringLiteral("0:7=0.13")};
  // A percent text in the rate cell is refused with a hint to write a decimal; the amount 113 in
  // that row is still stored.
  QTest::newRow("rate as text 13%")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("13%"))} << 0
      << true << false << 1
      << Refusal({RateCell(2, QStringLiteral("“13%”不是有效的数字：请写成小数，如0.13"))})
      << QStringLiteral("0.00|0.00|0.00")
      << QStringList{QStringLiteral("0:6=113"), QStringLiteral("0:7=<empty>")};
  QTest::newRow("amount and rate errors in one text, amount first")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("abc"), QStringLiteral("x"), kRice)}
      << 0 << true << false << 2
      << Refusal({AmountCell(3, QStringLiteral("“abc”不是有效的数字：请填写数字")),
                  RateCell(3, QStringLiteral("“x”不是有效的数字：请填写数字"))})
      << QStringLiteral("113.00|100.00|13.00")
      << QStringList{QStringLiteral("1:9=稻谷"), QStringLiteral("1:1=螺母")};
  // A name of only spaces and tabs ends the list without an error. The row after it is never read,
  // so there is one line.
  QTest::newRow("blank goods name stops quietly")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13")),
                            Row(QStringLiteral(" \t "), QStringLiteral("50"),
                                QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("226"), QStringLiteral("0.13"))}
      << 0 << true << false << 1 << QString() << QStringLiteral("113.00|100.00|13.00")
      << QStringList{QStringLiteral("0:1=螺丝")};
  QTest::newRow("empty row inside the extent gives two errors")
      << QList<QStringList>{h,
                            Row(screw, QStringLiteral("113"), QStringLiteral("0.13")),
                            {},
                            Row(nut, QStringLiteral("226"), QStringLiteral("0.13"))}
      << 4 << true << false << 2
      << Refusal({AmountCell(3, QStringLiteral("“”不是有效的数字：单元格为空")),
                  RateCell(3, QStringLiteral("“”不是有效的数字：单元格为空"))})
      << QStringLiteral("113.00|100.00|13.00")
      << QStringList{QStringLiteral("1:0=2"), QStringLiteral("1:1="), QStringLiteral("1:6=<empty>"),
                     QStringLiteral("1:7=<empty>")};
  // Extent 5 adds rows 3 to 5 that hold no text. As in the case above, only row 3 becomes a line
  // and is listed.
  QTest::newRow("trailing formatted rows also give errors")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13"))} << 5
      << true << false << 2
      << Refusal({AmountCell(3, QStringLiteral("“”不是有效的数字：单元格为空")),
                  RateCell(3, QStringLiteral("“”不是有效的数字：单元格为空"))})
      << QStringLiteral("113.00|100.00|13.00") << QStringList{};
  QTest::newRow("rate -1 with tax included is refused")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("100"), QStringLiteral("-1"))}
      << 0 << true << false << 2 << Refusal({RateCell(3, QStringLiteral("税率不该为-1"))})
      << QStringLiteral("113.00|100.00|13.00")
      << QStringList{QStringLiteral("1:6=100"), QStringLiteral("1:7=-1")};
  // Tax excluded: row 2 gives 113 net, 14.69 tax and 127.69 gross; row 3 gives 100 net, -100 tax
  // and 0 gross. The sums are 127.69 gross, 213.00 net and -85.31 tax.
  QTest::newRow("rate -1 with tax excluded is arithmetic")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("100"), QStringLiteral("-1"))}
      << 0 << false << false << 2 << QString() << QStringLiteral("127.69|213.00|-85.31")
      << QStringList{};
  // Rate 1e300 on 1e14 gives a tax near 1e314, past a double's range. The row is refused and left
  // out of the totals, which are row 2's alone (113 + 14.69 = 127.69 gross), while its cells are
  // still stored.
  QTest::newRow("tax beyond the range of a double")
      << QList<QStringList>{h, Row(screw, QStringLiteral("113"), QStringLiteral("0.13")),
                            Row(nut, QStringLiteral("1e14"), QStringLiteral("1e300"))}
      << 0 << false << false << 2
      << Refusal({AmountCell(3, QStringLiteral("金额或税额超出可计算的范围"))})
      << QStringLiteral("127.69|113.00|14.69")
      << QStringList{QStringLiteral("1:6=100000000000000"), QStringLiteral("1:7=1E300")};
  // Each amount fits; their sum does not, so the second row is refused.
  QTest::newRow("totals beyond the range of an amount")
      << QList<QStringList>{h, Row(screw, QStringLiteral("5e14"), QStringLiteral("0")),
                            Row(nut, QStringLiteral("5e14"), QStringLiteral("0"))}
      << 0 << false << false << 2
      << Refusal({AmountCell(3, QStringLiteral("金额或税额超出可计算的范围"))})
      << QStringLiteral("") << QStringList{};
  // 1e15 reads as a number but does not fit the fixed-point amount. It gets the plain format error
  // with no bracketed reason, and the field stays <empty>.
  QTest::newRow("amount beyond the fixed point range")
      << QList<QStringList>{h, Row(screw, QStringLiteral("1e15"), QStringLiteral("0.13"))} << 0
      << true << false << 1
      << Refusal({QStringLiteral("Excel表的第2行，第6列(F列)数据格式错误，请参照模板填写。")})
      << QStringLiteral("0.00|0.00|0.00") << QStringList{QStringLiteral("0:6=<empty>")};
  // 1e400 cannot even be read as a double, so the bracketed reason says the value is out of range.
  QTest::newRow("amount beyond the range of a double")
      << QList<QStringList>{h, Row(screw, QStringLiteral("1e400"), QStringLiteral("0.13"))} << 0
      << true << false << 1
      << Refusal({AmountCell(2, QStringLiteral("“1e400”不是有效的数字：数值超出可计算的范围"))})
      << QStringLiteral("0.00|0.00|0.00") << QStringList{};
}

void TestImport::rows() {
  QFETCH(QList<QStringList>, sheet);
  QFETCH(int, extent_rows);
  QFETCH(bool, inclusive);
  QFETCH(bool, fallback);
  QFETCH(int, lines);
  QFETCH(QString, errors);
  QFETCH(QString, totals);
  QFETCH(QStringList, cells);
  SalesList list;
  // Seven old lines that must all be replaced; the line count checked below is the new list's
  // alone.
  list.SetLineCount(7);  // a previous import's lines go
  list.SetPriceMode(inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive);
  // MakeSheet widens the sheet to extent_rows so that formatted empty rows take part in the
  // import.
  const ImportOutcome outcome = Run(list, MakeSheet(sheet, extent_rows), fallback);
  // Filled() holds even for a refused import: the lines are written and the errors are reported
  // alongside them.
  QVERIFY(outcome.Filled());
  QCOMPARE(outcome.errors, errors);
  QCOMPARE(list.LineCount(), lines);
  // An empty totals column skips the check, for cases that list no totals.
  if (!totals.isEmpty()) QCOMPARE(TotalsText(outcome), totals);
  QCOMPARE(outcome.Refused(), !errors.isEmpty());
  CheckCells(list, cells);
  // The bulk update must be closed whether or not the import was refused.
  QVERIFY(!list.InBulkUpdate());
}

void TestImport::limit_data() {
  QTest::addColumn<QStringList>("amounts");  // tax excluded, rate 0: the net total is their sum
  QTest::addColumn<int>("limit_index");
  QTest::addColumn<QString>("limit_warning");
  const QString over_100000 =
      QStringLiteral("请注意，这张发票的金额合计数超过了设置的发票开票限额【十万】!");
  // Limit index 2 is the 100000 item: a net of exactly 100000.00 does not warn, while 100000.01
  // does.
  QTest::newRow("equal to the limit")
      << QStringList{QStringLiteral("60000"), QStringLiteral("40000")} << 2 << QString();
  QTest::newRow("a cent above the limit")
      << QStringList{QStringLiteral("60000"), QStringLiteral("40000.01")} << 2 << over_100000;
  // 100000.004 is rounded to 100000.00 before the comparison, so it equals the limit and does not
  // warn.
  QTest::newRow("rounded away below the limit")
      << QStringList{QStringLiteral("100000.004")} << 2 << QString();
  // Limit index 0 is the 1000 item. 25.68 + 64.30 + 157.83 + 752.19 is exactly 1000.00, which a
  // sum kept in binary doubles can miss by a tiny fraction, so no warning is expected.
  QTest::newRow("equal to the limit despite binary sums")
      << QStringList{QStringLiteral("25.68"), QStringLiteral("64.30"), QStringLiteral("157.83"),
                     QStringLiteral("752.19")}
      << 0 << QString();
  // Index -1 chooses no limit: any positive net then warns, with empty brackets in the text.
  QTest::newRow("no limit chosen: any positive net warns")
      << QStringList{QStringLiteral("0.01")} << -1
      << QStringLiteral("请注意，这张发票的金额合计数超过了设置的发票开票限额【】!");
  QTest::newRow("no limit chosen, negative net")
      << QStringList{QStringLiteral("-5")} << -1 << QString();
  // Index 0 gives the 1000 limit, and 1000.01 is one cent above it.
  QTest::newRow("item with a trailing space")
      << QStringList{QStringLiteral("1000.01")} << 0
      << QStringLiteral("请注意，这张发票的金额合计数超过了设置的发票开票限额【一千】!");
}

// Every row is tax excluded at rate 0, so the net compared against the limit is the plain sum of
// the amounts.
void TestImport::limit() {
  QFETCH(QStringList, amounts);
  QFETCH(int, limit_index);
  QFETCH(QString, limit_warning);
  QList<QStringList> rows{TemplateHeader()};
  for (const QString& a : amounts) rows << Row(QStringLiteral("设备"), a, QStringLiteral("0"));
  SalesList list;
  list.SetPriceMode(PriceMode::TaxExclusive);
  list.SetLimitIndex(limit_index);
  const ImportOutcome outcome = Run(list, MakeSheet(rows));
  QVERIFY(outcome.errors.isEmpty());
  // over_limit and the warning text must agree: there is a warning exactly when the net is over
  // the limit.
  QCOMPARE(outcome.over_limit, !limit_warning.isEmpty());
  QCOMPARE(outcome.limit_warning, limit_warning);
}

void TestImport::codeNamesFromTheCatalogue() {
  const QStringList h = TemplateHeader();
  const QString a = QStringLiteral("1");
  const QString r = QStringLiteral("0.13");
  SalesList list;
  // Nine rows, one per lookup case, each with amount 1 and rate 0.13.
  Run(list,
      MakeSheet({h, Row(QStringLiteral("甲"), a, r, kRice),
                 Row(QStringLiteral("乙"), a, r, QStringLiteral("  ") + kRice + u'\t'),
                 Row(QStringLiteral("丙"), a, r, kGrain), Row(QStringLiteral("丁"), a, r, kAbsent),
                 Row(QStringLiteral("戊"), a, r, QStringLiteral("1.01010101E18")),
                 Row(QStringLiteral("己"), a, r, QStringLiteral("   ")),
                 // Only in the later list: its name; the workbook's rate stands.
                 Row(QStringLiteral("庚"), a, r, QStringLiteral("3030103000000000000")),
                 // Short codes are written padded to 19 digits, and named so.
                 Row(QStringLiteral("辛"), a, r, QStringLiteral("1050201")),
                 Row(QStringLiteral("壬"), a, r, QStringLiteral("3040203"))}));
  // Every row becomes a line, named or not: a code the catalogue cannot name neither stops nor
  // refuses the import.
  QCOMPARE(list.LineCount(), 9);
  CheckCells(
      list,
      {QStringLiteral("0:9=稻谷"), QStringLiteral("1:8=") + kRice, QStringLiteral("1:9=稻谷"),
       QStringLiteral("2:9=谷物"), QStringLiteral("3:9=<empty>"), QStringLiteral("4:9=<empty>"),
       QStringLiteral("5:8="), QStringLiteral("5:9=<empty>"), QStringLiteral("6:7=0.13"),
       QStringLiteral("6:9=手机流量服务"), QStringLiteral("7:8=1050201"),
       QStringLiteral("7:9=家具"), QStringLiteral("8:9=信息系统服务")});
}

// Uses a catalogue over a database without the code table: every lookup fails, yet the import
// reports no error and only leaves the names empty.
void TestImport::failingCatalogueLeavesNamesBlank() {
  TestHome bare(false);
  Connection empty(bare.File(QStringLiteral("data.dll")));  // no ssflbm table in it
  CatalogueLookup broken(empty);
  SalesList list;
  const ImportOutcome outcome = ImportSalesSheet(
      list,
      MakeSheet({TemplateHeader(),
                 Row(QStringLiteral("甲"), QStringLiteral("113"), QStringLiteral("0.13"), kRice),
                 Row(QStringLiteral("乙"), QStringLiteral("113"), QStringLiteral("0.13"), kRice)}),
      SheetSource::FirstReader, ImportLimit::Of(list), &broken);
  QVERIFY(outcome.errors.isEmpty());
  QCOMPARE(list.LineCount(), 2);
  CheckCells(list, {QStringLiteral("0:9=<empty>"), QStringLiteral("1:9=<empty>")});
  // Two rows of 113 tax included at 13%: net 100 + 100 = 200 and tax 13 + 13 = 26.
  QCOMPARE(TotalsText(outcome), QStringLiteral("226.00|200.00|26.00"));

  // Without a catalogue at all the lines are the same.
  SalesList unnamed;
  // With no catalogue pointer and no limit, the code is still stored in field 8 and field 9 stays
  // empty.
  ImportSalesSheet(unnamed,
                   MakeSheet({TemplateHeader(), Row(QStringLiteral("甲"), QStringLiteral("1"),
                                                    QStringLiteral("0"), kRice)}),
                   SheetSource::FirstReader, {}, nullptr);
  CheckCells(unnamed, {QStringLiteral("0:8=") + kRice, QStringLiteral("0:9=<empty>")});
}

// Long lists are filled in two halves at once; whatever happens in either
// half, the list ends, names its codes and adds up as one pass in row order
// would. Row numbers are the spreadsheet's.
void TestImport::longListsStopWhereShortOnesDo_data() {
  QTest::addColumn<int>("rows");            // goods rows below the header
  QTest::addColumn<QString>("amount");      // of every row
  QTest::addColumn<QStringList>("faults");  // "row:column=text" changes
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("error_row");
  QTest::addColumn<QString>("totals");
  // 6000 rows make a list long enough to be filled in halves. Each row is 113 at 13% tax included,
  // so the totals are 678000 gross, 600000 net and 78000 tax.
  QTest::newRow("through") << 6000 << "113" << QStringList() << 6000 << 0
                           << "678000.00|600000.00|78000.00";
  // A bad cell does not end the list: every bad cell of both halves is listed.
  QTest::newRow("error in the second half")
      << 6000 << "113" << QStringList{"5000:5=x"} << 6000 << 5000 << "677887.00|599900.00|77987.00";
  // Bad amounts sit at rows 100 and 5000. error_row is the first of them in row order, 100, and
  // both rows drop out of the totals: 678000 - 2 x 113 = 677774.
  QTest::newRow("errors in both halves: both listed")
      << 6000 << "113" << QStringList{"100:5=x", "5000:5=y"} << 6000 << 100
      << "677774.00|599800.00|77974.00";
  // A blank name at row 4500 ends the list at row 4499, giving 4498 lines (rows 2 to 4499) and
  // 4498 x 113 = 508274 gross, even though row 4500 lies in the second half.
  QTest::newRow("blank name in the second half")
      << 6000 << "113" << QStringList{"4500:0="} << 4498 << 0 << "508274.00|449800.00|58474.00";
  // The blank name at row 30 ends the list at 28 lines, so the bad amount at row 5000 is never
  // read: there is no error, and the gross is 28 x 113 = 3164.
  QTest::newRow("blank name in the first half, error in the second")
      << 6000 << "113" << QStringList{"30:0=", "5000:5=x"} << 28 << 0 << "3164.00|2800.00|364.00";
  // 1e11 a row at rate 0: the 9000th row (row 9001) reaches 9e14, past what
  // the totals can hold, and so does every row after it.
  QTest::newRow("totals overflow in the second half")
      << 10000 << "100000000000" << QStringList() << 10000 << 9001
      << "899900000000000.00|899900000000000.00|0.00";
}

void TestImport::longListsStopWhereShortOnesDo() {
  QFETCH(int, rows);
  QFETCH(QString, amount);
  QFETCH(QStringList, faults);
  QFETCH(int, lines);
  QFETCH(int, error_row);
  QFETCH(QString, totals);
  // Rows of 113 use 13% tax; the 1e11 rows use rate 0, so their gross equals their net.
  const QString rate = amount == u"113" ? QStringLiteral("0.13") : QStringLiteral("0");
  QList<QStringList> sheet_rows{TemplateHeader()};
  for (int i = 0; i < rows; ++i) {
    // Each name carries its spreadsheet row number: the first goods row is row 2 and is named 件2.
    sheet_rows << Row(QStringLiteral("件%1").arg(i + 2), amount, rate, kRice);
  }
  for (const QString& fault : faults) {
    // A fault "row:column=text" gives a spreadsheet row and a zero-based template column (0 is the
    // name, 5 the amount). sheet_rows[row - 1] is that row because sheet_rows[0] is the header,
    // row 1.
    const int row = fault.section(u':', 0, 0).toInt();
    const int column = fault.section(u':', 1).section(u'=', 0, 0).toInt();
    sheet_rows[row - 1][column] = fault.section(u'=', 1);
  }
  SalesList list;
  const ImportOutcome outcome = Run(list, MakeSheet(sheet_rows));
  QCOMPARE(list.LineCount(), lines);
  QCOMPARE(outcome.error_row, error_row);
  // An error text exists exactly when an error row is reported.
  QCOMPARE(outcome.errors.isEmpty(), error_row == 0);
  // Every fault given is listed, whichever half it lies in.
  for (const QString& fault : faults) {
    const int row = fault.section(u':', 0, 0).toInt();
    // Only amount faults (column 5) on rows that became lines are checked. The last line comes
    // from row lines + 1, hence row < lines + 2; with 28 lines the row 5000 fault is skipped.
    if (fault.section(u':', 1).startsWith(u'5') && row < lines + 2) {
      QVERIFY2(outcome.errors.contains(QStringLiteral("第%1行").arg(row)),
               qPrintable(outcome.errors));
    }
  }
  if (error_row > 0) QVERIFY(outcome.errors.contains(QStringLiteral("第%1行").arg(error_row)));
  QCOMPARE(TotalsText(outcome), totals);
  // Lines of both halves carry their own row's cells and the code's name.
  for (const int line : {0, lines / 2, lines - 1}) {
    if (line < 0 || line >= lines) continue;
    // Line n holds number n + 1 in field 0 and the name from spreadsheet row n + 2, so a line from
    // either half that carried another row's cells would fail here.
    CheckCells(list, {QStringLiteral("%1:0=%2").arg(line).arg(line + 1),
                      QStringLiteral("%1:1=件%2").arg(line).arg(line + 2),
                      QStringLiteral("%1:9=稻谷").arg(line)});
  }
}

// A sheet where every cell is bad gives a message of a box's size: the first
// cells in row order (across both halves), and how many more there are.
void TestImport::manyBadCellsAreCountedNotListed() {
  QList<QStringList> sheet_rows{TemplateHeader()};
  // 50000 rows, each with a grouped amount and a text rate, give two bad cells per row: 100000 in
  // all.
  for (int i = 0; i < 50000; ++i) {
    sheet_rows << Row(QStringLiteral("件%1").arg(i), QStringLiteral("1,200"), QStringLiteral("x"));
  }
  SalesList list;
  const ImportOutcome outcome = Run(list, MakeSheet(sheet_rows));
  QCOMPARE(outcome.error_count, 100000);
  QCOMPARE(outcome.error_row, 2);
  // Only the first cells are spelled out, so the text stays under 4000 characters however many
  // rows are bad.
  QVERIFY2(outcome.errors.size() < 4000, qPrintable(QString::number(outcome.errors.size())));
  // SkipEmptyParts drops the blank line before the closing sentence, which leaves 22 lines.
  const QStringList lines = outcome.errors.split(u'\n', Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 22);  // 20 cells, the count, the closing sentence
  QCOMPARE(lines.at(0), AmountCell(2, QStringLiteral("“1,200”不是有效的数字：请去掉千位分隔符")));
  QCOMPARE(lines.at(1), RateCell(2, QStringLiteral("“x”不是有效的数字：请填写数字")));
  QCOMPARE(lines.at(19), RateCell(11, QStringLiteral("“x”不是有效的数字：请填写数字")));
  // 100000 - 20 = 99980 cells are counted but not listed.
  QCOMPARE(lines.at(20), QStringLiteral("……另有99980处错误未列出（共100000处）。"));
}

// A stop request during a long fill ends both halves; nothing is left running.
void TestImport::longListCanBeStopped() {
  QList<QStringList> sheet_rows{TemplateHeader()};
  for (int i = 0; i < 8000; ++i) {
    sheet_rows << Row(QStringLiteral("件%1").arg(i), QStringLiteral("1"), QStringLiteral("0"));
  }
  const SheetData sheet = MakeSheet(sheet_rows);
  SalesList list;
  // The same flag goes to the import, and the progress callback sets it once 1000 rows are done.
  CancelFlag cancel{false};
  bool cancelled = false;
  // A stop must surface as a Cancelled exception; if the import returns normally, the test fails.
  try {
    ImportSalesSheet(
        list, sheet, SheetSource::FirstReader, {}, catalogue_.get(),
        [&](int done, int) {
          if (done >= 1000) cancel = true;
        },
        &cancel);
  } catch (const Cancelled&) {
    cancelled = true;
  }
  QVERIFY(cancelled);
}

void TestImport::progressBeforeEveryTenthRow() {
  QList<QStringList> rows{TemplateHeader()};
  for (int i = 0; i < 24; ++i) {
    rows << Row(QStringLiteral("件%1").arg(i), QStringLiteral("1"), QStringLiteral("0"));
  }
  // Both readers must report progress at the same rows.
  for (const SheetSource source : {SheetSource::FirstReader, SheetSource::Fallback}) {
    SalesList list;
    QList<QPair<int, int>> calls;
    QList<int> lines_seen;
    ImportSalesSheet(list, MakeSheet(rows), source, {}, nullptr, [&](int done, int total) {
      calls << qMakePair(done, total);
      lines_seen << list.LineCount();
    });
    // Rows 10 and 20 as the spreadsheet numbers them, before they are read.
    QCOMPARE(calls, (QList<QPair<int, int>>{{8, 24}, {18, 24}}));
    // The list already holds all 24 lines at the first call, so the lines exist before any row is
    // read into them.
    QCOMPARE(lines_seen, (QList<int>{24, 24}));
    QCOMPARE(list.LineCount(), 24);
  }
}

void TestImport::fillIsOneBulkUpdate() {
  QList<QStringList> rows{TemplateHeader()};
  for (int i = 0; i < 11; ++i) {
    rows << Row(QStringLiteral("件%1").arg(i), QStringLiteral("1"), QStringLiteral("0"), kRice);
  }
  // Row 13 has an unreadable amount; the import still fills all 12 lines and reports row 13.
  rows << Row(QStringLiteral("坏"), QStringLiteral("x"), QStringLiteral("0"));
  SalesList list;
  // Three old lines make the import empty the list first, which is the first of the two resets
  // counted below.
  list.SetLineCount(3);
  QSignalSpy cells(&list, &SalesList::CellChanged);
  QSignalSpy starts(&list, &SalesList::BulkUpdateStarted);
  QSignalSpy resets(&list, &SalesList::LinesReset);
  QSignalSpy totals(&list, &SalesList::TotalsChanged);
  QList<bool> in_bulk;
  const ImportOutcome outcome =
      ImportSalesSheet(list, MakeSheet(rows), SheetSource::FirstReader, {}, catalogue_.get(),
                       [&](int, int) { in_bulk << list.InBulkUpdate(); });
  QCOMPARE(outcome.error_row, 13);
  QCOMPARE(list.LineCount(), 12);
  // 12 goods rows pass spreadsheet row 10 only once, so exactly one progress call happens, and it
  // must come inside the bulk update.
  QCOMPARE(in_bulk, QList<bool>{true});
  // Cells filled inside the bulk update send no CellChanged, and a single BulkUpdateStarted shows
  // that the whole fill is one update.
  QCOMPARE(cells.count(), 0);
  QCOMPARE(starts.count(), 1);
  QVERIFY(!list.InBulkUpdate());
  // Emptied outside the update, refilled inside: the view is reset twice, not per row.
  QCOMPARE(resets.count(), 2);
  QCOMPARE(totals.count(), 0);  // the caller shows the totals after its boxes
}

void TestImport::messageTexts() {
  QCOMPARE(ImportReportText(Amount::FromYuan(113), Amount::FromYuan(100), Amount::FromYuan(13)),
           QStringLiteral("本开票清单合计数\n\n\u3000含税金额合计：113.00\n不含税金额合计："
                          "100.00\n\u3000\u3000\u3000税额合计：13.00"));
  // A tick is 1/10000 of a yuan, since 5000 ticks show as 0.50. -50 ticks is -0.005 and shows
  // -0.01; 12345671250 ticks is 1234567.125 and shows 1234567.13, so halves round away from zero.
  QCOMPARE(ImportReportText(Amount::FromTicks(-50), Amount::FromTicks(5000),
                            Amount::FromTicks(12345671250)),
           QStringLiteral("本开票清单合计数\n\n\u3000含税金额合计：-0.01\n不含税金额合计："
                          "0.50\n\u3000\u3000\u3000税额合计：1234567.13"));
  QCOMPARE(ImportFileDialogTitle(), QStringLiteral("导入开票销货清单（Excel表格）"));
  // The filter pairs each label with its patterns, with '|' between each label and its patterns
  // and between entries.
  QCOMPARE(ImportFileDialogFilter(),
           QStringLiteral("开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*"));
  QCOMPARE(PriceModeQuestion(),
           QStringLiteral("开票清单Excel表格中的金额可以是【含税价】或【不含税价】，\n\n"
                          "请问这开票清单中的金额是【含税价】吗？"));
}

void TestImport::workbooks_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("fallback");
  QTest::addColumn<bool>("inclusive");
  QTest::addColumn<QString>("warning");
  QTest::addColumn<int>("lines");
  QTest::addColumn<QString>("errors");
  QTest::addColumn<QString>("totals");
  QTest::addColumn<QString>("limit_warning");  // limit item " 十万"
  QTest::addColumn<QStringList>("cells");

  const QString rows_warning = QStringLiteral("开票清单的Excel表不满两行，无数据!");
  const QString none;
  const QString one_row = QStringLiteral("113.00|100.00|13.00");
  // The same rows from the .xlsx and from the .xls that LibreOffice wrote of it.
  auto both = [&](const char* name, bool inclusive, const QString& warning, int lines,
                  const QString& errors, const QString& totals, const QString& limit_warning,
                  const QStringList& cells) {
    // Each fixture name is added twice, as .xlsx and .xls, both through the first reader, so both
    // formats must give the same lines, totals and messages.
    for (const char* ext : {".xlsx", ".xls"}) {
      const QString file = QString::fromLatin1(name) + QString::fromLatin1(ext);
      QTest::newRow(qPrintable(file)) << file << false << inclusive << warning << lines << errors
                                      << totals << limit_warning << cells;
    }
  };
  // Each fallback row names one file and reads it with the office program; these rows expect no
  // limit warning.
  auto fallback = [&](const char* file, bool inclusive, const QString& warning, int lines,
                      const QString& errors, const QString& totals, const QStringList& cells) {
    QTest::newRow(qPrintable(QStringLiteral("fallback ") + QString::fromLatin1(file)))
        << QString::fromLatin1(file) << true << inclusive << warning << lines << errors << totals
        << none << cells;
  };

  // Early ends expect zero lines and no totals; workbooks() returns right after comparing the
  // warning.
  both("header_only", true, rows_warning, 0, none, none, none, {});
  both("last_column_e", true, QStringLiteral("开票清单的Excel表数据有问题，列数不满6列!"), 0, none,
       none, none, {});
  both("six_columns", true, none, 2, none, QStringLiteral("21.30|21.30|0.00"), none,
       {QStringLiteral("0:6=11.3"), QStringLiteral("0:7=<empty>"), QStringLiteral("1:7=<empty>")});
  both("after_column_m", true, none, 3, none, QStringLiteral("130.00|119.26|10.74"), none,
       {QStringLiteral("0:1=大米"), QStringLiteral("0:2=5kg"), QStringLiteral("0:3=袋"),
        QStringLiteral("0:4=2"), QStringLiteral("0:5=50"), QStringLiteral("0:6=100"),
        QStringLiteral("0:7=0.09"), QStringLiteral("0:8=") + kRice, QStringLiteral("0:9=稻谷"),
        QStringLiteral("0:10=A001"), QStringLiteral("0:11=0"), QStringLiteral("0:12=1"),
        QStringLiteral("0:13=免税"), QStringLiteral("0:14=5"), QStringLiteral("1:8=") + kAbsent,
        QStringLiteral("1:9=<empty>"), QStringLiteral("1:14="), QStringLiteral("2:9=谷物")});
  both("amount_1234_567", true, none, 1, none, QStringLiteral("1234.57|1234.57|0.00"), none,
       {QStringLiteral("0:6=1234.57")});
  // Refused, but every row is read: the totals are those of the good rows.
  both("amount_zero", true, none, 3, Refusal({AmountCell(3, QStringLiteral("金额不该为0"))}),
       QStringLiteral("105.00|92.92|12.08"), none,
       {QStringLiteral("1:6=0"), QStringLiteral("2:1=垫片")});
  // As in rows(), 0.004 rounds to zero with the first reader and is refused.
  both("amount_0_004", true, none, 1, Refusal({AmountCell(2, QStringLiteral("金额不该为0"))}),
       QStringLiteral("0.00|0.00|0.00"), none, {QStringLiteral("0:6=0")});
  both("rate_percent_text", true, none, 1,
       Refusal({RateCell(2, QStringLiteral("“13%”不是有效的数字：请写成小数，如0.13"))}),
       QStringLiteral("0.00|0.00|0.00"), none, {QStringLiteral("0:7=<empty>")});
  // A 13% cell with a percent number format is read as 0.13, unlike the percent text refused
  // above.
  both("rate_percent_format", true, none, 1, none, one_row, none, {QStringLiteral("0:7=0.13")});
  // A formula cell gives its computed value, 113.
  both("formula_amount", true, none, 1, none, one_row, none, {QStringLiteral("0:6=113")});
  both("blank_goods_name", true, none, 1, none, one_row, none, {QStringLiteral("0:1=螺丝")});
  both("empty_formatted_row", true, none, 2,
       Refusal({AmountCell(3, QStringLiteral("“”不是有效的数字：单元格为空")),
                RateCell(3, QStringLiteral("“”不是有效的数字：单元格为空"))}),
       one_row, none, {QStringLiteral("1:0=2"), QStringLiteral("1:1=")});
  both("amount_and_rate_errors", true, none, 3,
       Refusal({AmountCell(3, QStringLiteral("“1,200”不是有效的数字：请去掉千位分隔符")),
                RateCell(3, QStringLiteral("“13%”不是有效的数字：请写成小数，如0.13"))}),
       QStringLiteral("118.00|104.42|13.58"), none,
       {QStringLiteral("1:1=螺母"), QStringLiteral("2:1=垫片")});
  // A code stored as a number reads back in scientific notation, which the catalogue does not
  // name.
  both("code_typed_as_number", true, none, 1, none, QStringLiteral("100.00|91.74|8.26"), none,
       {QStringLiteral("0:8=1.01010101E18"), QStringLiteral("0:9=<empty>")});
  both("one_row_113", true, none, 1, none, one_row, none, {});
  both("one_row_100", false, none, 1, none, one_row, none, {});
  // With limit index 2 (100000), a net of exactly 100000.00 passes, while 100000.01 below warns.
  both("net_100000_00", false, none, 2, none, QStringLiteral("113000.00|100000.00|13000.00"), none,
       {});
  both("net_100000_01", false, none, 2, none, QStringLiteral("113000.01|100000.01|13000.00"),
       QStringLiteral("请注意，这张发票的金额合计数超过了设置的发票开票限额【十万】!"), {});
  both("rate_minus_one", true, none, 2, Refusal({RateCell(3, QStringLiteral("税率不该为-1"))}),
       one_row, none, {QStringLiteral("1:7=-1")});

  // The fallback gives the same too-few-rows warning, but its five-column text differs from the
  // first reader's.
  fallback("header_only.xlsx", true, rows_warning, 0, none, none, {});
  fallback("last_column_e.xls", true, QStringLiteral("开票清单的Excel表有问题，列数不满6列!"), 0,
           none, none, {});
  fallback("amount_1234_567.xlsx", true, none, 1, none, QStringLiteral("1234.57|1234.57|0.00"),
           {QStringLiteral("0:6=1234.567")});
  fallback("amount_1234_567.xls", true, none, 1, none, QStringLiteral("1234.57|1234.57|0.00"),
           {QStringLiteral("0:6=1234.567")});
  // The fallback keeps 0.004 unrounded, so it is not refused as it is with the first reader, and
  // the totals round to 0.00.
  fallback("amount_0_004.xlsx", true, none, 1, none, QStringLiteral("0.00|0.00|0.00"),
           {QStringLiteral("0:6=0.004")});
  fallback("rate_percent_format.xls", true, none, 1, none, one_row, {QStringLiteral("0:7=0.13")});
}

void TestImport::workbooks() {
  QFETCH(QString, file);
  QFETCH(bool, fallback);
  QFETCH(bool, inclusive);
  QFETCH(QString, warning);
  QFETCH(int, lines);
  QFETCH(QString, errors);
  QFETCH(QString, totals);
  QFETCH(QString, limit_warning);
  QFETCH(QStringList, cells);
  // Skipped before reading, because ReadWithOffice needs soffice.
  if (fallback && !HaveOffice()) QSKIP("LibreOffice is not installed");
  const QString path = TestDataDir() + QStringLiteral("saleslist/") + file;
  // The sheet is read by the reader that matches the SheetSource that Run passes on.
  const SheetData sheet = fallback ? ReadWithOffice(path) : ReadFirstSheet(path);
  SalesList list;
  list.SetPriceMode(inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive);
  // Limit index 2, the 100000 item, is used for every fixture.
  list.SetLimitIndex(2);
  const ImportOutcome outcome = Run(list, sheet, fallback);
  QCOMPARE(outcome.warning, warning);
  // A warning means no lines were filled, so nothing more is checked.
  if (!warning.isEmpty()) return;
  QCOMPARE(outcome.errors, errors);
  QCOMPARE(list.LineCount(), lines);
  QCOMPARE(TotalsText(outcome), totals);
  QCOMPARE(outcome.limit_warning, limit_warning);
  CheckCells(list, cells);
}

void TestImport::readSalesSheetTakesTheFirstReader() {
  const SalesSheet read =
      ReadSalesSheet(TestDataDir() + QStringLiteral("saleslist/amount_1234_567.xls"));
  // The .xls file is readable by the first reader, so no fallback is tried. The sheet keeps the
  // cell text 1234.567; rounding happens only during the import.
  QCOMPARE(read.source, SheetSource::FirstReader);
  QCOMPARE(read.sheet.Cell(1, 5), QStringLiteral("1234.567"));
}

void TestImport::readSalesSheetFallsBack() {
  if (!HaveOffice()) QSKIP("LibreOffice is not installed");
  const QString ods = TestDataDir() + QStringLiteral("saleslist/fallback_only.ods");
  // The first reader rejects the .ods file with WorkbookError, and ReadSalesSheet then reads it
  // through the office program instead.
  QVERIFY_THROWS_EXCEPTION(WorkbookError, ReadFirstSheet(ods));
  const SalesSheet read = ReadSalesSheet(ods);
  QCOMPARE(read.source, SheetSource::Fallback);
  QCOMPARE(read.sheet.Cell(1, 5), QStringLiteral("113"));
}

// The tests open no window, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
