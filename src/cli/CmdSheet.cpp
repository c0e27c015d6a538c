// tolvane-cli sheet: shows what the workbook readers make of a file, cell by
// cell, so a workbook that imports wrongly can be looked at without a window.
#include <cstdio>

#include "base/ColumnLetters.h"
#include "cli/Cli.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "saleslist/workbook/Workbook.h"

namespace tolvane::cli {

namespace {

// One line per cell: backslash, tab, CR and LF written as \\, \t, \r and \n.
void AppendEscaped(QByteArray& out, QStringView text) {
  const QByteArray utf8 = text.toUtf8();
  for (char c : utf8) {
    switch (c) {
      case '\\':
        out.append("\\\\");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\n':
        out.append("\\n");
        break;
      default:
        out.append(c);
    }
  }
}

}  // namespace

int RunSheet(const QStringList& args) {
  const auto options = Options::Parse(args, {}, {QStringLiteral("--fallback")});
  if (!options) return kUsage;
  if (options->Positional().size() != 1) {
    Err(UsageOf(QStringLiteral("sheet")));
    return kUsage;
  }
  const QString path = options->Positional().first();
  SheetData sheet;
  {
    // Ctrl-C, SIGTERM or SIGHUP during a LibreOffice conversion end it and
    // its temporary folder first; then the signal takes its course.
    const StopOnSignals stop;
    try {
      sheet = options->Has(QStringLiteral("--fallback")) ? ReadWithOffice(path, stop.Flag())
                                                         : ReadFirstSheet(path);
    } catch (const WorkbookError& e) {
      Err(e.Message());
      return kUsage;
    }
  }

  // Large sheets print hundreds of thousands of lines: write in blocks.
  QByteArray out;
  out.reserve(1 << 16);
  const auto flush = [&out] {
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    out.clear();
  };
  out.append("rows\t" + QByteArray::number(sheet.RowCount()) + '\n');
  out.append("columns\t" + QByteArray::number(sheet.ColumnCount()) + '\n');
  sheet.ForEachCell([&](int row, int col, QStringView text) {
    out.append(ColumnLetters(col).toLatin1());
    out.append(QByteArray::number(row + 1));
    out.append('\t');
    AppendEscaped(out, text);
    out.append('\n');
    if (out.size() > (1 << 16)) flush();
  });
  flush();
  std::fflush(stdout);
  return kOk;
}

}  // namespace tolvane::cli
