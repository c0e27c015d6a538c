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
  int staged = 0;    // staged rows
  int matched = 0;   // staged rows whose name the library held before the save
  bool replaced_same_names = false;

  // The user's view of a save: staged goods that were new, that replaced the
  // library's goods of their name, and that the library kept its own for.
  int Added() const { return inserted - Replaced(); }
  int Replaced() const { return replaced_same_names ? matched : 0; }
  int Kept() const { return staged - inserted; }
};

// "已保存商品：新增 A 个，替换 R 个，保留原有 K 个。"
QString SaveReport(const GoodsSaveResult& result);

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
