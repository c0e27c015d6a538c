// tolvane-cli goods import / list, run as a separate process; and what a kill
// in the middle of an import leaves behind.
#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include "common/TestHome.h"
#include "goods/GoodsTestSupport.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

// Holds the outcome of one child process. exit_code stays -1 when the child does not finish in
// time. out holds the stdout lines without empty ones, and err holds stderr whole.
struct Run {
  int exit_code = -1;
  QStringList out;
  QString err;
};

QString Cli() { return BuildBinDir() + QStringLiteral("tolvane-cli"); }

// LC_ALL makes the CLI write UTF-8, which RunCli reads back with fromUtf8. TOLVANE_HOME is removed
// from the child's environment, so a value set where the tests run does not reach the CLI.
QProcessEnvironment Environment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.remove(QStringLiteral("TOLVANE_HOME"));
  return env;
}

Run RunCli(const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.start(Cli(), args);
  Run r;
  // The limit is 600000 ms, or ten minutes. On a timeout the Run keeps exit_code -1, so any check
  // of the exit code fails.
  if (!p.waitForFinished(600000)) return r;
  r.exit_code = p.exitCode();
  r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Runs `script` in bash with CLI set to tolvane-cli, for inputs that only a
// shell makes (pipes, file names in bytes that are no UTF-8).
Run RunShell(const QString& script, const QStringList& args = {}) {
  QProcess p;
  QProcessEnvironment env = Environment();
  env.insert(QStringLiteral("CLI"), Cli());
  p.setProcessEnvironment(env);
  // With bash -c script sh args, "sh" becomes $0 and the args become $1, $2 and so on.
  p.start(QStringLiteral("bash"),
          QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args);
  Run r;
  if (!p.waitForFinished(120000)) return r;
  r.exit_code = p.exitCode();
  r.out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// `count` records named 商品<i> (i from `first`), 17 fields each, with CRLF.
bool WriteLargeGoodsFile(const QString& path, int first, int count, const QString& code_prefix) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString text = QStringLiteral("{商品编码}[分隔符]\"~~\"\r\n// 2\r\n// 3\r\n");
  for (int i = first; i < first + count; ++i) {
    text += QStringLiteral(
                "%1%2~~商品%2~~SP~~~~0.13~~规格型号~~个~~1.5~~N~~N~~N~~"
                "1080414010000000000~~N~~钢铁制紧固件~~~~~~32.0\r\n")
                .arg(code_prefix)
                .arg(i);
    if (text.size() > (1 << 20)) {
      f.write(EncodeGbk(text).bytes);
      text.clear();
    }
  }
  // Only the result of the last write is checked.
  return f.write(EncodeGbk(text).bytes) >= 0;
}

// The library's content, IDs left out.
QByteArray LibrarySignature(const QString& file) {
  // Hashes the rows in ID order, one RowText line each. Because the ID column is left out, two
  // libraries with the same goods in the same order match even if their IDs differ. The row count
  // is appended after ':'.
  Connection c(file);
  Statement s = c.Prepare(QStringLiteral("select ") + GoodsColumnList() +
                          QStringLiteral(" from qyspbm order by ID"));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 rows = 0;
  while (s.Step()) {
    hash.addData(RowText(s, 0, kGoodsFieldCount).toUtf8());
    hash.addData(QByteArrayView("\n"));
    ++rows;
  }
  return hash.result().toHex() + ':' + QByteArray::number(rows);
}

QString IntegrityCheck(const QString& file) {
  Connection c(file);
  return c.QueryText(QStringLiteral("pragma integrity_check")).value_or(QString());
}

}  // namespace

class GoodsCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Inputs that can be read only once (a pipe, standard input) and a file
  // whose name is GBK bytes import the same records as the plain file.
  void InputsThatAreNoPlainFile_data() {
    QTest::addColumn<QString>("script");  // $1 the goods file, $2 the program folder
    QTest::newRow("process substitution") << R"("$CLI" goods import <(cat "$1") --home "$2")";
    QTest::newRow("standard input") << R"("$CLI" goods import /dev/stdin --home "$2" < "$1")";
    QTest::newRow("pipe into standard input")
        << R"(cat "$1" | "$CLI" goods import /dev/stdin --home "$2")";
    // The file name is made from octal bytes that are not UTF-8, and the goods file is copied
    // under that name.
    QTest::newRow("file named in GBK bytes")
        << R"sh(f="$2/$(printf '\311\314\306\267.txt')"; cp "$1" "$f" && "$CLI" goods import "$f" --home "$2")sh";
  }
  void InputsThatAreNoPlainFile() {
    QFETCH(QString, script);
    const QString file = TestDataDir() + "goods/typical_export.txt";
    TestHome plain_home;
    const Run plain = RunCli({"goods", "import", file, "--home", plain_home.Path()});
    QCOMPARE(plain.exit_code, 0);
    // The plain import must read some records; otherwise comparing against it would prove nothing.
    QVERIFY(!plain.out.value(0).contains(QStringLiteral(" 0 条")));
    TestHome home;
    const Run r = RunShell(script, {file, home.Path()});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    // The report and the listed library must both match the plain-file import.
    QCOMPARE(r.out, plain.out);
    QCOMPARE(RunCli({"goods", "list", "--home", home.Path()}).out,
             RunCli({"goods", "list", "--home", plain_home.Path()}).out);
  }

  // A pipe beyond the cap is refused with a message, nothing stored.
  void PipeBeyondTheCapIsRefused() {
    TestHome home;
    // 300,000,000 bytes exceed the 256 MB cap of 268,435,456 bytes.
    const Run r =
        RunShell(R"(head -c 300000000 /dev/zero | "$CLI" goods import /dev/stdin --home "$1")",
                 {home.Path()});
    QCOMPARE(r.exit_code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("输入超过 256 MB")), qPrintable(r.err));
  }

  void ImportThenList() {
    TestHome home(false);
    const Run imported = RunCli(
        {"goods", "import", TestDataDir() + "goods/typical_export.txt", "--home", home.Path()});
    QCOMPARE(imported.exit_code, 0);
    // Into an empty library, 4 records are read and saved and none are replaced.
    QCOMPARE(imported.out,
             (QStringList{"读取商品记录 4 条。", "保存商品 4 条，替换同名商品 0 条。"}));
    const Run listed = RunCli({"goods", "list", "--home", home.Path()});
    QCOMPARE(listed.exit_code, 0);
    QCOMPARE(listed.out,
             (QStringList{"序号\t自定义编码\t商品名称\t税收分类编码\t税收分类名称\t税率",
                          "1\t001\t螺丝\t1080414010000000000\t钢铁制紧固件\t0.13",
                          "2\t002\t内六角扳手\t1080404120000000000\t专用手工具\t0.13",
                          "3\t003\tA4纸~~70g\t1060102010000000000\t未涂布印刷书写用纸\t0.13",
                          "4\t004\t技术服务费\t3040105000000000000\t专业技术服务\t0.06"}));
  }

  // Doubtful bytes: the records are saved and the lines are named on stderr;
  // an overlong line: nothing is saved, exit 1.
  void DoubtfulAndOverlongFiles_data() {
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("saved");
    QTest::newRow("invalid byte on line 5")
        << QByteArray("001~~a\r\n002~~\xff\r\n") << 0
        << "第 5 行含有不是 GBK 编码的字节，已显示为“\uFFFD”，请核对这些记录。\n"
        << 2;
    QTest::newRow("overlong line 4")
        << "001~~" + QByteArray(kMaxExportLineBytes, 'x') + "\n"
        << 1 << "文件第 4 行超过 8 MB，不是开票软件导出的文件，未导入。\n"
        << 0;
  }
  void DoubtfulAndOverlongFiles() {
    QFETCH(QByteArray, records);
    QFETCH(int, exit_code);
    QFETCH(QString, err);
    QFETCH(int, saved);
    TestHome home(false);
    const QString path = home.File(QStringLiteral("goods.txt"));
    QVERIFY(WriteBytes(
        path, EncodeGbk(QStringLiteral("{商品编码}\"~~\"\n// 2\n// 3\n")).bytes + records));
    const Run r = RunCli({"goods", "import", path, "--home", home.Path()});
    QCOMPARE(r.exit_code, exit_code);
    QCOMPARE(r.err, err);
    Connection library(home.File(QStringLiteral("custom.dll")));
    QCOMPARE(CountRows(library, QStringLiteral("qyspbm")), saved);
  }

  // A second file with 螺丝 under a new code: replaced by default, kept with
  // --keep-existing.
  void SameNamedGoods_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("screw_code");
    QTest::addColumn<QString>("report");
    QTest::newRow("replaced by default") << QStringList{} << "NEW"
                                         << "保存商品 2 条，替换同名商品 1 条。";
    QTest::newRow("--keep-existing") << QStringList{"--keep-existing"} << "001"
                                     << "保存商品 1 条，替换同名商品 0 条。";
  }
  void SameNamedGoods() {
    QFETCH(QStringList, flags);
    QFETCH(QString, screw_code);
    QFETCH(QString, report);
    TestHome home(false);
    QCOMPARE(RunCli({"goods", "import", TestDataDir() + "goods/typical_export.txt", "--home",
                     home.Path()})
                 .exit_code,
             0);
    const QString second = home.File(QStringLiteral("second.txt"));
    QVERIFY(
        WriteGbk(second, QStringLiteral("{商品编码}\"~~\"\n// 2\n// 3\nNEW~~ 螺丝 \n005~~镊子\n")));
    const Run r = RunCli(QStringList{"goods", "import", second, "--home", home.Path()} + flags);
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(r.out.value(1), report);
    Connection db(home.File(QStringLiteral("custom.dll")));
    // If both 螺丝 rows survived, group_concat would return two codes joined by a comma, so a single
    // code proves there is only one row.
    QCOMPARE(db.QueryText("select group_concat(BM) from qyspbm where trim(MC)='螺丝'"), screw_code);
    // There are 4 rows from the first import plus 镊子; replacing a row does not add one.
    QCOMPARE(CountRows(db, QStringLiteral("qyspbm")), 5);
  }

  void RefusedAndFailedImports_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a goods file")
        << TestDataDir() + "goods/no_marker.txt" << 1
        << "文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！";
    QTest::newRow("no separator")
        << TestDataDir() + "goods/marker_without_quotes.txt" << 1
        << "文件格式不正确！请检查是否是从【航天信息开票软件】导出的自定义商品文件！";
    QTest::newRow("UTF-8 file") << TestDataDir() + "goods/typical_export_utf8.txt" << 1
                                << "文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！";
    // A missing file exits with 2 rather than 1, yet its first stderr line is the same format
    // message.
    QTest::newRow("missing file") << "/nonexistent/goods.txt" << 2
                                  << "文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！";
  }
  void RefusedAndFailedImports() {
    QFETCH(QString, file);
    QFETCH(int, exit_code);
    QFETCH(QString, message);
    TestHome home(false);
    const Run r = RunCli({"goods", "import", file, "--home", home.Path()});
    QCOMPARE(r.exit_code, exit_code);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.split(u'\n').value(0), message);
    Connection db(home.File(QStringLiteral("custom.dll")));
    QCOMPARE(CountRows(db, QStringLiteral("qyspbm")), 0);
  }

  void UsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no subcommand") << QStringList{"goods"};
    QTest::newRow("import without file") << QStringList{"goods", "import"};
    QTest::newRow("two files") << QStringList{"goods", "import", "a", "b"};
    QTest::newRow("list with a file") << QStringList{"goods", "list", "a"};
    QTest::newRow("unknown option") << QStringList{"goods", "list", "--force"};
  }
  void UsageErrors() {
    QFETCH(QStringList, args);
    TestHome home(false);
    const Run r = RunCli(args + QStringList{"--home", home.Path()});
    QCOMPARE(r.exit_code, 2);
    // Usage errors exit with 2 before any library file is created.
    QVERIFY(!QFile::exists(home.File(QStringLiteral("custom.dll"))));
  }

  void ListWithoutLibraryWritesNothing() {
    TestHome home(false);
    const Run r = RunCli({"goods", "list", "--home", home.Path()});
    QCOMPARE(r.exit_code, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(home.File(QStringLiteral("custom.dll"))));
  }

  // The process is killed while it stages or saves a large file: custom.dll
  // stays sound and its library holds either the old or the new goods.
  void KillDuringImportLeavesTheLibraryWhole() {
    TestHome work(false);
    const QString large = work.File(QStringLiteral("large.txt"));
    // large holds 商品1 to 商品150000 with prefix N. old holds 商品140001 to 商品160000 with prefix O. The
    // 10,000 names from 140001 to 150000 are replaced, and the 10,000 names above 150000 stay
    // untouched.
    QVERIFY(WriteLargeGoodsFile(large, 1, 150'000, QStringLiteral("N")));
    // The old library: some goods the file replaces, some it does not touch.
    const QString old_file = work.File(QStringLiteral("old.txt"));
    QVERIFY(WriteLargeGoodsFile(old_file, 140'001, 20'000, QStringLiteral("O")));
    TestHome base(false);
    QCOMPARE(RunCli({"goods", "import", old_file, "--home", base.Path()}).exit_code, 0);
    const QString base_library = base.File(QStringLiteral("custom.dll"));
    const QByteArray old_signature = LibrarySignature(base_library);

    TestHome complete(false);
    QVERIFY(QFile::copy(base_library, complete.File(QStringLiteral("custom.dll"))));
    QCOMPARE(RunCli({"goods", "import", large, "--home", complete.Path()}).exit_code, 0);
    const QByteArray new_signature = LibrarySignature(complete.File(QStringLiteral("custom.dll")));
    QVERIFY(new_signature != old_signature);

    // Kills at several moments while staging, then right as the save starts
    // (the count of records read is printed before the save).
    struct Kill {
      bool after_read_line;
      int delay_ms;
    };
    // Four kills are timed from the start, during staging. The other four are timed from the first
    // stdout line, which the CLI prints before saving.
    const Kill kills[] = {{false, 100}, {false, 400}, {false, 900}, {false, 1600},
                          {true, 0},    {true, 50},   {true, 200},  {true, 500}};
    int old_seen = 0;
    int new_seen = 0;
    int hot_journals = 0;
    for (const Kill& kill : kills) {
      TestHome home(false);
      const QString library = home.File(QStringLiteral("custom.dll"));
      QVERIFY(QFile::copy(base_library, library));
      QProcess p;
      p.setProcessEnvironment(Environment());
      p.start(Cli(), {"goods", "import", large, "--home", home.Path()});
      QVERIFY(p.waitForStarted());
      if (kill.after_read_line) {
        while (p.state() == QProcess::Running && !p.canReadLine()) p.waitForReadyRead(50);
      }
      // If the import finishes within the delay, nothing is killed and the library must then hold
      // the new goods.
      if (!p.waitForFinished(kill.delay_ms)) {
        p.kill();
        p.waitForFinished();
      }
      // A leftover -journal file is a rollback journal that SQLite rolls back when the file is
      // next read, which IntegrityCheck does before the signature is taken.
      if (QFile::exists(library + QStringLiteral("-journal"))) ++hot_journals;
      QCOMPARE(IntegrityCheck(library), QStringLiteral("ok"));
      const QByteArray signature = LibrarySignature(library);
      // A library holding part of the new goods would match neither signature and fail the test.
      QVERIFY2(signature == old_signature || signature == new_signature,
               qPrintable(QStringLiteral("killed %1 ms %2 the read line")
                              .arg(kill.delay_ms)
                              .arg(kill.after_read_line ? "after" : "before")));
      (signature == old_signature ? old_seen : new_seen)++;
    }
    // These counts are only printed; the test asserts nothing about how the kills split between
    // old and new.
    qInfo("kills: %d left the old library, %d the new one; %d left a journal to roll back",
          old_seen, new_seen, hot_journals);
  }
};

QTEST_GUILESS_MAIN(GoodsCliTest)
#include "tst_goodscli.moc"
