// tolvane-cli convert --format shudian, end to end: a workbook written here,
// the real program run, the result read back.
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "common/CliSupport.h"
#include "common/TestHome.h"
#include "saleslist/workbook/Workbook.h"

using namespace tolvane;
using tolvane::test::TestHome;

namespace {

// This template has to be present for the exporter to run. Each test that expects an output file
// first copies it from the build directory into the test home, or passes it with --template.
// Without it, the run ends with code 2 and 无法使用数电导入模板.
const QString kTemplateName = QStringLiteral("(V260401版)批量开票-导入开票模板.xlsx");

// "#" marks a number cell, "" no cell.
QList<QStringList> ExampleRows() {
  // The second row has no name fields of its own, and its -22.5 does not become a detail row.
  // WritesWorkbookUnderDefaultName expects 22.50 in column 9 of the first line, with 技术服务费 on the
  // next line. Read as tax-inclusive, 272 − 22.5 = 249.5 at 13% gives tax 28.70. Adding the 500 at
  // rate 0 makes 749.50 in all, which are the totals the split-into-invoices row expects.
  return {{"办公桌", "DK-1400", "张", "#2", "#136", "#272", "#0.13", "1050201", "A-001"},
          {"办公桌", "", "", "", "", "#-22.5", "#0.13", "1050201"},
          {"技术服务费", "", "", "", "", "#500", "#0", "3040203", ""}};
}

using test::WriteWorkbook;
using Result = test::CliResult;

// The workbooks here carry heading codes, which the check before writing
// refuses; it has tests of its own, these are about the exporter.
Result RunCli(const QStringList& args) {
  // Inserts --force directly after "convert", so it precedes the workbook path. Commands other
  // than convert are passed through unchanged.
  QStringList all = args;
  if (all.value(0) == QLatin1String("convert")) all.insert(1, QStringLiteral("--force"));
  return test::RunCli(all);
}

// The address and the phone travel as one argument separated by a space.
// WritesWorkbookUnderDefaultName expects them split into column 10 (东岭市人民路1号) and column 16
// (555-0100). It also expects the reviewer 张三 in column 38 and the payee 李四 in column 37.
const QStringList kBuyerArgs = {"--buyer-name",
                                "东岭商贸有限公司",
                                "--buyer-address-phone",
                                "东岭市人民路1号 555-0100",
                                "--reviewer",
                                "张三",
                                "--payee",
                                "李四"};

}  // namespace

// Each test works in its own TestHome and QTemporaryDir, writes the sheet, runs the real program,
// and reads the written workbook back.
class ShudianCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void WritesWorkbookUnderDefaultName() {
    TestHome home;
    QVERIFY(QFile::copy(test::BuildBinDir() + kTemplateName, home.File(kTemplateName)));
    QTemporaryDir dir;
    // The non-ASCII base name checks that the output name is derived from it. The output is the
    // base name plus "-数电", placed in the same directory.
    const QString workbook = dir.filePath(QStringLiteral("2019年3月.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    const Result r = RunCli(QStringList{"convert", workbook, "--format", "shudian", "--home",
                                        home.Path(), "--tax-exclusive"} +
                            kBuyerArgs);
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const QString written = dir.filePath(QStringLiteral("2019年3月-数电.xlsx"));
    // stdout must carry the full output path immediately followed by a newline and the success
    // message.
    QVERIFY2(r.out.contains(written + QStringLiteral("\n文件导出成功！")), qPrintable(r.out));
    // Only the input and the one output may remain in the directory, so no temporary or side files
    // are left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"2019年3月-数电.xlsx", "2019年3月.xlsx"}));

