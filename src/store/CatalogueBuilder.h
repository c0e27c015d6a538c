#pragma once

#include <QString>

namespace tolvane {

// Builds data.dll (table ssflbm, index on SPBM) from the catalogue CSV:
// UTF-8, RFC 4180 quoting, a header line SPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ.
// An empty SL becomes NULL so that category headings never pass SL>0.
// Throws Error naming the line of a malformed CSV. Returns the row count.
int BuildCatalogue(const QString& csv_path, const QString& database_path);

}  // namespace tolvane
