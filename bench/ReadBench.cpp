// bench-read: the first workbook reader alone, the best of several runs.
//
//   bench-read WORKBOOK [--repeat N]
//
// Prints RESULT read_ms / read_cpu_ms, and the cells read, so that a change
// of the reader can be timed without the import's row processing.
#include <QString>

#include "BenchCommon.h"
#include "saleslist/workbook/Workbook.h"

int main(int argc, char** argv) {
  if (argc < 2) bench::Fail("usage: bench-read WORKBOOK [--repeat N]");
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int repeat = std::max(1, std::atoi(bench::Arg(argc, argv, "--repeat", "1")));
  bench::Timing best;
  qsizetype cells = 0;
  for (int i = 0; i < repeat; ++i) {
    bench::Stopwatch watch;
    try {
      const tolvane::SheetData sheet = tolvane::ReadFirstSheet(path);
      cells = sheet.CellCount();
    } catch (const tolvane::WorkbookError& e) {
      bench::Fail(e.Message().toStdString());
    }
    best.KeepBest(watch.Elapsed());
  }
  bench::Result("read", best);
  bench::Result("cells", double(cells));
  return 0;
}
