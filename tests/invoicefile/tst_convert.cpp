// tolvane-cli convert, end to end: a workbook written here, the real program run.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Codec.h"
#include "base/SystemText.h"
#include "common/CliSupport.h"
#include "common/FileFaults.h"
#include "common/TestHome.h"
#include "store/Database.h"
#include "store/Schema.h"

using namespace tolvane;
using tolvane::test::TestHome;

namespace {

// The two lines of the documented example: "#" marks a number cell, "" no cell.
// Its codes are category headings, which the check before writing refuses.
QList<QStringList> DocumentedExampleRows() {
  // Cell order as the data rows use it: index 4 unit price, 5 amount, 6 rate, 7 tax code. The
  // first line has 2 × 136 = 272. The second has only an amount, a zero rate and a code.
  return {{"办公桌", "DK-1400", "张", "#2", "#136", "#272", "#0.13", "1050201", "A-001"},
          {"技术服务费", "", "", "", "", "#500", "#0", "3040203", ""}};
}

// The same lines with codes the check finds nothing in (the second one a code
// of the 2026 list, which gives no rate).
QList<QStringList> ExampleRows() {
  // Only index 7, the tax code, differs from the documented lines.
  QList<QStringList> rows = DocumentedExampleRows();
  rows[0][7] = QStringLiteral("1050201010000000000");
  rows[1][7] = QStringLiteral("1030402040101010486");
  return rows;
}

using Result = test::CliResult;
using test::RunCli;
using test::WriteWorkbook;

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are listed too, so a leftover temporary file would break the comparisons. Sorting
// by name keeps the expected lists order-stable.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Buyer, reviewer, payee and code-version details, appended after the workbook and --home in runs
// that must match a fixture byte for byte.
const QStringList kExampleHeaderArgs = {"--buyer-name",
                                        "东岭商贸有限公司",
                                        "--buyer-tax-number",
                                        "91330000MA0000000X",
                                        "--buyer-bank-account",
                                        "东岭银行人民路支行 1200-0001",
                                        "--buyer-address-phone",
                                        "东岭市人民路1号 555-0100",
                                        "--reviewer",
                                        "张三",
                                        "--payee",
                                        "李四",
                                        "--code-version",
                                        "30.0"};

}  // namespace

class ConvertTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row picks the tax mode and the fixture under the test data folder that the output must
  // equal.
  void ExampleWorkbookGivesExampleFile_data() {
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("tax inclusive") << false << "two-lines-tax-inclusive.xml";
    QTest::newRow("tax exclusive") << true << "two-lines-tax-exclusive.xml";
  }
  void ExampleWorkbookGivesExampleFile() {
    QFETCH(bool, exclusive);
    QFETCH(QString, fixture);
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("2019年3月.xlsx"));
    WriteWorkbook(workbook, DocumentedExampleRows());
    // The check's errors (the headings) are overridden: the file is still the example's.
    QStringList args = {"convert", workbook, "--home", home.Path(), "--force"};
    args += kExampleHeaderArgs;
    if (exclusive) args << "--tax-exclusive";
    const Result r = RunCli(args);
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const QString written = dir.filePath(QStringLiteral("2019年3月.xml"));
    QVERIFY(r.out.contains(QStringLiteral("本开票清单合计数")));
    // The output path is printed on its own line, right before the success line.
    QVERIFY(r.out.contains(written + QStringLiteral("\n文件导出成功！")));

    // Everything but the document number is the documented example, byte for byte.
    QByteArray bytes = ReadAll(written);
    // The document number is 14 digits and differs on every run, so it is replaced by the value
    // stored in the fixture. Latin-1 maps each byte to one character, so the replacement and
    // toLatin1 give back every other byte unchanged.
    static const QRegularExpression djh(QStringLiteral("<Djh>\\d{14}</Djh>"));
    QString text = QString::fromLatin1(bytes);
    QVERIFY(text.contains(djh));
    text.replace(djh, QStringLiteral("<Djh>20240105143012</Djh>"));
    QCOMPARE(text.toLatin1(), ReadAll(test::TestDataDir() + "invoicefile/" + fixture));
    // Only the workbook and the invoice file are left: no backup or temporary file stays in the
    // folder.
    QCOMPARE(FilesIn(dir.path()), QStringList({"2019年3月.xlsx", "2019年3月.xml"}));
  }

  void Outcomes_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("args");
    // Across these rows, exit code 0 means written, 1 means the list was refused, and 2 means a
    // usage, environment or option error.
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("in_stdout");
    QTest::addColumn<QString>("in_stderr");
    QTest::addColumn<bool>("written");

    // Each variant changes one cell of ExampleRows. The amount "1,200" lacks "#", so it is a text
    // cell with a thousands separator. The others are an empty code, a non-numeric price, and an
    // amount of 2000.
    QList<QStringList> bad_amount = ExampleRows();
    bad_amount[1][5] = QStringLiteral("1,200");
    QList<QStringList> no_code = ExampleRows();
    no_code[1][7] = QString();
    QList<QStringList> bad_price = ExampleRows();
    bad_price[0][4] = QStringLiteral("abc");
    QList<QStringList> big = ExampleRows();
    big[1][5] = QStringLiteral("#2000");

    // The refusal names the sheet position: list line index 1 is workbook row 3, column F, because
    // the header is row 1.
    QTest::newRow("refused row") << bad_amount << QStringList() << 1 << ""
                                 << "Excel表的第3行，第6列(F列)是金额，应该为数字！请参照模板填写。"
                                    "【“1,200”不是有效的数字：请去掉千位分隔符】"
                                 << false;
    // The same line appears as 第3行 in the check's finding but as 第 2 行 in the forced refusal. The
    // check counts sheet rows and the forced message counts list lines. Totals are printed before
    // the refusal in both cases.
    QTest::newRow("missing tax code") << no_code << QStringList() << 1 << "本开票清单合计数"
                                      << "第3行\t错误\t未填写税收分类编码" << false;
    QTest::newRow("missing tax code, forced")
        << no_code << QStringList{"--force"} << 1 << "本开票清单合计数"
        << "开票清单的第 2 行未填写【税收分类编码】,无法生成开票文件！" << false;
    // A price that is no number stops before any totals are printed, so stdout stays empty.
    // --force does not get past it.
    QTest::newRow("unit price not a number") << bad_price << QStringList() << 1 << ""
                                             << "第2行\t错误\t单价“abc”不是数字" << false;
    QTest::newRow("unit price not a number, forced")
        << bad_price << QStringList{"--force"} << 1 << ""
        << "“abc”不是有效的数字" << false;
    // An empty list gives a workbook with only its header row.
    QTest::newRow("header only") << QList<QStringList>() << QStringList() << 1 << ""
                                 << "开票清单的Excel表不满两行，无数据!" << false;
    // With --limit-index 0, the limit named 一千 applies. An amount of 2000 only warns: the file is
    // still written and the exit code is 0.
    QTest::newRow("over the limit still writes")
        << big << QStringList{"--limit-index", "0"} << 0 << "文件导出成功！"
        << "请注意，这张发票的金额合计数超过了设置的发票开票限额【一千】!" << true;
    // --assign-codes with no goods tables in the home ends with exit 2 before anything is written.
    // AssignCodesFillsMissingCodes creates those tables first.
    QTest::newRow("goods library missing") << no_code << QStringList{"--assign-codes"} << 2 << ""
                                           << "请先导入自定义商品，再执行自动赋码！" << false;
    // Index 5 is rejected as out of range, and the message names the option.
    QTest::newRow("limit index out of range")
        << ExampleRows() << QStringList{"--limit-index", "5"} << 2 << ""
        << "--limit-index" << false;
    QTest::newRow("unknown option") << ExampleRows() << QStringList{"--fast"} << 2 << ""
                                    << "未知选项 --fast" << false;
  }
  void Outcomes() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, in_stdout);
    QFETCH(QString, in_stderr);
    QFETCH(bool, written);
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, rows);
    // The row's own options are appended after the workbook and --home.
    const Result r = RunCli(QStringList{"convert", workbook, "--home", home.Path()} + args);
    QVERIFY2(r.exit_code == exit_code, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(in_stdout), qPrintable(r.out));
    QVERIFY2(r.err.contains(in_stderr), qPrintable(r.err));
    // written tells whether list.xml must exist beside the workbook afterwards.
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("list.xml"))), written);
    // A terminal gets plain lines: no carriage returns, no blank line first.
    QVERIFY2(!r.out.contains(u'\r') && !r.err.contains(u'\r'), qPrintable(r.out + r.err));
    QVERIFY(!r.out.startsWith(u'\n') && !r.err.startsWith(u'\n'));
  }

  // Without data.dll no code is checked: the check's error stops the write
  // unless --force overrides it.
  void MissingCatalogueNeedsForce_data() {
    QTest::addColumn<bool>("force");
    QTest::newRow("refused") << false;
    QTest::newRow("forced") << true;
  }
  void MissingCatalogueNeedsForce() {
    QFETCH(bool, force);
    // Both rows expect the missing-library message. --force changes only the exit code (1 to 0)
    // and whether list.xml appears.
    TestHome home(false);
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    QStringList args{"convert", workbook, "--home", home.Path()};
    if (force) args << "--force";
    const Result r = RunCli(args + kExampleHeaderArgs);
    QVERIFY2(r.exit_code == (force ? 0 : 1), qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("编码库缺失，无法核对编码")), qPrintable(r.err));
    QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("list.xml"))), force);
  }

  void RefusalLeavesExistingFile() {
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    QList<QStringList> rows = ExampleRows();
    // A code of two spaces is refused like a missing one, ending the run with exit 1.
    rows[0][7] = QStringLiteral("  ");
    WriteWorkbook(workbook, rows);
    const QString out = dir.filePath(QStringLiteral("chosen.xml"));
    QFile f(out);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("earlier invoice");
    f.close();
    // -o points at a file that already holds other content, which must survive the refusal.
    const Result r = RunCli({"convert", workbook, "-o", out, "--home", home.Path()});
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(ReadAll(out), QByteArray("earlier invoice"));
    // No temporary file is left beside the kept one.
    QCOMPARE(FilesIn(dir.path()), QStringList({"chosen.xml", "list.xlsx"}));
  }

  // Each case is an error with the files themselves and must end with exit 2 and a message on
  // stderr.
  void FileErrors_data() {
    QTest::addColumn<QString>("case_name");
    QTest::newRow("workbook missing") << "missing";
    QTest::newRow("no workbook given") << "none";
    QTest::newRow("output folder is a file") << "folder is a file";
    QTest::newRow("output would replace the workbook") << "same file";
  }
  void FileErrors() {
    QFETCH(QString, case_name);
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    QStringList args = {"convert", workbook, "--home", home.Path()};
    // "missing" names a workbook that does not exist. "none" drops the workbook argument entirely,
    // leaving only convert and --home.
    if (case_name == QLatin1String("missing")) args[1] = dir.filePath(QStringLiteral("nope.xlsx"));
    if (case_name == QLatin1String("none")) args.removeAt(1);
    if (case_name == QLatin1String("folder is a file")) {
      // The output's parent is the workbook, a regular file, so no file can be created under it.
      args << "-o" << workbook + QStringLiteral("/out.xml");
    }
    // The output path is the workbook itself, which would overwrite the input.
    if (case_name == QLatin1String("same file")) args << "-o" << workbook;
    // The workbook's bytes are taken first, so every case, above all "same file", can prove it
    // untouched.
    const QByteArray workbook_bytes = ReadAll(workbook);
    const Result r = RunCli(args);
    QVERIFY2(r.exit_code == 2, qPrintable(r.out + r.err));
    QVERIFY(!r.err.isEmpty());
    if (case_name == QLatin1String("folder is a file"))
      QVERIFY2(r.err.contains(QStringLiteral("无法写入文件")), qPrintable(r.err));
    // No file is created in any case.
    QCOMPARE(FilesIn(dir.path()), QStringList{"list.xlsx"});
    QCOMPARE(ReadAll(workbook), workbook_bytes);
  }

  // A workbook whose name starts with "-" is read as a file after "--", and
  // before it is refused with a hint to use "--".
  void DashedWorkbookNameAfterDoubleDash_data() {
    QTest::addColumn<bool>("after_double_dash");
    QTest::newRow("after --") << true;
    QTest::newRow("without --") << false;
  }
  void DashedWorkbookNameAfterDoubleDash() {
    QFETCH(bool, after_double_dash);
    TestHome home;
    QTemporaryDir dir;
    // The workbook's name begins with "-". It is given by its bare relative name, with dir passed
    // to RunCli as the folder to run from.
    WriteWorkbook(dir.filePath(QStringLiteral("-x.xlsx")), ExampleRows());
    QStringList args = {"convert", "--home", home.Path()};
    if (after_double_dash) args << "--";
    args << "-x.xlsx";
    const Result r = RunCli(args, dir.path());
    if (after_double_dash) {
      QVERIFY2(r.exit_code == 0, qPrintable(r.err));
      QVERIFY(r.out.contains(QStringLiteral("文件导出成功！")));
      QCOMPARE(FilesIn(dir.path()), QStringList({"-x.xlsx", "-x.xml"}));
    } else {
      QCOMPARE(r.exit_code, 2);
      QVERIFY2(r.err.contains(QStringLiteral("未知选项 -x.xlsx")), qPrintable(r.err));
      // The refusal suggests the command form with "--" before the name.
      QVERIFY2(r.err.contains(QStringLiteral("-- -x.xlsx")), qPrintable(r.err));
      QCOMPARE(FilesIn(dir.path()), QStringList({"-x.xlsx"}));
    }
  }

  // The invoice file under a real write failure: no success is printed, the
  // system's reason is, and the earlier file stays byte for byte.
  void WriteFailureKeepsTheOldFile_data() {
    QTest::addColumn<bool>("full_disk");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full disk") << true;
  }
  void WriteFailureKeepsTheOldFile() {
    QFETCH(bool, full_disk);
    TestHome home;
    QTemporaryDir dir;
    test::SmallTmpfs disk;
    // The full-disk row needs a small mounted tmpfs and is skipped where none can be made.
    if (full_disk && !disk.IsMounted()) QSKIP("a tmpfs cannot be mounted here");
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    // A file larger than the limit, while custom.dll (which keeps the last
    // document number) stays within it.
    QList<QStringList> rows;
    // One hundred copies of the two lines give 200 lines.
    for (int i = 0; i < 100; ++i) rows += ExampleRows();
    WriteWorkbook(workbook, rows);
    const QString out = full_disk ? disk.FilePath(QStringLiteral("old.xml"))
                                  : dir.filePath(QStringLiteral("old.xml"));
    // GBK header and CRLF line ends, standing for an invoice file from an earlier run.
    QByteArray old = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Kp>earlier</Kp>\r\n";
    {
      QFile f(out);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    // FillUp leaves no room, so writing the new file fails with ENOSPC.
    if (full_disk) QVERIFY(disk.FillUp());
    // The third argument is a file size limit of 64 * 1024 = 65536 bytes for the size-limit row.
    // It is 0 for the full-disk row, where the tmpfs is the fault instead.
    const Result r = RunCli({"convert", workbook, "-o", out, "--home", home.Path()}, QString(),
                            full_disk ? 0 : 64 * 1024);
    QVERIFY2(r.exit_code == 2, qPrintable(r.out + r.err));
    QVERIFY2(!r.out.contains(QStringLiteral("文件导出成功")), qPrintable(r.out));
    // The message is "无法写入文件 " followed by the path, a full-width colon and the system text for
    // ENOSPC or EFBIG.
    QVERIFY2(r.err.contains(QStringLiteral("无法写入文件 ") + out + QStringLiteral("：") +
                            SystemErrorText(full_disk ? ENOSPC : EFBIG)),
             qPrintable(r.err));
    QCOMPARE(ReadAll(out), old);
    // The tmpfs holds only its filler and old.xml, and dir only the workbook and old.xml. No
    // temporary file is left in either place.
    QCOMPARE(FilesIn(QFileInfo(out).path()), full_disk ? QStringList({"filler", "old.xml"})
                                                       : QStringList({"list.xlsx", "old.xml"}));
  }

  // A file size limit with SIGXFSZ left as it is (a shell's ulimit -f): the
  // write fails with a message instead of the program ending by the signal,
  // and neither the new file nor its hidden temporary file stays.
  void FileSizeLimitEndsNoProcess() {
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    // A file larger than the limit, while custom.dll (which keeps the last
    // document number) stays within it.
    QList<QStringList> rows;
    for (int i = 0; i < 100; ++i) rows += ExampleRows();
    WriteWorkbook(workbook, rows);
    const QString out = dir.filePath(QStringLiteral("new.xml"));
    // QProcess is used directly so the child can start with SIGXFSZ at its default action, which
    // would otherwise end the process on an oversized write.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // C.UTF-8 fixes the child's locale so its stderr can be read as UTF-8.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    // The modifier runs in the child before exec, so the signal setting and the 65536-byte soft
    // and hard limits apply only to the program.
    p.setChildProcessModifier([] {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(test::BuildBinDir() + QStringLiteral("tolvane-cli"),
            {"convert", workbook, "-o", out, "--force", "--home", home.Path()});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // NormalExit shows that the process returned by itself rather than being ended by the signal.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 2, qPrintable(err));
    QVERIFY2(err.contains(qt_error_string(EFBIG)), qPrintable(err));
    // Neither new.xml nor a hidden temporary file remains.
    QCOMPARE(FilesIn(dir.path()), QStringList{"list.xlsx"});
  }

  // -o naming a pipe (as a device would be): refused, never replaced by a file.
  void OutputThatIsNoRegularFileIsRefused() {
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    const QString out = dir.filePath(QStringLiteral("pipe.xml"));
    // mkfifo makes a named pipe at the output path.
    QVERIFY(mkfifo(QFile::encodeName(out).constData(), 0600) == 0);
    const Result r = RunCli({"convert", workbook, "-o", out, "--home", home.Path()});
    QVERIFY2(r.exit_code == 2, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("不是普通文件")), qPrintable(r.err));
    QVERIFY(!r.out.contains(QStringLiteral("文件导出成功")));
    struct stat st {};
    // lstat afterwards shows the path is still a FIFO, not a regular file put in its place.
    QVERIFY(lstat(QFile::encodeName(out).constData(), &st) == 0);
    QVERIFY(S_ISFIFO(st.st_mode));
  }

  // -o naming one of the program's own files is refused before anything is
  // read or written, however the path reaches the file.
  void OwnFilesAreNeverOverwritten_data() {
    // Each row names a file in the home, the way the -o path reaches it, and any extra options.
    QTest::addColumn<QString>("own");  // the file in the program folder
    QTest::addColumn<QString>("how");  // plain, symlink, dotdot, hardlink
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("custom.dll") << "custom.dll"
                                << "plain" << QStringList();
    QTest::newRow("data.dll") << "data.dll"
                              << "plain" << QStringList();
    QTest::newRow("window settings") << "tolvane.ini"
                                     << "plain" << QStringList();
    QTest::newRow("cli settings") << "tolvane-cli.ini"
                                  << "plain" << QStringList();
    // The 数电 template counts as the program's own file under --format shudian.
    QTest::newRow("数电 template, 数电 format") << "(V260401版)批量开票-导入开票模板.xlsx"
                                                << "plain" << QStringList{"--format", "shudian"};
    QTest::newRow("list template") << "开票清单模板.xlsx"
                                   << "plain" << QStringList();
    QTest::newRow("custom.dll through a symlink") << "custom.dll"
                                                  << "symlink" << QStringList();
    QTest::newRow("custom.dll through a linked folder") << "custom.dll"
                                                        << "folderlink" << QStringList();
    QTest::newRow("custom.dll through ..") << "custom.dll"
                                           << "dotdot" << QStringList();
    QTest::newRow("custom.dll under a hard link") << "custom.dll"
                                                  << "hardlink" << QStringList();
    // The journal does not exist yet. The path is refused all the same, and the file must still
    // not exist afterwards.
    QTest::newRow("journal of custom.dll, not there yet") << "custom.dll-journal"
                                                          << "plain" << QStringList();
  }
  void OwnFilesAreNeverOverwritten() {
    QFETCH(QString, own);
    QFETCH(QString, how);
    QFETCH(QStringList, extra);
    TestHome home;
    {
      // Creating the customer table makes custom.dll a real database before its bytes are taken.
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
    }
    const QString target = home.File(own);
    // Own files not made by TestHome get placeholder content. The journal is left absent.
    if (!QFile::exists(target) && !own.endsWith(QStringLiteral("-journal"))) {
      QFile f(target);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("own file\n");
    }
    const QByteArray before = ReadAll(target);
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    QString out = target;
    // "symlink" makes out.xml a link to the file. "folderlink" reaches it through a linked copy of
    // the home folder. "dotdot" goes through home/sub/.. to the same folder.
    if (how == u"symlink") {
      out = dir.filePath(QStringLiteral("out.xml"));
      QVERIFY(QFile::link(target, out));
    } else if (how == u"folderlink") {
      QVERIFY(QFile::link(home.Path(), dir.filePath(QStringLiteral("linked"))));
      out = dir.filePath(QStringLiteral("linked/")) + own;
    } else if (how == u"dotdot") {
      QVERIFY(QDir(home.Path()).mkdir(QStringLiteral("sub")));
      out = home.File(QStringLiteral("sub/../")) + own;
    } else if (how == u"hardlink") {
      out = dir.filePath(QStringLiteral("out.xml"));
      QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(out).constData()),
               0);
    }
    // --force is passed so the refusal cannot come from the check of the list.
    const Result r = RunCli(
        QStringList{"convert", workbook, "-o", out, "--force", "--home", home.Path()} + extra);
    QVERIFY2(r.exit_code == 2, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("程序自己的文件")), qPrintable(r.err));
    QVERIFY(!r.out.contains(QStringLiteral("文件导出成功")));
    // The own file keeps every byte.
    QCOMPARE(ReadAll(target), before);
    if (own.endsWith(QStringLiteral("-journal"))) QVERIFY(!QFile::exists(target));
  }

  // A workbook whose name is GBK bytes (copied from Windows) is opened by
  // its bytes; the invoice file goes beside it, named by that name as text.
  void WorkbookNamedInGbkBytes() {
    TestHome home;
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));
    WriteWorkbook(plain, ExampleRows());
    // The folder's encoded bytes plus raw name bytes; ::rename moves the workbook there without
    // going through QString.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/\xcf\xfa\xbb\xf5.xlsx";  // 销货
    QCOMPARE(::rename(QFile::encodeName(plain).constData(), raw.constData()), 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("CLI"), test::BuildBinDir() + QStringLiteral("tolvane-cli"));
    p.setProcessEnvironment(env);
    // bash builds the name with printf octal escapes, which are the same four bytes as the hex
    // ones above. The name therefore reaches the program as raw bytes. "sh" fills $0, the folder
    // $1 and the home $2.
    p.start(
        QStringLiteral("bash"),
        {"-c", R"sh("$CLI" convert "$1/$(printf '\317\372\273\365.xlsx')" --force --home "$2")sh",
         "sh", dir.path(), home.Path()});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("文件导出成功")));
    QVERIFY(ReadAll(dir.filePath(QStringLiteral("销货.xml"))).startsWith("<?xml"));
  }

  void BuyerSavedNeverUpdatedWithoutAnswer() {
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    // The buyer name carries a leading and a trailing space.
    const QStringList base = {"convert",   workbook,       "--home",
                              home.Path(), "--buyer-name", " 东岭商贸 "};
    // The first run saves this buyer silently: exit 0 and an empty stderr.
    Result r = RunCli(base + QStringList{"--buyer-tax-number", "91350100M000100Y43"});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

    // Changed details: the question cannot be answered here, so it counts as No.
    r = RunCli(base + QStringList{"--buyer-tax-number", "91330000MA00000007"});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    QVERIFY2(
        r.err.contains(QStringLiteral("该客户的信息跟以前保存的内容有变化！请问是否保存更新？")),
        qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("按“否”处理")));
    // One khxx row whose SH is still the first number shows the saved record was not updated.
    Connection db(home.File(QStringLiteral("custom.dll")));
    QCOMPARE(db.QueryText(QStringLiteral("select count(*) from khxx")).value_or(QString()),
             QStringLiteral("1"));
    QCOMPARE(db.QueryText(QStringLiteral("select SH from khxx where MC=?"), {"东岭商贸"})
                 .value_or(QString()),
             QStringLiteral("91350100M000100Y43"));
    // The file carries the name as typed.
    QVERIFY(ReadAll(dir.filePath(QStringLiteral("list.xml")))
                .contains(QByteArray(QStringEncoder("GBK").encode(u"<Gfmc> 东岭商贸 </Gfmc>"))));
  }

  void AssignCodesFillsMissingCodes() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      // The goods library gets one entry whose name matches the second line, with its own code.
      // That line's code is blanked below.
      EnsureGoodsTables(library);
      library.Exec(QStringLiteral("insert into qyspbm(MC,SL,SSFLBM) values(?,?,?)"),
                   {QStringLiteral("技术服务费"), QStringLiteral("0.06"),
                    QStringLiteral("1030402040101010486")});
    }
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    QList<QStringList> rows = ExampleRows();
    rows[1][7] = QString();
    WriteWorkbook(workbook, rows);
    const Result r = RunCli({"convert", workbook, "--home", home.Path(), "--assign-codes"});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const QByteArray bytes = ReadAll(dir.filePath(QStringLiteral("list.xml")));
    // The first line keeps the code from the sheet; only the blank one is filled from the library.
    QVERIFY(bytes.contains("<Spbm>1050201010000000000</Spbm>"));
    QVERIFY(bytes.contains("<Spbm>1030402040101010486</Spbm>"));
  }

  // check prints one finding a line and writes nothing; its exit code says
  // whether there is an error.
  void CheckCommand_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("lines");
    // Two errors: a non-digit code on the first line and an empty code on the second.
    QList<QStringList> errors = ExampleRows();
    errors[0][7] = QStringLiteral("夹");
    errors[1][7] = QString();
    // A clean list prints no line at all and exits 0.
    QTest::newRow("clean") << ExampleRows() << QStringList() << 0 << QStringList();
    QTest::newRow("two errors, by row")
        << errors << QStringList() << 1
        << QStringList{"第2行\t错误\t税收分类编码“夹”含有非数字字符，请改为19位数字编码",
                       "第3行\t错误\t未填写税收分类编码，请填写，或用“自动赋码”从商品库填入"};
    // A wrong check character in the tax number is only a warning, so the exit code stays 0.
    QTest::newRow("a warning only")
        << ExampleRows() << QStringList{"--buyer-tax-number", "91350100M000100Y44"} << 0
        << QStringList{"购货单位\t警告\t纳税人识别号的校验位应为“3”而不是“4”，请核对号码"};
    QTest::newRow("over the limit without --split")
        << ExampleRows() << QStringList{"--limit-index", "0"} << 0
        << QStringList{
               "发票\t警告\t不含税金额合计1240.71超过开票限额1000.00。开票软件将拒绝"
               "超限额发票；可开启超限额拆分"};
  }
  void CheckCommand() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QStringList, lines);
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    if (QTest::currentDataTag() == QLatin1String("over the limit without --split")) {
      rows[1][5] = QStringLiteral("#1000");
    }
    WriteWorkbook(workbook, rows);
    const Result r = RunCli(
        QStringList{"check", workbook, "--home", home.Path(), "--buyer-name", "东岭商贸有限公司"} +
        args);
    QVERIFY2(r.exit_code == exit_code, qPrintable(r.out + r.err));
    // stdout, split into non-empty lines, must equal the expected findings exactly and in order.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts), lines);
    // check never writes an invoice file.
    QCOMPARE(FilesIn(dir.path()), QStringList{"list.xlsx"});
  }

  // convert refuses on an error unless --force; warnings are printed and the
  // file is written, with standard output as without them.
  void ConvertRunsTheCheck() {
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    const QString out = dir.filePath(QStringLiteral("list.xml"));
    QList<QStringList> rows = ExampleRows();
    WriteWorkbook(workbook, rows);
    const QStringList base = {"convert", workbook, "--home", home.Path(), "--buyer-name", "东岭"};
    const Result clean = RunCli(base);
    QVERIFY2(clean.exit_code == 0, qPrintable(clean.err));
    // With no findings, stderr stays empty.
    QCOMPARE(clean.err, QString());
    const QByteArray clean_file = ReadAll(out);

    // A 10-digit tax number gives a warning only. stdout is identical to the clean run, and the
    // file carries the number as given.
    const Result warned = RunCli(base + QStringList{"--buyer-tax-number", "3501001234"});
    QVERIFY2(warned.exit_code == 0, qPrintable(warned.err));
    QCOMPARE(warned.out, clean.out);
    QVERIFY2(warned.err.contains(QStringLiteral("购货单位\t警告\t纳税人识别号为10位")),
             qPrintable(warned.err));
    QVERIFY(ReadAll(out).contains("<Gfsh>3501001234</Gfsh>"));

    // A refused list leaves the file of the last run as it was, and nothing
    // else beside it, though the new file is made while the check runs.
    const QByteArray warned_file = ReadAll(out);
    // The code "夹" is an error, so the run is refused with exit 1 and a hint to use --force.
    rows[0][7] = QStringLiteral("夹");
    WriteWorkbook(workbook, rows);
    const Result refused = RunCli(base);
    QCOMPARE(refused.exit_code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("第2行\t错误\t税收分类编码“夹”")),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("--force")), qPrintable(refused.err));
    QVERIFY(!refused.out.contains(QStringLiteral("文件导出成功")));
    QCOMPARE(ReadAll(out), warned_file);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"list.xlsx", "list.xml"}));

    // A value the file cannot hold stops the writing early; the check still
    // reports it first, as the refusal.
    QList<QStringList> bad_rows = rows;
    // A code of digits and an emoji in the name: the check reports the character before writing is
    // tried.
    bad_rows[0][7] = QStringLiteral("1010101");
    bad_rows[0][0] = QStringLiteral("螺丝😀钉");
    WriteWorkbook(workbook, bad_rows);
    const Result unwritable = RunCli(base);
    QCOMPARE(unwritable.exit_code, 1);
    QVERIFY2(unwritable.err.contains(QStringLiteral("第2行\t错误\t商品名称中的字符“😀”")),
             qPrintable(unwritable.err));
    QVERIFY2(unwritable.err.contains(QStringLiteral("--force")), qPrintable(unwritable.err));
    QCOMPARE(ReadAll(out), warned_file);
    // The old file is removed and the rows with "夹" are restored, so the forced run writes a fresh
    // file.
    QFile::remove(out);
    WriteWorkbook(workbook, rows);

    const Result forced = RunCli(base + QStringList{"--force"});
    QVERIFY2(forced.exit_code == 0, qPrintable(forced.err));
    QVERIFY(forced.out.contains(QStringLiteral("文件导出成功")));
    QVERIFY(QString::fromLatin1(ReadAll(out)).size() > 0);
    // The forced file holds the non-digit code padded with trailing zeros.
    QVERIFY(ReadAll(out).contains(
        QByteArray(QStringEncoder("GBK").encode(u"<Spbm>夹000000000000000000</Spbm>"))));
    QVERIFY(clean_file.size() > 0);
  }

  // With no thread to spare (a new thread's stack is larger than the address
  // space left), every step runs on the one thread there is: the same file
  // and the same findings, not an abort.
  void WithoutThreadsTheSameFile() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("many.xlsx"));
    // Enough lines for the import's second thread; the check has its own.
    QList<QStringList> rows;
    // Five thousand copies of the first documented line, with a digit 0 to 8 appended to each
    // name. --force is needed for its heading code.
    for (int i = 0; i < 5000; ++i) {
      QStringList row = DocumentedExampleRows().at(0);
      row[0] += QString::number(i % 9);
      rows << row;
    }
    // Index 4321 is sheet row 4323, since index 0 is row 2 under the header, as the assertion
    // below expects.
    rows[4321][6] = QStringLiteral("#0.5");  // a finding far down
    WriteWorkbook(workbook, rows);
    const QStringList base = {"convert",      workbook, "--home", home.Path(),
                              "--buyer-name", "东岭",   "--force"};
    const Result normal = RunCli(base + QStringList{"-o", dir.filePath(QStringLiteral("a.xml"))});
    QCOMPARE(normal.exit_code, 0);

    // The trailing true runs this conversion under the address-space limit described above. Its
    // findings must equal the normal run's.
    const Result limited =
        RunCli(base + QStringList{"-o", dir.filePath(QStringLiteral("b.xml"))}, QString(), 0, true);
    QCOMPARE(limited.exit_code, 0);
    QCOMPARE(limited.err, normal.err);
    QVERIFY2(limited.err.contains(QStringLiteral("第4323行")), qPrintable(limited.err));
    // The document number is removed entirely, since the two runs get different numbers.
    static const QRegularExpression djh(QStringLiteral("<Djh>[^<]*</Djh>"));
    const auto without_number = [](const QString& path) {
      return QString::fromLatin1(ReadAll(path)).remove(djh);
    };
    const QString written = without_number(dir.filePath(QStringLiteral("a.xml")));
    // Over 100000 characters shows the compared files hold the full list.
    QVERIFY(written.size() > 100000);
    QCOMPARE(without_number(dir.filePath(QStringLiteral("b.xml"))), written);
  }

  // The document number comes after the last one the program folder handed
  // out, even one ahead of the clock: two runs in one second never share it.
  void DocumentNumberFollowsTheLastHandedOut() {
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteWorkbook(workbook, ExampleRows());
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      // The stored last number is one second before the end of 2099. The next run gives
      // 20991231235959, and the one after rolls over to 21000101000000.
      library.Exec(QStringLiteral("create table djh (last text not null)"));
      library.Exec(QStringLiteral("insert into djh (last) values ('20991231235958')"));
    }
    const QStringList base = {"convert", workbook, "--home", home.Path(), "--buyer-name", "东岭"};
    const Result first = RunCli(base);
    QVERIFY2(first.exit_code == 0, qPrintable(first.err));
    QVERIFY(
        ReadAll(dir.filePath(QStringLiteral("list.xml"))).contains("<Djh>20991231235959</Djh>"));
    const Result second = RunCli(base + QStringList{"-o", dir.filePath(QStringLiteral("b.xml"))});
    QVERIFY2(second.exit_code == 0, qPrintable(second.err));
    QVERIFY(ReadAll(dir.filePath(QStringLiteral("b.xml"))).contains("<Djh>21000101000000</Djh>"));
  }

  // A list of returns alone (with --force: its negative lines are no
  // discounts): each line is its own group, and the limit holds for the
  // amounts without sign, dividing a return over it by quantity.
  void ReturnsAloneSplitLineByLine_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("invoices");
    const QString code = QStringLiteral("1050201010000000000");
    // Five identical returns: quantity -2, price 500, amount -1000.
    const QList<QStringList> five(5, {"退货", "", "个", "#-2", "#500", "#-1000", "#0.13", code});
    // Two lines an invoice: 5 lines become 2 + 2 + 1, so 3 invoices.
    QTest::newRow("five returns, two lines an invoice")
        << five << QStringList{"--max-lines", "2"} << 3;
    // With --split and the limit 一千, each line is its own group, one invoice per return: 5.
    QTest::newRow("five returns against 一千")
        << five << QStringList{"--split", "--limit-index", "0"} << 5;
    // One return of -5000 against 1000 is divided by quantity: 5000 / 1000 = 5 parts of 10 / 5 = 2
    // units each. That gives five -1000.00 lines.
    QTest::newRow("one return of 5000 against 一千")
        << QList<QStringList>{{"退货", "", "个", "#-10", "#500", "#-5000", "#0.13", code}}
        << QStringList{"--split", "--limit-index", "0"} << 5;
  }
  void ReturnsAloneSplitLineByLine() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, args);
    QFETCH(int, invoices);
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("returns.xlsx"));
    WriteWorkbook(workbook, rows);
    const Result r = RunCli(QStringList{"convert", workbook, "--home", home.Path(), "--buyer-name",
                                        "东岭商贸有限公司", "--tax-exclusive", "--force"} +
                            args);
    QVERIFY2(r.exit_code == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(QStringLiteral("共 %1 张发票").arg(invoices)), qPrintable(r.out));
    const QString text = DecodeGb18030(ReadAll(dir.filePath(QStringLiteral("returns.xml"))));
    QCOMPARE(text.count(QStringLiteral("<Fp>")), invoices);
    // Every row ends with exactly five lines of -1000.00.
    QCOMPARE(text.count(QStringLiteral("<Je>-1000.00</Je>")), 5);
  }

  // 小规模纳税人 issue at the 征收率: no warning that 1 % and 3 % differ from
  // the code's 13 %; the setting comes from the settings file or --taxpayer.
  void TaxpayerType_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<int>("rate_warnings");
    // A general taxpayer warns on both the 1 % and the 3 % line. Small, whether from the option or
    // from NSRLX=1 in the settings file, warns on none. The option wins over the file, and an
    // unknown value exits 2.
    QTest::newRow("一般纳税人 by default") << QStringList() << QByteArray() << 0 << 2;
    QTest::newRow("--taxpayer small")
        << QStringList{"--taxpayer", "small"} << QByteArray() << 0 << 0;
    QTest::newRow("小规模 in the settings file")
        << QStringList() << QByteArray("[FPSetup]\r\nNSRLX=1\r\n") << 0 << 0;
    QTest::newRow("--taxpayer general over the settings file")
        << QStringList{"--taxpayer", "general"} << QByteArray("[FPSetup]\r\nNSRLX=1\r\n") << 0 << 2;
    QTest::newRow("unknown taxpayer type")
        << QStringList{"--taxpayer", "medium"} << QByteArray() << 2 << 0;
  }
  void TaxpayerType() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, ini);
    QFETCH(int, exit_code);
    QFETCH(int, rate_warnings);
    TestHome home;
    if (!ini.isEmpty()) {
      // The settings are written into tolvane.ini in the home before the run.
      QFile f(home.File(QStringLiteral("tolvane.ini")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(ini);
    }
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    QList<QStringList> rows = ExampleRows();
    // 137.36 is 136 × 1.01 and 274.72 is 2 × 137.36, so the line still comes to 136 a unit.
    rows[0][4] = QStringLiteral("#137.36");  // 136 with 1 %
    rows[0][5] = QStringLiteral("#274.72");
    rows[0][6] = QStringLiteral("#0.01");
    // The copy becomes index 2 at 3 %: 140.08 = 136 × 1.03 and 280.16 = 2 × 140.08.
    rows.append(rows[0]);
    rows[2][6] = QStringLiteral("#0.03");
    rows[2][5] = QStringLiteral("#280.16");
    rows[2][4] = QStringLiteral("#140.08");
    WriteWorkbook(workbook, rows);
    const Result r = RunCli(
        QStringList{"check", workbook, "--home", home.Path(), "--buyer-name", "张三"} + args);
    QVERIFY2(r.exit_code == exit_code, qPrintable(r.out + r.err));
    // The rate warnings are counted in stdout.
    QCOMPARE(int(r.out.count(QStringLiteral("适用的税率13%不符"))), rate_warnings);
    if (exit_code == 2) QVERIFY(r.err.contains(QStringLiteral("--taxpayer 只能是")));
  }

  // The sheet's policy columns reach the file only with --use-policy-columns;
  // without it the file keeps its fixed marks and the check warns.
  void PolicyColumns_data() {
    QTest::addColumn<bool>("use_columns");
    QTest::newRow("fixed marks") << false;
    QTest::newRow("--use-policy-columns") << true;
  }
  void PolicyColumns() {
    QFETCH(bool, use_columns);
    TestHome home;
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    QList<QStringList> rows = ExampleRows();
    rows[1] << "1"
            << "3"
            << "免税";
    WriteWorkbook(workbook, rows);
    QStringList args = {"convert", workbook, "--home", home.Path(), "--buyer-name", "东岭"};
    if (use_columns) args << "--use-policy-columns";
    const Result r = RunCli(args);
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    const QString text = DecodeGb18030(ReadAll(dir.filePath(QStringLiteral("list.xml"))));
    // The text is split at the last <Sph>: line2 starts at the last line element and line1 holds
    // everything before it.
    const qsizetype second = text.lastIndexOf(QStringLiteral("<Sph>"));
    const QString line2 = text.mid(second);
    const QString line1 = text.mid(0, second);
    if (use_columns) {
      QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
      QVERIFY(line2.contains(QStringLiteral("<Syyhzcbz>1</Syyhzcbz>")));
      QVERIFY(line2.contains(QStringLiteral("<Lslbz>3</Lslbz>")));
      QVERIFY(line2.contains(QStringLiteral("<Yhzcsm>免税</Yhzcsm>")));
    } else {
      QVERIFY(r.err.contains(QStringLiteral("第3行\t警告\t表中是否使用优惠政策为“1”")));
      QVERIFY(r.err.contains(QStringLiteral("第3行\t警告\t表中零税率标识为“3”")));
      QVERIFY(r.err.contains(QStringLiteral("第3行\t警告\t表中填有优惠政策说明")));
      QVERIFY(line2.contains(QStringLiteral("<Syyhzcbz>0</Syyhzcbz>")));
      QVERIFY(line2.contains(QStringLiteral("<Lslbz>1</Lslbz>")));
      QVERIFY(line2.contains(QStringLiteral("<Yhzcsm></Yhzcsm>")));
    }
    // A line without policy columns keeps the fixed marks either way.
    QVERIFY(line1.contains(QStringLiteral("<Syyhzcbz>0</Syyhzcbz>")));
    QVERIFY(line1.contains(QStringLiteral("<Lslbz></Lslbz>")));
  }
};

// No application with widgets is needed: these tests only run the command-line program as a child
// process.
QTEST_GUILESS_MAIN(ConvertTest)
#include "tst_convert.moc"
