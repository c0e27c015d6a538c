// bench-sales: the sales list's heavy paths, through the functions the window
// calls.
//
//   bench-sales import WORKBOOK --home DIR     ReadSalesSheet + ImportSalesSheet
//   bench-sales write WORKBOOK --home DIR --out FILE.xml [--repeat N]
//                                              import (not timed), then WriteInvoiceFile
//   bench-sales check WORKBOOK --home DIR [--repeat N]
//                                              import (not timed), then CheckInvoice with
//                                              the catalogue, as before every write
//   bench-sales assign WORKBOOK --home DIR [--repeat N]
//                                              import (not timed), codes cleared, AssignCodes
//                                              against DIR/custom.dll
//
// With --repeat the timed step runs N times and the fastest run counts (the
// import before it is too slow to repeat in separate processes).
// Prints "RESULT key ms" lines; exits 3 when the path did not do its work (a
// fallback read, a short list, nothing assigned), so a broken build never
// passes for a fast one.
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "BenchCommon.h"
#include "goods/CodeAssignment.h"
#include "invoice/Check.h"
#include "invoice/InvoiceDocument.h"
#include "invoice/InvoiceFile.h"
#include "invoice/InvoiceXml.h"
#include "saleslist/Import.h"
#include "saleslist/SalesList.h"
#include "store/Catalogue.h"
#include "store/Database.h"
#include "workflow/ExportOperation.h"

using namespace tolvane;

