// bench-window: the main window's own paths, offscreen (QT_QPA_PLATFORM=offscreen).
//
//   bench-window startup --home DIR            process start to the first shown main window
//   bench-window bare                          the same for an empty QMainWindow (reference)
//   bench-window search --home DIR --keys F [--uniform-items]
//                                              typing into the buyer name box, per keystroke
//                                              (--uniform-items: the list laid out as one
//                                              row height, a proposed fix, for comparison)
//   bench-window import WORKBOOK --home DIR    导入销货清单 clicked, answered by the bench
//   bench-window goods GOODSFILE --home DIR    the goods import window: the file read into
//                                              staging and the preview, then 保存商品
//
// The process start comes from BENCH_T0_NS (CLOCK_REALTIME nanoseconds, as
// `date +%s%N` prints them), set by the runner just before it starts us.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QWindow>
#include <algorithm>
#include <ctime>
#include <vector>

#include "BenchCommon.h"
#include "app/GoodsPreviewModel.h"
#include "app/Interaction.h"
#include "app/ProgramFont.h"
#include "app/TForm_shangpin.h"
#include "app/TmainForm.h"
#include "store/Schema.h"
#include "workflow/Paths.h"

using namespace tolvane;

namespace {

double RealtimeMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds since the runner started this process; -1 without BENCH_T0_NS.
double SinceProcessStart() {
  const QByteArray t0 = qgetenv("BENCH_T0_NS");
  if (t0.isEmpty()) return -1;
  return RealtimeMs() - double(t0.toLongLong()) / 1e6;
}

// Answers the window's dialogs the way a user importing a workbook would;
// any error box ends the bench, since its figures would mean nothing. A
// warning is expected: the totals of a long list exceed the invoice limit.
class BenchInteraction : public Interaction {
 public:
  QString open_file;
  int reports = 0;
  bool Confirm(const QString&, bool) override { return true; }
  std::optional<bool> Ask(const QString&, bool) override { return true; }
  void Information(const QString&) override { ++reports; }
  void Warning(const QString&) override {}
  void Error(const QString& text) override { Unexpected("error", text); }
  void Plain(const QString& text) override { Unexpected("message", text); }
  QString OpenFile(const QString&, const QString&, const QString&) override { return open_file; }
  QString SaveFile(const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  bool OpenExternally(const QString&) override { return true; }

 private:
  static void Unexpected(const char* kind, const QString& text) {
    bench::Fail(std::string("unexpected ") + kind + ": " + text.toStdString());
  }
};

// Shows `window` and handles events until the platform has exposed and painted it.
void ShowAndSettle(QWidget& window) {
  window.show();
  for (int i = 0; i < 100; ++i) {
    QCoreApplication::processEvents();
    if (window.windowHandle() && window.windowHandle()->isExposed()) break;
  }
  QCoreApplication::processEvents();
  if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
    bench::Fail("the window was never exposed");
  }
}

// The CPU figure is the process's whole CPU time so far: loading the
// libraries included.
void ReportStartup(double main_entry_ms, double shown_ms) {
  const double since_start = SinceProcessStart();
  if (since_start >= 0) {
    bench::Result("startup", bench::Timing{since_start, bench::ProcessCpuMs()});
    bench::Result("before_main_ms", main_entry_ms);
  }
  bench::Result("main_to_shown_ms", shown_ms);
}

QString HomeOf(int argc, char** argv) {
  QString home = QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--home"));
  return home.endsWith(u'/') ? home : home + u'/';
}

std::vector<QString> Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) bench::Fail("cannot read " + path.toStdString());
  std::vector<QString> lines;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.isEmpty()) lines.push_back(QString::fromUtf8(line));
  }
  return lines;
}

// One character typed the way Chinese is typed: the input method commits it.
void Type(QLineEdit* edit, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(edit, &commit);
}

