#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "store/Database.h"

namespace tolvane {

// What a save of the staged goods did.
struct GoodsSaveResult {
  int deleted = 0;   // library rows replaced by staged rows of the same name
  int inserted = 0;  // staged rows added to the library
};

// Copies the staged goods (ls_qyspbm) into the goods library (qyspbm). Names
// match when equal with spaces removed at both ends. With
// `replace_same_names`, library rows whose name matches a staged row are
// deleted first, so every staged row enters; otherwise only staged rows whose
// name the library lacks are added. Both statements run in one transaction: a
// failure leaves the library as it was. Throws DbError.
GoodsSaveResult SaveStagedGoods(Connection& library, bool replace_same_names);

// The whole library for its listing, in BM text order: each row holds BM, MC,
// SSFLBM, SSFLBMMC and SL as text (NULL as empty text). Throws DbError.
std::vector<QStringList> ListGoods(Connection& library);

}  // namespace tolvane
