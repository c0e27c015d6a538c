#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "saleslist/SalesList.h"
#include "store/Database.h"

namespace tolvane {

// Shown when 自动赋码 finds no goods library yet.
QString NoGoodsLibraryMessage();

// True when custom.dll holds the goods library table.
bool GoodsLibraryExists(Connection& library);

// The form in which 模糊匹配 compares goods names: full-width characters as
// half-width, case folded, blanks removed, brackets of either width (round or
// square) as "(" and ")", and a bracketed part at the end dropped when `spec`
// carries it (the name "A4复印纸（70g）" with 规格型号 "70g" is "a4复印纸").
QString NormaliseGoodsName(const QString& name, const QString& spec = QString());

struct AssignOptions {
  bool loose = false;  // 模糊匹配: names compared by NormaliseGoodsName when no exact match
  // Lines whose code cannot go on an invoice (LinesWithUnusableCode) are
  // filled like blank ones.
  bool replace_unusable = false;
};

struct AssignOutcome {
  int assigned = 0;        // lines given a code
  QList<int> loose_lines;  // of those, the lines matched only loosely
  int replaced = 0;        // of those, lines whose unusable code was replaced
  int without_code = 0;    // lines whose code is still blank afterwards
  int unusable_left = 0;   // lines whose code is still unusable afterwards
};

// Lines with a code that the attached catalogue does not know (neither
// ssflbm nor the 2026 list, as the file writes it: 19 digits) or that is a
// 汇总项, in line order. Throws DbError.
QList<int> LinesWithUnusableCode(Connection& library, const SalesList& list);

// Fills the missing tax codes of `list` from the goods library by goods name:
// a line whose goods name is not blank and whose TaxCode is blank takes the
// SSFLBM of the first library row (lowest ID) with that name (outer characters
// <= 32 removed on both sides), a tax rate present, and a code that the
// catalogue knows (in ssflbm or the 2026 list) and that is no 汇总项: a library
// row with a heading's code is never assigned. TaxCodeName then takes the
// catalogue's name for it, ssflbm's first. Lines with a code keep it. All writes
// happen inside one bulk update, so no per-cell check runs. The catalogue must
// be attached (AttachCatalogue). Throws DbError (e.g. no qyspbm, or no
// data.ssflbm); the lines are then left unchanged.
AssignOutcome AssignCodesFromLibrary(Connection& library, SalesList& list,
                                     const AssignOptions& options);
// The same with exact names only; returns the number of lines given a code.
int AssignCodesFromLibrary(Connection& library, SalesList& list);

// A goods-library row offered for a line without a code.
struct LibraryCandidate {
  QString name;            // the library's goods name (MC)
  QString code;            // its SSFLBM
  bool same_name = false;  // normalised names equal; otherwise one contains the other
};

// Library rows whose names are close to `goods_name` once both are normalised
// (NormaliseGoodsName, each with its own spec): equal names first, then names
// that contain or are contained in the other, each code once, in ID order.
// Rows without a rate or a code are left out, as 自动赋码 leaves them out.
// Throws DbError.
std::vector<LibraryCandidate> FindLibraryCandidates(Connection& library, const QString& goods_name,
                                                    const QString& spec, int limit);

// AttachCatalogue (data.dll in `program_folder`, which ends with its
// separator), then AssignCodesFromLibrary.
int AssignCodes(Connection& library, const QString& program_folder, SalesList& list);

}  // namespace tolvane