int Search(TmainForm& form, const QString& keys_file, bool uniform_items) {
  // An experiment for a proposed fix: list rows of one height are laid out
  // without measuring every entry.
  if (uniform_items)
    form.findChild<QListWidget*>(QStringLiteral("lbSerach"))->setUniformItemSizes(true);
  QLineEdit* edit = form.findChild<BuyerNameBox*>(QStringLiteral("Edit_GFMC"))->lineEdit();
  edit->setFocus();
  std::vector<double> per_key;
  std::vector<double> per_key_cpu;
  int most_shown = 0;
  for (const QString& typed : Lines(keys_file)) {
    form.findChild<BuyerNameBox*>(QStringLiteral("Edit_GFMC"))->setEditText(QString());
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < typed.size(); ++i) {
      const qsizetype n = typed.at(i).isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
      bench::Stopwatch watch;
      Type(edit, typed.mid(i, n));
      QCoreApplication::processEvents();  // the list repaints
      per_key.push_back(watch.Ms());
      per_key_cpu.push_back(watch.CpuMs());
      most_shown =
          std::max(most_shown, form.findChild<QListWidget*>(QStringLiteral("lbSerach"))->count());
      i += n - 1;
    }
    if (form.findChild<BuyerNameBox*>(QStringLiteral("Edit_GFMC"))->currentText() != typed)
      bench::Fail("the box does not hold what was typed");
  }
  if (per_key.empty()) bench::Fail("no keystrokes");
  bench::Result("first", bench::Timing{per_key.front(), per_key_cpu.front()});
  std::sort(per_key.begin(), per_key.end());
  std::sort(per_key_cpu.begin(), per_key_cpu.end());
  bench::Result("keystrokes", double(per_key.size()));
  bench::Result("median",
                bench::Timing{per_key[per_key.size() / 2], per_key_cpu[per_key_cpu.size() / 2]});
  bench::Result("max", bench::Timing{per_key.back(), per_key_cpu.back()});
  bench::Result("most_matches", most_shown);
  bench::Result("names", form.CustomerNames().size());
  if (most_shown == 0) bench::Fail("the search list never showed a name");
  return 0;
}

int ImportThroughWindow(TmainForm& form, BenchInteraction& ui, const QString& workbook) {
  ui.open_file = workbook;
  bench::Stopwatch watch;
  form.findChild<QPushButton*>(QStringLiteral("Btn_import"))->click();
  QCoreApplication::processEvents();  // the grid repaints
  bench::Result("total", watch.Elapsed());
  bench::Result("lines", form.List().LineCount());
  if (ui.reports != 1 || form.List().LineCount() == 0) bench::Fail("the import did not fill");
  return 0;
}

// As 导入商品 runs it once the file is chosen; the window's timer handler is
// called at once instead of 300 ms after the window opened.
int GoodsThroughWindow(BenchInteraction& ui, const QString& home, const QString& file) {
  Connection library(home + QStringLiteral("custom.dll"));
  EnsureGoodsTables(library);
  TForm_shangpin form(ui, home + QStringLiteral("custom.dll"), file);
  ShowAndSettle(form);
  bench::Stopwatch watch;
  form.Timer1Timer();
  QCoreApplication::processEvents();  // the preview paints
  bench::Result("stage", watch.Elapsed());
  const int previewed = form.PreviewModel()->rowCount();
  watch.Restart();
  form.Btn_Save->click();
  bench::Result("save", watch.Elapsed());
  bench::Result("records", previewed);
  if (previewed == 0 || form.isVisible()) bench::Fail("the goods window did not read and save");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double main_entry = SinceProcessStart();
  bench::Stopwatch since_main;
  if (argc < 2) bench::Fail("usage: bench-window startup|bare|search|import ...");
  const QByteArray mode = argv[1];

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tolvane"));
  QApplication::setFont(tolvane::ProgramFont());  // as main() does: part of start-up

  if (mode == "bare") {
    QMainWindow window;
    window.setCentralWidget(new QTableView);
    window.resize(1000, 700);
    ShowAndSettle(window);
    ReportStartup(main_entry, since_main.Ms());
    return 0;
  }

  BenchInteraction ui;
  if (mode == "goods" && argc > 2) {
    return GoodsThroughWindow(ui, HomeOf(argc, argv), QString::fromLocal8Bit(argv[2]));
  }
  const QString workbook =
      mode == "import" && argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  const AppPaths paths = AppPaths::Resolve(HomeOf(argc, argv), QString());
  TmainForm form(ui, paths);
  ShowAndSettle(form);
  const double shown = since_main.Ms();
  if (mode == "startup") {
    ReportStartup(main_entry, shown);
    bench::Result("customers", form.CustomerNames().size());
    return 0;
  }
  if (mode == "search") {
    bool uniform_items = false;
    for (int i = 1; i < argc; ++i) uniform_items |= qstrcmp(argv[i], "--uniform-items") == 0;
    return Search(form, QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--keys")),
                  uniform_items);
  }
  if (mode == "import") return ImportThroughWindow(form, ui, workbook);
  bench::Fail("unknown mode " + mode.toStdString());
}
