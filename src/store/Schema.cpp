#include "store/Schema.h"

#include <optional>

namespace tolvane {

namespace schema {
const char* const kCreateGoodsLibrary =
    "CREATE TABLE qyspbm(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       "
    "VARCHAR(255), JM       VARCHAR(20),  SPSM     VARCHAR(50),  SL       VARCHAR(10),  GGXH     "
    "VARCHAR(30),  JLDW     VARCHAR(10),  DJ       VARCHAR(30),  HSJBZ    VARCHAR(20),  YCBZ     "
    "VARCHAR(20),  ZWHZYQT  VARCHAR(20),  SSFLBM   VARCHAR(30),  SFXSYHZC VARCHAR(20),  SSFLBMMC "
    "VARCHAR(255), SYZCLX   VARCHAR(20),  LSLBS    VARCHAR(20),  BMBBH    VARCHAR(20)   )";
const char* const kCreateGoodsLibraryIndex = "CREATE INDEX idx_qyspbm ON [qyspbm](MC)";
const char* const kCreateGoodsStaging = "create table ls_qyspbm as select * from qyspbm where 1=2";
const char* const kCreateCustomers =
    "CREATE TABLE khxx(ID       INTEGER PRIMARY KEY,BM       VARCHAR(20),  MC       VARCHAR(255), "
    "JM       VARCHAR(20),  SH       VARCHAR(30),  DZDH     VARCHAR(255), YHZH     VARCHAR(255), "
    "YJDZ     VARCHAR(255), BZ       VARCHAR(255), SFZJY    VARCHAR(5),   BZ1      VARCHAR(20),  "
    "BZ2      VARCHAR(20),  BZ3      VARCHAR(20) )";
const char* const kCreateCustomersIndex = "CREATE INDEX idx_khxx ON [khxx](MC)";
}  // namespace schema

bool TableExists(Connection& connection, const QString& table) {
  Statement s = connection.Prepare(
      QStringLiteral("select 1 from sqlite_master where type = 'table' and name = ?"));
  s.Bind({table});
  return s.Step();
}

namespace {

bool IndexExists(Connection& connection, const char* index) {
  Statement s = connection.Prepare(
      QStringLiteral("select 1 from sqlite_master where type = 'index' and name = ?"));
  s.Bind({QString::fromLatin1(index)});
  return s.Step();
}

// The unique key that makes saving a customer one atomic upsert by name.
const char* const kCustomerNameKey = "ux_khxx_mc";

// Rows of one name left by earlier versions (a window that did not see a
// name saved by another program inserted it again) become one: the newest
// row (the highest ID) keeps its values, a field it left empty takes the
// newest non-empty value of the others. Returns how many rows went.
int MergeDuplicateCustomers(Connection& library) {
  const std::optional<QString> duplicates = library.QueryText(
      QStringLiteral("select count(*) - count(distinct MC) from khxx where MC is not null"));
  const int extra = duplicates.value_or(QString()).toInt();
  if (extra <= 0) return 0;
  static const char* const kColumns[] = {"BM", "JM",    "SH",  "DZDH", "YHZH", "YJDZ",
                                         "BZ", "SFZJY", "BZ1", "BZ2",  "BZ3"};
  for (const char* c : kColumns) {
    library.Exec(
        QStringLiteral(
            "update khxx set %1 = coalesce((select o.%1 from khxx o where o.MC = khxx.MC "
            "and ifnull(o.%1,'') <> '' order by o.ID desc limit 1), %1) "
            "where ifnull(%1,'') = '' and ID = (select max(m.ID) from khxx m "
            "where m.MC = khxx.MC) and (select count(*) from khxx m where m.MC = khxx.MC) > 1")
            .arg(QString::fromLatin1(c)));
  }
  library.Exec(
      QStringLiteral("delete from khxx where MC is not null and ID <> (select max(m.ID) from "
                     "khxx m where m.MC = khxx.MC)"));
  return extra;
}

}  // namespace

int EnsureCustomerTable(Connection& library) {
  library.Open();
  if (TableExists(library, QStringLiteral("khxx")) && IndexExists(library, kCustomerNameKey)) {
    return 0;
  }
  // One transaction that holds the write lock from the start: a second
  // program starting at the same moment waits, then finds everything made.
  Transaction transaction(library);
  if (!TableExists(library, QStringLiteral("khxx"))) {
    library.Exec(QString::fromLatin1(schema::kCreateCustomers));
  }
  if (!IndexExists(library, "idx_khxx")) {
    library.Exec(QString::fromLatin1(schema::kCreateCustomersIndex));
  }
  int merged = 0;
  if (!IndexExists(library, kCustomerNameKey)) {
    merged = MergeDuplicateCustomers(library);
    library.Exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON khxx(MC)")
                     .arg(QString::fromLatin1(kCustomerNameKey)));
  }
  transaction.Commit();
  return merged;
}

QString MergedCustomersNote(int merged) {
  if (merged <= 0) return {};
  return QStringLiteral(
             "客户目录中有重名的客户：已合并，删除了 %1 "
             "条较早的重复记录（保留每个名称最新一条的信息）。")
      .arg(merged);
}

void EnsureGoodsTables(Connection& library) {
  library.Open();
  if (TableExists(library, QStringLiteral("qyspbm")) &&
      TableExists(library, QStringLiteral("ls_qyspbm")) && IndexExists(library, "idx_qyspbm")) {
    return;
  }
  // All in one transaction, so that a stop half way leaves nothing half made,
  // and whatever an earlier version left half made is completed here.
  Transaction transaction(library);
  if (!TableExists(library, QStringLiteral("qyspbm"))) {
    library.Exec(QString::fromLatin1(schema::kCreateGoodsLibrary));
  }
  if (!IndexExists(library, "idx_qyspbm")) {
    library.Exec(QString::fromLatin1(schema::kCreateGoodsLibraryIndex));
  }
  if (!TableExists(library, QStringLiteral("ls_qyspbm"))) {
    library.Exec(QString::fromLatin1(schema::kCreateGoodsStaging));
  }
  transaction.Commit();
}

void AttachCatalogue(Connection& library, const QString& program_folder) {
  try {
    Statement probe = library.Prepare(QStringLiteral("select count(*) from data.ssflbm where 1=2"));
    probe.Run();
    return;  // already attached
  } catch (const DbError&) {
    // The expected sign that the catalogue is not attached yet.
  }
  // ATTACH would create a missing file; the catalogue is only ever read.
  const QString catalogue = program_folder + QStringLiteral("data.dll");
  RequireDatabaseFile(catalogue);
  try {
    // ATTACH takes its file name as an expression, so it can be bound too.
    library.Exec(QStringLiteral("ATTACH DATABASE ? as 'data'"), {catalogue});
  } catch (const DbError& e) {
    // The failure is data.dll's, although it comes through custom.dll's connection.
    if (!e.EngineCode()) throw;
    throw DbError(DescribeEngineError(e.EngineCode(), e.EngineText(), catalogue), e.EngineCode(),
                  e.EngineText());
  }
}

}  // namespace tolvane
