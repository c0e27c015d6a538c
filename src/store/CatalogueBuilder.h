#pragma once

#include <QString>

namespace tolvane {

// The tables of data.dll beside ssflbm. ssflbm_2026 has ssflbm's columns and
// holds the later list of usable codes (codes and names only); ssflbm_dsl
// holds the codes that allow more than one rate, SL_SOURCE listing them as
// "13%、9%".
inline constexpr const char* kCodes2026Table = "ssflbm_2026";
inline constexpr const char* kMultirateTable = "ssflbm_dsl";

// The CSV files data.dll is built from. An empty path leaves its table out.
struct CatalogueSources {
  QString codes;       // ssflbm (required)
  QString codes_2026;  // ssflbm_2026
  QString multirate;   // ssflbm_dsl
};

struct CatalogueCounts {
  int codes = 0;
  int codes_2026 = 0;
  int multirate = 0;
};

// Builds data.dll (table ssflbm, index on SPBM) from the catalogue CSV:
// UTF-8, RFC 4180 quoting, a header line SPBM,SPMC,SL,JC,SM,HZX,BBH,GJZ.
// An empty SL becomes NULL so that category headings never pass SL>0.
// Throws Error naming the line of a malformed CSV. Returns the row count.
int BuildCatalogue(const QString& csv_path, const QString& database_path);

// The same, with the further tables when their files are named. ssflbm is
// built exactly as above either way. The 2026 CSV has ssflbm's header; the
// multirate CSV has SPBM,SPMC,SL,SL_SOURCE.
CatalogueCounts BuildCatalogue(const CatalogueSources& sources, const QString& database_path);

}  // namespace tolvane
