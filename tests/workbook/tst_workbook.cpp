// The workbook readers on small files made to show one case each
// (tests/data/workbook/make_fixtures.py writes them).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestHome.h"
#include "saleslist/workbook/Workbook.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::TestDataDir;

namespace {

QString Fixture(const QString& name) { return TestDataDir() + QStringLiteral("workbook/") + name; }

// "C7" as row 6, column 2.
std::pair<int, int> Address(const QString& ref) {
  int col = 0;
  int i = 0;
  while (i < ref.size() && ref.at(i).isLetter()) col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
  return {ref.mid(i).toInt() - 1, col - 1};
}

QString ReadError(const std::function<void()>& read) {
  try {
    read();
  } catch (const WorkbookError& e) {
    return e.Message();
  }
  return QString();
}

bool HaveOffice() {
  return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
         !QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty();
}

}  // namespace

class TestWorkbook : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cellText_data();
  void cellText();
  void extent_data();
  void extent();
  void formatDecidesNotExtension_data();
  void formatDecidesNotExtension();
  void unreadable_data();
  void unreadable();
  void sheetDataStorage();
  void cliSheet_data();
  void cliSheet();
  void fallback_data();
  void fallback();
  void fallbackWithoutOffice();
  void fallbackRefusesForeignFiles();
};

void TestWorkbook::cellText_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("cell");
  QTest::addColumn<QString>("text");
  const auto row = [](const char* file, const char* cell, const QString& text) {
    QTest::addRow("%s %s", file, cell)
        << QString::fromLatin1(file) << QString::fromLatin1(cell) << text;
  };
  const char* x = "cell-types.xlsx";
  row(x, "A1", QStringLiteral("名称"));
  row(x, "B1", QStringLiteral("Rich text"));    // runs joined
  row(x, "C1", QStringLiteral("東京"));         // phonetic run left out
  row(x, "D1", QStringLiteral("a\rb\tc"));      // _xHHHH_ decoded
  row(x, "E1", QStringLiteral("_x000D_"));      // _x005F_ escapes the escape
  row(x, "F1", QString());                      // empty shared string
  row(x, "G1", QStringLiteral(" lead 和尾"));   // spaces kept
  row(x, "A2", QStringLiteral("内联文本"));     // inline string, runs, no phonetic
  row(x, "B2", QStringLiteral("公式文本"));     // cached text result
  row(x, "C2", QStringLiteral("3"));            // cached number result
  row(x, "D2", QStringLiteral("TRUE"));         // cached boolean result
  row(x, "E2", QStringLiteral("#DIV/0!"));      // cached error result
  row(x, "F2", QString());                      // formula without a cached value
  row(x, "G2", QStringLiteral("FALSE"));        // boolean constant
  row(x, "H2", QStringLiteral("line\nbreak"));  // escape in a cached text result
  row(x, "I2", QStringLiteral("in\tline"));     // escape in an inline string
  row(x, "A3", QStringLiteral("1234.567"));
  row(x, "B3", QStringLiteral("0.13"));         // formatted as 13.00 %
  row(x, "C3", QStringLiteral("1.050201E18"));  // a 19-digit code typed as number
  row(x, "D3", QStringLiteral("1E-7"));
  row(x, "E3", QStringLiteral("44197"));                // ISO date as its serial
  row(x, "F3", QStringLiteral("1.23456789012346E17"));  // 15 significant digits
  row(x, "G3", QStringLiteral("0.3"));                  // binary noise rounded away
  row(x, "H3", QStringLiteral("-42"));
  row(x, "I3", QStringLiteral("44197.5"));
  row(x, "A5", QString());   // formatting only
  row(x, "Z99", QString());  // beyond the sheet

  const char* n = "no-references.xlsx";
  row(n, "A1", QStringLiteral("a"));
  row(n, "B1", QStringLiteral("1"));  // a cell without r follows the previous one
  row(n, "B3", QStringLiteral("2"));
  row(n, "C3", QStringLiteral("3"));
  row(n, "A4", QStringLiteral("4"));  // a row without r follows the previous row

  const char* o = "out-of-order.xlsx";
  row(o, "A1", QStringLiteral("1"));
  row(o, "B1", QStringLiteral("first"));
  row(o, "C1", QStringLiteral("5"));
  row(o, "B2", QStringLiteral("new"));  // the later of two cells counts
  row(o, "C2", QString());              // ... also when it only carries formatting
  row(o, "A3", QStringLiteral("3"));

  row("giant-dimension.xlsx", "A1", QStringLiteral("top"));
  row("giant-dimension.xlsx", "XFC1048576", QStringLiteral("7"));
  row("backslash-names.xlsx", "A1", QStringLiteral("反斜杠"));
  row("backslash-names.xlsx", "B1", QStringLiteral("2.5"));
  // The first sheet in workbook order that is neither a chart sheet nor a
  // macro sheet, wherever its part lies.
  row("sheet-order.xlsx", "A1", QStringLiteral("第一个工作表"));

  const char* b = "biff8-types.xls";
  row(b, "A1", QStringLiteral("品名"));
  row(b, "B1", QStringLiteral("Rich text"));
  row(b, "C1", QStringLiteral("東京"));
  // Strings of the SST that go on in CONTINUE records, switching between
  // 8-bit and 16-bit characters there.
  row(b, "D1", QStringLiteral("abcdefghij中文后缀"));
  row(b, "E1", QStringLiteral("税收分类编码xyzxyzxyz"));
  row(b, "F1", QString());
  row(b, "G1", QStringLiteral("last string ends the table"));
  row(b, "H1", QStringLiteral("标签Label"));  // LABEL
  row(b, "A2", QStringLiteral("1234.567"));   // NUMBER
  row(b, "B2", QStringLiteral("0.13"));       // RK, hundredths
  row(b, "C2", QStringLiteral("-7"));         // RK, integer
  row(b, "D2", QStringLiteral("2.5"));        // RK, shortened double
  row(b, "E2", QStringLiteral("1.050201E18"));
  row(b, "A3", QStringLiteral("1"));  // MULRK
  row(b, "B3", QStringLiteral("12.34"));
  row(b, "C3", QStringLiteral("1000000"));
  row(b, "D3", QStringLiteral("0.5"));
  row(b, "A4", QStringLiteral("TRUE"));  // BOOLERR
  row(b, "B4", QStringLiteral("#DIV/0!"));
  row(b, "C4", QStringLiteral("#N/A"));
  row(b, "A5", QStringLiteral("3"));         // FORMULA, number
  row(b, "B5", QStringLiteral("公式文本"));  // FORMULA, then SHRFMLA, then STRING
  row(b, "C5", QStringLiteral("TRUE"));
  row(b, "D5", QStringLiteral("#DIV/0!"));
  row(b, "E5", QString());                                                  // empty text result
  row(b, "F5", QString(30, u'x') + QStringLiteral("长文本").repeated(10));  // STRING + CONTINUE
  row(b, "G5", QString());  // its STRING record never came
  row(b, "A7", QString());  // BLANK

  const char* g = "biff5-gbk.xls";
  row(g, "A1", QStringLiteral("货物名称"));  // LABEL in code page 936
  row(g, "B1", QStringLiteral("Spec"));
  row(g, "A2", QStringLiteral("0.13"));
  row(g, "B2", QStringLiteral("100"));
  row(g, "C2", QStringLiteral("计算结果"));  // the cached result, not what the formula gives now
}

