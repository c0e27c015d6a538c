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

// Opens custom.dll and creates khxx and idx_khxx when khxx is missing.
void EnsureCustomerTable(Connection& library);

// Opens custom.dll and creates qyspbm, idx_qyspbm and ls_qyspbm when qyspbm is missing.
void EnsureGoodsTables(Connection& library);

// Makes the catalogue reachable as data.ssflbm on the library connection.
// `program_folder` ends with its separator.
void AttachCatalogue(Connection& library, const QString& program_folder);

}  // namespace tolvane
