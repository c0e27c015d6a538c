#include "store/Schema.h"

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

void EnsureCustomerTable(Connection& library) {
  library.Open();
  if (!TableExists(library, QStringLiteral("khxx"))) {
    library.Exec(QString::fromLatin1(schema::kCreateCustomers));
    library.Exec(QString::fromLatin1(schema::kCreateCustomersIndex));
  }
}

void EnsureGoodsTables(Connection& library) {
  library.Open();
  if (!TableExists(library, QStringLiteral("qyspbm"))) {
    library.Exec(QString::fromLatin1(schema::kCreateGoodsLibrary));
    library.Exec(QString::fromLatin1(schema::kCreateGoodsLibraryIndex));
    library.Exec(QString::fromLatin1(schema::kCreateGoodsStaging));
  }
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
