// bench-codesearch: the tax code search as the user types, over both code
// tables of data.dll, one Find per keystroke.
//
//   bench-codesearch --catalogue data.dll [--repeat N]
//
// Prints the load time, the worst and the median keystroke, and the same two
// for a reference: a bare substring scan of the names only.
#include <QCoreApplication>
#include <QStringList>
#include <vector>

#include "BenchCommon.h"
#include "store/CatalogueSearch.h"

using namespace tolvane;

namespace {

// What sellers type: names, keywords, a code, text that matches only loosely.
const char* const kQueries[] = {"打印纸",   "咖啡粉",     "手机流量服务", "106010201",
                                "螺丝钉",   "技术服务费", "A4复印纸",     "钢材",
                                "餐饮服务", "电子烟烟弹", "修理修配",     "ｘｙｚ"};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString file = QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--catalogue"));
  const int repeat = std::max(1, std::atoi(bench::Arg(argc, argv, "--repeat", "3")));
  try {
    Connection catalogue(file);
    bench::Stopwatch watch;
    const CatalogueSearch search = CatalogueSearch::Load(catalogue);
    bench::Result("load", watch.Elapsed());
    QStringList names;
    for (const char* q : {"1", "2", "3", "4", "5", "6"}) {
      for (const SearchHit& hit : search.Find(QString::fromLatin1(q), 100000)) {
        names << hit.entry->name;
      }
    }
    std::vector<double> ours;
    std::vector<double> ref;
    size_t hits = 0;
    for (int r = 0; r < repeat; ++r) {
      for (const char* q : kQueries) {
        const QString query = QString::fromUtf8(q);
        for (qsizetype k = 1; k <= query.size(); ++k) {
          const QString typed = query.left(k);
          watch.Restart();
          hits += search.Find(typed, 200).size();
          ours.push_back(watch.Ms());
          watch.Restart();
          int found = 0;
          for (const QString& name : names) found += name.contains(typed) ? 1 : 0;
          ref.push_back(watch.Ms());
          hits += size_t(found > 0);
        }
      }
    }
    bench::Result("max_ms", *std::max_element(ours.begin(), ours.end()));
    bench::Result("median_ms", Median(ours));
    bench::Result("ref_max_ms", *std::max_element(ref.begin(), ref.end()));
    bench::Result("ref_median_ms", Median(ref));
    bench::Result("entries", search.Size());
    bench::Result("hits", double(hits));
  } catch (const tolvane::Error& e) {
    bench::Fail(e.Message().toStdString());
  }
  return 0;
}