    // Row 3 is the first row under the template's headings. RowCount 4 means exactly one invoice,
    // and the detail sheet's RowCount 5 means two lines from three sheet rows.
    const SheetData invoices = ReadNamedSheet(written, QStringLiteral("1-发票基本信息"));
    QCOMPARE(invoices.Cell(3, 1), QStringLiteral("普通发票"));
    QCOMPARE(invoices.Cell(3, 3), QStringLiteral("否"));
    QCOMPARE(invoices.Cell(3, 5), QStringLiteral("东岭商贸有限公司"));
    QCOMPARE(invoices.Cell(3, 10), QStringLiteral("东岭市人民路1号"));
    QCOMPARE(invoices.Cell(3, 16), QStringLiteral("555-0100"));
    QCOMPARE(invoices.Cell(3, 37), QStringLiteral("李四"));
    QCOMPARE(invoices.Cell(3, 38), QStringLiteral("张三"));
    QCOMPARE(invoices.RowCount(), 4);
    const SheetData lines = ReadNamedSheet(written, QStringLiteral("2-发票明细信息"));
    // Column 0 ties each detail line to its invoice, so both sheets must hold the same value
    // there.
    QCOMPARE(lines.Cell(3, 0), invoices.Cell(3, 0));
    // The seven-digit code from the sheet is written padded with zeros to 19 digits.
    QCOMPARE(lines.Cell(3, 2), QStringLiteral("1050201000000000000"));
    QCOMPARE(lines.Cell(3, 7), QStringLiteral("272.00"));
    QCOMPARE(lines.Cell(3, 9), QStringLiteral("22.50"));
    QCOMPARE(lines.Cell(4, 1), QStringLiteral("技术服务费"));
    QCOMPARE(lines.RowCount(), 5);
  }

  // The policy columns option reaches the workbook: the sheet's 不征税 is
  // written as such, and without the option the zero rate is 免税 with a
  // warning that says so.
  void PolicyColumnsReachTheWorkbook_data() {
    QTest::addColumn<bool>("use_columns");
    QTest::addColumn<QString>("type");
    QTest::newRow("fixed marks") << false << "免税";
    QTest::newRow("--use-policy-columns") << true << "不征税";
  }
  void PolicyColumnsReachTheWorkbook() {
    QFETCH(bool, use_columns);
    QFETCH(QString, type);
    TestHome home;
    QVERIFY(QFile::copy(test::BuildBinDir() + kTemplateName, home.File(kTemplateName)));
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    QList<QStringList> rows = ExampleRows();
    // Appends three cells after the last column of the 技术服务费 row. The test expects 是 in column 10
    // of its detail line and quotes the "2" in the warning. 不征税 reaches column 11 only with
    // --use-policy-columns.
    rows[2] << "1"
            << "2"
            << "不征税";
    WriteWorkbook(workbook, rows);
    QStringList args =
        QStringList{"convert", workbook, "--format", "shudian", "--home", home.Path()} + kBuyerArgs;
    if (use_columns) args << "--use-policy-columns";
    const Result r = RunCli(args);
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const SheetData lines = ReadNamedSheet(dir.filePath(QStringLiteral("list-数电.xlsx")),
                                           QStringLiteral("2-发票明细信息"));
    QCOMPARE(lines.Cell(4, 8), QStringLiteral("0"));
    QCOMPARE(lines.Cell(4, 10), QStringLiteral("是"));
    QCOMPARE(lines.Cell(4, 11), type);
    // The warning goes to stderr. It appears exactly when the option is absent, and never when it
    // is present.
    QCOMPARE(r.err.contains(
                 QStringLiteral("第4行\t警告\t表中零税率标识为“2”，但数电导入表按“免税”开具")),
             !use_columns);
  }

  // Each row gives the expected exit code. Code 0 means written, 1 means refused by a check on the
  // invoice data (a 专票 without the buyer's tax number), and 2 means a bad option or a missing
  // template.
  void Outcomes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("with_template");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("in_output");
    QTest::addColumn<bool>("written");
    QTest::newRow("专票 without tax number")
        << QStringList{"--format", "shudian", "--invoice-type", "special"} << true << 1
        << "开具专票必须填写购货单位的纳税人识别号" << false;
    QTest::newRow("专票 with tax number")
        << QStringList{"--format=shudian", "--invoice-type", "special", "--buyer-tax-number",
                       "913300001234567890"}
        << true << 0 << "文件导出成功" << true;
    // With at most two lines per invoice, the sale becomes two invoices. The printed totals still
    // cover all rows.
    QTest::newRow("split into invoices")
        << QStringList{"--format", "shudian", "--max-lines", "2"} << true << 0
        << "文件导出成功！共 2 张发票，不含税金额 720.80，税额 28.70，价税合计 749.50。" << true;
    QTest::newRow("no template beside the program")
        << QStringList{"--format", "shudian"} << false << 2 << "无法使用数电导入模板" << false;
    // with_template is false here, so success depends only on the --template path.
    QTest::newRow("template named")
        << QStringList{"--format", "shudian", "--template", test::BuildBinDir() + kTemplateName}
        << false << 0 << "文件导出成功" << true;
    QTest::newRow("unknown format")
        << QStringList{"--format", "xls"} << true << 2 << "--format 只能是 kp 或 shudian" << false;
    QTest::newRow("unknown invoice type")
        << QStringList{"--format", "shudian", "--invoice-type", "vat"} << true << 2
        << "--invoice-type 只能是 normal" << false;
  }
  void Outcomes() {
    QFETCH(QStringList, args);
    QFETCH(bool, with_template);
    QFETCH(int, exit_code);
    QFETCH(QString, in_output);
    QFETCH(bool, written);
    TestHome home;
    if (with_template) {
      QVERIFY(QFile::copy(test::BuildBinDir() + kTemplateName, home.File(kTemplateName)));
    }
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    const Result r =
        RunCli(QStringList{"convert", workbook, "--home", home.Path()} + kBuyerArgs + args);
    QVERIFY2(r.exit_code == exit_code, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(in_output), qPrintable(r.out + r.err));
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("list-数电.xlsx"))), written);
    // No list.xml may appear for any row, failing ones included.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("list.xml"))));
  }

  // The window's settings file (tolvane.ini) gives the invoice type,
  // reviewer and payee; the CLI's own options override it, and a file named
  // after the CLI is not what the window writes.
  void WindowSettingsApplyAndOptionsOverride_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QString>("reviewer");
    QTest::newRow("settings alone") << QStringList{} << "增值税专用发票"
                                    << "赵六"
                                    << "王五";
    QTest::newRow("options override")
        << QStringList{"--invoice-type", "normal", "--reviewer", "张三"} << "普通发票"
        << "赵六"
        << "张三";
  }
  void WindowSettingsApplyAndOptionsOverride() {
    QFETCH(QStringList, args);
    QFETCH(QString, type);
    QFETCH(QString, payee);
    QFETCH(QString, reviewer);
    TestHome home;
    QVERIFY(QFile::copy(test::BuildBinDir() + kTemplateName, home.File(kTemplateName)));
    // The settings are written in GB18030, the encoding the program must read them in.
    const auto write = [](const QString& path, const QString& text) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QStringEncoder("GB18030").encode(text));
    };
    // The expected values tie the keys to the columns. SHR=赵六 becomes the payee (column 37),
    // FHR=王五 the reviewer (column 38), and FPLX=1 the type 增值税专用发票.
    write(home.File("tolvane.ini"), "[FPSetup]\r\nFHR=王五\r\nSHR=赵六\r\nFPLX=1\r\n");
    // Every value here is wrong on purpose. If this file were read, the comparisons would fail.
    write(home.File("tolvane-cli.ini"), "[FPSetup]\r\nFHR=错\r\nSHR=错\r\nFPLX=0\r\n");
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    // The buyer's tax number is given because the settings alone make the invoice a 专票, which
    // refuses to export without it.
    const Result r = RunCli(QStringList{"convert", workbook, "--home", home.Path(), "--format",
                                        "shudian", "--buyer-name", "东岭商贸有限公司",
                                        "--buyer-tax-number", "913300001234567890"} +
                            args);
    QVERIFY2(r.exit_code == 0, qPrintable(r.out + r.err));
    const SheetData invoices = ReadNamedSheet(dir.filePath(QStringLiteral("list-数电.xlsx")),
                                              QStringLiteral("1-发票基本信息"));
    QCOMPARE(invoices.Cell(3, 1), type);
    QCOMPARE(invoices.Cell(3, 37), payee);
    QCOMPARE(invoices.Cell(3, 38), reviewer);
  }
};

QTEST_MAIN(ShudianCliTest)
#include "tst_shudiancli.moc"
