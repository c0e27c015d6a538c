#pragma once

#include <QString>

#include "saleslist/SalesList.h"
#include "store/Database.h"

namespace tolvane {

// Shown when 自动赋码 finds no goods library yet.
QString NoGoodsLibraryMessage();

// True when custom.dll holds the goods library table.
bool GoodsLibraryExists(Connection& library);

// Fills the missing tax codes of `list` from the goods library by goods name:
// a line whose goods name is not blank and whose TaxCode is blank takes the
// SSFLBM of the first library row (lowest ID) with that name (outer characters
// <= 32 removed on both sides), a tax rate present, and a code that the
// catalogue knows; TaxCodeName then takes the catalogue's SPMC for it. Lines
// with a code keep it. Attaches the catalogue (data.dll in `program_folder`,
// which ends with its separator) if it is not attached yet. All writes happen
// inside one bulk update, so no per-cell check runs. Returns the number of
// lines given a code. Throws DbError (e.g. no qyspbm, or no data.ssflbm); lines
// are then left unchanged.
int AssignCodes(Connection& library, const QString& program_folder, SalesList& list);

}  // namespace tolvane
