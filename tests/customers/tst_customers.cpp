// The customer directory without a window, and `tolvane-cli customers`.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include "base/Codec.h"
#include "common/RunCli.h"
#include "common/TestHome.h"
#include "customers/CustomerDirectory.h"
#include "exportfile/ExportFile.h"
#include "store/Schema.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::CliResult;
using tolvane::test::RunCli;
using tolvane::test::TestDataDir;
using tolvane::test::TestHome;

namespace {}  // namespace

// Tests the customer directory both through the library and through the tolvane-cli customers
// commands, each case in its own TestHome folder whose custom.dll holds the khxx table. Library
// cases check name membership that ignores only letter case, a failed save that leaves the
// caller's name list alone, and the one-time merge of repeated names by EnsureCustomerTable. CLI
// cases run the tool with RunCli or QProcess and compare the exit code, standard output and
// standard error. They then open custom.dll directly to see what was stored, and to confirm that
// refused commands create or change no file. Goods imports share the NUL-byte, long-name and
// corrupt-library checks.
class CustomersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row gives a saved name, a typed name, and whether the typed name counts as already saved.
  void MembershipIgnoresLetterCaseOnly_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("member");
    QTest::newRow("same") << "甲公司"
                          << "甲公司" << true;
    QTest::newRow("latin case") << "Abc"
                                << "aBC" << true;
    // Case folding reaches Cyrillic letters as well as Latin ones.
    QTest::newRow("cyrillic case") << "ООО Ромашка"
                                   << "ооо ромашка" << true;
    QTest::newRow("full-width case") << "ＡＢＣ"
                                     << "ａｂｃ" << true;
    // Width is not folded, so half-width ABC and full-width ＡＢＣ are different names.
    QTest::newRow("full-width is not half-width") << "ABC"
                                                  << "ＡＢＣ" << false;
    // Blanks are never dropped, whether inside the name or a trailing ideographic space.
    QTest::newRow("blank inside counts") << "甲 公司"
                                         << "甲公司" << false;
    QTest::newRow("ideographic space counts") << "甲公司　"
                                              << "甲公司" << false;
  }
  void MembershipIgnoresLetterCaseOnly() {
    QFETCH(QString, saved);
    QFETCH(QString, typed);
    QFETCH(bool, member);
    // Another name ahead of saved makes the check search the list rather than compare one entry.
    QCOMPARE(ContainsNameIgnoringCase({QStringLiteral("其他"), saved}, typed), member);
  }

  void FailedInsertLeavesTheNameOut() {
    TestHome home;
    Connection library(home.File(QStringLiteral("custom.dll")));
    // custom.dll is a valid database but lacks khxx, so the insert inside Save fails.
    library.Exec(QStringLiteral("create table other(a)"));  // no khxx
    int asked = 0;
    QStringList names{QStringLiteral("甲")};
    try {
      CustomerDirectory(library).Save({QStringLiteral("乙"), {}, {}, {}}, names,
                                      [&](const QString&) { return ++asked > 0; });
      QFAIL("no error");
    } catch (const DbError& e) {
      // The error names the library file and carries SQLite's own message in brackets.
      QCOMPARE(
          e.Message(),
          QStringLiteral(
              "数据库文件 custom.dll 中缺少所需的表或列，文件可能不是本程序的数据库或已损坏（no "
              "such table: khxx）"));
    }
    // names keeps only 甲, and the callback is never invoked when the insert fails.
    QCOMPARE(names, QStringList{"甲"});
    QCOMPARE(asked, 0);
  }

  // A directory of an earlier version may hold a name several times. The
  // first open merges each name into its newest row (empty fields filled from
  // the older rows, newest first), says so, and from then on a name is
  // stored once. Rows without a name are left alone.
  void OlderFileWithDuplicateNamesIsMergedOnce_data() {
    QTest::addColumn<bool>("through_cli");
    QTest::newRow("library") << false;
    QTest::newRow("tolvane-cli customers import") << true;
  }
  void OlderFileWithDuplicateNamesIsMergedOnce() {
    QFETCH(bool, through_cli);
    TestHome home;
    const QString path = home.File(QStringLiteral("custom.dll"));
    {
      Connection old(path);
      // The schema constants build the table and index directly rather than through
      // EnsureCustomerTable. The repeated-name inserts below succeed, so this table lets a name
      // repeat.
      old.Exec(QString::fromLatin1(schema::kCreateCustomers));
      old.Exec(QString::fromLatin1(schema::kCreateCustomersIndex));
      // Rows get IDs 1 to 7 in order. 甲公司 sits at IDs 1, 3 and 5. The merge keeps row 5, fills its
      // empty DZDH from row 1 (row 3 has none), and fills its NULL YHZH and empty YJDZ from row 3.
      // 乙公司 keeps row 7 with tax number B2. Three older rows go, hence the count 3.
      const QList<QVariantList> rows = {
          {"甲公司", "旧税号", "旧地址", "", "old@example.com"},
          {"乙公司", "B", "", "", ""},
          {"甲公司", "中间税号", "", "中间银行", "mid@example.com"},
          {QVariant(), "无名1", "", "", ""},
          {"甲公司", "新税号", "", QVariant(), ""},
          {QVariant(), "无名2", "", "", ""},
          {"乙公司", "B2", "乙地址", "", ""},
      };
      for (const QVariantList& r : rows) {
        old.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH,YJDZ) values(?,?,?,?,?)"), r);
      }
    }
    if (through_cli) {
      // The typical export holds none of these names, so the rows checked below come from the
      // merge alone.
      const CliResult r =
          RunCli({"customers", "import", TestDataDir() + "customers/typical_export.txt", "--home",
                  home.Path()});
      QCOMPARE(r.exit_code, 0);
      // The merge note goes to standard error while the import still exits 0.
      QCOMPARE(r.err, MergedCustomersNote(3) + u'\n');
    } else {
      Connection library(path);
      QCOMPARE(EnsureCustomerTable(library), 3);
      // A second call finds nothing to merge.
      QCOMPARE(EnsureCustomerTable(library), 0);
    }
    Connection library(path);
    Statement s = library.Prepare(QStringLiteral(
        "select ifnull(MC,'-')||'|'||SH||'|'||DZDH||'|'||ifnull(YHZH,'<null>')||'|'||YJDZ "
        "from khxx where MC is null or MC in ('甲公司','乙公司') order by ID"));
    QStringList rows;
    while (s.Step()) rows << s.Text(0);
    QCOMPARE(rows, (QStringList{"-|无名1|||", "甲公司|新税号|旧地址|中间银行|mid@example.com",
                                "-|无名2|||", "乙公司|B2|乙地址||"}));
    // The unique key now refuses another 甲公司.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             library.Exec(QStringLiteral("insert into khxx(MC) values('甲公司')")));
  }

  void CliListsCustomersInTheDirectorysOrder() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
      const QList<QStringList> rows = {{"乙方公司", "91B", "乙地址", "乙银行"},
                                       {"O'Brien", "", "It's here", ""},
                                       {"甲方公司", "", "", ""}};
      for (const QStringList& r : rows) {
        library.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                     {r[0], r[1], r[2], r[3]});
      }
      library.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("个体户")});
    }
    // list prints name, tax number, address and bank joined by tabs, with NULL as empty. The
    // expected order is ascending code point order (Latin first, then 个, 乙, 甲), not the insert
    // order.
    const CliResult r = RunCli({QStringLiteral("customers"), QStringLiteral("list"),
                                QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(r.out, QStringLiteral("O'Brien\t\tIt's here\t\n"
                                   "个体户\t\t\t\n"
                                   "乙方公司\t91B\t乙地址\t乙银行\n"
                                   "甲方公司\t\t\t\n"));
  }

  void CliListOfAnEmptyDirectoryPrintsNothing() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      // An existing but empty table lists nothing and writes nothing to standard error.
      EnsureCustomerTable(library);
    }
    const CliResult r = RunCli({QStringLiteral("customers"), QStringLiteral("list"),
                                QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.exit_code, 0);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.isEmpty());
  }

  // A folder that has never saved a customer lists nothing, and no file is
  // left behind; a name to remove is not there.
  void CliOnAFreshFolder_data() {
    QTest::addColumn<QByteArray>("library");  // "-" for no file
    QTest::newRow("no custom.dll") << QByteArray("-");
    // An empty QByteArray means an empty custom.dll is created, which has no tables.
    QTest::newRow("custom.dll without a customer table") << QByteArray();
  }
  void CliOnAFreshFolder() {
    QFETCH(QByteArray, library);
    TestHome home(false);
    const QString path = home.File(QStringLiteral("custom.dll"));
    if (library != "-") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    CliResult r = RunCli({"customers", "list", "--home", home.Path()});
    QCOMPARE(r.exit_code, 0);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err, QString());
    // remove on the same folder reports the name as absent, with exit code 1.
    r = RunCli({"customers", "remove", "甲公司", "--home", home.Path()});
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(r.err, QStringLiteral("没有名称为“甲公司”的客户。\n"));
    // Neither command creates custom.dll, and an existing empty one stays empty. QFileInfo also
    // gives size 0 for a missing file.
    QCOMPARE(QFile::exists(path), library != "-");
    QCOMPARE(QFileInfo(path).size(), 0);
  }

  void CliImportsAddsAndUpdates() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
      // The first name appears in the typical export, so the import updates it. The second does
      // not and stays as stored.
      library.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                   {"上海某某贸易有限公司", "旧税号", "旧地址", "旧银行"});
      library.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                   {"老客户", "1", "2", "3"});
    }
    const QString file = TestDataDir() + "customers/typical_export.txt";
    CliResult r = RunCli({"customers", "import", file, "--home", home.Path()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(r.out, QStringLiteral("读取客户记录 3 条：新增客户 2 个，更新客户 1 个。\n"));
    r = RunCli({"customers", "list", "--home", home.Path()});
    // The updated row now carries the file's tax number, address and bank, and the quoted name
    // containing ~~ arrives as one name.
    QCOMPARE(r.out,
             QStringLiteral("上海某某贸易有限公司\t91310000MA00000002\t上海市浦东新区 "
                            "021-87654321\t建设银行 3100000000000000002\n"
                            "北京某某科技有限公司\t91110108MA00000001\t北京市海淀区中关村大街1号 "
                            "010-12345678\t工商银行中关村支行 0200000000000000001\n"
                            "深圳~~某某商行\t\t\t\n"
                            "老客户\t1\t2\t3\n"));
    // The same file again only updates.
    r = RunCli({"customers", "import", file, "--home", home.Path()});
    QCOMPARE(r.out, QStringLiteral("读取客户记录 3 条：新增客户 0 个，更新客户 3 个。\n"));
  }

  // Goods and customer files: a NUL byte refuses the file (nothing stored);
  // a name beyond the field's 255 characters is cut, with a warning.
  void ImportsRefuseNulAndCutLongNames_data() {
    QTest::addColumn<QString>("kind");  // goods or customers
    QTest::addColumn<bool>("nul");
    // Four rows: each kind once with a NUL byte and once with a long name.
    for (const char* kind : {"goods", "customers"}) {
      QTest::addRow("%s, NUL byte", kind) << QString::fromLatin1(kind) << true;
      QTest::addRow("%s, long name", kind) << QString::fromLatin1(kind) << false;
    }
  }
  void ImportsRefuseNulAndCutLongNames() {
    QFETCH(QString, kind);
    QFETCH(bool, nul);
    const bool goods = kind == u"goods";
    TestHome home;
    const QString path = home.File(QStringLiteral("in.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(EncodeGb18030((goods ? QStringLiteral("{商品编码}") : QStringLiteral("{客户编码}")) +
                            QStringLiteral("\"~~\"\n// 2\n// 3\n01~~甲\n")));
      if (nul) {
        f.write(EncodeGb18030(QStringLiteral("02~~乙")) + QByteArray(1, '\0') + "\n");
      } else {
        // A 300-character name, 45 over the 255-character field.
        f.write(EncodeGb18030(QStringLiteral("02~~") + QString(300, u'名') + u'\n'));
      }
    }
    const CliResult r = RunCli({kind, "import", path, "--home", home.Path()});
    Connection library(home.File(QStringLiteral("custom.dll")));
    const QString table = goods ? QStringLiteral("qyspbm") : QStringLiteral("khxx");
    if (nul) {
      QCOMPARE(r.exit_code, 1);
      QCOMPARE(r.err,
               QStringLiteral("文件第5行含有空字符，不是开票软件导出的文本文件，未导入。\n"));
      // A refused file may leave no table at all or an empty one; either way nothing is stored.
      QVERIFY(!TableExists(library, table) ||
              library.QueryText("select count(*) from " + table) == QStringLiteral("0"));
      return;
    }
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(CutNamesWarning(1)), qPrintable(r.err));
    // The name is cut to 255 characters, while the import still exits 0 and warns on standard
    // error.
    QCOMPARE(library.QueryText("select MC from " + table + " where MC<>'甲'"), QString(255, u'名'));
  }

  // A database error of a goods import names the library it means.
  void GoodsImportErrorNamesTheLibrary() {
    TestHome home;
    const QString library = home.File(QStringLiteral("custom.dll"));
    {
      QFile f(library);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // 300 copies of a text line make a file that is not a database, so opening it as one fails.
      f.write(QByteArray("not a database, just some text\n").repeated(300));
    }
    const CliResult r = RunCli(
        {"goods", "import", TestDataDir() + "goods/typical_export.txt", "--home", home.Path()});
    // Exit code 2 marks the database error, and the message starts with the library's full path.
    QCOMPARE(r.exit_code, 2);
    QVERIFY2(r.err.startsWith(library + QStringLiteral(": ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("已损坏")), qPrintable(r.err));
  }

  // Standard input is a pipe here: read once, the records are all stored.
  void CliImportsFromStandardInput() {
    TestHome home;
    QFile file(TestDataDir() + "customers/typical_export.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(BuildBinDir() + QStringLiteral("tolvane-cli"),
            {"customers", "import", "/dev/stdin", "--home", home.Path()});
    QVERIFY(p.waitForStarted());
    // Closing the write channel after the whole file gives the tool end of input; without it the
    // read from /dev/stdin would not end.
    p.write(file.readAll());
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    QCOMPARE(p.exitCode(), 0);
    // The folder is fresh, so all three records are added.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringLiteral("读取客户记录 3 条：新增客户 3 个，更新客户 0 个。\n"));
  }

  void CliRefusedImportChangesNothing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("err");
    QTest::newRow("not a customer file")
        << TestDataDir() + "customers/typical_export_utf8.txt" << 1
        << "文件格式不正确，请检查是否是开票软件中导出的客户编码文件！\n";
    QTest::newRow("goods file") << TestDataDir() + "goods/typical_export.txt" << 1
                                << "文件格式不正确，请检查是否是开票软件中导出的客户编码文件！\n";
    QTest::newRow("no separator") << TestDataDir() + "customers/marker_without_quotes.txt" << 1
                                  << "文件格式不正确！请检查是否是从开票软件导出的客户编码文件！\n";
    // A missing file gives exit code 2 and a second line naming the path and the system error.
    QTest::newRow("missing file")
        << "/nonexistent/customers.txt" << 2
        << "文件格式不正确，请检查是否是开票软件中导出的客户编码文件！\n"
           "/nonexistent/customers.txt: 文件或文件夹不存在（No such file or directory）\n";
  }
  void CliRefusedImportChangesNothing() {
    QFETCH(QString, file);
    QFETCH(int, exit_code);
    QFETCH(QString, err);
    TestHome home;
    const QString library = home.File(QStringLiteral("custom.dll"));
    CliResult r = RunCli({"customers", "import", file, "--home", home.Path()});
    QCOMPARE(r.exit_code, exit_code);
    QCOMPARE(r.err, err);
    QVERIFY(r.out.isEmpty());
    // A refused import never creates custom.dll.
    QVERIFY(!QFile::exists(library));
  }

  void CliRemovesByExactName() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
      for (const char* name : {"甲公司", "甲公司 分部", "ABC"}) {
        library.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QString::fromUtf8(name)});
      }
    }
    // remove matches the exact name with letter case, unlike ContainsNameIgnoringCase, so abc does
    // not remove ABC.
    CliResult r = RunCli({"customers", "remove", "abc", "--home", home.Path()});
    QCOMPARE(r.exit_code, 1);
    QCOMPARE(r.err, QStringLiteral("没有名称为“abc”的客户。\n"));
    r = RunCli({"customers", "remove", "甲公司", "--home", home.Path()});
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(r.out, QStringLiteral("已删除客户“甲公司”。\n"));
    r = RunCli({"customers", "list", "--home", home.Path()});
    // Only the exact 甲公司 goes, and 甲公司 分部 stays.
    QCOMPARE(r.out, QStringLiteral("ABC\t\t\t\n甲公司 分部\t\t\t\n"));
  }

  void CliListRefusesBadInputWithoutCreatingFiles_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("library");  // "-" for no file
    QTest::addColumn<QString>("err");
    QTest::newRow("not a database")
        << QStringList{"list"} << QByteArray(4096, 'x')
        << "%1: 数据库文件 custom.dll 已损坏或不是数据库文件（file is not a database）\n";
    // Every usage mistake prints this same text with exit code 2.
    const QString usage =
        "用法：tolvane-cli customers import FILE [--home 目录]\n"
        "      tolvane-cli customers list [--home 目录]\n"
        "      tolvane-cli customers remove NAME [--home 目录]\n"
        "详见 tolvane-cli --help\n";
    QTest::newRow("unknown subcommand") << QStringList{"show"} << QByteArray("-") << usage;
    QTest::newRow("remove without a name") << QStringList{"remove"} << QByteArray("-") << usage;
    QTest::newRow("import without a file") << QStringList{"import"} << QByteArray("-") << usage;
  }
  void CliListRefusesBadInputWithoutCreatingFiles() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, library);
    QFETCH(QString, err);
    TestHome home(false);
    const QString path = home.File(QStringLiteral("custom.dll"));
    if (library != "-") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(library);
    }
    const CliResult r = RunCli(QStringList{QStringLiteral("customers")} + args +
                               QStringList{QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.exit_code, 2);
    // %1 is filled with the path only in messages that contain it.
    QCOMPARE(r.err, err.contains(QStringLiteral("%1")) ? err.arg(path) : err);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QFile::exists(path), library != "-");
    // The existing file is byte for byte unchanged, so the failed command did not rewrite it.
    if (library != "-") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), library);
    }
  }
};

QTEST_GUILESS_MAIN(CustomersTest)
#include "tst_customers.moc"
