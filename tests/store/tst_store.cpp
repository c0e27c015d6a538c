// The two database files: connections, table checks, the catalogue
// attachment, the build-time catalogue and its builder, and the CLI look-up.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "base/Text.h"
#include "common/RunCli.h"
#include "common/TestHome.h"
#include "store/Catalogue.h"
#include "store/CatalogueBuilder.h"
#include "store/Database.h"
#include "store/Schema.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::CliResult;
using tolvane::test::RunCli;
using tolvane::test::TestDataDir;
using tolvane::test::TestHome;

namespace {

// "type|name|sql" of every schema object, in creation order.
QStringList SchemaOf(Connection& c) {
  // Rows come out in rowid order, which for sqlite_master is the order the objects were created.
  // Each row is joined with '|' so it matches the rows that ExpectedSchema builds from a fixture.
  Statement s =
      c.Prepare(QStringLiteral("select type, name, sql from sqlite_master order by rowid"));
  QStringList rows;
  while (s.Step()) rows << s.Text(0) + u'|' + s.Text(1) + u'|' + s.Text(2);
  return rows;
}

// The expected objects, from a fixture of tab-separated type, name and sql.
QStringList ExpectedSchema(const QString& fixture) {
  QFile f(TestDataDir() + QStringLiteral("store/") + fixture);
  // A fixture that cannot be read becomes a one-row list naming it. The comparison then fails and
  // shows the reason, instead of the test stopping here.
  if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("cannot read ") + fixture};
  QStringList rows;
  // Empty lines are skipped, so a trailing newline adds no row. Each tab becomes '|' to match
  // SchemaOf's format.
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.isEmpty()) rows << QString::fromUtf8(line).replace(u'\t', u'|');
  }
  return rows;
}

QStringList ColumnsOf(Connection& c, const QString& table) {
  Statement s = c.Prepare(QStringLiteral("select name from pragma_table_info(?) order by cid"));
  s.Bind({table});
  QStringList names;
  while (s.Step()) names << s.Text(0);
  return names;
}

// Records the text of every statement that a connection runs.
int RecordStatement(unsigned, void* context, void* statement, void*) {
  // A trace callback for sqlite3_trace_v2 with SQLITE_TRACE_STMT. `context` is the QStringList
  // registered with it, and `statement` is the prepared statement. sqlite3_sql gives its text with
  // parameters still as placeholders, which is why filters such as "where SPBM = ?" can match. The
  // list must outlive the registration, so each test unregisters with a null callback before its
  // list goes out of scope.
  auto* log = static_cast<QStringList*>(context);
  *log << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
  return 0;
}

// The catalogue built with the program, in the build's bin folder. Tests that open it directly
// read that shared file in place.
QString CatalogueFile() { return BuildBinDir() + QStringLiteral("data.dll"); }

// QVERIFY2 inside this void helper only returns from the helper on failure. The calling test
// carries on, and its later checks then fail. The bytes are written exactly as given, with no
// newline conversion.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
  f.write(bytes);
}

}  // namespace

// The catalogue `file` as its lookups answer from the queries (loaded false:
// a copy of its own, which no lookup has read into memory) or from the tables
// in memory (true: warmed past the queries that start the reading).
class LookupOf {
 public:
  // Members are initialised in declaration order: dir_, then connection_, then lookup_. Copy can
  // therefore use dir_, and lookup_ gets an already constructed connection. Reordering the fields
  // would break this. The loop makes kQueriesBeforeLoading + 1 lookups of "0" so the next lookup
  // is past the threshold; the answers are discarded.
  LookupOf(const QString& file, bool loaded)
      : connection_(loaded ? file : Copy(file)), lookup_(connection_) {
    // An unloaded lookup keeps the copy made in its own temporary folder, so no tables already
    // read for the original path are reused.
    if (!loaded) return;
    for (int i = 0; i <= CatalogueLookup::kQueriesBeforeLoading; ++i) {
      lookup_.NameOf(QStringLiteral("0"));
    }
  }
  CatalogueLookup& operator*() { return lookup_; }
  CatalogueLookup* operator->() { return &lookup_; }

 private:
  // Each LookupOf has its own QTemporaryDir, so copy.dll is a fresh path every time. The folder
  // and the copy are removed when the LookupOf is destroyed.
  QString Copy(const QString& file) {
    const QString copy = dir_.filePath(QStringLiteral("copy.dll"));
    QFile::copy(file, copy);
    return copy;
  }
  QTemporaryDir dir_;
  Connection connection_;
  CatalogueLookup lookup_;
};

