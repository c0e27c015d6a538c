// Not a test: times staging a generated 100,000-record goods file against the
// sqlite3 shell inserting the same rows in one transaction, and the code
// assignment of 10,000 lines against a 100,000-row library.
//
//   bench_goods [WORK_FOLDER]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "base/Codec.h"
#include "base/Interaction.h"
#include "goods/CodeAssignment.h"
#include "goods/GoodsFile.h"
#include "goods/GoodsPreviewModel.h"
#include "goods/GoodsStore.h"
#include "goods/TForm_shangpin.h"
#include "saleslist/SalesList.h"
#include "store/Schema.h"

using namespace tolvane;

namespace {

// Number of generated records, and also the exact count ReadCustomGoodsFile must report and the
// preview must show; any other count ends the run with exit code 2.
constexpr int kRecords = 100'000;
// Number of sales-list lines that AssignCodes is timed on.
constexpr int kLines = 10'000;

// Returns user plus system CPU time in seconds for RUSAGE_SELF or RUSAGE_CHILDREN. Whole seconds
// and microseconds are summed separately, so 1 s 600000 µs of user time and 0 s 500000 µs of
// system time give 1 + 1.1 = 2.1.
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Returns the 17 field values of record i in column order. BM is i padded with zeros to six digits
// (42 gives "000042") and MC carries i, so every name is distinct. The same list feeds both the
// goods file and the shell's statements, so both sides store identical rows.
QStringList RecordValues(int i) {
  return {QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')),
          QStringLiteral("商品名称%1").arg(i),
          QStringLiteral("SPMC"),
          QString(),
          QStringLiteral("0.13"),
          QStringLiteral("规格型号"),
          QStringLiteral("个"),
          QStringLiteral("1.5"),
          QStringLiteral("N"),
          QStringLiteral("N"),
          QStringLiteral("N"),
          QStringLiteral("1080414010000000000"),
          QStringLiteral("N"),
          QStringLiteral("钢铁制紧固件"),
          QString(),
          QString(),
          QStringLiteral("32.0")};
}

// Answers nothing: the window is only timed.
class SilentInteraction : public Interaction {
 public:
  // Answers no to every question the window asks. Warnings and errors still go to stderr, so a
  // failing run shows up next to the timings.
  bool Confirm(const QString&, bool) override { return false; }
  void Information(const QString&) override {}
  void Warning(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
  void Error(const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
  void Plain(const QString&) override {}
  QString OpenFile(const QString&, const QString&, const QString&) override { return {}; }
  QString SaveFile(const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  void OpenExternally(const QString&) override {}
};

// Pads the label to 52 columns so that the figures of every report line up.
void Report(const char* what, double wall_s, double cpu_s) {
  std::printf("%-52s wall %7.3f s   cpu %7.3f s\n", what, wall_s, cpu_s);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir temp;
  // Uses the work folder named on the command line, or else the temporary directory, which is
  // removed on exit.
  const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path()) + u'/';
  const QString goods_file = folder + QStringLiteral("goods.txt");
  const QString sql_file = folder + QStringLiteral("stage.sql");
  const QString library_file = folder + QStringLiteral("custom.dll");
  const QString reference_file = folder + QStringLiteral("reference.dll");
  // A rerun in the same folder must start from missing files; otherwise the shell would insert
  // into an existing reference database and the library would already hold goods.
  QFile::remove(library_file);
  QFile::remove(reference_file);

  {  // The goods file, and the same rows as insert statements for the shell.
    QFile goods(goods_file);
    QFile sql(sql_file);
    if (!goods.open(QIODevice::WriteOnly) || !sql.open(QIODevice::WriteOnly)) return 2;
    goods.write(EncodeGbk(QStringLiteral("{商品编码}[分隔符]\"~~\"\r\n// 2\r\n// 3\r\n")).bytes);
    QStringList columns;
    for (int c = 0; c < kGoodsFieldCount; ++c) columns << GoodsColumnName(c);
    sql.write("BEGIN;\n");
    QString text;
    QString statements;
    for (int i = 1; i <= kRecords; ++i) {
      const QStringList values = RecordValues(i);
      text += values.join(QStringLiteral("~~")) + QStringLiteral("\r\n");
      // Values are put in single quotes without escaping. This works because none of the strings
      // from RecordValues holds a quote.
      statements += QStringLiteral("insert into ls_qyspbm(") + columns.join(u',') +
                    QStringLiteral(")values('") + values.join(QStringLiteral("','")) +
                    QStringLiteral("');\n");
      // Once the text passes 1 << 20 (1,048,576) UTF-16 units, both buffers are flushed together.
      // This bounds memory and keeps the goods file and the SQL file in step.
      if (text.size() > (1 << 20)) {
        goods.write(EncodeGbk(text).bytes);
        sql.write(statements.toUtf8());
        text.clear();
        statements.clear();
      }
    }
    goods.write(EncodeGbk(text).bytes);
    sql.write(statements.toUtf8());
    sql.write("COMMIT;\n");
  }

  try {
    Connection reference(reference_file);
    // The program creates the tables through its own Connection, so the shell inserts into the
    // same schema that ReadCustomGoodsFile uses. The connection is then closed before the shell
    // starts.
    EnsureGoodsTables(reference);
    reference.SetPath(QString());  // closed: the shell has the file to itself
    QElapsedTimer wall;
    wall.start();
    // RUSAGE_CHILDREN counts only children that have already been waited for. The difference taken
    // around waitForFinished is therefore the shell's CPU time alone.
    const double child_cpu = CpuSeconds(RUSAGE_CHILDREN);
    QProcess shell;
    shell.setStandardInputFile(sql_file);
    shell.start(QStringLiteral("sqlite3"), {reference_file});
    // A timeout of -1 waits without limit. A shell that fails to run or exits with a nonzero code
    // ends the run with 2.
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
      std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
      return 2;
    }
    const double shell_wall = double(wall.elapsed()) / 1000;
    const double shell_cpu = CpuSeconds(RUSAGE_CHILDREN) - child_cpu;
    Report("sqlite3 shell, 100,000 inserts in one transaction", shell_wall, shell_cpu);

    Connection library(library_file);
    EnsureGoodsTables(library);
    wall.restart();
    double cpu = CpuSeconds(RUSAGE_SELF);
    const GoodsReadResult read = ReadCustomGoodsFile(library, goods_file);
    const double stage_wall = double(wall.elapsed()) / 1000;
    const double stage_cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    // A partial read would make the timing meaningless, so the run stops here.
    if (read.records != kRecords) return 2;
    Report("ReadCustomGoodsFile, 100,000 records staged", stage_wall, stage_cpu);
    std::printf("%-52s wall %7.2fx    cpu %7.2fx\n", "  ratio to the shell",
                stage_wall / shell_wall, stage_cpu / shell_cpu);

    wall.restart();
    cpu = CpuSeconds(RUSAGE_SELF);
    SaveStagedGoods(library, true);
    Report("SaveStagedGoods into an empty library", double(wall.elapsed()) / 1000,
           CpuSeconds(RUSAGE_SELF) - cpu);
    wall.restart();
    cpu = CpuSeconds(RUSAGE_SELF);
    // The second save finds every staged name already in the library, so this call times the
    // replacing path.
    SaveStagedGoods(library, true);
    Report("SaveStagedGoods replacing 100,000 same-named goods", double(wall.elapsed()) / 1000,
           CpuSeconds(RUSAGE_SELF) - cpu);

    {  // The window: staging plus the preview of every record.
      SilentInteraction ui;
      // Timer1Timer is called directly instead of waiting for the timer to fire. Staging and
      // filling the preview therefore run synchronously inside the timed span.
      TForm_shangpin window(ui, library_file, goods_file);
      window.show();
      wall.restart();
      cpu = CpuSeconds(RUSAGE_SELF);
      window.Timer1Timer();
      Report("goods import window, 100,000 records read and shown", double(wall.elapsed()) / 1000,
             CpuSeconds(RUSAGE_SELF) - cpu);
      if (window.PreviewModel()->rowCount() != kRecords) return 2;
    }

    // 10,000 lines: nine in ten named after library goods (with outer
    // spaces), one in ten unknown.
    SalesList list;
    list.SetLineCount(kLines);
    for (int i = 0; i < kLines; ++i) {
      const int n = (i * 7919) % kRecords + 1;
      // Every tenth line (i % 10 == 9, so 1,000 of the 10,000) gets a name that is not in the
      // library. The other names carry a space on each side, so matching has to trim them.
      list.SetValue(i, kGoodsName,
                    i % 10 == 9 ? QStringLiteral("未知商品%1").arg(i)
                                : QStringLiteral(" 商品名称%1 ").arg(n));
    }
    // AssignCodes takes the program folder that holds the catalogue; here that is the bin folder
    // beside the benchmark's own folder.
    const QString program_folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    wall.restart();
    cpu = CpuSeconds(RUSAGE_SELF);
    const int assigned = AssignCodes(library, program_folder, list);
    Report("AssignCodes, 10,000 lines against 100,000 goods", double(wall.elapsed()) / 1000,
           CpuSeconds(RUSAGE_SELF) - cpu);
    std::printf("  lines given a code: %d\n", assigned);
  } catch (const Error& e) {
    std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
    return 2;
  }
  return 0;
}
