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
// with a code keep it. All writes happen inside one bulk update, so no
// per-cell check runs. Returns the number of lines given a code. The catalogue
// must be attached (AttachCatalogue). Throws DbError (e.g. no qyspbm, or no
// data.ssflbm); the lines are then left unchanged.
int AssignCodesFromLibrary(Connection& library, SalesList& list);

// AttachCatalogue (data.dll in `program_folder`, which ends with its
// separator), then AssignCodesFromLibrary.
int AssignCodes(Connection& library, const QString& program_folder, SalesList& list);

}  // namespace tolvane