void TestWorkbook::cellText() {
  QFETCH(QString, file);
  QFETCH(QString, cell);
  QFETCH(QString, text);
  const SheetData sheet = ReadFirstSheet(Fixture(file));
  const auto [row, col] = Address(cell);
  QCOMPARE(sheet.Cell(row, col), text);
}

void TestWorkbook::extent_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("stored");
  // Formatting-only cells (K6 here, BLANK/MULBLANK in the .xls) count for
  // the extent; a row element without cells does not.
  QTest::newRow("xlsx formatted cells") << "cell-types.xlsx" << 6 << 11 << 23;
  QTest::newRow("xlsx without references") << "no-references.xlsx" << 4 << 3 << 5;
  QTest::newRow("xlsx out of order") << "out-of-order.xlsx" << 3 << 3 << 5;
  // All of Excel's grid at the cost of two cells.
  QTest::newRow("xlsx giant extent") << "giant-dimension.xlsx" << 1048576 << 16384 << 2;
  QTest::newRow("xlsx backslashes") << "backslash-names.xlsx" << 1 << 2 << 2;
  QTest::newRow("xlsx sheet order") << "sheet-order.xlsx" << 1 << 1 << 1;
  // DIMENSION claims 65536 x 256: only the cells count.
  QTest::newRow("biff8") << "biff8-types.xls" << 7 << 10 << 24;
  QTest::newRow("biff8 plain") << "biff8-plain.xls" << 3 << 3 << 7;
  QTest::newRow("biff5") << "biff5-gbk.xls" << 2 << 3 << 5;
}

