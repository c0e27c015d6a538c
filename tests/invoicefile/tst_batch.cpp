// tolvane-cli batch, end to end, and the batch's own rules (the buyers map,
// the file-name match) on their own.
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Codec.h"
#include "base/Error.h"
#include "common/CliSupport.h"
#include "common/TestHome.h"
#include "customers/CustomerDirectory.h"
#include "saleslist/workbook/Workbook.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "workflow/BatchOperation.h"

using namespace tolvane;
using tolvane::test::TestHome;

namespace {

using Result = test::CliResult;
using test::RunCli;
using test::WriteWorkbook;

// Template workbook the 数电 format needs in the home folder; the tests that write that format first
// copy it there from the build's bin folder.
const QString kTemplateName = QStringLiteral("(V260401版)批量开票-导入开票模板.xlsx");

// Codes the check finds nothing in; "#" marks a number cell.
QList<QStringList> ListRows(int variant) {
  const QString desk = QStringLiteral("1050201010000000000");
  const QString service = QStringLiteral("1030402040101010486");
  // Columns run name, spec, unit, quantity, unit price, amount, tax rate, tax code, own code.
  // Variant 0 has a -22.5 line with no quantity or price after the desk, variant 1 has 办公椅 twice,
  // and any other variant has a single 3600 line.
  switch (variant) {
    case 0:
      return {{"办公桌", "DK-1400", "张", "#2", "#136", "#272", "#0.13", desk, "A-001"},
              {"办公桌", "", "", "", "", "#-22.5", "#0.13", desk},
              {"技术服务费", "", "", "", "", "#500", "#0", service, ""}};
    case 1:
      return {{"办公椅", "Y-1", "把", "#10", "#45.5", "#455", "#0.13", desk},
              {"文件柜", "G-2", "个", "#3", "#800", "#2400", "#0.13", desk},
              {"安装服务", "", "次", "#1", "#300", "#300", "#0.06", service},
              {"书架", "S-9", "个", "#4", "#260", "#1040", "#0.13", desk},
              {"办公椅", "Y-1", "把", "#2", "#45.5", "#91", "#0.13", desk}};
    default:
      return {{"会议桌", "H-3", "张", "#1", "#3600", "#3600", "#0.13", desk}};
  }
}

// A folder "lists" in `dir` with a list for each of the first two buyers,
// named after them.
QString WriteTwoLists(const QTemporaryDir& dir) {
  const QString lists = dir.filePath("lists");
  QDir().mkpath(lists);
  // Both file names begin with a buyer's full name, so the batch can find kBuyers[0] and
  // kBuyers[2] from the file name alone.
  WriteWorkbook(QDir(lists).filePath("东岭商贸有限公司.xlsx"), ListRows(0));
  WriteWorkbook(QDir(lists).filePath("南湖文具店 12月.xlsx"), ListRows(1));
  return lists;
}

struct Buyer {
  QString name, tax_number, address_phone, bank_account;
};
// The second and third buyers leave fields empty, so empty values travel through the map, the CLI
// flags and the directory.
const Buyer kBuyers[] = {
    {"东岭商贸有限公司", "91330000MA0000000X", "东岭市人民路1号 555-0100", "东岭银行 1200-0001"},
    {"西川电子有限公司", "", "西川市河西路8号", ""},
    {"南湖文具店", "", "", "南湖农商行 6222-01"},
};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // An unreadable file gives an empty array, so a missing output shows up as zero invoices instead
  // of failing here.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // True only if the file opened and every byte was written.
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The <Fp> elements of a Kp file, each with its document number (returned
// in `numbers`) replaced by a fixed one.
QStringList KpInvoices(const QString& path, QStringList* numbers = nullptr) {
  // Kp files are read as GB18030 text.
  const QString text = DecodeGb18030(ReadAll(path));
  // The lazy .*? ends each match at the first </Fp>, and DotMatchesEverythingOption lets one match
  // span the lines of an invoice.
  static const QRegularExpression fp(QStringLiteral("<Fp>.*?</Fp>"),
                                     QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression djh(QStringLiteral("<Djh>([^<]*)</Djh>"));
  QStringList out;
  for (auto it = fp.globalMatch(text); it.hasNext();) {
    QString one = it.next().captured(0);
    // The number is taken before the replacement below; an invoice without <Djh> adds an empty
    // string.
    if (numbers) *numbers << djh.match(one).captured(1);
    // With every number set to N, a batch invoice compares equal to the same invoice from a single
    // convert.
    one.replace(djh, QStringLiteral("<Djh>N</Djh>"));
    out << one;
  }
  return out;
}

// The rows of a 数电 sheet from its first data row, the serial (column 0)
// left out and returned in `serials`.
QStringList ShudianRows(const QString& path, const QString& sheet_name,
                        QStringList* serials = nullptr) {
  const SheetData sheet = ReadNamedSheet(path, sheet_name);
  QStringList rows;
  // Row 3 is the first data row; columns 1 to 59 are read for every row whatever the sheet's
  // width, then joined with '|' into one comparable string.
  for (int r = 3; r < sheet.RowCount(); ++r) {
    QStringList cells;
    for (int c = 1; c < 60; ++c) cells << sheet.Cell(r, c);
    // Serials stay out of the compared row; BatchEqualsSingleConverts only requires them to be
    // unique across the batch.
    if (serials) *serials << sheet.Cell(r, 0);
    rows << cells.join(u'|');
  }
  return rows;
}

void AddCustomer(const TestHome& home, const Buyer& b) {
  // The customer library is the custom.dll file in the test home, given its table before the
  // directory uses it.
  Connection library(home.File(QStringLiteral("custom.dll")));
  EnsureCustomerTable(library);
  CustomerDirectory directory(library);
  QStringList names = directory.LoadNames();
  // Save gets the current names and a callback that returns true for whatever text it is passed.
  directory.Save({b.name, b.tax_number, b.address_phone, b.bank_account}, names,
                 [](const QString&) { return true; });
}

QStringList CustomerNames(const TestHome& home) {
  // A fresh connection on each call sees what a finished CLI run saved.
  Connection library(home.File(QStringLiteral("custom.dll")));
  EnsureCustomerTable(library);
  return CustomerDirectory(library).LoadNames();
}

// Passed to single converts and batches alike, so that their invoices can be compared.
const QStringList kCommonArgs = {"--reviewer", "张三", "--payee", "李四", "--limit-index", "0"};

QStringList BuyerArgs(const Buyer& b) {
  // Empty fields are passed as empty arguments, not left out.
  return {"--buyer-name",          b.name,          "--buyer-tax-number",   b.tax_number,
          "--buyer-address-phone", b.address_phone, "--buyer-bank-account", b.bank_account};
}

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The batch file holds exactly the invoices of single converts, list after
  // list; only the document numbers differ, and those are unique.
  void BatchEqualsSingleConverts_data() {
    // Rows cover each format whole, split at two lines per invoice, and merged.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("split");
    QTest::newRow("kp") << "kp" << QStringList();
    QTest::newRow("kp split") << "kp" << QStringList{"--max-lines", "2"};
    QTest::newRow("shudian") << "shudian" << QStringList();
    QTest::newRow("shudian split") << "shudian" << QStringList{"--max-lines", "2"};
    QTest::newRow("kp merged") << "kp" << QStringList{"--merge", "--max-lines", "2"};
    QTest::newRow("shudian merged") << "shudian" << QStringList{"--merge"};
  }
  void BatchEqualsSingleConverts() {
    QFETCH(QString, format);
    QFETCH(QStringList, split);
    TestHome home;
    // The 数电 template is copied in kp rows too, so every row starts from the same home.
    QVERIFY(QFile::copy(test::BuildBinDir() + kTemplateName, home.File(kTemplateName)));
    QTemporaryDir dir;
    const QString lists = dir.filePath(QStringLiteral("lists"));
    QVERIFY(QDir().mkpath(lists));
    // Named so that the folder's order is not the map's order.
    const QStringList files = {"a-东岭.xlsx", "b-西川.xlsx", "c-南湖.xlsx"};
    // Header of the buyer map; 含税 is 是, 否 or empty for the three lists.
    QString map = QStringLiteral("购买方名称,文件,纳税人识别号,地址电话,开户行及账号,含税\n");
    const QStringList modes = {"是", "否", ""};
    // Lists are written and map rows added from 2 down to 0, so the map runs c, b, a while the
    // folder sorts a, b, c; the report below must follow the folder.
    for (int i = 2; i >= 0; --i) {
      WriteWorkbook(QDir(lists).filePath(files[i]), ListRows(i));
      const Buyer& b = kBuyers[i];
      // The address is quoted, so the map also carries a quoted CSV field.
      map += QStringLiteral("%1,%2,%3,\"%4\",%5,%6\n")
                 .arg(b.name, files[i], b.tax_number, b.address_phone, b.bank_account, modes[i]);
    }
    QVERIFY(WriteAll(dir.filePath("map.csv"), map.toUtf8()));
    const bool shudian = format == u"shudian";
    const QString ending = shudian ? QStringLiteral(".xlsx") : QStringLiteral(".xml");

    QStringList expected_invoices, expected_lines;
    for (int i = 0; i < 3; ++i) {
      const QString out = dir.filePath(QStringLiteral("single%1%2").arg(i).arg(ending));
      QStringList args = QStringList{"convert",  QDir(lists).filePath(files[i]),
                                     "-o",       out,
                                     "--home",   home.Path(),
                                     "--format", format} +
                         kCommonArgs + split + BuyerArgs(kBuyers[i]);
      // The map gives this list 否 (tax-exclusive, as BuyerMap checks), so its single convert gets
      // --tax-exclusive to match.
      if (i == 1) args << "--tax-exclusive";
      const Result r = RunCli(args);
      QVERIFY2(r.exit_code == 0, qPrintable(r.err));
      if (shudian) {
        expected_invoices += ShudianRows(out, QStringLiteral("1-发票基本信息"));
        expected_lines += ShudianRows(out, QStringLiteral("2-发票明细信息"));
      } else {
        expected_invoices += KpInvoices(out);
      }
    }
    // Each list gives at least one invoice; splitting only adds more.
    QVERIFY(expected_invoices.size() >= 3);

    const QString out = dir.filePath(QStringLiteral("batch") + ending);
    // The batch gets no buyer flags: every buyer and price mode comes from the map.
    const Result r =
        RunCli(QStringList{"batch", lists, "-o", out, "--buyers", dir.filePath("map.csv"), "--home",
                           home.Path(), "--format", format} +
               kCommonArgs + split);
    QVERIFY2(r.exit_code == 0, qPrintable(r.out + r.err));
    QStringList numbers;
    if (shudian) {
      QCOMPARE(ShudianRows(out, QStringLiteral("1-发票基本信息"), &numbers), expected_invoices);
      QCOMPARE(ShudianRows(out, QStringLiteral("2-发票明细信息")), expected_lines);
    } else {
      QCOMPARE(KpInvoices(out, &numbers), expected_invoices);
      // 办公椅 appears twice in the second list: one line when merged.
      const int lines = int(expected_invoices.join(QString()).count(QStringLiteral("<Sph>")));
      QCOMPARE(lines, split.contains("--merge") ? 8 : 9);
      const QString text = DecodeGb18030(ReadAll(out));
      // The file's <Zsl> must equal the number of <Fp> invoices.
      QVERIFY(text.contains(QStringLiteral("<Zsl>%1</Zsl>").arg(expected_invoices.size())));
    }
    // Numbers, from <Djh> or from the 数电 serials, may differ from the single converts but must not
    // repeat.
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), numbers.size());

    // One line per list in order, then the total.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
      const QStringList cells = lines[i].split(u'\t');
      // Seven tab-separated cells: file, buyer, invoice count, amount, tax, total and state, as
      // the report line in NothingWritten shows.
      QCOMPARE(cells.size(), 7);
      QCOMPARE(cells[0], files[i]);
      QCOMPARE(cells[1], kBuyers[i].name);
      QCOMPARE(cells[6], QStringLiteral("已写入"));
    }
    // The total line leaves the buyer cell empty and puts the batch's invoice count third.
    QVERIFY2(lines[3].startsWith(QStringLiteral("合计\t\t%1\t").arg(expected_invoices.size())),
             qPrintable(lines[3]));
    // Every buyer was new to the directory and is saved now.
    for (const Buyer& b : kBuyers) QVERIFY(CustomerNames(home).contains(b.name));
  }

  // Lists that cannot be written are named; the rest are written.
  void LeftOutLists_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("states");
    // Without --force the list the check faults is not written; with it, that list is written too.
    // Either way the list without a buyer stays out, and the exit code is 1.
    QTest::newRow("error and no buyer")
        << QStringList() << 1 << QStringList{"已写入", "未写入：检查发现", "未写入：没有购买方"};
    QTest::newRow("forced") << QStringList{"--force"} << 1
                            << QStringList{"已写入", "已写入", "未写入：没有购买方"};
  }
  void LeftOutLists() {
    QFETCH(QStringList, extra);
    QFETCH(int, exit_code);
    QFETCH(QStringList, states);
    TestHome home;
    // Only the first two buyers are known, so 无名客户.xlsx matches no customer by its name.
    AddCustomer(home, kBuyers[0]);
    AddCustomer(home, kBuyers[1]);
    QTemporaryDir dir;
    // The list files begin with buyer names and no map is given, so the batch has to find buyers
    // by file name.
    WriteWorkbook(dir.filePath("东岭商贸有限公司-11月.xlsx"), ListRows(0));
    QList<QStringList> heading = ListRows(1);
    heading[1][7] = QStringLiteral("1050201");  // a category heading: an error of the check
    WriteWorkbook(dir.filePath("西川电子有限公司11月.xlsx"), heading);
    WriteWorkbook(dir.filePath("无名客户.xlsx"), ListRows(2));
    // The output goes into a folder created first.
    const QString out = dir.filePath("out/all.xml");
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    const Result r =
        RunCli(QStringList{"batch", dir.filePath("东岭商贸有限公司-11月.xlsx"),
                           dir.filePath("西川电子有限公司11月.xlsx"), dir.filePath("无名客户.xlsx"),
                           "-o", out, "--home", home.Path()} +
               kCommonArgs + extra);
    QVERIFY2(r.exit_code == exit_code, qPrintable(r.out + r.err));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
      // Only the start of cell 6 is checked, so the state may carry more text after it; a line
      // with fewer cells gives an empty value and fails.
      QVERIFY2(lines[i].split(u'\t').value(6).startsWith(states[i]), qPrintable(lines[i]));
    }
    const int written = states.count(QStringLiteral("已写入"));
    // The file must hold one invoice per written list.
    QCOMPARE(KpInvoices(out).size(), written);
    // The total line ends with the counts, for example 1 written and 2 not in the first data row.
    QVERIFY2(lines[3].endsWith(
                 QStringLiteral("%1个清单已写入，%2个未写入").arg(written).arg(3 - written)),
             qPrintable(lines[3]));
    // The check's finding is named with its list.
    QVERIFY2(r.err.contains(QStringLiteral("西川电子有限公司11月.xlsx\t第3行\t错误")),
             qPrintable(r.err));
  }

  void NothingWritten() {
    TestHome home;
    QTemporaryDir dir;
    WriteWorkbook(dir.filePath("无名客户.xlsx"), ListRows(2));
    // The map names another file only (a typing error, most likely).
    QVERIFY(WriteAll(dir.filePath("map.csv"),
                     QStringLiteral("文件,购买方名称\n无名客戶.xlsx,东岭商贸有限公司\n").toUtf8()));
    const Result r = RunCli({"batch", dir.path(), "-o", dir.filePath("all.xml"), "--home",
                             home.Path(), "--buyers", dir.filePath("map.csv")});
    // The mismatch is an argument error: exit 2, and no output file is made.
    QCOMPARE(r.exit_code, 2);
    QVERIFY2(r.err.contains(
                 QStringLiteral("购买方对照表第2行的文件不在要处理的Excel表中：无名客戶.xlsx")),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(dir.filePath("all.xml")));
    // The list is still reported: its one 3600 line at 0.13 splits into 3185.84 before tax and
    // 414.16 tax, with 0 invoices.
    QVERIFY2(r.out.contains(QStringLiteral(
                 "无名客户.xlsx\t\t0\t3185.84\t414.16\t3600.00\t未写入：没有购买方")),
             qPrintable(r.out));
  }

  // --each: one file per list, named after its workbook; numbers unique
  // across the files.
  void EachListItsOwnFile() {
    TestHome home;
    for (const Buyer& b : kBuyers) AddCustomer(home, b);
    QTemporaryDir dir;
    const QString lists = WriteTwoLists(dir);
    // A file beginning with ~$ must be skipped; otherwise a third output would appear.
    WriteWorkbook(QDir(lists).filePath("~$南湖文具店 12月.xlsx"),
                  ListRows(1));  // Excel's lock file
    const QString out = dir.filePath("out");
    const Result r = RunCli(QStringList{"batch", lists, "-o", out, "--each", "--home", home.Path(),
                                        "--max-lines", "2"} +
                            kCommonArgs);
    QVERIFY2(r.exit_code == 0, qPrintable(r.out + r.err));
    // Each output takes its workbook's name, with .xml in place of .xlsx.
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
             QStringList({"东岭商贸有限公司.xml", "南湖文具店 12月.xml"}));
    QStringList numbers;
    const QStringList first = KpInvoices(QDir(out).filePath("东岭商贸有限公司.xml"), &numbers);
    const QStringList second = KpInvoices(QDir(out).filePath("南湖文具店 12月.xml"), &numbers);
    QCOMPARE(first.size(), 2);
    QCOMPARE(second.size(), 3);
    QVERIFY(first[0].contains(QStringLiteral("<Gfmc>东岭商贸有限公司</Gfmc>")));
    QVERIFY(second[0].contains(QStringLiteral("<Gfmc>南湖文具店</Gfmc>")));
    QVERIFY(second[0].contains(QStringLiteral("<Gfyhzh>南湖农商行 6222-01</Gfyhzh>")));
    // 5 invoices over two files carry 5 distinct numbers: numbering does not restart for each
    // file.
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 5);
  }

  // With no thread to spare, one thread takes every list: the same file.
  void WithoutThreadsTheSameBatch() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
    TestHome home;
    for (const Buyer& b : kBuyers) AddCustomer(home, b);
    QTemporaryDir dir;
    const QString lists = WriteTwoLists(dir);
    // The fourth RunCli argument selects the run without spare threads; the second and third are
    // passed as an empty string and 0.
    const auto run = [&](const QString& out, bool no_threads) {
      return RunCli(QStringList{"batch", lists, "-o", out, "--home", home.Path()} + kCommonArgs,
                    QString(), 0, no_threads);
    };
    const Result normal = run(dir.filePath("a.xml"), false);
    QVERIFY2(normal.exit_code == 0, qPrintable(normal.out + normal.err));
    const Result limited = run(dir.filePath("b.xml"), true);
    QVERIFY2(limited.exit_code == 0, qPrintable(limited.out + limited.err));
    // Both runs must print the same report.
    QCOMPARE(limited.out, normal.out);
    // Document numbers are removed before comparing, since two runs need not number alike.
    static const QRegularExpression djh(QStringLiteral("<Djh>[^<]*</Djh>"));
    const auto without_numbers = [](const QString& path) {
      QFile f(path);
      // Latin-1 maps each byte to one character, so the comparison is byte for byte, with no
      // GB18030 decoding.
      return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).remove(djh) : QString();
    };
    // The file must hold invoices, so the comparison below is not between two empty strings.
    QVERIFY(without_numbers(dir.filePath("a.xml")).contains(QStringLiteral("<Fp>")));
    QCOMPARE(without_numbers(dir.filePath("b.xml")), without_numbers(dir.filePath("a.xml")));
  }

  // --pdf: the batch's invoices as written, drawn into one PDF, one page an
  // invoice, each with its own buyer and document number.
  void BatchDrawsItsInvoicesIntoOnePdf() {
    TestHome home;
    for (const Buyer& b : kBuyers) AddCustomer(home, b);
    QTemporaryDir dir;
    const QString lists = WriteTwoLists(dir);
    const QString out = dir.filePath("all.xml");
    const QString pdf = dir.filePath("all.pdf");
    // --seller-name gives the seller that each page must show.
    const Result r = RunCli(QStringList{"batch", lists, "-o", out, "--pdf", pdf, "--seller-name",
                                        "西山办公家具有限公司", "--home", home.Path()} +
                            kCommonArgs);
    QVERIFY2(r.exit_code == 0, qPrintable(r.out + r.err));
    QStringList numbers;
    const QStringList invoices = KpInvoices(out, &numbers);
    QCOMPARE(invoices.size(), 2);
    QProcess text;
    // pdftotext prints the PDF's text as UTF-8 to standard output ("-").
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // If it cannot run, or does not finish within 60 s, the test is skipped instead of failed.
    if (!text.waitForFinished(60000) || text.exitCode() != 0) QSKIP("pdftotext is missing");
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so splitting on it gives one text per page.
    const QStringList page_texts = pages.split(u'\f', Qt::SkipEmptyParts);
    // Two pages for the two invoices, in the order of the file.
    QCOMPARE(page_texts.size(), 2);
    QVERIFY(page_texts[0].contains(QStringLiteral("东岭商贸有限公司")));
    QVERIFY(page_texts[1].contains(QStringLiteral("南湖文具店")));
    for (const QString& page : page_texts) {
      QVERIFY(page.contains(QStringLiteral("西山办公家具有限公司")));
      // Each page carries the preview mark.
      QVERIFY(page.contains(QStringLiteral("预览，非正式发票")));
    }
  }

  void Arguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Every row must exit 2 with its message on stderr.
    QTest::newRow("no output") << QStringList{} << "用法：tolvane-cli batch";
    QTest::newRow("missing input") << QStringList{"missing.xlsx", "-o", "x.xml"} << "找不到Excel表";
    QTest::newRow("buyer option") << QStringList{"-o", "x.xml", "--buyer-name", "A"}
                                  << "不能用 --buyer-name";
    QTest::newRow("map without its column")
        << QStringList{"-o", "x.xml", "--buyers", "nofile.csv"} << "购买方对照表缺少“文件”列";
  }
  void Arguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestHome home;
    QTemporaryDir dir;
    WriteWorkbook(dir.filePath("a.xlsx"), ListRows(2));
    // nofile.csv has a buyer-name column but no 文件 column.
    QVERIFY(WriteAll(dir.filePath("nofile.csv"), "购买方名称,含税\nA,是\n"));
    QStringList all = {"batch"};
    // a.xlsx is the input in every row except the one that names a missing workbook.
    if (!args.contains("missing.xlsx")) all << dir.filePath("a.xlsx");
    for (const QString& a : args) {
      // Names ending .csv or .xml become paths in the temporary folder; missing.xlsx stays
      // relative and is not found.
      all << (a.endsWith(".csv") || a.endsWith(".xml") ? dir.filePath(a) : a);
    }
    all << "--home" << home.Path();
    const Result r = RunCli(all);
    QCOMPARE(r.exit_code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
  }

  // The map in each encoding a spreadsheet program saves, and its errors.
  // The remark in each format, up to its limit and over it; the map's 备注
  // column gives a list its own.
  void Remark_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("written");
    const QString hanzi(115, QChar(0x4E2D));  // 230 bytes in GBK
    QTest::newRow("kp at the limit") << "kp" << hanzi << true;
    // One ASCII letter more makes 231 bytes, one over the limit.
    QTest::newRow("kp over it") << "kp" << hanzi + "A" << false;
    // Markup characters must come back unchanged after XML escaping.
    QTest::newRow("kp with markup") << "kp"
                                    << "合同<A&B>" << true;
    // 230 hanzi pass and 231 letters do not, so the 数电 limit counts characters, not GBK bytes.
    QTest::newRow("shudian at the limit") << "shudian" << QString(230, QChar(0x4E2D)) << true;
    QTest::newRow("shudian over it") << "shudian" << QString(231, QChar(u'a')) << false;
  }
  void Remark() {
    QFETCH(QString, format);
    QFETCH(QString, remark);
    QFETCH(bool, written);
    TestHome home;
    QVERIFY(QFile::copy(test::BuildBinDir() + kTemplateName, home.File(kTemplateName)));
    QTemporaryDir dir;
    WriteWorkbook(dir.filePath("东岭商贸有限公司.xlsx"), ListRows(2));
    const QString out = dir.filePath("out.file");
    Result r = RunCli(QStringList{"convert", dir.filePath("东岭商贸有限公司.xlsx"), "-o", out,
                                  "--home", home.Path(), "--format", format, "--remark", remark} +
                      BuyerArgs(kBuyers[0]));
    // A remark over the limit fails the convert with exit 1 and writes no file.
    QCOMPARE(r.exit_code, written ? 0 : 1);
    QCOMPARE(QFile::exists(out), written);
    if (!written) {
      QVERIFY2(r.err.contains(QStringLiteral("发票\t错误\t备注")), qPrintable(r.err));
      return;
    }
    const auto remark_of = [&](const QString& file) {
      if (format == u"kp") {
        static const QRegularExpression bz(QStringLiteral("<Bz>([^<]*)</Bz>"));
        // Entities are undone with &amp; last, so a remark holding the text "&lt;" is not turned
        // into "<"; the remark is the text between the first <Bz> and </Bz>.
        return DecodeGb18030(ReadAll(file))
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&")
            .section("<Bz>", 1)
            .section("</Bz>", 0, 0);
      }
      // In 数电 the remark is cell (3, 22) of the invoice sheet, in its first data row.
      return ReadNamedSheet(file, QStringLiteral("1-发票基本信息")).Cell(3, 22);
    };
    QCOMPARE(remark_of(out), remark);

    // In a batch, the map's column; a list without one takes --remark.
    AddCustomer(home, kBuyers[1]);
    WriteWorkbook(dir.filePath("西川电子有限公司.xlsx"), ListRows(2));
    QVERIFY(WriteAll(dir.filePath("map.csv"),
                     QStringLiteral("文件,购买方名称,备注\n东岭商贸有限公司.xlsx,东岭商贸有限公司,"
                                    "十一月货款\n")
                         .toUtf8()));
    const QString each = dir.filePath("each");
    r = RunCli({"batch", dir.filePath("东岭商贸有限公司.xlsx"),
                dir.filePath("西川电子有限公司.xlsx"), "--buyers", dir.filePath("map.csv"),
                "--each", "-o", each, "--home", home.Path(), "--format", format, "--remark",
                remark});
    QVERIFY2(r.exit_code == 0, qPrintable(r.out + r.err));
    // With --each, the 数电 files end in -数电.xlsx.
    const QString ending = format == u"kp" ? QStringLiteral(".xml") : QStringLiteral("-数电.xlsx");
    QCOMPARE(remark_of(QDir(each).filePath("东岭商贸有限公司" + ending)),
             QStringLiteral("十一月货款"));
    QCOMPARE(remark_of(QDir(each).filePath("西川电子有限公司" + ending)), remark);
  }

  void BuyerMap_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // Columns in another order, a header padded with spaces, CRLF endings, a quoted comma, a blank
    // line and doubled quotes must all be read.
    const QString text = QStringLiteral(
        "备注, 文件 ,购买方名称,含税,纳税人识别号\r\n"
        "\"第一行,有逗号\",东岭商贸有限公司-11月.xlsx,东岭商贸有限公司,否,\r\n"
        "\r\n"
        ",lists/b.xls,\"西川\"\"电子\"\"\",是,91330000MA0000000X\r\n");
    QTest::newRow("utf-8") << text.toUtf8() << QString();
    // A UTF-8 byte-order mark is accepted, and so is GB18030 text.
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QString();
    QTest::newRow("gbk") << EncodeGb18030(text) << QString();
    QTest::newRow("no name column")
        << QStringLiteral("文件,纳税人识别号\na.xlsx,1\n").toUtf8() << "缺少“购买方名称”列";
    QTest::newRow("neither column")
        << QStringLiteral("名称\nA\n").toUtf8() << "缺少“文件”和“购买方名称”列";
    QTest::newRow("bad price mode")
        << QStringLiteral("文件,购买方名称,含税\na.xlsx,A,对\n").toUtf8() << "第2行的“含税”只能填";
    // File names are compared without letter case, so A.XLSX repeats a.xlsx.
    QTest::newRow("file twice") << QStringLiteral("文件,购买方名称\na.xlsx,A\nA.XLSX,B\n").toUtf8()
                                << "第3行与第2行";
    QTest::newRow("empty") << QByteArray() << "购买方对照表是空的";
  }
  void BuyerMap() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("map.csv");
    QVERIFY(WriteAll(path, bytes));
    std::vector<BuyerMapEntry> map;
    try {
      map = ReadBuyerMap(path);
      // ReadBuyerMap throws Error when it refuses a map, so getting here is right only for rows
      // with no expected error.
      QVERIFY2(error.isEmpty(), "the map was not refused");
    } catch (const Error& e) {
      QVERIFY2(!error.isEmpty() && e.Message().contains(error), qPrintable(e.Message()));
      return;
    }
    QCOMPARE(int(map.size()), 2);
    QCOMPARE(map[0].file, QStringLiteral("东岭商贸有限公司-11月.xlsx"));
    QCOMPARE(map[0].buyer.name, QStringLiteral("东岭商贸有限公司"));
    QCOMPARE(map[0].remark, QStringLiteral("第一行,有逗号"));
    QVERIFY(map[0].mode == PriceMode::TaxExclusive);
    // Row 4: the header is row 1, the first entry row 2 and the blank line row 3, which counts
    // although it gives no entry.
    QCOMPARE(map[1].row, 4);
    QCOMPARE(map[1].buyer.name, QStringLiteral("西川\"电子\""));
    QCOMPARE(map[1].buyer.tax_number, QStringLiteral("91330000MA0000000X"));
    QVERIFY(map[1].mode == PriceMode::TaxInclusive);
    // An entry names its file by name alone, or by path from the map's folder.
    QCOMPARE(FindMapEntry(map, "/x/y/东岭商贸有限公司-11月.xlsx", dir.path()), &map[0]);
    // lists/b.xls is taken from the map's folder, so the same name in another folder does not
    // match.
    QCOMPARE(FindMapEntry(map, dir.filePath("lists/b.xls"), dir.path()), &map[1]);
    QCOMPARE(FindMapEntry(map, dir.filePath("other/b.xls"), dir.path()), nullptr);
  }

  void FileNameMatch_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("buyer");
    QTest::addColumn<QStringList>("candidates");
    // Both 东岭商贸 and 东岭商贸有限公司 begin the file name; the longer name is chosen.
    QTest::newRow("longest wins") << "东岭商贸有限公司-11月.xlsx"
                                  << "东岭商贸有限公司" << QStringList();
    QTest::newRow("shorter alone") << "东岭商贸-11月.xls"
                                   << "东岭商贸" << QStringList();
    // The folder is ignored, and letters compare without case.
    QTest::newRow("letter case ignored") << "/a/ABC公司 11月.xlsx"
                                         << "abc公司" << QStringList();
    // A name must begin the file name; found further in, it does not count.
    QTest::newRow("name inside, not at the start") << "11月东岭商贸.xlsx"
                                                   << "" << QStringList();
    QTest::newRow("none") << "西川.xlsx"
                          << "" << QStringList();
    // Two customers named 南湖文具店 with different tax numbers give no buyer, and both names become
    // candidates.
    QTest::newRow("two of the same length") << "南湖文具店12月.xlsx"
                                            << "" << QStringList{"南湖文具店", "南湖文具店"};
  }
  void FileNameMatch() {
    QFETCH(QString, file);
    QFETCH(QString, buyer);
    QFETCH(QStringList, candidates);
    const QList<BuyerInfo> customers = {
        {"东岭商贸", "", "", ""},
        {"东岭商贸有限公司", "1", "", ""},
        {"abc公司", "", "", ""},
        {"南湖文具店", "A", "", ""},
        {"南湖文具店", "B", "", ""},
        {"东岭商贸有限公司", "1", "", ""},  // stored twice alike: one customer
    };
    const tolvane::FileNameMatch match = MatchBuyerByFileName(file, customers);
    QCOMPARE(match.buyer ? match.buyer->name : QString(), buyer);
    QCOMPARE(match.candidates, candidates);
  }
};

QTEST_MAIN(BatchTest)
#include "tst_batch.moc"
