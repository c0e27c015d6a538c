#include "goods/GoodsStore.h"

#include <sqlite3.h>

#include <QHash>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

// A name as the statements compare it: trim(MC), spaces only, on the engine's
// UTF-8 bytes (binary collation compares those bytes).
QByteArrayView TrimSpaces(QByteArrayView bytes) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  return QByteArrayView(begin, end - begin);
}

// Copies of names in large blocks, so that a table of 100,000 names costs a
// few allocations instead of one each; a kept view stays valid while the
// arena lives.
class NameArena {
 public:
  QByteArrayView Keep(QByteArrayView bytes) {
    const size_t n = size_t(bytes.size());
    if (n > kBlock - used_) {
      blocks_.push_back(std::make_unique<char[]>(std::max(n, kBlock)));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (n) std::memcpy(at, bytes.data(), n);
    used_ += n;
    return QByteArrayView(at, qsizetype(n));
  }

 private:
  static constexpr size_t kBlock = size_t(1) << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = kBlock;
};

// The page cache of one save: the whole change fits, so pages are written
// once at the commit instead of being spilled to the file and the journal
// half way. The journal and the syncs stay as they are.
class LargePageCache {
 public:
  explicit LargePageCache(Connection& db) : db_(db) {
    old_ = db_.QueryText(QStringLiteral("pragma cache_size")).value_or(QStringLiteral("-2000"));
    db_.Exec(QStringLiteral("pragma cache_size = -131072"));  // KiB
  }
  ~LargePageCache() {
    try {
      db_.Exec(QStringLiteral("pragma cache_size = %1").arg(old_.toInt()));
    } catch (const std::exception&) {
      // Only a cache size: the save itself is done or rolled back.
    }
  }
  LargePageCache(const LargePageCache&) = delete;
  LargePageCache& operator=(const LargePageCache&) = delete;

 private:
  Connection& db_;
  QString old_;
};

}  // namespace

GoodsSaveResult SaveStagedGoods(Connection& library, bool replace_same_names) {
  GoodsSaveResult result;
  result.replaced_same_names = replace_same_names;
  LargePageCache cache(library);
  Transaction transaction(library);
  // The names are compared here in one pass over each table rather than by
  // the engine's "trim(MC) in (select ...)", which builds a temporary index of
  // trimmed names for every statement. The library's names with how many
  // rows carry each and whether a staged row has the name; a NULL name
  // matches nothing.
  struct LibraryName {
    int rows = 0;
    bool staged = false;
  };
  NameArena arena;
  QHash<QByteArrayView, LibraryName> library_names;
  int library_rows = 0;
  {
    // In the order of the index on MC, which holds every row and is far
    // smaller than the table.
    Statement names = library.Prepare(QStringLiteral("select MC from qyspbm order by MC"));
    while (names.Step()) {
      ++library_rows;
      if (names.IsNull(0)) continue;
      const QByteArrayView name = TrimSpaces(names.Utf8(0));
      auto found = library_names.find(name);
      if (found == library_names.end()) found = library_names.insert(arena.Keep(name), {});
      ++found->rows;
    }
  }
  {
    Statement names = library.Prepare(QStringLiteral("select MC from ls_qyspbm"));
    while (names.Step()) {
      ++result.staged;
      if (names.IsNull(0)) continue;
      const QByteArrayView name = TrimSpaces(names.Utf8(0));
      const auto found = library_names.find(name);
      if (found == library_names.end()) continue;
      ++result.matched;
      found->staged = true;
    }
  }
  if (replace_same_names) {
    int deleted = 0;
    for (const LibraryName& name : std::as_const(library_names)) {
      if (name.staged) deleted += name.rows;
    }
    if (deleted == library_rows) {
      // Every row goes: the engine empties the table without visiting rows.
      library.Exec(QStringLiteral("delete from qyspbm"));
    } else if (deleted > 0) {
      library.Exec(
          QStringLiteral("delete from qyspbm where trim(MC) in (select trim(MC) from ls_qyspbm)"));
    }
    result.deleted = deleted;
    // No name left in the library matches a staged one now: every staged row
    // enters.
    library.Exec(QStringLiteral(
        "insert into qyspbm "
        "(BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
        "BMBBH) select "
        "BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
        "BMBBH from ls_qyspbm"));
  } else {
    // A staged row without a name is always added.
    library.Exec(QStringLiteral(
        "insert into qyspbm "
        "(BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
        "BMBBH) select "
        "BM,MC,JM,SPSM,SL,GGXH,JLDW,DJ,HSJBZ,YCBZ,ZWHZYQT,SSFLBM,SFXSYHZC,SSFLBMMC,SYZCLX,LSLBS,"
        "BMBBH from ls_qyspbm a where a.MC is null or "
        "trim(a.MC) not in (select trim(MC) from qyspbm where MC is not null)"));
  }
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