// Each private slot runs as one test. A slot ending in _data supplies the rows that the slot of
// the same name without the suffix fetches with QFETCH.
class StoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Connection opens its file lazily: constructing one creates nothing, and the first Exec creates
  // the file. Each Exec commits on its own, so the second connection reads the row without any
  // commit call. The connection also sets a busy timeout of 5000 ms.
  void ConnectionCreatesItsFileAndCommitsEveryStatement() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.dll"));
    Connection writer(path);
    QVERIFY(!QFile::exists(path));  // nothing opens before the first statement
    writer.Exec(QStringLiteral("create table t(v)"));
    QVERIFY(QFile::exists(path));
    writer.Exec(QStringLiteral("insert into t values(?)"), {QStringLiteral("x")});
    // No transaction is left open: another connection sees the row at once.
    Connection reader(path);
    // QueryText yields the first column of the first row, as an optional.
    QCOMPARE(reader.QueryText(QStringLiteral("select v from t")), std::optional<QString>("x"));
    QCOMPARE(writer.QueryText(QStringLiteral("pragma busy_timeout")),
             std::optional<QString>("5000"));
  }

  void ValuesGoInUnchanged_data() {
    QTest::addColumn<QString>("value");
    // The rows cover: quotes, text shaped like statements, a leading ASCII space with a trailing
    // ideographic space (U+3000), and a null QString.
    QTest::newRow("single quote") << QStringLiteral("O'Brien's 商店");
    QTest::newRow("statement text") << QStringLiteral("x'); drop table t; --");
    QTest::newRow("chinese, ideographic space kept") << QStringLiteral(" 北京某某科技有限公司　");
    QTest::newRow("empty") << QString();
  }
  void ValuesGoInUnchanged() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    Connection c(dir.filePath(QStringLiteral("v.dll")));
    c.Exec(QStringLiteral("create table t(MC)"));
    // The value is bound as a parameter, so its text is stored as given and never run as SQL.
    c.Exec(QStringLiteral("insert into t values(?)"), {value});
    QCOMPARE(c.QueryText(QStringLiteral("select count(*) from t")), std::optional<QString>("1"));
    // Matched by the trimmed column, as the goods look-ups do.
    QCOMPARE(c.QueryText(QStringLiteral("select MC from t where trim(MC) = ?"), {Trim(value)})
                 .value_or(QStringLiteral("<no row>")),
             value);
    Statement s = c.Prepare(QStringLiteral("select typeof(MC) from t"));
    QVERIFY(s.Step());
    QCOMPARE(s.Text(0), QStringLiteral("text"));  // empty text, not NULL
  }

  // The message names only the file name e.dll, not its folder. The engine's English text is kept
  // in the brackets at the end.
  void EngineErrorsCarryTheEnginesText() {
    QTemporaryDir dir;
    Connection c(dir.filePath(QStringLiteral("e.dll")));
    try {
      c.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("a")});
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(),
               QStringLiteral("数据库文件 e.dll 中缺少所需的表或列，文件可能不是本程序的"
                              "数据库或已损坏（no such table: khxx）"));
    }
  }

  void TableExistsComparesTheNameExactly_data() {
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("exists");
    // TableExists is case-sensitive ("KHXX" is not "khxx") even though the engine ignores case in
    // names. It counts tables only, not views. A quote in the asked name must not break its query.
    QTest::newRow("same name") << "create table khxx(a)"
                               << "khxx" << true;
    QTest::newRow("other case") << "create table KHXX(a)"
                                << "khxx" << false;
    QTest::newRow("a view") << "create view khxx as select 1"
                            << "khxx" << false;
    QTest::newRow("none") << "create table other(a)"
                          << "qyspbm" << false;
    QTest::newRow("quote in name") << "create table \"it's\"(a)"
                                   << "it's" << true;
  }
  void TableExistsComparesTheNameExactly() {
    QFETCH(QString, create);
    QFETCH(QString, asked);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    Connection c(dir.filePath(QStringLiteral("t.dll")));
    c.Exec(create);
    QCOMPARE(TableExists(c, asked), exists);
  }

  // EnsureCustomerTable creates the file and exactly the fixture's objects. A second call must
  // leave the schema unchanged, object for object.
  void FirstStartLeavesExactlyTheCustomerTable() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("custom.dll"));
    Connection library(path);
    EnsureCustomerTable(library);
    QVERIFY(QFile::exists(path));
    QCOMPARE(SchemaOf(library), ExpectedSchema(QStringLiteral("customer-table.tsv")));
    EnsureCustomerTable(library);
    QCOMPARE(SchemaOf(library), ExpectedSchema(QStringLiteral("customer-table.tsv")));
  }

  // The goods objects must come after the customer table's and leave them untouched. qyspbm has 18
  // columns, and the staging table ls_qyspbm has the same columns in the same order.
  void GoodsTablesAreCreatedOnce() {
    QTemporaryDir dir;
    Connection library(dir.filePath(QStringLiteral("custom.dll")));
    EnsureCustomerTable(library);
    const QStringList before = SchemaOf(library);
    EnsureGoodsTables(library);
    const QStringList after_first = SchemaOf(library);

    // The staging table is whatever the engine makes of its CREATE ... AS
    // SELECT; build the same on a scratch file to know what to expect.
    QStringList goods = ExpectedSchema(QStringLiteral("goods-tables.tsv"));
    // The first fixture row's sql creates qyspbm on a scratch file. section(u'|', 2) returns
    // everything from the third field on, so any '|' inside the sql is kept. Copying with "where
    // 1=2" takes the columns and no rows, and SchemaOf(scratch).at(1) is the sql the engine stores
    // for it.
    Connection scratch(dir.filePath(QStringLiteral("scratch.dll")));
    scratch.Exec(goods.at(0).section(u'|', 2));
    scratch.Exec(QStringLiteral("create table ls_qyspbm as select * from qyspbm where 1=2"));
    // Because the staging table is appended last, EnsureGoodsTables must create it after every
    // fixture object for the order to match.
    goods << SchemaOf(scratch).at(1);
    QCOMPARE(after_first, before + goods);
    QCOMPARE(ColumnsOf(library, QStringLiteral("ls_qyspbm")),
             ColumnsOf(library, QStringLiteral("qyspbm")));
    QCOMPARE(ColumnsOf(library, QStringLiteral("qyspbm")).size(), 18);

    // A second call must run no CREATE that changes sqlite_master.
    EnsureGoodsTables(library);
    QCOMPARE(SchemaOf(library), after_first);
  }

  // What a stop half way through an earlier version's creation left (or a
  // table dropped by hand) is completed when the library is next opened.
  void HalfMadeGoodsSchemaIsCompleted_data() {
    // Each row lists statements that remove part of a finished goods schema.
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("staging table") << QStringList{"drop table ls_qyspbm"};
    QTest::newRow("index") << QStringList{"drop index idx_qyspbm"};
    QTest::newRow("index and staging table")
        << QStringList{"drop index idx_qyspbm", "drop table ls_qyspbm"};
  }
  void HalfMadeGoodsSchemaIsCompleted() {
    QFETCH(QStringList, dropped);
    QTemporaryDir dir;
    Connection library(dir.filePath(QStringLiteral("custom.dll")));
    // This runs on a file with no customer table, so only the goods objects are present.
    EnsureGoodsTables(library);
    // Recreated objects get new rowids and so a different creation order. Sorting compares the set
    // of objects rather than their order.
    const auto sorted_schema = [&library] {
      QStringList schema = SchemaOf(library);
      schema.sort();
      return schema;
    };
    const QStringList whole = sorted_schema();
    // The row in qyspbm must survive completion, so only the missing objects may be created, never
    // the whole schema again.
    library.Exec(QStringLiteral("insert into qyspbm(BM,MC) values('1','螺丝')"));
    for (const QString& statement : dropped) library.Exec(statement);
    // This guards against a drop list that changed nothing, which would let the next comparison
    // pass trivially.
    QVERIFY(sorted_schema() != whole);
    EnsureGoodsTables(library);
    QCOMPARE(sorted_schema(), whole);
    QCOMPARE(library.QueryText(QStringLiteral("select MC from qyspbm")), QStringLiteral("螺丝"));
    // Succeeds only if the recreated staging table exists and is usable.
    library.Exec(QStringLiteral("delete from ls_qyspbm"));
  }

  // The schema is made in one transaction: a creation that fails half way
  // leaves no table of it behind.
  void FailedGoodsSchemaLeavesNothingMade() {
    // A view named ls_qyspbm makes creating the staging table fail. qyspbm must then be rolled
    // back too, leaving the view as the only object (count 1).
    QTemporaryDir dir;
    Connection library(dir.filePath(QStringLiteral("custom.dll")));
    library.Exec(QStringLiteral("create view ls_qyspbm as select 1"));  // in the way
    QVERIFY_THROWS_EXCEPTION(DbError, EnsureGoodsTables(library));
    QVERIFY(!TableExists(library, QStringLiteral("qyspbm")));
    QCOMPARE(library.QueryText(QStringLiteral("select count(*) from sqlite_master")),
             QStringLiteral("1"));
  }

  void CatalogueIsAttachedOnce_data() {
    QTest::addColumn<QString>("folder");
    // The second folder holds a quote and Chinese characters, so the path must reach ATTACH quoted
    // correctly.
    QTest::newRow("plain folder") << QStringLiteral("prog");
    QTest::newRow("quote in folder") << QStringLiteral("it's 程序");
  }
  void CatalogueIsAttachedOnce() {
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(folder));
    // AttachCatalogue takes the program folder with its trailing '/' and opens data.dll inside it.
    const QString program_folder = dir.filePath(folder) + u'/';
    QVERIFY(QFile::copy(CatalogueFile(), program_folder + QStringLiteral("data.dll")));
    Connection library(program_folder + QStringLiteral("custom.dll"));
    EnsureCustomerTable(library);
    QStringList statements;
    // Tracing starts after EnsureCustomerTable, so only the statements of the two AttachCatalogue
    // calls are recorded.
    sqlite3_trace_v2(library.Handle(), SQLITE_TRACE_STMT, RecordStatement, &statements);

    AttachCatalogue(library, program_folder);
    // The second call must run neither the ATTACH nor the "data.ssflbm where 1=2" probe again:
    // each appears once in the log.
    AttachCatalogue(library, program_folder);

    QCOMPARE(statements.filter(QStringLiteral("ATTACH"), Qt::CaseInsensitive).size(), 1);
    QCOMPARE(statements.filter(QStringLiteral("data.ssflbm where 1=2")).size(), 1);
    // The 4236 rows are read through the attachment under the schema name "data".
    QCOMPARE(library.QueryText(QStringLiteral("select count(*) from data.ssflbm")),
             std::optional<QString>("4236"));
    // The attached file must be the program folder's data.dll, full path included.
    QCOMPARE(library.QueryText(QStringLiteral("select file from pragma_database_list where "
                                              "name = 'data'")),
             std::optional<QString>(program_folder + QStringLiteral("data.dll")));
    // Unregisters before `statements` is destroyed, so the callback never writes to a dead list.
    sqlite3_trace_v2(library.Handle(), 0, nullptr, nullptr);
  }

  // The tables read ahead serve the look-ups that follow: their first one
  // runs no query. Read ahead from a file that is no catalogue, nothing is
  // thrown: the look-ups report it.
  void ReadAheadServesTheLookUps() {
    // The copy is named data.dll in its own folder. ReadAhead works on a path, with no connection
    // or lookup, before the lookup is made.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("data.dll"));
    QVERIFY(QFile::copy(CatalogueFile(), copy));
    CatalogueLookup::ReadAhead(copy);
    Connection connection(copy);
    CatalogueLookup lookup(connection);
    QStringList statements;
    // Only the Facts call below is traced.
    sqlite3_trace_v2(connection.Handle(), SQLITE_TRACE_STMT, RecordStatement, &statements);
    const CodeFacts facts = lookup.Facts(QStringLiteral("1050201010000000000"));
    sqlite3_trace_v2(connection.Handle(), 0, nullptr, nullptr);
    // The same code answered by queries, from a lookup on its own unread copy, is the reference
    // the read-ahead answer must equal.
    const CodeFacts queried =
        LookupOf(CatalogueFile(), false)->Facts(QStringLiteral("1050201010000000000"));
    QVERIFY(facts.in_32);
    QCOMPARE(facts.name, queried.name);
    QCOMPARE(facts.rates, queried.rates);
    // No statement filtering on SPBM may have run, so the answer came from the tables read ahead.
    // On failure the traced statements are printed.
    QVERIFY2(statements.filter(QStringLiteral("where SPBM = ?")).isEmpty(),
             qPrintable(statements.join(u'\n')));

    const QString damaged = dir.filePath(QStringLiteral("damaged.dll"));
    // 4096 bytes of 'x' is a file the engine rejects as no database. ReadAhead must return without
    // throwing for it and for a missing file.
    WriteFile(damaged, QByteArray(4096, 'x'));
    CatalogueLookup::ReadAhead(damaged);
    CatalogueLookup::ReadAhead(dir.filePath(QStringLiteral("missing.dll")));
    // Reading ahead must not create the missing file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.dll"))));
  }

  // A missing, empty or damaged data.dll, reached by the look-ups and by the
  // attachment: the message names the file and says what is wrong, and a
  // missing file is never created.
  void BadCatalogueIsNamedAndNeverCreated_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    // %1 takes the reason shown in brackets.
    const QString damaged = QStringLiteral("数据库文件 data.dll 已损坏或不是数据库文件（%1）");
    // "<missing>" is a marker: for that row no file is written.
    QTest::newRow("missing") << "<missing>"
                             << QStringLiteral("找不到数据库文件 data.dll，请重新安装本程序");
    // The engine accepts a zero-byte file as an empty database. The "文件为空" reason therefore comes
    // from the program's own check of the file.
    QTest::newRow("empty") << "" << damaged.arg(QStringLiteral("文件为空"));
    QTest::newRow("not a database")
        << QString(4096, u'x') << damaged.arg(QStringLiteral("file is not a database"));
  }
  void BadCatalogueIsNamedAndNeverCreated() {
    QFETCH(QString, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString program_folder = dir.path() + u'/';
    const QString catalogue_file = program_folder + QStringLiteral("data.dll");
    // The contents are plain ASCII, so toLatin1 gives back exactly the bytes written. `before` is
    // what the file must still hold at the end.
    if (content != QLatin1String("<missing>")) WriteFile(catalogue_file, content.toLatin1());
    const QByteArray before = content.toLatin1();

    Connection catalogue(catalogue_file);
    CatalogueLookup lookup(catalogue);
    // Both NameOf (taxable 0) and NameOfTaxable (taxable 1) must throw the same message for the
    // same file.
    for (int taxable = 0; taxable < 2; ++taxable) {
      try {
        if (taxable) {
          lookup.NameOfTaxable(QStringLiteral("1010101010000000000"));
        } else {
          lookup.NameOf(QStringLiteral("1010101010000000000"));
        }
        QFAIL("no error");
      } catch (const DbError& e) {
        QCOMPARE(e.Message(), message);
      }
    }
    // The customer table is created beside the bad catalogue, so attaching it must fail with that
    // catalogue's message.
    Connection library(program_folder + QStringLiteral("custom.dll"));
    EnsureCustomerTable(library);
    try {
      AttachCatalogue(library, program_folder);
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), message);
    }
    // The file exists afterwards exactly when it existed before, and its bytes are unchanged.
    QCOMPARE(QFile::exists(catalogue_file), content != QLatin1String("<missing>"));
    if (QFile::exists(catalogue_file)) {
      QFile f(catalogue_file);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), before);
    }
  }

  // What the engine says in English reaches the user as a Chinese sentence
  // naming the file, the engine's text kept in brackets.
  void EngineErrorsAreSaidInChinese() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("custom.dll"));
    {
      // The block closes this connection, so the file is reopened by a fresh one below.
      Connection library(path);
      library.Exec(QStringLiteral("create table t(x)"));
    }
    Connection library(path);
    try {
      // A select from a missing table gives the "missing table or column" sentence, not only
      // inserts.
      library.Exec(QStringLiteral("select MC from khxx"));
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(),
               QStringLiteral("数据库文件 custom.dll 中缺少所需的表或列，文件可能不是本"
                              "程序的数据库或已损坏（no such table: khxx）"));
    }
    // The read-only connection opens while `library` still has the file open. The access is set
    // before its first statement, and the write is refused with the read-only sentence.
    Connection read_only(path);
    read_only.SetAccess(Connection::Access::kReadOnly);
    try {
      read_only.Exec(QStringLiteral("insert into t values(1)"));
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(),
               QStringLiteral("数据库文件 custom.dll 是只读的，不能保存，请检查该文件及其文件夹的"
                              "写入权限（attempt to write a readonly database）"));
    }
  }

  // A file that cannot be opened at all (its folder is gone) is named too.
  void UnopenableFileIsNamed() {
    QTemporaryDir dir;
    // The folder "gone" does not exist, so only the explicit Open() can fail here. The message
    // names the file without its folder.
    Connection library(dir.filePath(QStringLiteral("gone/custom.dll")));
    try {
      library.Open();
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(),
               QStringLiteral("无法打开数据库文件 custom.dll（unable to open database file）"));
    }
    // Opening must not create the missing folder.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
  }

  // Another connection holds the write lock: the busy wait ends within a few
  // seconds with a message that names the file, and nothing is lost.
  void LockedFileIsNamedAndKeepsItsRows() {
    // `other` takes the write lock with BEGIN IMMEDIATE and holds it with an uncommitted row.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("custom.dll"));
    Connection library(path);
    EnsureCustomerTable(library);
    library.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("甲")});
    Connection other(path);
    other.Exec(QStringLiteral("begin immediate"));
    other.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("乙")});
    QElapsedTimer waited;
    waited.start();
    try {
      // This insert waits out the busy timeout (5000 ms) and then throws "database is locked".
      library.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("丙")});
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(),
               QStringLiteral(
                   "数据库文件 custom.dll 正被其他程序使用，请稍后再试（database is locked）"));
    }
    // 10000 ms leaves margin over the 5000 ms timeout. On failure the elapsed time is printed.
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    // After the commit the retry succeeds. Rows read by ID show 甲, then 乙 from the other
    // connection, then a single 丙: the failed insert left no row.
    other.Exec(QStringLiteral("commit"));
    library.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("丙")});
    Statement s = library.Prepare(QStringLiteral("select MC from khxx order by ID"));
    QStringList names;
    while (s.Step()) names << s.Text(0);
    QCOMPARE(names, QStringList({"甲", "乙", "丙"}));
  }

  // Counts in the built catalogue: 3547 rows with SL>0, 677 with NULL and 12 with SL = 0 make 3547
  // + 677 + 12 = 4236. So no row has a negative or non-numeric rate.
  void BuiltCatalogueHoldsTheCodeTable() {
    Connection c(CatalogueFile());
    auto count = [&](const char* where) {
      return c
          .QueryText(QStringLiteral("select count(*) from ssflbm where ") +
                     QString::fromLatin1(where))
          .value_or(QString());
    };
    QCOMPARE(count("1=1"), QStringLiteral("4236"));
    QCOMPARE(count("SL>0"), QStringLiteral("3547"));
    // Headings have no rate: NULL, never empty text (which would pass SL>0).
    QCOMPARE(count("SL is null"), QStringLiteral("677"));
    // NULL rates are found only on heading rows (HZX 'Y').
    QCOMPARE(count("SL is null and HZX <> 'Y'"), QStringLiteral("0"));
    QCOMPARE(count("typeof(SL) not in ('real', 'null')"), QStringLiteral("0"));
    QCOMPARE(count("typeof(SPBM) <> 'text' or typeof(SPMC) <> 'text'"), QStringLiteral("0"));
    QCOMPARE(count("SL = 0"), QStringLiteral("12"));
    // The later list of codes and the list of codes with several rates.
    auto count_in = [&](const char* table) {
      return c.QueryText(QStringLiteral("select count(*) from ") + QString::fromLatin1(table))
          .value_or(QString());
    };
    // ssflbm_2026 has 5554 rows, every one with a NULL SL and a non-empty SPMC. 2037 of its codes
    // are not in ssflbm. ssflbm_dsl has 76 rows.
    QCOMPARE(count_in("ssflbm_2026"), QStringLiteral("5554"));
    QCOMPARE(count_in("ssflbm_2026 where SL is not null or SPMC = ''"), QStringLiteral("0"));
    QCOMPARE(count_in("ssflbm_dsl"), QStringLiteral("76"));
    QCOMPARE(count_in("ssflbm_2026 a where not exists (select 1 from ssflbm b where "
                      "b.SPBM = a.SPBM)"),
             QStringLiteral("2037"));
    // The typed-code look-up is answered from an index on SPBM.
    Statement plan = c.Prepare(
        QStringLiteral("explain query plan select SPMC from ssflbm where SL>0 and SPBM = ?"));
    // The detail column of every plan row is joined, and must mention both an index and SPBM. Text
    // is called here with a column name.
    QString details;
    while (plan.Step()) details += plan.Text(QStringLiteral("detail"));
    QVERIFY2(details.contains(QStringLiteral("USING INDEX")) && details.contains("SPBM"),
             qPrintable(details));
  }

  void CatalogueLookupsTakeTheRightRows_data() {
    QTest::addColumn<QString>("code");
    // "-" stands for no answer (nullopt). NameOfTaxable refuses the rate-0 row and the heading
    // that NameOf names. A code with a trailing quote or a leading space is found by neither, so
    // lookups neither trim the code nor splice it into SQL.
    QTest::addColumn<QString>("any_rate");  // "-" when none
    QTest::addColumn<QString>("taxable");
    QTest::newRow("taxable") << "1010101010000000000"
                             << "稻谷"
                             << "稻谷";
    QTest::newRow("rate 0") << "6010000000000000000"
                            << "预付卡销售和充值"
                            << "-";
    QTest::newRow("heading") << "1000000000000000000"
                             << "货物"
                             << "-";
    QTest::newRow("quote") << "1010101010000000000'"
                           << "-"
                           << "-";
    QTest::newRow("untrimmed") << " 1010101010000000000"
                               << "-"
                               << "-";
  }
  void CatalogueLookupsTakeTheRightRows() {
    QFETCH(QString, code);
    QFETCH(QString, any_rate);
    QFETCH(QString, taxable);
    // Each row is checked twice, answered by queries (false) and from the tables in memory (true).
    for (const bool loaded : {false, true}) {
      LookupOf lookup(CatalogueFile(), loaded);
      QCOMPARE(lookup->NameOf(code).value_or(QStringLiteral("-")), any_rate);
      QCOMPARE(lookup->NameOfTaxable(code).value_or(QStringLiteral("-")), taxable);
      // The reused statements give the same answer a second time.
      QCOMPARE(lookup->NameOfTaxable(code).value_or(QStringLiteral("-")), taxable);
    }
  }

  // data.dll gains tables of its own; ssflbm is the table a build from the
  // 32.0 file alone makes, row for row and in its schema.
  void CodeTableIsTheSameWithTheLaterLists() {
    // Built from the 32.0 CSV alone, BuildCatalogue returns the 4236 rows it wrote.
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("alone.dll"));
    QCOMPARE(BuildCatalogue(QStringLiteral(TOLVANE_SOURCE_DIR "/data/tax-catalogue.csv"), alone),
             4236);
    // dump lists ssflbm's schema objects sorted by name, then every row. quote(SL) keeps NULL and
    // real values apart in the text.
    auto dump = [](const QString& path) {
      Connection c(path);
      QStringList rows;
      Statement schema = c.Prepare(QStringLiteral(
          "select type, name, sql from sqlite_master where tbl_name = 'ssflbm' order by name"));
      while (schema.Step()) rows << schema.Text(0) + u'|' + schema.Text(1) + u'|' + schema.Text(2);
      Statement s = c.Prepare(QStringLiteral(
          "select rowid, SPBM, SPMC, quote(SL), JC, SM, HZX, BBH, GJZ from ssflbm order by rowid"));
      while (s.Step()) {
        QStringList fields;
        for (int i = 0; i < 9; ++i) fields << s.Text(i);
        rows << fields.join(u'|');
      }
      return rows;
    };
    const QStringList expected = dump(alone);
    // The two extra rows are ssflbm's table and its SPBM index.
    QCOMPARE(expected.size(), 4236 + 2);
    QCOMPARE(dump(CatalogueFile()), expected);
    Connection built(CatalogueFile());
    QStringList names;
    // The six objects of data.dll in creation order: three tables first, then one SPBM index per
    // table.
    for (const QString& row : SchemaOf(built)) names << row.section(u'|', 0, 1);
    QCOMPARE(names, QStringList({"table|ssflbm", "table|ssflbm_2026", "table|ssflbm_dsl",
                                 "index|idx_ssflbm_spbm", "index|idx_ssflbm_2026_spbm",
                                 "index|idx_ssflbm_dsl_spbm"}));
  }

  // Codes of the later list: named when ssflbm lacks them; 32.0 codes answer as before.
  void LookupsNameTheLaterCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("any_rate");  // "-" when none
    QTest::addColumn<QString>("taxable");
    // Codes found only in the later list are named by both lookups, even though that list has no
    // rates. A renamed code keeps its 32.0 name. A 32.0 code with rate 0 or a heading is still
    // refused by NameOfTaxable.
    QTest::newRow("only in the later list") << "3030103000000000000"
                                            << "手机流量服务"
                                            << "手机流量服务";
    QTest::newRow("a later non-taxable code") << "6130000000000000000"
                                              << "代收民航发展基金"
                                              << "代收民航发展基金";
    QTest::newRow("renamed: the 32.0 name stays") << "3060401000000000000"
                                                  << "股票转让"
                                                  << "股票转让";
    QTest::newRow("32.0 rate 0 stays refused") << "6010000000000000000"
                                               << "预付卡销售和充值"
                                               << "-";
    QTest::newRow("32.0 heading stays refused") << "1060000000000000000"
                                                << "纸、印刷品、软件、文教、工艺品类产品"
                                                << "-";
    QTest::newRow("in neither") << "3030109000000000000"
                                << "-"
                                << "-";
  }
  void LookupsNameTheLaterCodes() {
    QFETCH(QString, code);
    QFETCH(QString, any_rate);
    QFETCH(QString, taxable);
    for (const bool loaded : {false, true}) {
      LookupOf lookup(CatalogueFile(), loaded);
      QCOMPARE(lookup->NameOf(code).value_or(QStringLiteral("-")), any_rate);
      QCOMPARE(lookup->NameOfTaxable(code).value_or(QStringLiteral("-")), taxable);
      // NameOf is asked again after NameOfTaxable; the reused statements must not carry the other
      // lookup's state.
      QCOMPARE(lookup->NameOf(code).value_or(QStringLiteral("-")), any_rate);
    }
  }

  // What the check asks of a code. facts: in_32|in_2026|heading|absent|rates|name|name_2026.
  void FactsOfACode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("facts");
    // AbsentFrom2026 is 1 only for the non-heading 32.0 code missing from 2026: the headings
    // below, also missing, give 0. The heading flag is set for "稀土金属合金" even though it has 13%, so
    // it does not follow from a NULL rate. RatesText joins several rates with "、".
    QTest::newRow("shared, one rate") << "1010101010000000000"
                                      << "1|1|0|0|9%|稻谷|稻谷";
    QTest::newRow("several rates") << "1010112140000000000"
                                   << "1|1|0|0|13%、9%|绿豆芽等芽苗菜|绿豆芽等芽苗菜";
    QTest::newRow("renamed") << "3060401000000000000"
                             << "1|1|0|0|6%|股票转让|有价证券转让";
    QTest::newRow("absent from 2026") << "3049900000000000000"
                                      << "1|0|0|1|6%|其他现代服务|";
    QTest::newRow("heading") << "1000000000000000000"
                             << "1|0|1|0||货物|";
    QTest::newRow("heading with a rate") << "1080314030200000000"
                                         << "1|0|1|0|13%|稀土金属合金|";
    QTest::newRow("only in 2026: no rate") << "3030103000000000000"
                                           << "0|1|0|0||手机流量服务|手机流量服务";
    // "1" matches nothing, so all the flags are 0 and the texts are empty.
    QTest::newRow("unknown") << "1"
                             << "0|0|0|0|||";
  }
  void FactsOfACode() {
    QFETCH(QString, code);
    QFETCH(QString, facts);
    for (const bool loaded : {false, true}) {
      LookupOf lookup(CatalogueFile(), loaded);
      const CodeFacts f = lookup->Facts(code);
      const QString got = QStringList{QString::number(f.in_32),
                                      QString::number(f.in_2026),
                                      QString::number(f.heading),
                                      QString::number(f.AbsentFrom2026()),
                                      RatesText(f.rates),
                                      f.name,
                                      f.name_2026}
                              .join(u'|');
      QCOMPARE(got, facts);
      // Known() is true exactly when the code is in at least one of the two lists.
      QCOMPARE(f.Known(), !facts.startsWith(QStringLiteral("0|0")));
    }
  }

  // A data.dll built before the later lists still answers for its own codes,
  // and an unknown code is simply not found.
  void LookupsWorkWithoutTheLaterLists() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("d.dll"));
    // A one-row CSV built with the single-source overload gives a data.dll with ssflbm only.
    WriteFile(dir.filePath(QStringLiteral("c.csv")),
              "SPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ\n101,乙,0.13,乙,,N,32.0,\n");
    BuildCatalogue(dir.filePath(QStringLiteral("c.csv")), db);
    for (const bool loaded : {false, true}) {
      LookupOf lookup(db, loaded);
      QCOMPARE(lookup->NameOfTaxable(QStringLiteral("101")),
               std::optional<QString>(QStringLiteral("乙")));
      // A code of the later list is not found in such a file. The result is nullopt, and no error
      // is thrown for the missing later tables.
      QCOMPARE(lookup->NameOf(QStringLiteral("3030103000000000000")), std::nullopt);
      QCOMPARE(lookup->NameOfTaxable(QStringLiteral("3030103000000000000")), std::nullopt);
      QVERIFY(!lookup->Facts(QStringLiteral("3030103000000000000")).Known());
    }
  }

  // The tables read into memory are shared by later lookups of the same
  // file, but not once the file has been replaced.
  void ReplacedCatalogueIsReadAgain() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("d.dll"));
    // The old data.dll is removed first, so every build writes a new file at the same path.
    const auto build = [&](const QByteArray& name) {
      const QString csv = dir.filePath(QStringLiteral("c.csv"));
      WriteFile(csv, "SPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ\n101," + name + ",0.13,,,N,32.0,\n");
      QFile::remove(db);
      BuildCatalogue(csv, db);
    };
    // Every call makes a new LookupOf that reads the file into memory.
    const auto loaded_name = [&]() {
      LookupOf lookup(db, true);
      return lookup->NameOf(QStringLiteral("101")).value_or(QString());
    };
    build("乙");
    QCOMPARE(loaded_name(), QStringLiteral("乙"));
    // A second lookup of the unchanged file gives the same answer from the shared tables.
    QCOMPARE(loaded_name(), QStringLiteral("乙"));
    build("丙丁");
    // After the rebuild the new name must show, so the shared tables are not reused for a replaced
    // file.
    QCOMPARE(loaded_name(), QStringLiteral("丙丁"));
  }

  void BuilderReadsQuotedFieldsAndEmptyRates() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("c.csv"));
    // The CSV has a UTF-8 BOM, CRLF line ends, a quoted field with a comma and doubled quotes, a
    // quoted field containing CRLF, a blank line and a last line with no newline.
    WriteFile(csv,
              "\xEF\xBB\xBFSPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ\r\n"
              "100,\"货物, \"\"甲\"\"\",,货物,\"两\r\n行\",Y,32.0,\r\n"
              "101,乙,0.13,乙,,N,32.0,\r\n"
              "\r\n"
              "102,丙,0,丙,,N,32.0,关键");
    const QString db = dir.filePath(QStringLiteral("d.dll"));
    // The blank line is skipped, so 3 rows are built.
    QCOMPARE(BuildCatalogue(csv, db), 3);
    Connection c(db);
    Statement s = c.Prepare(
        QStringLiteral("select SPBM, SPMC, quote(SL), SM, GJZ from ssflbm order by SPBM"));
    QStringList rows;
    while (s.Step()) {
      rows << QStringList{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)}.join(u'|');
    }
    // An empty SL becomes NULL and "0" becomes the real 0.0. The CRLF inside the quoted SM is kept
    // as is.
    QCOMPARE(rows,
             QStringList({"100|货物, \"甲\"|NULL|两\r\n行|", "101|乙|0.13||", "102|丙|0.0||关键"}));
  }

  void BuilderAddsTheLaterListsAndNamesAFaultyFile() {
    QTemporaryDir dir;
    const QString header = QStringLiteral("SPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ\n");
    // a.csv is the 32.0 list, b.csv the later list with empty rates, and m.csv the rate list with
    // its own four-column header.
    WriteFile(dir.filePath(QStringLiteral("a.csv")),
              (header + "101,乙,0.13,乙,,N,32.0,\n").toUtf8());
    WriteFile(dir.filePath(QStringLiteral("b.csv")),
              (header + "101,乙二,,,,,,\n102,丙,,,,,,\n").toUtf8());
    WriteFile(dir.filePath(QStringLiteral("m.csv")),
              "SPBM,SPMC,SL,SL_SOURCE\n101,乙,0.13,13%、9%\n");
    CatalogueSources sources{dir.filePath(QStringLiteral("a.csv")),
                             dir.filePath(QStringLiteral("b.csv")),
                             dir.filePath(QStringLiteral("m.csv"))};
    const QString db = dir.filePath(QStringLiteral("d.dll"));
    const CatalogueCounts counts = BuildCatalogue(sources, db);
    // The counts are the 1 row of ssflbm, the 2 rows of ssflbm_2026 and the 1 row of ssflbm_dsl.
    QCOMPARE(QList<int>({counts.codes, counts.codes_2026, counts.multirate}),
             QList<int>({1, 2, 1}));
    {
      Connection c(db);
      // An empty SL in the later list is stored as NULL.
      QCOMPARE(c.QueryText(QStringLiteral("select quote(SL) from ssflbm_2026 where SPBM = '102'")),
               std::optional<QString>(QStringLiteral("NULL")));
    }
    // A faulty later file fails the build and says which file it is.
    WriteFile(dir.filePath(QStringLiteral("m.csv")), "SPBM,SPMC,SL,SL_SOURCE\n101,乙,x,13%\n");
    try {
      BuildCatalogue(sources, db);
      QFAIL("no error");
    } catch (const Error& e) {
      // For the multi-source build the message starts with the faulty file's path. For the
      // single-source build below, messages start with "line".
      QCOMPARE(e.Message(),
               dir.filePath(QStringLiteral("m.csv")) + ": line 2: SL 'x' is no number");
    }
  }

  void BuilderRefusesMalformedCsv_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error");
    const QByteArray header = "SPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ\n";
    QTest::newRow("wrong header") << QByteArray("SPBM,SPMC,SL\n1,a,0.13\n") << "line 1:";
    QTest::newRow("too few fields") << header + "1,a,0.13,a,,N,32.0,\n2,b,0.13,b\n"
                                    << "line 3: 4 fields, expected 8";
    QTest::newRow("too many fields") << header + "1,a,0.13,a,,N,32.0,,x\n"
                                     << "line 2: 9 fields, expected 8";
    QTest::newRow("stray quote") << header + "1,a\"b,0.13,a,,N,32.0,\n"
                                 << "line 2: stray quote";
    QTest::newRow("text after quote") << header + "1,\"a\"b,0.13,a,,N,32.0,\n"
                                      << "line 2: text after a closing quote";
    QTest::newRow("unterminated quote") << header + "1,a,0.13,a,,N,32.0,\n2,\"b,0.13\n"
                                        << "line 3: unterminated quote";
    QTest::newRow("rate not a number") << header + "1,a,13%,a,,N,32.0,\n"
                                       << "line 2: SL '13%' is no number";
    QTest::newRow("rate nan") << header + "1,a,nan,a,,N,32.0,\n"
                              << "line 2: SL 'nan' is no number";
    QTest::newRow("rate inf") << header + "1,a,inf,a,,N,32.0,\n"
                              << "line 2: SL 'inf' is no number";
    QTest::newRow("empty code") << header + "1,a,0.13,a,,N,32.0,\n,b,0.13,b,,N,32.0,\n"
                                << "line 3: empty SPBM";
    QTest::newRow("line counted across a quoted line break")
        << header + "1,a,0.13,a,\"x\ny\",N,32.0,\n2,b,0.13\n"
        << "line 4: 3 fields, expected 8";
  }
  void BuilderRefusesMalformedCsv() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString csv_path = dir.filePath(QStringLiteral("bad.csv"));
    WriteFile(csv_path, csv);
    try {
      BuildCatalogue(csv_path, dir.filePath(QStringLiteral("d.dll")));
      QFAIL("no error");
    } catch (const Error& e) {
      // Only the start of the message is fixed, so any detail after it may vary.
      QVERIFY2(e.Message().startsWith(error), qPrintable(e.Message()));
    }
  }

  void CliLooksUpACode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The CLI trims the code it is given and prints the trimmed code, a tab and the name. The
    // rate-0 and later-list codes add a bracketed note. An unknown code exits with 1 and is echoed
    // in the error as typed.
    QTest::newRow("taxable") << " 1010101010000000000 " << 0 << "1010101010000000000\t稻谷\n"
                             << "";
    QTest::newRow("rate 0") << "6010000000000000000" << 0
                            << "6010000000000000000\t预付卡销售和充值\t(税率不大于0)\n"
                            << "";
    QTest::newRow("only in the 2026 list: no rate")
        << "3030103000000000000" << 0 << "3030103000000000000\t手机流量服务\t(新编码，税率自定)\n"
        << "";
    QTest::newRow("unknown") << "12'3" << 1 << ""
                             << "未找到该税收分类编码 \"12'3\"！\n";
  }
  void CliLooksUpACode() {
    QFETCH(QString, code);
    QFETCH(int, exit_code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestHome home;
    const CliResult r = RunCli({QStringLiteral("catalogue"), QStringLiteral("lookup"), code,
                                QStringLiteral("--home"), home.Path()});
    // stderr is compared first, so a failing run shows its error text.
    QCOMPARE(r.err, err);
    QCOMPARE(r.out, out);
    QCOMPARE(r.exit_code, exit_code);
  }

  void CliLookupLeavesAMissingCatalogueMissing() {
    // With TestHome(false) no data.dll is present. The run must exit with 2, name the full path on
    // stderr, print nothing on stdout and not create the file.
    TestHome home(false);
    const CliResult r =
        RunCli({QStringLiteral("catalogue"), QStringLiteral("lookup"),
                QStringLiteral("1010101010000000000"), QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.exit_code, 2);
    QVERIFY2(r.err.contains(home.File(QStringLiteral("data.dll"))), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(home.File(QStringLiteral("data.dll"))));
  }

  void CliLookupReportsAnUnreadableCatalogue() {
    TestHome home(false);
    WriteFile(home.File(QStringLiteral("data.dll")), QByteArray(4096, 'x'));
    const CliResult r = RunCli({QStringLiteral("catalogue"), QStringLiteral("lookup"),
                                QStringLiteral("1"), QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.exit_code, 2);
    // The error line is the full path, ": ", then the same sentence the look-ups raise.
    QCOMPARE(r.err, home.File(QStringLiteral("data.dll")) +
                        QStringLiteral(": 数据库文件 data.dll 已损坏或不是数据库文件（file is "
                                       "not a database）\n"));
  }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(StoreTest)
#include "tst_store.moc"