void TestWorkbook::extent() {
  QFETCH(QString, file);
  QFETCH(int, rows);
  QFETCH(int, columns);
  QFETCH(int, stored);
  const SheetData sheet = ReadFirstSheet(Fixture(file));
  QCOMPARE(sheet.RowCount(), rows);
  QCOMPARE(sheet.ColumnCount(), columns);
  QCOMPARE(sheet.CellCount(), stored);
}

void TestWorkbook::formatDecidesNotExtension_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("as");
  QTest::newRow("xls named .xlsx") << "biff8-plain.xls"
                                   << "renamed.xlsx";
  QTest::newRow("xlsx named .xls") << "no-references.xlsx"
                                   << "renamed.xls";
  QTest::newRow("xlsx without extension") << "cell-types.xlsx"
                                          << "renamed";
}

void TestWorkbook::formatDecidesNotExtension() {
  QFETCH(QString, file);
  QFETCH(QString, as);
  QTemporaryDir dir;
  const QString copy = dir.filePath(as);
  QVERIFY(QFile::copy(Fixture(file), copy));
  const SheetData original = ReadFirstSheet(Fixture(file));
  const SheetData renamed = ReadFirstSheet(copy);
  QCOMPARE(renamed.RowCount(), original.RowCount());
  QCOMPARE(renamed.ColumnCount(), original.ColumnCount());
  QCOMPARE(renamed.CellCount(), original.CellCount());
  QVERIFY(original.CellCount() > 0);
  original.ForEachCell([&](int row, int col, QStringView text) {
    QCOMPARE(renamed.Cell(row, col), text.toString());
  });
}

void TestWorkbook::unreadable_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("reason");
  const QString damaged = QStringLiteral("文件不完整或已损坏");
  const QString encrypted = QStringLiteral("文件已加密");
  const QString foreign = QStringLiteral("不是Excel工作簿");
  QTest::newRow("xlsx cut short") << "truncated.xlsx" << damaged;
  QTest::newRow("xlsx sheet part cut short") << "cut-sheet-part.xlsx" << damaged;
  QTest::newRow("xlsx string index out of range") << "bad-string-index.xlsx" << damaged;
  QTest::newRow("zip without a workbook") << "zip-not-workbook.xlsx" << foreign;
  QTest::newRow("encrypted package") << "encrypted-package.xlsx" << encrypted;
  QTest::newRow("xls with FILEPASS") << "biff8-filepass.xls" << encrypted;
  QTest::newRow("xls compound file cut short") << "truncated.xls" << damaged;
  QTest::newRow("xls stream ending inside a record") << "cut-record.xls" << damaged;
  QTest::newRow("xls error code that is none") << "bad-error-code.xls" << damaged;
  QTest::newRow("compound file of another kind") << "word-document.xls" << foreign;
  QTest::newRow("text file") << "text-file.xls" << foreign;
  QTest::newRow("Excel 4.0") << "excel4.xls" << QStringLiteral("Excel 4.0");
  QTest::newRow("missing file") << "no-such-file.xlsx" << QStringLiteral("无法打开文件");
}

void TestWorkbook::unreadable() {
  QFETCH(QString, file);
  QFETCH(QString, reason);
  const QString message = ReadError([&] { ReadFirstSheet(Fixture(file)); });
  QVERIFY2(message.contains(reason), qPrintable(message));
  QVERIFY2(message.contains(file), qPrintable(message));
}

void TestWorkbook::sheetDataStorage() {
  // The import's own tests build sheets by hand: the storage must behave as
  // a plain map whatever the order of the cells.
  SheetData sheet;
  sheet.SetCell(5, 2, QStringLiteral("c"));
  sheet.SetCell(0, 0, QStringLiteral("a"));
  sheet.SetCell(5, 0, QStringLiteral("b"));
  sheet.SetCell(0, 0, QStringLiteral("A"));  // replaced
  sheet.SetCell(3, 7, QString());            // widens the extent, stores nothing
  QCOMPARE(sheet.RowCount(), 6);
  QCOMPARE(sheet.ColumnCount(), 8);
  QCOMPARE(sheet.CellCount(), 3);
  QCOMPARE(sheet.Cell(0, 0), QStringLiteral("A"));
  QCOMPARE(sheet.Cell(5, 0), QStringLiteral("b"));
  QCOMPARE(sheet.Cell(5, 1), QString());
  QCOMPARE(sheet.Cell(-1, 0), QString());
  QStringList seen;
  sheet.ForEachCell([&](int row, int col, QStringView text) {
    seen << QStringLiteral("%1,%2=%3").arg(row).arg(col).arg(text);
  });
  QCOMPARE(seen, QStringList({"0,0=A", "5,0=b", "5,2=c"}));
  sheet.SetCell(5, 0, QString());  // emptied
  QCOMPARE(sheet.Cell(5, 0), QString());
  QCOMPARE(sheet.CellCount(), 2);
  sheet.SetExtent(2, 2);
  QCOMPARE(sheet.RowCount(), 2);
  QCOMPARE(sheet.Cell(5, 2), QStringLiteral("c"));
}

