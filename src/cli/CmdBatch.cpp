// tolvane-cli batch: many sales lists, each for its own buyer, into one file
// or one file per list, through the same steps as convert.
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "base/Text.h"
#include "cli/Cli.h"
#include "cli/Usage.h"
#include "workflow/BatchOperation.h"

namespace tolvane::cli {

namespace {

// Only a written list is reported as 已写入. Every other state falls through to 未写入 plus its reason,
// with line breaks turned into spaces so the summary row stays on one tab-separated line.
QString StateText(const BatchList& item) {
  switch (item.state) {
    case BatchList::State::kWritten:
      return QStringLiteral("已写入");
    case BatchList::State::kReady:
    case BatchList::State::kLeftOut:
    case BatchList::State::kNotWritten:
      break;
  }
  return QStringLiteral("未写入：") + QString(item.reason).replace(u'\n', u' ');
}

}  // namespace

// The run checks options and paths, reads every list, prints each list's problems, writes,
// optionally draws a PDF, prints one row per list and a total, then saves new buyers. It returns
// kUsage when no list was written, else the PDF's failing code, else kRefused when some list was
// left out, else kOk.
int RunBatch(const QStringList& args) {
  QStringList with_value = ConvertValueOptions();
  with_value << QStringLiteral("--buyers") << QStringLiteral("--pdf")
             << QStringLiteral("--seller-name") << QStringLiteral("--seller-tax-number")
             << QStringLiteral("--seller-address-phone") << QStringLiteral("--seller-bank-account");
  QStringList flags = ConvertFlagOptions();
  flags << QStringLiteral("--each");
  const auto options = Options::Parse(args, with_value, flags);
  if (!options) return kUsage;
  // Each list gets its buyer from the --buyers table or from its file name, so any of the
  // single-buyer options ends the run before anything is read.
  for (const char* single :
       {"--buyer-name", "--buyer-tax-number", "--buyer-address-phone", "--buyer-bank-account"}) {
    if (options->Has(QString::fromLatin1(single))) {
      Err(QStringLiteral("batch 的购买方来自 --buyers 对照表或文件名，不能用 %1")
              .arg(QString::fromLatin1(single)));
      return kUsage;
    }
  }
  if (options->Positional().isEmpty() || !options->Has(QStringLiteral("-o"))) {
    Err(UsageOf(QStringLiteral("batch")));
    return kUsage;
  }
  BatchRequest request;
  QString error;
  // A non-empty error ends the run with kUsage, whatever workbooks were collected.
  request.workbooks = CollectBatchWorkbooks(options->Positional(), &error);
  if (!error.isEmpty()) {
    Err(error);
    return kUsage;
  }
  request.output = options->Value(QStringLiteral("-o"));
  request.each = options->Has(QStringLiteral("--each"));
  const AppPaths paths = ResolvePaths(*options);
  const AppSettings settings = LoadSettings(paths.WindowSettingsFile(), QString());
  if (!settings.note.isEmpty()) Err(settings.note);
  // The format and invoice type are parsed before the remaining settings. For both calls, -1 means
  // go on and any other value is the exit code already explained on stderr.
  if (const int code = ParseConvertOptions(*options, settings, request.convert); code >= 0) {
    return code;
  }
  if (const int code = ParseConvertSettings(*options, paths, settings, request.convert);
      code >= 0) {
    return code;
  }
  // Has("-o") was checked above, but "-o=" still gives an empty value, which is refused here.
  if (request.output.isEmpty()) {
    Err(QStringLiteral("-o 需要一个文件名（加 --each 时是文件夹）"));
    return kUsage;
  }
  // With --each, -o must be a folder. An existing non-folder is refused; mkpath then creates the
  // folder, or succeeds if it already exists.
  if (request.each) {
    if (QFileInfo(request.output).exists() && !QFileInfo(request.output).isDir()) {
      Err(QStringLiteral("加 --each 时 -o 是一个文件夹：%1").arg(request.output));
      return kUsage;
    }
    if (!QDir().mkpath(request.output)) {
      Err(QStringLiteral("无法创建文件夹：%1").arg(request.output));
      return kUsage;
    }
  } else {
    // Without --each, -o is a single file. It is refused when it is a folder, one of the program's
    // own files, or the same absolute path as any input workbook.
    if (QFileInfo(request.output).isDir()) {
      Err(QStringLiteral("-o 是一个文件夹；每个清单一个文件请加 --each：%1").arg(request.output));
      return kUsage;
    }
    if (const QString own = paths.OwnFileAt(request.output); !own.isEmpty()) {
      Err(OwnFileRefusedMessage(own, request.output));
      return kUsage;
    }
    for (const QString& workbook : request.workbooks) {
      if (QFileInfo(workbook).absoluteFilePath() == QFileInfo(request.output).absoluteFilePath()) {
        Err(QStringLiteral("输出文件会覆盖Excel表本身，请换一个文件名：%1").arg(request.output));
        return kUsage;
      }
    }
  }
  {
    // A throwaway SalesList is used only to ask which limit the convert options give. This way,
    // --split without a positive limit is refused before any workbook is read.
    SalesList probe;
    SetConvertLimit(probe, request.convert);
    if (request.convert.split_by_limit && probe.LimitAmount() <= 0) {
      Err(QStringLiteral("--split 需要一个开票限额（--limit-index 0..4）"));
      return kUsage;
    }
  }
  if (options->Has(QStringLiteral("--buyers"))) {
    const QString map = options->Value(QStringLiteral("--buyers"));
    request.map = ReadBuyerMap(map);  // its Error is printed by main, exit 2
    request.map_folder = QFileInfo(map).absolutePath();
    // A row that names no input is most likely a typing error: say so.
    QSet<const BuyerMapEntry*> used;
    for (const QString& workbook : request.workbooks) {
      used.insert(FindMapEntry(request.map, workbook, request.map_folder));
    }
    for (const BuyerMapEntry& entry : request.map) {
      if (!used.contains(&entry)) {
        Err(QStringLiteral("购买方对照表第%1行的文件不在要处理的Excel表中：%2")
                .arg(entry.row)
                .arg(entry.file));
      }
    }
  }

  std::vector<BatchList>& lists = KeptUntilExit<std::vector<BatchList>>();
  // The callback prints "[done+1/total] workbook" while lists remain; the final call, with done
  // equal to total, prints nothing.
  lists = PrepareBatch(request, paths, [](int done, int total, const QString& workbook) {
    if (done < total) Err(QStringLiteral("[%1/%2] %3").arg(done + 1).arg(total).arg(workbook));
  });
  for (const BatchList& item : lists) {
    const QString file = FileNamePart(item.workbook);
    if (!item.import_errors.isEmpty()) {
      Err(file + u'\t' + QString(item.import_errors).replace(u'\n', u' '));
    }
    WriteFindings(stderr, item.findings, file + u'\t');
  }
  QString failure;
  std::vector<Invoice>& all = KeptUntilExit<std::vector<Invoice>>();
  all = WriteBatch(request, lists, &failure);
  if (!failure.isEmpty()) Err(failure);
  // The batch's invoices as written, drawn into one PDF when asked.
  int pdf_code = kOk;
  // The PDF is drawn only when asked, when the write reported no failure, and when at least one
  // invoice was written. `given` holds only the seller options actually typed.
  if (options->Has(QStringLiteral("--pdf")) && failure.isEmpty() && !all.empty()) {
    QMap<QString, QString> given;
    for (const char* name : {"--seller-name", "--seller-tax-number", "--seller-address-phone",
                             "--seller-bank-account"}) {
      const QString key = QString::fromLatin1(name);
      if (options->Has(key)) given.insert(key, options->Value(key));
    }
    pdf_code = DrawInvoicesPdf(all, options->Value(QStringLiteral("--pdf")), given, settings, paths,
                               request.convert.format, request.convert.invoice_type);
  }

  int written = 0;
  int invoices = 0;
  Amount net, tax, gross;
  for (const BatchList& item : lists) {
    const bool ok = item.state == BatchList::State::kWritten;
    // An unwritten list shows a count of 0 but still shows its amounts, which are left out of the
    // totals. For example, with three lists where two are written with 4 and 1 invoices, the total
    // row shows 5 and "2个清单已写入，1个未写入".
    const int count = ok ? int(item.invoices.size()) : 0;
    Out(QStringList{FileNamePart(item.workbook), item.header.BuyerName, QString::number(count),
                    item.net.ToDisplayText(), item.tax.ToDisplayText(), item.gross.ToDisplayText(),
                    StateText(item)}
            .join(u'\t'));
    if (!ok) continue;
    ++written;
    invoices += count;
    net += item.net;
    tax += item.tax;
    gross += item.gross;
  }
  const int left_out = int(lists.size()) - written;
  Out(QStringList{QStringLiteral("合计"), QString(), QString::number(invoices), net.ToDisplayText(),
                  tax.ToDisplayText(), gross.ToDisplayText(),
                  left_out == 0
                      ? QStringLiteral("%1个清单已写入").arg(written)
                      : QStringLiteral("%1个清单已写入，%2个未写入").arg(written).arg(left_out)}
          .join(u'\t'));

  // Buyers new to the directory are saved as after a single write; nobody
  // can answer a question here, so stored details are kept.
  for (const QString& failed :
       SaveBatchBuyers(paths, lists, [](const QString&) { return false; })) {
    Err(QStringLiteral("开票文件已生成，但购货单位未能保存到客户目录：") + failed);
  }
  if (written == 0) return kUsage;
  if (pdf_code != kOk) return pdf_code;
  return left_out == 0 ? kOk : kRefused;
}

}  // namespace tolvane::cli
