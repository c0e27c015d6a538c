#include "goods/GoodsStore.h"

#include <sqlite3.h>

namespace tolvane {

GoodsSaveResult SaveStagedGoods(Connection& library, bool replace_same_names) {
  GoodsSaveResult result;
  result.replaced_same_names = replace_same_names;
  Transaction transaction(library);
  result.staged = library.QueryText(QStringLiteral("select count(*) from ls_qyspbm"))
                      .value_or(QString())
                      .toInt();
  result.matched = library
                       .QueryText(QStringLiteral(
                           "select count(*) from ls_qyspbm where MC is not null and trim(MC) in "
                           "(select trim(MC) from qyspbm where MC is not null)"))
                       .value_or(QString())
                       .toInt();
  // The names go through one list each (trim(MC) in (...)) instead of a
  // correlated exists per row: the correlated form compares every library row
  // with every staged row and takes minutes on large lists. A NULL name matches
  // nothing either way: it never deletes, and a staged row without a name is
  // always added.
  if (replace_same_names) {
    library.Exec(
        QStringLiteral("delete from qyspbm where trim(MC) in (select trim(MC) from ls_qyspbm)"));
    result.deleted = sqlite3_changes(library.Handle());
  }
  library.Exec(QStringLiteral(
      "insert into qyspbm "
      "(BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
      "BMBBH) select "
      "BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
      "BMBBH from ls_qyspbm a where a.MC is null or "
      "trim(a.MC) not in (select trim(MC) from qyspbm where MC is not null)"));
  result.inserted = sqlite3_changes(library.Handle());
  transaction.Commit();
  return result;
}

QString SaveReport(const GoodsSaveResult& result) {
  return QStringLiteral("已保存商品：新增 %1 个，替换 %2 个，保留原有 %3 个。")
      .arg(result.Added())
      .arg(result.Replaced())
      .arg(result.Kept());
}

std::vector<QStringList> ListGoods(Connection& library) {
  Statement query =
      library.Prepare(QStringLiteral("select BM,MC,SSFLBM,SSFLBMMC,SL from qyspbm order by BM "));
  std::vector<QStringList> rows;
  while (query.Step()) {
    rows.push_back({query.Text(0), query.Text(1), query.Text(2), query.Text(3), query.Text(4)});
  }
  return rows;
}

}  // namespace tolvane
