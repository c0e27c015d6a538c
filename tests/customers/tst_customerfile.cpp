// The customer export file and its import into the customer directory.
#include <QSet>
#include <QtTest>

#include "base/Codec.h"
#include "common/TestHome.h"
#include "customers/CustomerFile.h"
#include "store/Schema.h"

using namespace tolvane;
using namespace tolvane::test;

// Tests reading a GBK customer export into CustomerRecords and importing those records into the
// khxx table. Each reader case writes text through EncodeGbk into a fresh TestHome folder and
// reads it with ReadCustomerFile. It then checks the outcome, the records with their reached
// fields, the blank-name count and the user messages. The import cases first fill the table
// through Directory::Insert. They then compare Directory::Rows with the expected nine columns, and
// check the added and updated counts from ImportCustomers. Registering CustomerReadResult::Outcome
// as a metatype lets it serve as a QTest data column.
Q_DECLARE_METATYPE(CustomerReadResult::Outcome)

namespace {

// The header every case expects on the first non-blank line: the customer-code marker, then the
// separator ~~ in double quotes. Without the quotes the reader reports kNoSeparator.
const QString kHeader = QStringLiteral("{客户编码}[分隔符]\"~~\"");

QString Records(const QStringList& records) {
  // Lines two and three are filler that no case reads as records, so the records begin on line
  // four; the trailing newline ends the last record.
  return kHeader + QStringLiteral("\n// line 2\n// line 3\n") + records.join(u'\n') + u'\n';
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write counts as failure, so a test never reads a partly written file.
  return f.write(bytes) == bytes.size();
}

bool WriteGbk(const QString& path, const QString& text) {
  const GbkResult gbk = EncodeGbk(text);
  // Fails when EncodeGbk reports a character it cannot encode, and then nothing is written.
  return !gbk.bad_position && WriteBytes(path, gbk.bytes);
}

// The records read, each as its reached fields joined by '|'.
QStringList Texts(const CustomerRecords& records) {
  QStringList texts;
  for (int r = 0; r < records.Count(); ++r) {
    QStringList fields;
    // Reach(r) is the number of fields record r reached, so there is no empty tail: "01~~甲公司~~JGS"
    // gives "01|甲公司|JGS".
    for (int f = 0; f < records.Reach(r); ++f) fields << records.Value(r, f).toString();
    texts << fields.join(u'|');
  }
  return texts;
}

// A directory in a fresh folder.
struct Directory {
  TestHome home{false};
  // Each Directory opens custom.dll in its own folder, so cases share no rows. The constructor
  // then makes sure the customer table exists.
  Connection db{home.File(QStringLiteral("custom.dll"))};
  Directory() { EnsureCustomerTable(db); }
  QString File(const QString& name) const { return home.File(name); }

  // Rows given as "BM|MC|JM|SH|DZDH|YHZH|YJDZ|BZ|SFZJY", the missing columns NULL.
  void Insert(const QStringList& rows) {
    for (const QString& row : rows) {
      const QStringList values = row.split(u'|');
      QStringList columns;
      QStringList marks;
      QVariantList bound;
      // Only the columns a row gives are named in the insert, so the rest stay NULL. The values
      // are bound parameters, so a single quote in a value needs no escaping.
      for (int i = 0; i < values.size(); ++i) {
        columns << CustomerColumnName(i);
        marks << QStringLiteral("?");
        bound << values.at(i);
      }
      db.Exec(QStringLiteral("insert into khxx(%1) values(%2)")
                  .arg(columns.join(u','), marks.join(u',')),
              bound);
    }
  }
  // Every row in ID order, the nine columns joined by '|', NULL as "∅".
  QStringList Rows() {
    QStringList columns;
    for (int i = 0; i < kCustomerFieldCount; ++i) {
      // ifnull stops one NULL column from turning the whole concatenation into NULL, since in
      // SQLite || with NULL yields NULL. A literal ∅ stored as text prints the same as NULL.
      columns << QStringLiteral("ifnull(%1,'∅')").arg(CustomerColumnName(i));
    }
    Statement s = db.Prepare(QStringLiteral("select %1 from khxx order by ID")
                                 .arg(columns.join(QStringLiteral("||'|'||"))));
    QStringList rows;
    while (s.Step()) rows << s.Text(0);
    return rows;
  }

