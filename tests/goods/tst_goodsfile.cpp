// The custom goods file reader, the staging table and the save into the library.
#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

#include "app/GoodsLibraryModel.h"
#include "app/GoodsPreviewModel.h"
#include "common/TestHome.h"
#include "goods/GoodsFile.h"
#include "goods/GoodsStore.h"
#include "goods/GoodsTestSupport.h"

using namespace tolvane;
using namespace tolvane::test;

// Registers the outcome enum with the meta-type system so that QTest::addColumn and QFETCH can
// carry it in data rows.
Q_DECLARE_METATYPE(GoodsReadResult::Outcome)

namespace {

// The first line every goods file in these tests starts with: the marker in braces, then a quoted
// stretch that SeparatorOf turns into the separator "~~".
const QString kHeader = QStringLiteral("{商品编码}[分隔符]\"~~\"");
// One row in the "field|field" form used by InsertGoods and GoodsRows. It is staged before each
// case, so a case can tell whether the table was left alone, emptied or replaced.
const QString kOld = QStringLiteral("OLD|旧商品");

// A library in a fresh folder, with the goods tables and one row staged from an
// earlier file.
struct Library {
  // Each Library gets a fresh folder of its own, so no two cases share a database file.
  TestHome home{false};
  // Declared after home, so C++ member order builds the folder first and db opens custom.dll
  // inside it.
  Connection db{home.File(QStringLiteral("custom.dll"))};
  // Every test starts from the same state: both goods tables exist and the staging table holds
  // exactly kOld.
  Library() {
    EnsureGoodsTables(db);
    InsertGoods(db, QStringLiteral("ls_qyspbm"), {kOld});
  }
  QString File(const QString& name) const { return home.File(name); }
  // Staging rows come back as '|'-joined strings, the form every expected list below is written
  // in.
  QStringList Staged() { return GoodsRows(db, QStringLiteral("ls_qyspbm")); }
  QStringList Goods() { return GoodsRows(db, QStringLiteral("qyspbm")); }
};

QString Records(const QStringList& records) {
  return kHeader + QStringLiteral("\n// line 2\n// line 3\n") + records.join(u'\n') + u'\n';
}

}  // namespace