void TestWorkbook::cliSheet_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("stdoutLines");
  QTest::addColumn<QString>("stderrText");
  QTest::newRow("cells") << "cell-types.xlsx" << 0
                         << QStringList{"rows\t6",       "columns\t11",      "A1\t名称",
                                        "D1\ta\\rb\\tc", "H2\tline\\nbreak", "C3\t1.050201E18"}
                         << QString();
  QTest::newRow("error") << "biff8-filepass.xls" << 2 << QStringList()
                         << QStringLiteral("文件已加密");
}

void TestWorkbook::cliSheet() {
  QFETCH(QString, file);
  QFETCH(int, exitCode);
  QFETCH(QStringList, stdoutLines);
  QFETCH(QString, stderrText);
  QProcess cli;
  cli.start(BuildBinDir() + QStringLiteral("tolvane-cli"),
            {QStringLiteral("sheet"), Fixture(file)});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), exitCode);
  const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n');
  for (const QString& line : stdoutLines) QVERIFY2(lines.contains(line), qPrintable(line));
  if (stdoutLines.isEmpty()) QCOMPARE(lines, QStringList{QString()});
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  QVERIFY2(stderrText.isEmpty() ? err.isEmpty() : err.contains(stderrText), qPrintable(err));
}

void TestWorkbook::fallback_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("columns");
  QTest::addColumn<QStringList>("cells");  // "B4=1234.567"
  // The .xls: its first and only sheet, A1:C3.
  QTest::newRow("xls") << "biff8-plain.xls" << 3 << 3
                       << QStringList{"A1=品名", "C1=金额", "A2=1234.567",
                                      "B2=0.13", "C2=3",    "A3=第三行"};
  // The .xlsx: the active (second) sheet; its used range B3:D5 is 3 x 3,
  // and cells are still addressed from A1.
  QTest::newRow("xlsx active sheet")
      << "fallback-active.xlsx" << 3 << 3
      << QStringList{"A1=", "B3=品名", "B4=1234.567", "C4=0.13", "D5=3"};
}

void TestWorkbook::fallback() {
  if (!HaveOffice()) QSKIP("LibreOffice is not installed");
  QFETCH(QString, file);
  QFETCH(int, rows);
  QFETCH(int, columns);
  QFETCH(QStringList, cells);
  // The conversion's temporary folder and profile go away afterwards.
  QTemporaryDir temp;
  const QByteArray old_tmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", temp.path().toLocal8Bit());
  SheetData sheet;
  const QString message = ReadError([&] { sheet = ReadWithOffice(Fixture(file)); });
  qputenv("TMPDIR", old_tmp);
  QVERIFY2(message.isEmpty(), qPrintable(message));
  QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  QCOMPARE(sheet.RowCount(), rows);
  QCOMPARE(sheet.ColumnCount(), columns);
  for (const QString& expected : cells) {
    const QString ref = expected.section(u'=', 0, 0);
    const auto [row, col] = Address(ref);
    QCOMPARE(ref + u'=' + sheet.Cell(row, col), expected);
  }
}

void TestWorkbook::fallbackWithoutOffice() {
  QTemporaryDir empty;
  const QByteArray old_path = qgetenv("PATH");
  qputenv("PATH", empty.path().toLocal8Bit());
  const QString message = ReadError([] { ReadWithOffice(Fixture("biff8-plain.xls")); });
  qputenv("PATH", old_path);
  QVERIFY2(message.contains(QStringLiteral("没有安装LibreOffice")), qPrintable(message));
  QVERIFY2(message.contains(QStringLiteral("biff8-plain.xls")), qPrintable(message));
}

void TestWorkbook::fallbackRefusesForeignFiles() {
  // Left to guess, LibreOffice opens any bytes as text; the fallback names
  // the format, so what is no workbook is refused before LibreOffice runs.
  const QString message = ReadError([] { ReadWithOffice(Fixture("text-file.xls")); });
  QVERIFY2(message.contains(QStringLiteral("不是Excel工作簿")), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
