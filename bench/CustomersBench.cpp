// bench-customers: reading a customer export file and importing it into the
// customer directory, through the functions 客户管理 → 导入客户 calls.
//
//   bench-customers --records N --dir DIR
//
// Writes DIR/customers-N.txt (GBK, as the invoicing software exports), then
// reads it, imports it into an empty DIR/custom.dll (every customer new), and
// imports it again (every customer updated). The reference is the same rows
// inserted with one prepared statement in one transaction through the bare
// SQLite C API.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "BenchCommon.h"
#include "base/Codec.h"
#include "customers/CustomerFile.h"
#include "store/Schema.h"

using namespace tolvane;

namespace {

// Times importing a customer export file against a bare SQLite reference. Field builds the same
// record for any index, so the export file and the reference insert hold identical rows. main
// writes the file, empties the library, then times the read, a first import and a second import of
// the same records. Each step's counts are checked, and any mismatch exits through bench::Fail
// rather than printing a timing.
QString Field(int i, int f) {
  switch (f) {
    case 0:
      // Zero-padded to six digits, so i=42 gives K000042; codes stay distinct for i up to 999999.
      return QStringLiteral("K%1").arg(i, 6, 10, QChar(u'0'));
    case 1:
      return QStringLiteral("某某市第%1商贸有限公司").arg(i);
    case 2:
      return QStringLiteral("MMS%1").arg(i);
    case 3:
      return QStringLiteral("91110108MA%1").arg(i, 8, 10, QChar(u'0'));
    case 4:
      return QStringLiteral("某某市某某区某某路%1号 010-%2").arg(i % 997).arg(10000000 + i);
    case 5:
      return QStringLiteral("工商银行某某支行 6222%1").arg(i, 15, 10, QChar(u'0'));
    case 6:
      return QStringLiteral("c%1@example.com").arg(i);
    case 7:
      // Only every third record has a note: i=3 gets 老客户, while i=1 and i=2 get an empty string.
      return i % 3 ? QString() : QStringLiteral("老客户");
    // Field 8 and any later index get N.
    default:
      return QStringLiteral("N");
  }
}

void WriteFile(const QString& path, int records) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) bench::Fail("cannot write the file");
  // The separator declaration and the two format lines come before any record, as the reader
  // expects.
  f.write(
      EncodeGbk(QStringLiteral("{客户编码}[分隔符]\"~~\"\r\n// 每行格式 :\r\n// 编码~~名称~~简码~~"
                               "税号~~地址电话~~银行账号~~邮件地址~~备注~~身份证校验\r\n"))
          .bytes);
  QString chunk;
  for (int i = 1; i <= records; ++i) {
    QStringList fields;
    for (int c = 0; c < kCustomerFieldCount; ++c) fields << Field(i, c);
    chunk += fields.join(QStringLiteral("~~")) + QStringLiteral("\r\n");
    // Flushes once the buffer passes 1<<20 UTF-16 units or at the last record, so the text is
    // GBK-encoded in pieces. With records=0 the file holds only the header.
    if (chunk.size() > (1 << 20) || i == records) {
      f.write(EncodeGbk(chunk).bytes);
      chunk.clear();
    }
  }
}

// The same rows through the bare C API: one statement, one transaction.
bench::Timing BareInsert(const QString& path, int records) {
  QFile::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) bench::Fail("sqlite3_open");
  sqlite3_exec(db, schema::kCreateCustomers, nullptr, nullptr, nullptr);
  sqlite3_exec(db, schema::kCreateCustomersIndex, nullptr, nullptr, nullptr);
  // Every row is UTF-8 encoded before the stopwatch starts, so the timing covers only SQLite. The
  // buffers also outlive each step, which SQLITE_STATIC requires because SQLite does not copy
  // them.
  std::vector<QByteArray> utf8(size_t(records) * kCustomerFieldCount);
  for (int i = 0; i < records; ++i) {
    for (int c = 0; c < kCustomerFieldCount; ++c) {
      // i+1 matches WriteFile's numbering from 1, so both hold the same records.
      utf8[size_t(i) * kCustomerFieldCount + size_t(c)] = Field(i + 1, c).toUtf8();
    }
  }
  bench::Stopwatch watch;
  sqlite3_stmt* insert = nullptr;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db,
                     "insert into khxx(BM,MC,JM,SH,DZDH,YHZH,YJDZ,BZ,SFZJY) "
                     "values(?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  for (int i = 0; i < records; ++i) {
    // Resetting lets the one prepared statement be rebound for each row.
    sqlite3_reset(insert);
    for (int c = 0; c < kCustomerFieldCount; ++c) {
      const QByteArray& v = utf8[size_t(i) * kCustomerFieldCount + size_t(c)];
      sqlite3_bind_text(insert, c + 1, v.constData(), int(v.size()), SQLITE_STATIC);
    }
    if (sqlite3_step(insert) != SQLITE_DONE) bench::Fail("bare insert");
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Timed after COMMIT, so the figure includes the transaction's write-out but not the close.
  const bench::Timing t = watch.Elapsed();
  sqlite3_close(db);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int records = std::atoi(bench::Arg(argc, argv, "--records", "100000"));
  const QString dir = QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--dir"));
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/customers-%1.txt").arg(records);
  const QString library_file = dir + QStringLiteral("/custom.dll");
  try {
    WriteFile(file, records);
    // Starting from a missing file makes every record new on the first import, which the check on
    // first.added relies on.
    QFile::remove(library_file);
    Connection library(library_file);
    EnsureCustomerTable(library);

    bench::Stopwatch watch;
    const CustomerReadResult read = ReadCustomerFile(file);
    bench::Result("read", watch.Elapsed());
    if (read.records.Count() != records) bench::Fail("not every record was read");

    watch.Restart();
    const CustomerImportResult first = ImportCustomers(library, read.records);
    bench::Result("import_first", watch.Elapsed());
    if (first.added != records) bench::Fail("not every customer was added");

    watch.Restart();
    // The same records a second time must update every customer and add none.
    const CustomerImportResult again = ImportCustomers(library, read.records);
    bench::Result("import_again", watch.Elapsed());
    if (again.updated != records || again.added != 0) bench::Fail("not every customer was updated");

    bench::Result("ref_insert", BareInsert(dir + QStringLiteral("/ref-customers.dll"), records));
    bench::Result("records", records);
  } catch (const tolvane::Error& e) {
    bench::Fail(e.Message().toStdString());
  }
  return 0;
}
