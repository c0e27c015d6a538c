// bench-goods: staging a custom goods file and saving it into the goods
// library, through the functions 导入商品 and 保存商品 call.
//
//   bench-goods GOODSFILE --library custom.dll
//
// Runs twice against the same library: first into an empty library (a first
// import), then the same file again, which replaces every same-named row.
#include <QCoreApplication>

#include "BenchCommon.h"
#include "goods/GoodsFile.h"
#include "goods/GoodsStore.h"
#include "store/Schema.h"

using namespace tolvane;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) bench::Fail("usage: bench-goods GOODSFILE --library custom.dll");
  const QString file = QString::fromLocal8Bit(argv[1]);
  const QString library_file = QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--library"));
  try {
    Connection library(library_file);
    EnsureGoodsTables(library);
    for (const char* pass : {"first", "again"}) {
      // The window hands events to Qt every 50 ms while it stages; the same
      // default here, with the hooks empty (no preview grid).
      bench::Stopwatch watch;
      const GoodsReadResult read = ReadCustomGoodsFile(library, file);
      const bench::Timing stage = watch.Elapsed();
      if (read.outcome != GoodsReadResult::kRead)
        bench::Fail("not read: " + read.Message().toStdString());
      watch.Restart();
      const GoodsSaveResult saved = SaveStagedGoods(library, true);
      const bench::Timing save = watch.Elapsed();
      if (saved.inserted != read.records) bench::Fail("not every record was saved");
      bench::Result(std::string("stage_") + pass, stage);
      bench::Result(std::string("save_") + pass, save);
      bench::Result((std::string("deleted_") + pass).c_str(), saved.deleted);
      bench::Result("records", read.records);
    }
  } catch (const tolvane::Error& e) {
    bench::Fail(e.Message().toStdString());
  }
  return 0;
}