namespace {

struct Imported {
  bench::Timing read;
  bench::Timing rows;
  int lines = 0;
};

// As 导入销货清单 does it, tax-inclusive, with the default limit item.
Imported Import(const QString& workbook, const QString& home, SalesList& list) {
  Imported result;
  Connection catalogue_db(home + QStringLiteral("data.dll"));
  CatalogueLookup catalogue(catalogue_db);
  list.SetPriceMode(PriceMode::TaxInclusive);
  list.ClearTotals();
  const ImportLimit limit = ImportLimit::Of(list);

  bench::Stopwatch watch;
  const SalesSheet read = ReadSalesSheet(workbook);
  result.read = watch.Elapsed();
  if (read.source != SheetSource::FirstReader)
    bench::Fail("the first reader failed; fallback used");

  watch.Restart();
  int progress_calls = 0;
  const ImportOutcome outcome = ImportSalesSheet(list, read.sheet, read.source, limit, &catalogue,
                                                 [&](int, int) { ++progress_calls; });
  result.rows = watch.Elapsed();
  result.lines = list.LineCount();
  if (!outcome.Filled()) bench::Fail("import refused: " + outcome.warning.toStdString());
  if (!outcome.errors.isEmpty()) bench::Fail("row errors: " + outcome.errors.toStdString());
  if (result.lines != read.sheet.RowCount() - 1) bench::Fail("the list is short");
  return result;
}

int RunImport(const QString& workbook, const QString& home) {
  SalesList list;
  const Imported imported = Import(workbook, home, list);
  bench::Result("read", imported.read);
  bench::Result("rows", imported.rows);
  bench::Result("total", bench::Timing{imported.read.wall + imported.rows.wall,
                                       imported.read.cpu + imported.rows.cpu});
  bench::Result("lines", imported.lines);
  return 0;
}

InvoiceHeader Header() {
  InvoiceHeader header;
  header.BuyerName = QStringLiteral("北京华鑫商贸有限公司");
  header.TaxNumber = QStringLiteral("91110105MA01234567");
  header.AddressPhone = QStringLiteral("北京市朝阳区建国路88号 010-65001234");
  header.BankAccount = QStringLiteral("中国工商银行北京建国路支行 0200001234567890123");
  header.Reviewer = QStringLiteral("张三");
  header.Payee = QStringLiteral("李四");
  header.CodeVersion = QStringLiteral("33.0");
  return header;
}

int RunWrite(const QString& workbook, const QString& home, const QString& out, int repeat) {
  SalesList list;
  Import(workbook, home, list);
  const InvoiceHeader header = Header();
  const QDateTime when(QDate(2024, 5, 6), QTime(10, 30, 0));

  // The whole action first, as the window runs it; then its two inner steps
  // again (the invoice model, the bytes), so a slow figure says where the
  // time went.
  bench::Timing total;
  for (int i = 0; i < repeat; ++i) {
    bench::Stopwatch watch;
    const InvoiceFileOutcome written = WriteInvoiceFile(out, header, when, list);
    total.KeepBest(watch.Elapsed());
    if (written.kind != InvoiceFileOutcome::Kind::kWritten) {
      bench::Fail("not written: " + written.message.toStdString());
    }
  }
  bench::Stopwatch watch;
  InvoiceLinesResult built = BuildInvoiceLines(list);
  auto* lines = std::get_if<std::vector<InvoiceLine>>(&built);
  if (!lines) bench::Fail("build failed");
  std::vector<Invoice> invoices(1);
  invoices[0].header = header;
  invoices[0].mode = list.GetPriceMode();
  invoices[0].lines = std::move(*lines);
  NumberInvoices(invoices, when);
  const bench::Timing build = watch.Elapsed();
  // Into memory here, so that the figure leaves the disk out.
  watch.Restart();
  const SerializedInvoice bytes = SerializeKpInvoices(invoices);
  const bench::Timing serialize = watch.Elapsed();
  if (bytes.error) bench::Fail("serialise failed");

  bench::Result("total", total);
  bench::Result("build", build);
  bench::Result("serialize", serialize);
  bench::Result("bytes", double(QFileInfo(out).size()));
  bench::Result("lines", list.LineCount());
  return 0;
}

int RunCheck(const QString& workbook, const QString& home, int repeat) {
  SalesList list;
  Import(workbook, home, list);
  const InvoiceHeader header = Header();
  CheckOptions options;
  options.limit = Amount::FromYuan(list.LimitAmount());
  bench::Timing total;
  size_t findings = 0;
  for (int i = 0; i < repeat; ++i) {
    // A fresh look-up each time: the window's first check after an import.
    Connection catalogue_db(home + QStringLiteral("data.dll"));
    CatalogueLookup catalogue(catalogue_db);
    bench::Stopwatch watch;
    findings = CheckInvoice(list, header, options, &catalogue).size();
    total.KeepBest(watch.Elapsed());
  }
  if (findings == 0) bench::Fail("no findings: a list of more than 8 lines gives at least a note");
  bench::Result("total", total);
  bench::Result("findings", double(findings));
  bench::Result("lines", list.LineCount());
  return 0;
}

// The split by the 千万 limit and 8 lines an invoice, from the lines to the
// invoices, as the window counts them after every import and change (lines
// without a code included).
int RunSplit(const QString& workbook, const QString& home, int repeat) {
  SalesList list;
  Import(workbook, home, list);
  SplitOptions split;
  split.by_limit = true;
  split.limit = Amount::FromYuan(10000000);
  split.max_lines = 8;
  bench::Timing total;
  size_t invoices = 0;
  for (int i = 0; i < repeat; ++i) {
    bench::Stopwatch watch;
    const InvoicePreview preview = PreviewInvoices(list, split);
    total.KeepBest(watch.Elapsed());
    if (!preview.problem.isEmpty()) bench::Fail(preview.problem.toStdString());
    invoices = preview.invoices.size();
  }
  if (invoices < 2) bench::Fail("the list was not split");
  bench::Result("total", total);
  bench::Result("invoices", double(invoices));
  bench::Result("lines", list.LineCount());
  return 0;
}

int RunAssign(const QString& workbook, const QString& home, int repeat) {
  SalesList list;
  Import(workbook, home, list);
  bench::Timing total;
  int assigned = 0;
  for (int i = 0; i < repeat; ++i) {
    // Every line without a code: the case 自动赋码 exists for.
    list.BeginBulkUpdate();
    for (int line = 0; line < list.LineCount(); ++line) {
      list.SetValue(line, kTaxCode, QVariant());
      list.SetValue(line, kTaxCodeName, QVariant());
    }
    list.EndBulkUpdate();
    // A fresh connection each time, as after a start of the program.
    Connection library(home + QStringLiteral("custom.dll"));
    bench::Stopwatch watch;
    if (!GoodsLibraryExists(library)) bench::Fail("no goods library in " + home.toStdString());
    assigned = AssignCodes(library, home, list);
    total.KeepBest(watch.Elapsed());
  }
  if (assigned == 0) bench::Fail("nothing assigned");
  bench::Result("total", total);
  bench::Result("assigned", assigned);
  bench::Result("lines", list.LineCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3)
    bench::Fail("usage: bench-sales import|write|check|split|assign WORKBOOK --home DIR [...]");
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString workbook = QString::fromLocal8Bit(argv[2]);
  QString home = QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--home"));
  if (!home.endsWith(u'/')) home += u'/';
  const int repeat = std::max(1, std::atoi(bench::Arg(argc, argv, "--repeat", "1")));
  try {
    if (mode == QStringLiteral("import")) return RunImport(workbook, home);
    if (mode == QStringLiteral("write")) {
      return RunWrite(workbook, home,
                      QString::fromLocal8Bit(bench::RequiredArg(argc, argv, "--out")), repeat);
    }
    if (mode == QStringLiteral("assign")) return RunAssign(workbook, home, repeat);
    if (mode == QStringLiteral("check")) return RunCheck(workbook, home, repeat);
    if (mode == QStringLiteral("split")) return RunSplit(workbook, home, repeat);
  } catch (const tolvane::Error& e) {
    bench::Fail(e.Message().toStdString());
  }
  bench::Fail("unknown mode " + mode.toStdString());
}
