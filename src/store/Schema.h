#pragma once

#include <QString>

#include "store/Database.h"

namespace tolvane {

// The schema of custom.dll, with the statements' text exactly as the tables
// were always created (existing files rely on it).
namespace schema {
extern const char* const kCreateGoodsLibrary;
extern const char* const kCreateGoodsLibraryIndex;
extern const char* const kCreateGoodsStaging;
extern const char* const kCreateCustomers;
extern const char* const kCreateCustomersIndex;
}  // namespace schema

// True when `connection` has a table of exactly that name (letter case counts).
bool TableExists(Connection& connection, const QString& table);

// Opens custom.dll and creates what is missing of khxx, idx_khxx and the
// unique key on MC, in one transaction. A file made before the key may hold
// a name several times: those rows are merged first (the newest row's values
// kept, its empty fields filled from the older ones). Returns how many rows
// the merge removed; MergedCustomersNote says so to the user.
int EnsureCustomerTable(Connection& library);
QString MergedCustomersNote(int merged);  // empty for 0

// Opens custom.dll and creates what is missing of qyspbm, idx_qyspbm and
// ls_qyspbm, in one transaction (a half-made schema is completed).
void EnsureGoodsTables(Connection& library);

// Makes the catalogue reachable as data.ssflbm on the library connection.
// `program_folder` ends with its separator.
void AttachCatalogue(Connection& library, const QString& program_folder);

}  // namespace tolvane