// Each private slot is one test. A slot with a _data twin runs once per row that the twin adds.
class GoodsFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The rows spell out how SplitGoodsLine walks a line. A quote anywhere opens quoting and is
  // dropped. Inside quotes, a quote directly followed by the separator closes quoting; any other
  // quote is kept as text. Separators are matched left to right.
  void SplitFollowsTheQuotingWalk_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << "001~~螺丝~~LS"
                           << "~~" << QStringList{"001", "螺丝", "LS"};
    QTest::newRow("no separator: one field") << "abc"
                                             << "~~" << QStringList{"abc"};
    QTest::newRow("empty line: one empty field") << ""
                                                 << "~~" << QStringList{""};
    QTest::newRow("trailing separator: empty last field") << "a~~"
                                                          << "~~" << QStringList{"a", ""};
    QTest::newRow("empty middle field") << "a~~~~b"
                                        << "~~" << QStringList{"a", "", "b"};
    QTest::newRow("half a separator is text") << "a~b"
                                              << "~~" << QStringList{"a~b"};
    // The walk matches "~~" at the first two tildes, so the third tilde starts the next field: "a"
    // and "~b".
    QTest::newRow("three tildes") << "a~~~b"
                                  << "~~" << QStringList{"a", "~b"};
    QTest::newRow("quoted separator") << "\"a~~b\"~~c"
                                      << "~~" << QStringList{"a~~b", "c"};
    // Inside quotes, the quote after a is not followed by "~~", so it stays as text. The quote
    // before "~~" closes quoting.
    QTest::newRow("stray quote inside quotes stays") << "\"a\"b\"~~c"
                                                     << "~~" << QStringList{"a\"b", "c"};
    // The final quote has no separator after it, so it never closes quoting and stays in the
    // field.
    QTest::newRow("quote closing the line stays") << "x~~\"abc\""
                                                  << "~~" << QStringList{"x", "abc\""};
    // Quoting never closes, so both separators become text and the line is a single field.
    QTest::newRow("unclosed quote swallows separators") << "\"a~~b~~c"
                                                        << "~~" << QStringList{"a~~b~~c"};
    // The quote after "ab" opens quoting and is dropped. The quote before the second "~~" closes
    // it, giving "abc~~d" and "e".
    QTest::newRow("quote in the middle opens quoting") << "ab\"c~~d\"~~e"
                                                       << "~~" << QStringList{"abc~~d", "e"};
    QTest::newRow("empty quoted value") << "\"\"~~x"
                                        << "~~" << QStringList{"", "x"};
    QTest::newRow("outer spaces stay") << "  a ~~ b  "
                                       << "~~" << QStringList{"  a ", " b  "};
    QTest::newRow("one-character separator") << "a,\"b,c\",d"
                                             << "," << QStringList{"a", "b,c", "d"};
    // With an empty separator nothing can match, so the whole line is one field.
    QTest::newRow("empty separator splits nothing") << "a~~b"
                                                    << "" << QStringList{"a~~b"};
  }
  void SplitFollowsTheQuotingWalk() {
    QFETCH(QString, line);
    QFETCH(QString, separator);
    QFETCH(QStringList, fields);
    // QStringList equality checks the number of fields as well as their text, so an extra empty
    // field fails the case.
    QCOMPARE(SplitGoodsLine(line, separator), fields);
  }

  // SeparatorOf joins every quoted stretch of the header and drops the text between stretches. An
  // empty result is what the reader reports as kNoSeparator.
  void SeparatorJoinsQuotedStretches_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("separator");
    QTest::newRow("two tildes") << kHeader << "~~";
    QTest::newRow("no quotes") << "{商品编码}~~"
                               << "";
    // The stretches "~" and "," are joined and the x between them is dropped, giving "~,".
    QTest::newRow("stretches joined") << "{商品编码}\"~\"x\",\""
                                      << "~,";
    // A quote that never closes takes the rest of the header as its stretch.
    QTest::newRow("unclosed quote runs to the end") << "{商品编码}\"|"
                                                    << "|";
    QTest::newRow("empty quotes") << "{商品编码}\"\""
                                  << "";
  }
  void SeparatorJoinsQuotedStretches() {
    QFETCH(QString, header);
    QFETCH(QString, separator);
    QCOMPARE(SeparatorOf(header), separator);
  }

  // The column list always follows the same order and stops after n names, with one placeholder
  // per name. 17 is the whole list, which matches the 17-field cap the reader applies further
  // down.
  void InsertNamesTheColumnsOfTheFields() {
    QCOMPARE(StagingInsertText(3), QStringLiteral("insert into ls_qyspbm(BM,MC,JM)values(?,?,?)"));
    QCOMPARE(StagingInsertText(17),
             QStringLiteral("insert into ls_qyspbm(BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,"
                            "ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,BMBBH)values(?,?,?,?,?,"
                            "?,?,?,?,?,?,?,?,?,?,?,?)"));
  }

  // Each case: a file's text (written as GBK), what the reader makes of it, and
  // the staging table afterwards ("OLD|旧商品" is what an earlier file left).
  void ReaderStagesRecords_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<GoodsReadResult::Outcome>("outcome");
    QTest::addColumn<QStringList>("staged");
    const auto read = GoodsReadResult::kRead;

    // Without the marker, the reader refuses the file and leaves kOld staged.
    QTest::newRow("no marker") << "编码~~名称\n// 2\n// 3\n001~~螺丝\n"
                               << GoodsReadResult::kNotGoodsFile << QStringList{kOld};
    // The marker only counts on the first non-blank line. A marker on the second line is not
    // enough.
    QTest::newRow("marker on the second line only")
        << "// first\n{商品编码}\"~~\"\n// 3\n001~~螺丝\n"
        << GoodsReadResult::kNotGoodsFile << QStringList{kOld};
    QTest::newRow("empty file") << "" << GoodsReadResult::kNotGoodsFile << QStringList{kOld};
    QTest::newRow("blank lines only") << "\n   \n\t\r\n"
                                      << GoodsReadResult::kNotGoodsFile << QStringList{kOld};
    // The marker is present but has no quoted stretch, so the separator comes out empty and the
    // outcome is kNoSeparator. The staging table is still left alone.
    QTest::newRow("marker without quotes") << "{商品编码}[分隔符]~~\n// 2\n// 3\n001~~螺丝\n"
                                           << GoodsReadResult::kNoSeparator << QStringList{kOld};
    // Once the header is accepted, the staging table is emptied even if no record follows. kOld is
    // gone here.
    QTest::newRow("header only") << kHeader + "\n" << GoodsReadResult::kNoRecords << QStringList{};
    QTest::newRow("header and one line") << kHeader + "\n// 2\n"
                                         << GoodsReadResult::kNoRecords << QStringList{};
    // The two lines after the header are skipped whatever they hold. With nothing after them the
    // read still succeeds, with zero records.
    QTest::newRow("header and two lines") << kHeader + "\n// 2\n// 3\n" << read << QStringList{};
    QTest::newRow("two-tilde separator")
        << Records({"001~~螺丝~~LS"}) << read << QStringList{"001|螺丝|LS"};
    // Blank and whitespace-only lines are skipped before the marker, among the two skipped lines
    // and between records. They never count as one of the two skipped lines.
    QTest::newRow("blank and space-only lines anywhere")
        << "\n  \n" + kHeader + "\n\n   \n// 2\n\t\n// 3\n \n001~~a\n\n  \r\n002~~b\n   " << read
        << QStringList{"001|a", "002|b"};
    // The marker-like and separator-like lines sit in the two skipped places and are ignored.
    QTest::newRow("header lines are never looked at")
        << kHeader + "\n\"~~\"~~x\n{商品编码}\",\"\n001~~a\n"
        << read << QStringList{"001|a"};
    // In a CR LF pair the CR ends the line and never becomes part of the last field.
    QTest::newRow("CRLF line ends")
        << Records({"001~~a\r", "002~~b\r"}) << read << QStringList{"001|a", "002|b"};
    QTest::newRow("lone CR line ends")
        << kHeader + "\r// 2\r// 3\r001~~a\r002~~b\r" << read << QStringList{"001|a", "002|b"};
    // "\r\r\n" is a lone CR followed by a CR LF, and "\n\r" is an LF followed by a lone CR. Each
    // pair leaves a blank line between records, and those blank lines are skipped.
    QTest::newRow("LF, CR LF and lone CR mixed")
        << kHeader + "\r\n// 2\r// 3\n001~~a\r\r\n002~~b\n\r003~~c" << read
        << QStringList{"001|a", "002|b", "003|c"};
    // A final line without any line end is still read as a record.
    QTest::newRow("last line without line feed")
        << kHeader + "\n// 2\n// 3\n001~~a\n002~~b" << read << QStringList{"001|a", "002|b"};
    // Trailing "~~" gives six fields: 001, 螺丝, LS, "", 0.13, "". The sixth column, GGXH, gets
    // empty text; columns past the last field get NULL.
    QTest::newRow("trailing separator: GGXH empty, later columns NULL")
        << Records({"001~~螺丝~~LS~~~~0.13~~"}) << read << QStringList{"001|螺丝|LS||0.13|"};
    // Five fields, the fifth empty, so SL is stored as empty text rather than NULL.
    QTest::newRow("SL present but empty: empty text, not NULL")
        << Records({"001~~螺丝~~LS~~~~"}) << read << QStringList{"001|螺丝|LS||"};
    // Only four fields, so SL and every column after it stay NULL.
    QTest::newRow("fewer than five fields: SL NULL")
        << Records({"001~~螺丝~~LS~~"}) << read << QStringList{"001|螺丝|LS|"};
    QTest::newRow("quoted separators")
        << Records({"001~~\"螺丝~~M6\"~~LS"}) << read << QStringList{"001|螺丝~~M6|LS"};
    QTest::newRow("stray quote kept")
        << Records({"001~~\"螺\"丝\"~~LS"}) << read << QStringList{"001|螺\"丝|LS"};
    QTest::newRow("quoted value closing the line keeps its quote")
        << Records({"001~~\"abc\""}) << read << QStringList{"001|abc\""};
    // Leading and trailing spaces and tabs on a record line are kept, even though lines made only
    // of whitespace are skipped.
    QTest::newRow("outer spaces of a line kept")
        << Records({"  001~~螺丝~~LS \t"}) << read << QStringList{"  001|螺丝|LS \t"};
    // Values are stored exactly as written, single quotes included. They do not end the insert
    // text.
    QTest::newRow("single quote staged unchanged")
        << Records({"001~~O'Brien 扳手~~'"}) << read << QStringList{"001|O'Brien 扳手|'"};
    // U+3000 does not count as blank, so that line becomes a record with one field.
    QTest::newRow("ideographic space is not blank")
        << Records({"\u3000", "001~~a"}) << read << QStringList{"\u3000", "001|a"};
    QStringList twenty;
    QStringList seventeen;
    for (int i = 1; i <= 20; ++i) twenty << QStringLiteral("f%1").arg(i);
    // The first 17 of f1..f20 are both the expected staged row and the input for the "exactly 17
    // fields" case.
    seventeen = twenty.mid(0, 17);
    QTest::newRow("more than 17 fields keep the first 17")
        << Records({twenty.join(QStringLiteral("~~"))}) << read
        << QStringList{seventeen.join(u'|')};
    QTest::newRow("exactly 17 fields") << Records({seventeen.join(QStringLiteral("~~"))}) << read
                                       << QStringList{seventeen.join(u'|')};
    // The quoted "," in the header makes a one-character separator. The quoted "b,c" in the record
    // stays one field.
    QTest::newRow("one-character separator") << "{商品编码}\",\"\n// 2\n// 3\na,\"b,c\",d\n"
                                             << read << QStringList{"a|b,c|d"};
  }
  void ReaderStagesRecords() {
    QFETCH(QString, content);
    QFETCH(GoodsReadResult::Outcome, outcome);
    QFETCH(QStringList, staged);
    Library lib;
    const QString path = lib.File(QStringLiteral("goods.txt"));
    QVERIFY(WriteGbk(path, content));
    GoodsRecords records;
    // Options are passed by designated initializers. records receives the rows that were staged,
    // in the same order.
    const GoodsReadResult result = ReadCustomGoodsFile(lib.db, path, {.records = &records});
    // The records handed back are the records staged, field for field.
    QStringList seen;
    // Each handed-back row is joined with '|', with values taken for i below records.Reach(r), so
    // it can be compared with the staging table's rows.
    for (int r = 0; r < records.Count(); ++r) {
      QStringList values;
      for (int i = 0; i < records.Reach(r); ++i) values << records.Value(r, i).toString();
      seen << values.join(u'|');
    }
    QCOMPARE(result.outcome, outcome);
    // Every file in this test was written successfully, so no case counts as unreadable.
    QVERIFY(!result.unreadable);
    QCOMPARE(lib.Staged(), staged);
    // Only a successful read hands rows back. kNoRecords and both refusals leave records empty.
    if (outcome == GoodsReadResult::kRead) {
      QCOMPARE(result.records, staged.size());
      QCOMPARE(seen, staged);
    } else {
      QVERIFY(seen.isEmpty());
    }
  }

  // The two format outcomes each have their own text. kNoRecords has none, so it is not shown as a
  // format error.
  void FormatMessagesAreExact() {
    GoodsReadResult r;
    r.outcome = GoodsReadResult::kNotGoodsFile;
    QCOMPARE(r.Message(),
             QStringLiteral("文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！"));
    r.outcome = GoodsReadResult::kNoSeparator;
    QCOMPARE(r.Message(), QStringLiteral("文件格式不正确！请检查是否是从【航天信息开票软件】"
                                         "导出的自定义商品文件！"));
    r.outcome = GoodsReadResult::kNoRecords;
    QVERIFY(r.Message().isEmpty());
  }

  // Progress is reported once with 0 before the first record and once after each record: 10
  // records give 11 calls with k from 0 to 10. The total is already 10 in the first call.
  void ProgressRunsOverTheRecords() {
    Library lib;
    QStringList records;
    for (int i = 1; i <= 10; ++i) records << QStringLiteral("%1~~商品%1").arg(i);
    const QString path = lib.File(QStringLiteral("ten.txt"));
    QVERIFY(WriteGbk(path, Records(records)));
    QList<qint64> done;
    QList<qint64> totals;
    ReadCustomGoodsFile(lib.db, path, {.progress = [&](qint64 k, qint64 total) {
                          done << k;
                          totals << total;
                        }});
    QCOMPARE(done, (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // QList<qint64>(11, 10) is eleven copies of 10, one per call.
    QCOMPARE(totals, QList<qint64>(11, 10));
  }

  // The stop flag, set before the reading or from its progress (as another
  // thread would set it), ends the reading before the next record: nothing is
  // staged, the staging table and the records handed back are as before.
  // While the reading runs, another connection (the window's, a second
  // program) still sees the earlier file's records: nothing is committed half
  // way, so no save can copy half a file.
  void StopLeavesTheStagingAsItWas_data() {
    QTest::addColumn<int>("stop_at");  // -1: set before; 0..9: in progress(stop_at); 99: never
    QTest::addColumn<GoodsReadResult::Outcome>("outcome");
    QTest::addColumn<int>("last_progress");
    // The flag is checked before the first progress report, so no report is made and last stays
    // -1.
    QTest::newRow("set before the reading") << -1 << GoodsReadResult::kStopped << -1;
    // Report 0 comes before record 1. Setting the flag there stops the read before anything is
    // inserted.
    QTest::newRow("before the first record") << 0 << GoodsReadResult::kStopped << 0;
    QTest::newRow("after record 4") << 4 << GoodsReadResult::kStopped << 4;
    // Report 9 follows the ninth and last record. No record is left to stop before, so the read
    // finishes.
    QTest::newRow("after the last record: read whole") << 9 << GoodsReadResult::kRead << 9;
    // 99 never matches k, which runs from 0 to 9.
    QTest::newRow("never set") << 99 << GoodsReadResult::kRead << 9;
  }
  void StopLeavesTheStagingAsItWas() {
    QFETCH(int, stop_at);
    QFETCH(GoodsReadResult::Outcome, outcome);
    QFETCH(int, last_progress);
    Library lib;
    QStringList records;
    for (int i = 1; i <= 9; ++i) records << QStringLiteral("%1~~商品%1").arg(i);
    const QString path = lib.File(QStringLiteral("nine.txt"));
    QVERIFY(WriteGbk(path, Records(records)));
    // A second connection to the same file sees only what lib.db has committed.
    Connection other(lib.File(QStringLiteral("custom.dll")));
    // Only a negative stop_at raises the flag before the read begins.
    std::atomic<bool> stop{stop_at < 0};
    int last = -1;
    QList<int> seen_by_other;
    GoodsRecords read;
    const GoodsReadResult result =
        ReadCustomGoodsFile(lib.db, path,
                            {.progress =
                                 [&](qint64 k, qint64) {
                                   last = int(k);
                                   // At every report the other connection still counts one row,
                                   // kOld. The removal of the old rows and the new inserts stay
                                   // uncommitted until the read ends.
                                   seen_by_other << CountRows(other, QStringLiteral("ls_qyspbm"));
                                   if (k == stop_at) stop.store(true);
                                 },
                             .stop = &stop,
                             .records = &read});
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(last, last_progress);
    // One count per report, each 1. For stop_at -1 there were no reports, so the expected list is
    // empty.
    QCOMPARE(seen_by_other, QList<int>(last_progress + 1, 1));
    if (outcome == GoodsReadResult::kStopped) {
      // Unlike kNoRecords, a stopped read has a message to show.
      QVERIFY(!result.Message().isEmpty());
      QCOMPARE(result.records, 0);
      QCOMPARE(read.Count(), 0);
      QCOMPARE(lib.Staged(), QStringList{kOld});
      QCOMPARE(CountRows(other, QStringLiteral("ls_qyspbm")), 1);
    } else {
      QCOMPARE(read.Count(), 9);
      // After a whole read the other connection sees nine rows, so kOld has been replaced and the
      // result committed.
      QCOMPARE(CountRows(other, QStringLiteral("ls_qyspbm")), 9);
    }
    // No transaction is left open: the other connection writes.
    other.Exec(QStringLiteral("delete from ls_qyspbm"));
  }

  // A failed insert rolls the whole reading back: the staging table holds
  // the earlier file's records, never a part of this one.
  void DatabaseErrorLeavesTheStagingAsItWas() {
    Library lib;
    // The trigger aborts the insert of 005, the fifth record, after 001 to 004 have already been
    // inserted in the same reading.
    lib.db.Exec(
        QStringLiteral("create trigger refuse before insert on ls_qyspbm when new.BM = '005' "
                       "begin select raise(abort, 'refused 005'); end"));
    QStringList records;
    for (int i = 1; i <= 8; ++i) records << QStringLiteral("00%1~~商品%1").arg(i);
    const QString path = lib.File(QStringLiteral("eight.txt"));
    QVERIFY(WriteGbk(path, Records(records)));
    // A database failure is thrown as DbError rather than returned as an outcome. Its message is
    // the text the trigger raised.
    try {
      ReadCustomGoodsFile(lib.db, path);
      QFAIL("the refused insert must end the reading");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), QStringLiteral("refused 005"));
    }
    QCOMPARE(lib.Staged(), QStringList{kOld});
    // No transaction is left open: the connection still writes by itself.
    lib.db.Exec(QStringLiteral("delete from ls_qyspbm"));
    // A fresh connection counting zero rows shows that the delete above was committed on its own,
    // outside any leftover transaction.
    Connection other(lib.File(QStringLiteral("custom.dll")));
    QCOMPARE(CountRows(other, QStringLiteral("ls_qyspbm")), 0);
  }

  // Another program holds custom.dll's write lock: reading a goods file and
  // saving fail after the busy wait with a message that names the file, and
  // neither the staged records nor the library change.
  void LockedLibraryLosesNothing() {
    // A short wait keeps this test quick. Because it sets the default, it is put back to 5000 at
    // the end for the tests that follow.
    Connection::SetDefaultBusyTimeout(300);  // the wait itself is shown in tst_store
    Library lib;
    InsertGoods(lib.db, QStringLiteral("qyspbm"), {"A|螺丝"});
    const QString path = lib.File(QStringLiteral("g.txt"));
    QVERIFY(WriteGbk(path, Records({"001~~新商品"})));
    Connection other(lib.File(QStringLiteral("custom.dll")));
    // "begin immediate" takes SQLite's write lock on the file and holds it until the rollback
    // further down.
    other.Exec(QStringLiteral("begin immediate"));
    // The message names the file and ends with the engine's own text in parentheses.
    const QString locked =
        QStringLiteral("数据库文件 custom.dll 正被其他程序使用，请稍后再试（database is locked）");
    try {
      ReadCustomGoodsFile(lib.db, path);
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), locked);
    }
    try {
      // Saving runs into the same lock and throws the same message.
      SaveStagedGoods(lib.db, true);
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), locked);
    }
    other.Exec(QStringLiteral("rollback"));
    Connection::SetDefaultBusyTimeout(5000);
    // With the lock released, both tables hold what they held before the two failed calls.
    QCOMPARE(lib.Staged(), QStringList{kOld});
    QCOMPARE(lib.Goods(), QStringList{"A|螺丝"});
  }

  void MissingStagingTableFailsWithTheEngineError() {
    Library lib;
    lib.db.Exec(QStringLiteral("drop table ls_qyspbm"));
    const QString path = lib.File(QStringLiteral("g.txt"));
    QVERIFY(WriteGbk(path, Records({"001~~a"})));
    // The missing table makes the insert fail, and the engine's error is thrown.
    QVERIFY_THROWS_EXCEPTION(DbError, ReadCustomGoodsFile(lib.db, path));
    // The reader does not create the staging table again.
    QVERIFY(!TableExists(lib.db, QStringLiteral("ls_qyspbm")));
  }

  // Files that are not goods files, or not text at all, end in the first
  // message with the staging table untouched; odd bytes inside a goods file
  // are read as replacement characters, never a crash.
  void OddFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<GoodsReadResult::Outcome>("outcome");
    // The marker is looked for in the bytes read as GBK. These UTF-8 and UTF-16 exports do not
    // yield it, so they are refused like any other file without a marker.
    QTest::newRow("UTF-8 text") << TestDataDir() + "goods/typical_export_utf8.txt" << false
                                << GoodsReadResult::kNotGoodsFile;
    QTest::newRow("UTF-16 text") << TestDataDir() + "goods/typical_export_utf16.txt" << false
                                 << GoodsReadResult::kNotGoodsFile;
    QTest::newRow("another program's list")
        << TestDataDir() + "goods/no_marker.txt" << false << GoodsReadResult::kNotGoodsFile;
    QTest::newRow("marker without quotes") << TestDataDir() + "goods/marker_without_quotes.txt"
                                           << false << GoodsReadResult::kNoSeparator;
    // A path that cannot be opened, whether missing or a folder, is marked unreadable with error
    // text and reported as kNotGoodsFile.
    QTest::newRow("missing file") << "/nonexistent/goods.txt" << true
                                  << GoodsReadResult::kNotGoodsFile;
    QTest::newRow("a folder") << TestDataDir() + "goods" << true << GoodsReadResult::kNotGoodsFile;
  }
  void OddFiles() {
    QFETCH(QString, file);
    QFETCH(bool, unreadable);
    QFETCH(GoodsReadResult::Outcome, outcome);
    Library lib;
    const GoodsReadResult result = ReadCustomGoodsFile(lib.db, file);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.unreadable, unreadable);
    if (unreadable) QVERIFY(!result.error_text.isEmpty());
    // Every one of these files ends with a message for the user.
    QCOMPARE(result.Message().isEmpty(), false);
    QCOMPARE(lib.Staged(), QStringList{kOld});
  }

  void TypicalExportIsReadWhole() {
    Library lib;
    const GoodsReadResult result =
        ReadCustomGoodsFile(lib.db, TestDataDir() + "goods/typical_export.txt");
    QCOMPARE(result.outcome, GoodsReadResult::kRead);
    const QStringList staged = lib.Staged();
    // The sample export has four records.
    QCOMPARE(staged.size(), 4);
    // The first record fills all 17 columns; empty fields show as nothing between two bars.
    QCOMPARE(staged.at(0), QStringLiteral("001|螺丝|LS||0.13|M6|个|0.5|N|N|N|1080414010000000000|"
                                          "N|钢铁制紧固件|||32.0"));
    // The third record's name keeps a quoted "~~" as text instead of being split.
    QCOMPARE(staged.at(2).section(u'|', 1, 1), QStringLiteral("A4纸~~70g"));
  }

  void RandomBytesNeverCrash() {
    Library lib;
    // A fixed seed makes every run produce the same 20 files.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 20; ++round) {
      // Sizes grow from 4096 bytes by 997 per round, so round 19 writes 4096 + 19 × 997 = 23039
      // bytes.
      QByteArray bytes(4096 + round * 997, Qt::Uninitialized);
      for (char& b : bytes) b = char(random.bounded(256));
      // Rounds 1, 5, 9, 13 and 17 have their NUL bytes replaced. Rounds 3, 7, 11, 15 and 19 keep
      // them.
      if (round % 4 == 1) bytes.replace('\0', '\x01');  // half of the goods files without NUL
      // Odd rounds get a valid header and two filler lines in front. Even rounds stay pure noise.
      if (round % 2) bytes.prepend(EncodeGbk(kHeader + "\n// 2\n// 3\n").bytes);
      const QString path = lib.File(QStringLiteral("random.txt"));
      QVERIFY(WriteBytes(path, bytes));
      const GoodsReadResult result = ReadCustomGoodsFile(lib.db, path);
      // A single NUL anywhere in a goods file refuses the whole file with kNulByte.
      if (round % 2 && bytes.contains('\0')) {
        QCOMPARE(result.outcome, GoodsReadResult::kNulByte);
        QVERIFY(result.Message().contains(QStringLiteral("空字符")));
      } else if (round % 2) {
        QCOMPARE(result.outcome, GoodsReadResult::kRead);
        // Every record the reader reports is present in the staging table.
        QCOMPARE(CountRows(lib.db, QStringLiteral("ls_qyspbm")), result.records);
      } else {
        QCOMPARE(result.outcome, GoodsReadResult::kNotGoodsFile);
      }
    }
  }

  void InvalidBytesInARecordBecomeReplacementCharacters() {
    Library lib;
    QByteArray bytes = EncodeGbk(kHeader + "\n// 2\n// 3\n001~~").bytes;
    // "\x81" before the LF becomes one replacement character and the line still ends. "\xff\xfe"
    // becomes two replacement characters.
    bytes += "\x81\n002~~\xff\xfe\r\n003~~";
    bytes += EncodeGbk(QStringLiteral("镊子")).bytes;
    // Here the file ends in the middle of a character, which becomes a single replacement
    // character.
    bytes += "\x81";  // a character cut short at the end of the file
    const QString path = lib.File(QStringLiteral("bad.txt"));
    QVERIFY(WriteBytes(path, bytes));
    const GoodsReadResult result = ReadCustomGoodsFile(lib.db, path);
    QCOMPARE(result.records, 3);
    // Each invalid unit becomes one U+FFFD, and the rest of each record is kept.
    QCOMPARE(lib.Staged(), (QStringList{"001|\uFFFD", "002|\uFFFD\uFFFD", "003|镊子\uFFFD"}));
  }

  // Bytes that are no GBK character, or a lead byte that takes the separator's
  // tilde as its second byte, are read all the same; the warning names their
  // lines (counted as an editor counts them, blank lines included).
  void DoubtfulBytesAreReadAndPointedOut_data() {
    QTest::addColumn<QByteArray>("records");  // after the three header lines
    QTest::addColumn<QStringList>("staged");
    QTest::addColumn<QString>("warning");
    const QString bad = "含有不是 GBK 编码的字节，已显示为“\uFFFD”，请核对这些记录。";
    const QString swallowed = "有半个汉字与分隔符相连，字段可能分错，请核对这些记录。";
    // A clean file gives an empty warning.
    QTest::newRow("clean") << QByteArray("001~~a\n") << QStringList{"001|a"} << QString();
    QTest::newRow("invalid byte on line 6")
        << QByteArray("001~~a\n\n002~~\xff\n") << QStringList{"001|a", "002|\uFFFD"}
        << "第 6 行" + bad;
    QTest::newRow("lead byte at the end of a line")
        << QByteArray("001~~a\x81\r\n002~~b\r\n") << QStringList{"001|a\uFFFD", "002|b"}
        << "第 4 行" + bad;
    QTest::newRow("lead byte swallowing a tilde")
        << QByteArray("001~~a\n002\x81~~b\n") << QStringList{"001|a", "002\u4E8A~b"}
        << "第 5 行" + swallowed;
    QTest::newRow("lone CR counts as a line end")
        << QByteArray("001~~a\r002~~\x80\r003~~\xfe\r")
        << QStringList{"001|a", "002|\uFFFD", "003|\uFFFD"} << "第 5、6 行" + bad;
    QByteArray many;
    QStringList many_staged;
    for (int i = 1; i <= 12; ++i) {
      many += QByteArray::number(i) + "~~\xff\n";
      many_staged << QString::number(i) + "|\uFFFD";
    }
    QTest::newRow("twelve bad lines: ten named")
        << many << many_staged << "第 4、5、6、7、8、9、10、11、12、13 行等 12 行" + bad;
  }
  void DoubtfulBytesAreReadAndPointedOut() {
    QFETCH(QByteArray, records);
    QFETCH(QStringList, staged);
    QFETCH(QString, warning);
    Library lib;
    const QString path = lib.File(QStringLiteral("doubtful.txt"));
    QVERIFY(WriteBytes(path, EncodeGbk(kHeader + "\n// 2\n// 3\n").bytes + records));
    const GoodsReadResult result = ReadCustomGoodsFile(lib.db, path);
    QCOMPARE(result.outcome, GoodsReadResult::kRead);
    QCOMPARE(lib.Staged(), staged);
    // The warning is a separate text; the read itself succeeds with an empty message.
    QCOMPARE(result.Warning(), warning);
    QVERIFY(result.Message().isEmpty());
  }

  // A CR LF cut apart by the reader's 1 MiB blocks is still one line end, also
  // after bytes that the decoder takes together with the CR.
  void LineEndAcrossBlocksCountsOnce_data() {
    QTest::addColumn<QByteArray>("tail");  // the first block's last bytes before the CR
    QTest::addColumn<QString>("first");    // what record 001 holds after its code
    QTest::addColumn<QString>("warning");
    QTest::newRow("plain text")
        << QByteArray("xx") << "xx"
        << "第 5 行含有不是 GBK 编码的字节，已显示为“\uFFFD”，请核对这些记录。";
    QTest::newRow("a cut four-byte character")
        << QByteArray("\x81\x30") << "\uFFFD"
        << "第 4、5 行含有不是 GBK 编码的字节，已显示为“\uFFFD”，请核对这些记录。";
  }
  void LineEndAcrossBlocksCountsOnce() {
    QFETCH(QByteArray, tail);
    QFETCH(QString, first);
    QFETCH(QString, warning);
    Library lib;
    QByteArray bytes = EncodeGbk(kHeader + "\n// 2\n// 3\n").bytes;
    // The filler goes into the third field: a name that long would be cut.
    bytes += "001~~a~~" + QByteArray((1 << 20) - bytes.size() - 9 - tail.size(), 'x') + tail;
    bytes += "\r\n002~~\xff\n";
    QCOMPARE(bytes.indexOf('\r'), (1 << 20) - 1);
    const QString path = lib.File(QStringLiteral("blocks.txt"));
    QVERIFY(WriteBytes(path, bytes));
    const GoodsReadResult result = ReadCustomGoodsFile(lib.db, path);
    QCOMPARE(result.records, 2);
    QCOMPARE(result.Warning(), warning);
    const QStringList staged = lib.Staged();
    QCOMPARE(staged.size(), 2);
    // The filler ends record 001's third field and is followed by what the tail decodes to.
    QVERIFY(staged.at(0).endsWith(u'x' + first));
    QCOMPARE(staged.at(1), QStringLiteral("002|\uFFFD"));
    QCOMPARE(staged.at(0).section(u'|', 1, 1), QStringLiteral("a"));
  }

  // A line beyond 8 MiB refuses the whole file before anything is staged, so
  // a damaged file never costs gigabytes; with or without a line end after it.
  void OverlongRecordLineRefusesTheFile_data() {
    QTest::addColumn<bool>("line_end");
    QTest::newRow("line end after it") << true;
    QTest::newRow("runs to the end of the file") << false;
  }
  void OverlongRecordLineRefusesTheFile() {
    QFETCH(bool, line_end);
    Library lib;
    QByteArray bytes = EncodeGbk(kHeader + "\n// 2\n\n// 3\n001~~a\n").bytes;
    // Record 002 is kMaxExportLineBytes of filler plus its five leading bytes, so it exceeds the
    // limit.
    bytes += "002~~" + QByteArray(kMaxExportLineBytes, 'x');
    if (line_end) bytes += "\n003~~c\n";
    const QString path = lib.File(QStringLiteral("overlong.txt"));
    QVERIFY(WriteBytes(path, bytes));
    int begun = 0;
    const GoodsReadResult result =
        ReadCustomGoodsFile(lib.db, path, {.progress = [&](qint64, qint64) { ++begun; }});
    QCOMPARE(result.outcome, GoodsReadResult::kLineTooLong);
    QCOMPARE(result.long_line, 6);
    QCOMPARE(result.Message(),
             QStringLiteral("文件第 6 行超过 8 MB，不是开票软件导出的文件，未导入。"));
    // No progress report was made, so the length check runs before the first record is staged.
    QCOMPARE(begun, 0);
    QCOMPARE(lib.Staged(), QStringList{kOld});
  }

  // A very long line is read whole; a name in it beyond the field's 255
  // characters is cut, with a warning, and the fields after it stay whole.
  void VeryLongLinesStayWhole() {
    Library lib;
    // Three million characters, far past the 255-character name limit.
    const QString name = QString(3'000'000, QChar(u'螺'));
    const QString path = lib.File(QStringLiteral("long.txt"));
    QVERIFY(WriteGbk(path, Records({"001~~" + name + "~~LS", "002~~b"})));
    const GoodsReadResult result = ReadCustomGoodsFile(lib.db, path);
    QCOMPARE(result.records, 2);
    // One name was cut, so the warning is the one for a single cut name.
    QCOMPARE(result.Warning(), CutNamesWarning(1));
    QCOMPARE(lib.db.QueryText(QStringLiteral("select length(MC) from ls_qyspbm where BM='001'")),
             QStringLiteral("255"));
    // The field after the long name is stored whole.
    QCOMPARE(lib.db.QueryText(QStringLiteral("select JM from ls_qyspbm where BM='001'")),
             QStringLiteral("LS"));

    // A long line that is no goods file at all.
    QVERIFY(WriteBytes(path, QByteArray(20'000'000, 'x')));
    QCOMPARE(ReadCustomGoodsFile(lib.db, path).outcome, GoodsReadResult::kNotGoodsFile);
  }

  void LargeFileIsStreamed() {
    Library lib;
    const QString path = lib.File(QStringLiteral("large.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(EncodeGbk(kHeader + "\r\n// 2\r\n// 3\r\n").bytes);
      QString chunk;
      // Each code is zero-padded to six digits, from 000001 to 300000. The text is written out in
      // GBK whenever the buffer passes 2^20 characters, so the whole file is never held as one
      // string.
      for (int i = 1; i <= 300'000; ++i) {
        chunk += QStringLiteral(
                     "%1~~商品名称%1~~SPMC~~~~0.13~~规格~~个~~1.5~~N~~N~~N~~"
                     "1080414010000000000~~N~~钢铁制紧固件~~~~~~32.0\r\n")
                     .arg(i, 6, 10, QChar(u'0'));
        if (chunk.size() > (1 << 20)) {
          f.write(EncodeGbk(chunk).bytes);
          chunk.clear();
        }
      }
      f.write(EncodeGbk(chunk).bytes);
    }
    qint64 reports = 0;
    qint64 last = -1;
    const GoodsReadResult result =
        ReadCustomGoodsFile(lib.db, path, {.progress = [&](qint64 k, qint64) {
                              ++reports;
                              last = k;
                            }});
    QCOMPARE(result.records, 300'000);
    // One report with 0 plus one per record gives 300,000 + 1.
    QCOMPARE(reports, 300'001);
    QCOMPARE(last, 300'000);
    QCOMPARE(CountRows(lib.db, QStringLiteral("ls_qyspbm")), 300'000);
    // The last record's name and its seventeenth field, BMBBH, show the final bytes of the file
    // were read.
    QCOMPARE(lib.db.QueryText(QStringLiteral("select MC||'|'||BMBBH from ls_qyspbm where "
                                             "BM='300000'")),
             QStringLiteral("商品名称300000|32.0"));
  }

  // --- saving into the library ---------------------------------------------

  // library: rows before; staged: the staging table; replace: the box ticked.
  void SaveMatchesTrimmedNames_data() {
    // deleted and inserted are the counts the save reports. after is the library table once the
    // save is done.
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QStringList>("staged");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("inserted");
    const QStringList screws{"A|螺丝", "N|螺母"};
    // " 螺丝" trimmed matches A's 螺丝. With the box ticked, A is deleted and B enters with its
    // leading space kept, after the remaining row N.
    QTest::newRow("ticked: the staged row replaces, leading space kept")
        << screws << QStringList{"B| 螺丝"} << true << QStringList{"N|螺母", "B| 螺丝"} << 1 << 1;
    // Unticked, a staged row whose trimmed name is already in the library is skipped.
    QTest::newRow("not ticked: the old code stays")
        << screws << QStringList{"B| 螺丝"} << false << screws << 0 << 0;
    QTest::newRow("all new: ticked")
        << screws << QStringList{"C|垫片", "D|扳手"} << true
        << QStringList{"A|螺丝", "N|螺母", "C|垫片", "D|扳手"} << 0 << 2;
    QTest::newRow("all new: not ticked")
        << screws << QStringList{"C|垫片", "D|扳手"} << false
        << QStringList{"A|螺丝", "N|螺母", "C|垫片", "D|扳手"} << 0 << 2;
    // Duplicates among the staged rows are not merged: both X and Y enter, and A goes once.
    QTest::newRow("two staged rows of one name both enter, ticked")
        << screws << QStringList{"X|螺丝 ", "Y|螺丝"} << true
        << QStringList{"N|螺母", "X|螺丝 ", "Y|螺丝"} << 1 << 2;
    QTest::newRow("two staged rows of a new name both enter, not ticked")
        << screws << QStringList{"X|垫片", "Y| 垫片"} << false
        << QStringList{"A|螺丝", "N|螺母", "X|垫片", "Y| 垫片"} << 0 << 2;
    // "螺丝  " trims to 螺丝 as well, so A and A2 both go.
    QTest::newRow("all same-named library rows go")
        << QStringList{"A|螺丝", "A2|螺丝  ", "N|螺母"} << QStringList{"B|螺丝"} << true
        << QStringList{"N|螺母", "B|螺丝"} << 2 << 1;
    // Names are compared case-sensitively, so abc and ABC are different names.
    QTest::newRow("letter case counts") << QStringList{"A|abc"} << QStringList{"B|ABC"} << false
                                        << QStringList{"A|abc", "B|ABC"} << 0 << 1;
    // Only spaces are trimmed. The tab keeps A's name different from B's, so nothing is deleted.
    QTest::newRow("only spaces are trimmed when saving")
        << QStringList{"A|螺丝\t"} << QStringList{"B|螺丝"} << true
        << QStringList{"A|螺丝\t", "B|螺丝"} << 0 << 1;
    // A row without a name never matches anything, so it deletes nothing and always enters.
    QTest::newRow("a staged row without name deletes nothing and enters, ticked")
        << QStringList{"A", "N|螺母"} << QStringList{"B"} << true << QStringList{"A", "N|螺母", "B"}
        << 0 << 1;
    QTest::newRow("a staged row without name enters, not ticked")
        << QStringList{"A"} << QStringList{"B"} << false << QStringList{"A", "B"} << 0 << 1;
    QTest::newRow("a library row without name blocks nothing")
        << QStringList{"A"} << QStringList{"B|螺丝"} << false << QStringList{"A", "B|螺丝"} << 0
        << 1;
    // An empty staging table leaves the library as it was.
    QTest::newRow("empty staging") << screws << QStringList{} << true << screws << 0 << 0;
  }
  void SaveMatchesTrimmedNames() {
    QFETCH(QStringList, library);
    QFETCH(QStringList, staged);
    QFETCH(bool, replace);
    QFETCH(QStringList, after);
    QFETCH(int, deleted);
    QFETCH(int, inserted);
    Library lib;
    // Clears kOld, so the staging table holds only this row's staged list.
    lib.db.Exec(QStringLiteral("delete from ls_qyspbm"));
    InsertGoods(lib.db, QStringLiteral("qyspbm"), library);
    InsertGoods(lib.db, QStringLiteral("ls_qyspbm"), staged);
    const GoodsSaveResult result = SaveStagedGoods(lib.db, replace);
    QCOMPARE(lib.Goods(), after);
    QCOMPARE(result.deleted, deleted);
    QCOMPARE(result.inserted, inserted);
    QCOMPARE(lib.Staged(), staged);  // saving copies, it does not empty
  }

  void FailedSaveLeavesTheLibraryAsItWas() {
    Library lib;
    lib.db.Exec(QStringLiteral("delete from ls_qyspbm"));
    InsertGoods(lib.db, QStringLiteral("qyspbm"), {"A|螺丝", "N|螺母"});
    InsertGoods(lib.db, QStringLiteral("ls_qyspbm"), {"B|螺丝", "C|垫片"});
    // The trigger refuses C. By then, with the box ticked, A has already been deleted and B
    // inserted.
    lib.db.Exec(
        QStringLiteral("create trigger refuse before insert on qyspbm when new.MC = '垫片' "
                       "begin select raise(abort, 'refused'); end"));
    const QStringList before = lib.Goods();
    const QString ids_before = lib.db.QueryText("select group_concat(ID) from qyspbm").value();
    QVERIFY_THROWS_EXCEPTION(DbError, SaveStagedGoods(lib.db, true));
    QCOMPARE(lib.Goods(), before);
    // The same IDs in the same order show that the deleted row came back as it was rather than
    // being inserted again.
    QCOMPARE(lib.db.QueryText("select group_concat(ID) from qyspbm").value(), ids_before);
    // The connection is usable afterwards, outside any transaction.
    lib.db.Exec(QStringLiteral("drop trigger refuse"));
    SaveStagedGoods(lib.db, true);
    // Without the trigger the same save deletes A and adds B and C after N.
    QCOMPARE(lib.Goods(), (QStringList{"N|螺母", "B|螺丝", "C|垫片"}));
  }

  // Each listed row gives BM, MC, the twelfth field, the fourteenth field and SL, in that order.
  void ListingIsInBmTextOrder() {
    Library lib;
    InsertGoods(lib.db, QStringLiteral("qyspbm"),
                {"2|二|||0.13|||||||2000|", "10|十", "1|一|||∅|||||||1000||一码"});
    const std::vector<QStringList> rows = ListGoods(lib.db);
    QCOMPARE(rows.size(), size_t(3));
    // BM is sorted as text, so "1" < "10" < "2".
    QCOMPARE(rows[0], (QStringList{"1", "一", "1000", "一码", ""}));
    QCOMPARE(rows[1], (QStringList{"10", "十", "", "", ""}));
    QCOMPARE(rows[2], (QStringList{"2", "二", "2000", "", "0.13"}));
  }

  // The library model puts a row number before the five listed values: row 1 shows "2" and column
  // 5 shows SL.
  void LibraryListingModelNumbersItsRows() {
    GoodsLibraryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetRows({{"1", "一", "1000", "一码", "0.13"}, {"10", "十", "", "", ""}});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 6);
    const QStringList captions{"序号",         "自定义编码",   "商品名称",
                               "税收分类编码", "税收分类名称", "税率"};
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions.at(c));
    }
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("2"));
    QCOMPARE(model.index(0, 5).data().toString(), QStringLiteral("0.13"));
    // The tooltip repeats the cell's text.
    QCOMPARE(model.index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("一"));
    QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
    model.SetRows({});
    QCOMPARE(model.rowCount(), 0);
  }

  // --- the preview --------------------------------------------------------

  void PreviewShowsTheRecords() {
    // The preview always has 17 columns, the same number as the staging columns.
    GoodsPreviewModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 17);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("自定义编码"));
    QCOMPARE(model.headerData(16, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("编码版本号"));
    // Column 5 is centred and column 6 left-aligned; the test checks only these two.
    QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignCenter));
    QCOMPARE(model.headerData(6, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    GoodsRecords records;
    // Records may be shorter or longer than 17 fields. Missing fields show as empty strings, and
    // fields past the seventeenth are not shown.
    records.Append({"001", "螺丝", "", "x"});
    records.Append({"002"});
    QStringList many;
    for (int i = 0; i < 20; ++i) many << QString::number(i);
    records.Append(many);
    QCOMPARE(model.rowCount(), 0);
    // The model shows no rows until SetRecords hands it the records.
    model.SetRecords(std::move(records));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("螺丝"));
    QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("x"));
    QCOMPARE(model.index(0, 4).data().toString(), QString());
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("002"));
    QCOMPARE(model.index(1, 1).data().toString(), QString());
    // Of the 20 values, column 16 shows the seventeenth, "16".
    QCOMPARE(model.index(2, 16).data().toString(), QStringLiteral("16"));
    QCOMPARE(model.index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("螺丝"));
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    model.SetRecords({});
    QCOMPARE(model.rowCount(), 0);
  }
};

// Runs the tests without a GUI application; the item models need no window.
QTEST_GUILESS_MAIN(GoodsFileTest)
#include "tst_goodsfile.moc"
