#pragma once

#include <QString>
#include <map>
#include <vector>

#include "invoice/Invoice.h"

namespace tolvane {

// The catalogue's short name (简称, ssflbm's JC) of every code the invoices
// use, keyed by the code, for 项目名称 as the invoice prints it ("*简称*名称").
// A code that ssflbm lacks (one of the later list only) takes the short name
// of its nearest parent code that has one, as its siblings do. Codes without
// any are left out; so is everything when the catalogue cannot be read (the
// names then print without the prefix).
std::map<QString, QString> CatalogueShortNames(const QString& catalogue_file,
                                               const std::vector<Invoice>& invoices);

// The parent codes of a 19-digit code, nearest first: the code with its last
// level (the last two digits that are not all zero) set to zeros, and so on
// up to the one-digit class.
std::vector<QString> ParentCodes(const QString& code);

}  // namespace tolvane