  CustomerReadResult Read(const QString& content) {
    const QString path = File(QStringLiteral("customers.txt"));
    // If the text cannot be written as GBK, a default result comes back. As RefusalsSayWhy shows,
    // that reads as kNotCustomerFile, so the case fails on its outcome.
    if (!WriteGbk(path, content)) return {};
    return ReadCustomerFile(path);
  }
};

}  // namespace

class CustomerFileTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each case: a file's text (written as GBK), the outcome, and the records
  // read with their reached fields.
  void ReaderReadsRecords_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<CustomerReadResult::Outcome>("outcome");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("blank_names");
    const auto read = CustomerReadResult::kRead;
    const auto refused = CustomerReadResult::kNotCustomerFile;

    QTest::newRow("nine fields")
        << Records({"01~~甲公司~~JGS~~913~~地址 电话~~银行 账号~~a@b.cn~~"
                    "备注~~N"})
        << read << QStringList{"01|甲公司|JGS|913|地址 电话|银行 账号|a@b.cn|备注|N"} << 0;
    // Missing trailing fields are not padded; each record keeps only the fields it reached.
    QTest::newRow("fewer than nine fields") << Records({"01~~甲公司~~JGS", "02~~乙公司"}) << read
                                            << QStringList{"01|甲公司|JGS", "02|乙公司"} << 0;
    // Fields past the ninth are dropped: eleven in, nine out.
    QTest::newRow("more than nine fields keep nine")
        << Records({"1~~甲~~3~~4~~5~~6~~7~~8~~9~~10~~11"}) << read
        << QStringList{"1|甲|3|4|5|6|7|8|9"} << 0;
    // Quotes around a field hide the separator inside it and are themselves removed.
    QTest::newRow("separator inside quotes")
        << Records({"01~~\"甲~~乙\"~~JY"}) << read << QStringList{"01|甲~~乙|JY"} << 0;
    // Only the quotes at the field's ends go; a quote inside, not next to a separator, is kept as
    // text.
    QTest::newRow("quote not followed by the separator stays")
        << Records({"01~~\"甲\"乙\"~~JY"}) << read << QStringList{"01|甲\"乙|JY"} << 0;
    // Doubled quotes are not collapsed to one.
    QTest::newRow("doubled quotes stay doubled")
        << Records({"01~~\"O\"\"Brien\"~~OB"}) << read << QStringList{"01|O\"\"Brien|OB"} << 0;
    // Only the name and the tax number lose spaces and tabs at both ends, and the ideographic
    // space after 甲公司 survives that trim. The code, short name and address keep their blanks.
    QTest::newRow("name and tax number trimmed, the rest kept")
        << Records({" 01 ~~ \t甲公司　 ~~ JGS ~~  913 \t~~ 地址 "}) << read
        << QStringList{" 01 |甲公司　| JGS |913| 地址 "} << 0;
    // A blank name and a missing name both drop the record and count in blank_names; records 01
    // and 02 give 2.
    QTest::newRow("blank name left out")
        << Records({"01~~  ~~JGS", "02", "03~~丙"}) << read << QStringList{"03|丙"} << 2;
    // Blank and whitespace-only lines are skipped everywhere, even before the header.
    QTest::newRow("blank lines anywhere")
        << "\n  \n" + kHeader + "\n\n// 2\n \t\n// 3\n\n01~~甲\n   \n02~~乙\n\n"
        << read << QStringList{"01|甲", "02|乙"} << 0;
    QTest::newRow("CR LF line ends") << kHeader + "\r\n// 2\r\n// 3\r\n01~~甲\r\n02~~乙\r\n"
                                     << read << QStringList{"01|甲", "02|乙"} << 0;
    // The last record has no line end at all and is still read.
    QTest::newRow("lone CR line ends")
        << kHeader + "\r// 2\r// 3\r01~~甲\r02~~乙" << read << QStringList{"01|甲", "02|乙"} << 0;
    // A file that ends before any record is still accepted, with no records.
    QTest::newRow("header only") << kHeader + "\n// 2\n" << read << QStringList{} << 0;
    // The goods marker is refused even though the separator and layout match.
    QTest::newRow("goods file refused") << "{商品编码}\"~~\"\n// 2\n// 3\n01~~螺丝\n"
                                        << refused << QStringList{} << 0;
    // The marker counts only on the first non-blank line.
    QTest::newRow("marker on the second line refused") << "// 1\n" + kHeader + "\n// 3\n01~~甲\n"
                                                       << refused << QStringList{} << 0;
    QTest::newRow("empty file refused") << "" << refused << QStringList{} << 0;
    QTest::newRow("marker without a separator refused")
        << "{客户编码}[分隔符]~~\n// 2\n// 3\n01~~甲\n"
        << CustomerReadResult::kNoSeparator << QStringList{} << 0;
  }
  void ReaderReadsRecords() {
    QFETCH(QString, content);
    QFETCH(CustomerReadResult::Outcome, outcome);
    QFETCH(QStringList, records);
    QFETCH(int, blank_names);
    Directory dir;
    const CustomerReadResult result = dir.Read(content);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(Texts(result.records), records);
    QCOMPARE(result.blank_names, blank_names);
    // A message exists exactly when the file was not read.
    QCOMPARE(result.Message().isEmpty(), outcome == CustomerReadResult::kRead);
  }

  void RefusalsSayWhy() {
    // A default result gives the same message as a file that is not a customer file.
    CustomerReadResult r;
    QCOMPARE(r.Message(),
             QStringLiteral("文件格式不正确，请检查是否是开票软件中导出的客户编码文件！"));
    r.outcome = CustomerReadResult::kNoSeparator;
    QCOMPARE(r.Message(),
             QStringLiteral("文件格式不正确！请检查是否是从开票软件导出的客户编码文件！"));
    r.outcome = CustomerReadResult::kRead;
    r.blank_names = 2;
    r.issues.bad_bytes = {7};
    r.issues.bad_bytes_count = 1;
    QCOMPARE(r.Warning(), QStringLiteral("有 2 条记录没有客户名称，已跳过。\n第 7 行含有不是 GBK "
                                         "编码的字节，已显示为“\uFFFD”，请核对这些记录。"));
  }

  void OddFilesAreRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unreadable");
    // A UTF-8 file can be opened, so unreadable stays false, yet it is still refused. A missing
    // path and a folder both set unreadable.
    QTest::newRow("UTF-8 text") << TestDataDir() + "customers/typical_export_utf8.txt" << false;
    QTest::newRow("missing file") << "/nonexistent/customers.txt" << true;
    QTest::newRow("a folder") << TestDataDir() + "customers" << true;
  }
  void OddFilesAreRefused() {
    QFETCH(QString, file);
    QFETCH(bool, unreadable);
    const CustomerReadResult result = ReadCustomerFile(file);
    QCOMPARE(result.outcome, CustomerReadResult::kNotCustomerFile);
    QCOMPARE(result.unreadable, unreadable);
    QCOMPARE(result.records.Count(), 0);
  }

  void TypicalExportIsReadWhole() {
    const CustomerReadResult result =
        ReadCustomerFile(TestDataDir() + "customers/typical_export.txt");
    QCOMPARE(result.outcome, CustomerReadResult::kRead);
    // The third record keeps a quoted ~~ inside its name, and its remaining fields are reached but
    // empty.
    QCOMPARE(
        Texts(result.records),
        (QStringList{"01|北京某某科技有限公司|BJMM|91110108MA00000001|北京市海淀区中关村大街1号 "
                     "010-12345678|工商银行中关村支行 0200000000000000001|buy@example.com|老客户|N",
                     "02|上海某某贸易有限公司|SHMM|91310000MA00000002|上海市浦东新区 "
                     "021-87654321|建设银行 3100000000000000002|||N",
                     "03|深圳~~某某商行|SZMM||||||"}));
    // With no blank names and no bad bytes there is no warning.
    QVERIFY(result.Warning().isEmpty());
  }

  // A line beyond the cap refuses the file; the header still decides which
  // refusal, so a file of another kind is named as such.
  void OverlongLineIsRefused_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<CustomerReadResult::Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("customer file") << kHeader << CustomerReadResult::kLineTooLong
                                   << "文件第 5 行超过 8 MB，不是开票软件导出的文件，未导入。";
    QTest::newRow("goods file") << "{商品编码}\"~~\"" << CustomerReadResult::kNotCustomerFile
                                << "文件格式不正确，请检查是否是开票软件中导出的客户编码文件！";
    QTest::newRow("no separator") << "{客户编码}" << CustomerReadResult::kNoSeparator
                                  << "文件格式不正确！请检查是否是从开票软件导出的客户编码文件！";
  }
  void OverlongLineIsRefused() {
    QFETCH(QString, header);
    QFETCH(CustomerReadResult::Outcome, outcome);
    QFETCH(QString, message);
    Directory dir;
    const QString path = dir.File(QStringLiteral("long.txt"));
    QVERIFY(WriteBytes(path, EncodeGbk(header + "\n// 2\n// 3\n01~~甲\n").bytes + "02~~" +
                                 QByteArray(kMaxExportLineBytes, 'x') + "\n"));
    const CustomerReadResult result = ReadCustomerFile(path);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.Message(), message);
    QCOMPARE(result.records.Count(), 0);
  }

  // The records are held in memory, so the file's size is capped.
  void OversizedFileIsRefused() {
    Directory dir;
    const QString path = dir.File(QStringLiteral("big.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(EncodeGbk(Records({"01~~甲"})).bytes);
      // One byte past kMaxCustomerFileBytes, behind a valid customer header, so only the size can
      // cause the refusal.
      QVERIFY(f.resize(kMaxCustomerFileBytes + 1));  // sparse: no disk space taken
    }
    const CustomerReadResult result = ReadCustomerFile(path);
    QCOMPARE(result.outcome, CustomerReadResult::kTooLarge);
    QCOMPARE(result.Message(),
             QStringLiteral("文件超过 128 MB，不是开票软件导出的客户编码文件，未导入。"));
    QCOMPARE(result.records.Count(), 0);
  }

  void ReadingStopsWhenAsked() {
    Directory dir;
    int begun = -1;
    const QString path = dir.File(QStringLiteral("c.txt"));
    QVERIFY(WriteGbk(path, Records({"1~~甲", "2~~乙", "3~~丙", "4~~丁"})));
    const CustomerReadResult result = ReadCustomerFile(
        path, {.begin = [&](int n) { begun = n; }, .progress = [](int k) { return k < 2; }});
    QCOMPARE(begun, 4);
    QCOMPARE(Texts(result.records), (QStringList{"1|甲", "2|乙"}));
  }

  // --- the import -----------------------------------------------------------

  // before: the directory; file: the records; after: the directory afterwards.
  void ImportAddsAndUpdates_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");
    // Into an empty table every column is written, so fields a record does not reach become empty
    // text, not NULL.
    QTest::newRow("empty directory: every field, empty text where not reached")
        << QStringList{} << QStringList{"01~~甲~~J~~1~~地~~行~~m~~b~~N", "02~~乙"}
        << QStringList{"01|甲|J|1|地|行|m|b|N", "02|乙|||||||"} << 2 << 0;
    // Matching uses the trimmed name: " 甲 " finds 甲 and overwrites its code, tax number and other
    // reached fields. 丙 is not in the file and stays untouched, and 乙 is appended after it.
    QTest::newRow("known name updated in place, new name added")
        << QStringList{"∅|甲|∅|old|旧地址|旧行", "X|丙|X|3"}
        << QStringList{"01~~ 甲 ~~J~~ 1 ~~新地址~~新行~~m~~b~~N", "02~~乙~~Y~~2"}
        << QStringList{"01|甲|J|1|新地址|新行|m|b|N", "X|丙|X|3", "02|乙|Y|2|||||"} << 1 << 1;
    // A record reaching three fields changes only the code and short name of the row it matches.
    QTest::newRow("fields a record does not reach are kept")
        << QStringList{"A|甲|JA|913|地址|银行|m|备注|N"} << QStringList{"B~~甲~~JB"}
        << QStringList{"B|甲|JB|913|地址|银行|m|备注|N"} << 0 << 1;
    // Both rows of a repeated name are updated, yet the record counts as one update.
    QTest::newRow("every row of a stored twice name")
        << QStringList{"A|甲|J|1", "B|甲|J|2"} << QStringList{"C~~甲~~J~~3"}
        << QStringList{"C|甲|J|3", "C|甲|J|3"} << 0 << 1;
    // Within one file the later record replaces the earlier, giving one row added with tax number
    // 222.
    QTest::newRow("a name twice in the file: one row, the later wins")
        << QStringList{} << QStringList{"1~~甲~~~~111", "2~~甲~~~~222"}
        << QStringList{"2|甲||222|||||"} << 1 << 0;
    // Names match with letter case, so abc is added next to ABC.
    QTest::newRow("letter case makes another name")
        << QStringList{"A|ABC"} << QStringList{"B~~abc"} << QStringList{"A|ABC", "B|abc|||||||"}
        << 1 << 0;
    QTest::newRow("quotes and single quotes")
        << QStringList{"A|O'Brien"} << QStringList{"B~~O'Brien~~'"} << QStringList{"B|O'Brien|'"}
        << 0 << 1;
  }
  void ImportAddsAndUpdates() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, file);
    QFETCH(QStringList, after);
    QFETCH(int, added);
    QFETCH(int, updated);
    Directory dir;
    QStringList names;
    for (const QString& row : before) names << row.section(u'|', 1, 1);
    // Repeated names in before need the unique index on MC dropped, or Insert would throw on the
    // second one.
    if (QSet<QString>(names.begin(), names.end()).size() < names.size()) {
      // A name stored twice: a file as an earlier version left it, without the unique key.
      dir.db.Exec(QStringLiteral("drop index ux_khxx_mc"));
    }
    dir.Insert(before);
    const CustomerReadResult read = dir.Read(Records(file));
    QCOMPARE(read.outcome, CustomerReadResult::kRead);
    const CustomerImportResult result = ImportCustomers(dir.db, read.records);
    QStringList expected;
    // Rows in after may stop early. The missing columns are padded with ∅ because rows inserted
    // with fewer columns keep NULL there.
    for (const QString& row : after) {
      QStringList values = row.split(u'|');
      while (values.size() < kCustomerFieldCount) values << QStringLiteral("∅");
      expected << values.join(u'|');
    }
    QCOMPARE(dir.Rows(), expected);
    QCOMPARE(result.added, added);
    QCOMPARE(result.updated, updated);
  }

  // A failure in the middle of the import leaves the directory as it was, and
  // the connection usable outside any transaction.
  void FailedImportChangesNothing() {
    Directory dir;
    dir.Insert({"A|甲|J|1|地址", "B|乙"});
    const QStringList before = dir.Rows();
    // The trigger aborts the insert of 戊, the fourth of the five records, so the import fails
    // partway through.
    dir.db.Exec(
        QStringLiteral("create trigger refuse before insert on khxx when new.MC = '戊' "
                       "begin select raise(abort, 'refused 戊'); end"));
    const CustomerReadResult read =
        dir.Read(Records({"1~~甲~~~~新税号", "2~~丙", "3~~丁", "4~~戊", "5~~己"}));
    QCOMPARE(read.records.Count(), 5);
    QList<int> progress;
    try {
      ImportCustomers(dir.db, read.records, [&](int k) { progress << k; });
      QFAIL("the refused insert must end the import");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), QStringLiteral("refused 戊"));
    }
    // Nothing of the import remains, not even the update to 甲.
    QCOMPARE(dir.Rows(), before);
    dir.db.Exec(QStringLiteral("drop trigger refuse"));
    // With the trigger gone the same records import: 丙, 丁, 戊 and 己 are added and 甲 is updated.
    const CustomerImportResult again = ImportCustomers(dir.db, read.records);
    QCOMPARE(again.added, 4);
    QCOMPARE(again.updated, 1);
    // A second connection sees the 2 + 4 = 6 rows, so the import was committed and no transaction
    // stays open on the first.
    Connection other(dir.File(QStringLiteral("custom.dll")));
    QCOMPARE(other.QueryText(QStringLiteral("select count(*) from khxx")), QStringLiteral("6"));
  }
};

QTEST_GUILESS_MAIN(CustomerFileTest)
#include "tst_customerfile.moc"
