// tolvane-cli convert: workbook in, invoice import file out, as the window does it.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "base/Error.h"
#include "base/Text.h"
#include "cli/Cli.h"
#include "cli/Inputs.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "customers/CustomerDirectory.h"
#include "goods/CodeAssignment.h"
#include "goods/RememberCodes.h"
#include "store/Catalogue.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "workflow/AppSettings.h"
#include "workflow/ConvertWorkflow.h"
#include "workflow/ExportOperation.h"
#include "workflow/ImportOperation.h"

namespace tolvane::cli {

void WriteFindings(std::FILE* stream, const std::vector<Finding>& findings, const QString& prefix) {
  // Each finding as a line (where, level and text, separated by tabs), in
  // pieces of some 64 KB: a list may have a finding on every one of its
  // lines, and one small buffer used again costs less than one the size of
  // them all.
  constexpr qsizetype kPiece = 32 * 1024;
  QString text;
  text.reserve(kPiece + 1024);
  const auto put = [&] {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    text.clear();
  };
  for (const Finding& f : findings) {
    text += prefix;
    if (f.row > 0) {
      text += u'第';
      text += QString::number(f.row);
      text += u'行';
    } else {
      text += PlaceName(f);
    }
    text += u'\t';
    text += LevelName(f.level);
    text += u'\t';
    text += f.text;
    text += u'\n';
    if (text.size() >= kPiece) put();
  }
  if (!text.isEmpty()) put();
  std::fflush(stream);
}

namespace {

// The invoices as written, handed from the thread that makes them to the
// check's thread, which checks them while they are written. Abandoned, it
// hands over nothing, so that the check's thread never waits for a run that
// has ended.
class PreparedHandoff {
 public:
  void Give(const PreparedInvoices& prepared) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (done_) return;
    prepared_ = &prepared;
    done_ = true;
    ready_.notify_all();
  }
  void Abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    ready_.notify_all();
  }
  const PreparedInvoices* Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return done_; });
    return prepared_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  const PreparedInvoices* prepared_ = nullptr;
};

QString DefaultOutput(const QString& workbook, ExportFormat format) {
  const QFileInfo info(workbook);
  // A workbook named in bytes that are no UTF-8: beside it, under its name as GBK text.
  if (const auto substitute = SubstituteFolderAndName(workbook)) {
    return substitute->first + u'/' + DefaultExportFileName(substitute->second, format);
  }
  return info.dir().filePath(DefaultExportFileName(info.fileName(), format));
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a);
  const QFileInfo fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

}  // namespace

const QStringList& ConvertValueOptions() {
  static const QStringList names = {QStringLiteral("-o"),
                                    QStringLiteral("--limit-index"),
                                    QStringLiteral("--buyer-name"),
                                    QStringLiteral("--buyer-tax-number"),
                                    QStringLiteral("--buyer-address-phone"),
                                    QStringLiteral("--buyer-bank-account"),
                                    QStringLiteral("--reviewer"),
                                    QStringLiteral("--payee"),
                                    QStringLiteral("--code-version"),
                                    QStringLiteral("--home"),
                                    QStringLiteral("--max-lines"),
                                    QStringLiteral("--format"),
                                    QStringLiteral("--invoice-type"),
                                    QStringLiteral("--template"),
                                    QStringLiteral("--remark"),
                                    QStringLiteral("--taxpayer")};
  return names;
}

const QStringList& ConvertFlagOptions() {
  static const QStringList names = {
      QStringLiteral("--tax-exclusive"), QStringLiteral("--assign-codes"),
      QStringLiteral("--split"),         QStringLiteral("--remember-codes"),
      QStringLiteral("--force"),         QStringLiteral("--use-policy-columns"),
      QStringLiteral("--merge")};
  return names;
}

int ParseConvertOptions(const Options& options, const AppSettings& settings,
                        ConvertOptions& convert) {
  if (options.Has(QStringLiteral("--format"))) {
    const QString value = options.Value(QStringLiteral("--format"));
    if (value == u"shudian") {
      convert.format = ExportFormat::kShudian;
    } else if (value != u"kp") {
      Err(QStringLiteral("--format 只能是 kp 或 shudian"));
      return kUsage;
    }
  }
  std::optional<ShudianInvoiceType> invoice_type;
  if (options.Has(QStringLiteral("--invoice-type"))) {
    const QString value = options.Value(QStringLiteral("--invoice-type"));
    if (value == u"normal") {
      invoice_type = ShudianInvoiceType::kNormal;
    } else if (value == u"special") {
      invoice_type = ShudianInvoiceType::kSpecial;
    } else {
      Err(QStringLiteral("--invoice-type 只能是 normal（普通发票）或 special（增值税专用发票）"));
      return kUsage;
    }
  }
  convert.invoice_type = invoice_type.value_or(
      settings.special_invoice ? ShudianInvoiceType::kSpecial : ShudianInvoiceType::kNormal);
  return -1;
}

int ParseConvertSettings(const Options& options, const AppPaths& paths, const AppSettings& settings,
                         ConvertOptions& convert) {
  convert.limit_index = settings.limit_index;
  if (options.Has(QStringLiteral("--limit-index"))) {
    bool ok = false;
    convert.limit_index = options.Value(QStringLiteral("--limit-index")).toInt(&ok);
    if (!ok || convert.limit_index < 0 || convert.limit_index >= SalesList::kLimitCount) {
      Err(QStringLiteral("--limit-index 只能是 0 到 4"));
      return kUsage;
    }
  }
  if (options.Has(QStringLiteral("--max-lines"))) {
    bool ok = false;
    convert.max_lines = options.Value(QStringLiteral("--max-lines")).toInt(&ok);
    if (!ok || convert.max_lines < 1) {
      Err(QStringLiteral("--max-lines 需要一个不小于1的整数"));
      return kUsage;
    }
  }
  auto option_or = [&](const char* name, const QString& fallback) {
    const QString key = QString::fromLatin1(name);
    return options.Has(key) ? options.Value(key) : fallback;
  };
  InvoiceHeader& header = convert.header;
  header.BuyerName = option_or("--buyer-name", QString());
  header.TaxNumber = option_or("--buyer-tax-number", QString());
  header.AddressPhone = option_or("--buyer-address-phone", QString());
  header.BankAccount = option_or("--buyer-bank-account", QString());
  header.Reviewer = option_or("--reviewer", settings.reviewer);
  header.Payee = option_or("--payee", settings.payee);
  header.CodeVersion = option_or("--code-version", settings.code_version);
  header.Remark = option_or("--remark", QString());
  header.small_taxpayer = settings.small_taxpayer;
  if (options.Has(QStringLiteral("--taxpayer"))) {
    const QString value = options.Value(QStringLiteral("--taxpayer"));
    if (value != u"small" && value != u"general") {
      Err(QStringLiteral("--taxpayer 只能是 general（一般纳税人）或 small（小规模纳税人）"));
      return kUsage;
    }
    header.small_taxpayer = value == u"small";
  }

  convert.mode = options.Has(QStringLiteral("--tax-exclusive")) ? PriceMode::TaxExclusive
                                                                : PriceMode::TaxInclusive;
  convert.split_by_limit = options.Has(QStringLiteral("--split"));
  convert.assign_codes = options.Has(QStringLiteral("--assign-codes"));
  convert.remember_codes = options.Has(QStringLiteral("--remember-codes"));
  convert.use_policy_columns = options.Has(QStringLiteral("--use-policy-columns"));
  convert.force = options.Has(QStringLiteral("--force"));
  convert.merge_lines = options.Has(QStringLiteral("--merge"));
  convert.template_path = options.Has(QStringLiteral("--template"))
                              ? options.Value(QStringLiteral("--template"))
                              : paths.ShudianTemplateFile();
  convert.document_time = QDateTime::currentDateTime();
  // Document numbers never repeat within this program folder.
  convert.numbering_file = paths.LibraryFile();
  return -1;
}

namespace {

// What one run of convert, check or preview works with: its options, the
// program's files, the window's settings and the convert's own options.
struct ConvertRun {
  Options options;
  AppPaths paths;
  AppSettings settings;
  ConvertOptions convert;
};

// Reads the run's arguments; an exit code when the run ends here, its reason
// printed.
std::variant<ConvertRun, int> ReadConvertRun(const QStringList& args, bool check_only,
                                             const PreviewStep* preview) {
  auto options = Options::Parse(args, ConvertValueOptions(), ConvertFlagOptions());
  if (!options) return kUsage;
  if (options->Positional().size() != 1) {
    if (preview) {
      Err(preview->usage);
      return kUsage;
    }
    Err(check_only ? UsageOf(QStringLiteral("check")) : UsageOf(QStringLiteral("convert")));
    return kUsage;
  }
  ConvertOptions convert;
  convert.workbook = options->Positional().first();
  if (!QFileInfo(convert.workbook).isFile()) {
    Err(QStringLiteral("找不到Excel表：%1").arg(convert.workbook));
    return kUsage;
  }
  AppPaths paths = ResolvePaths(*options);
  // The window's invoice settings come from the window's settings file;
  // options override them.
  AppSettings settings = LoadSettings(paths.WindowSettingsFile(), QString());
  if (!settings.note.isEmpty()) Err(settings.note);
  if (const int code = ParseConvertOptions(*options, settings, convert); code >= 0) return code;
  convert.output = options->Has(QStringLiteral("-o"))
                       ? options->Value(QStringLiteral("-o"))
                       : DefaultOutput(convert.workbook, convert.format);
  if (preview) convert.output = preview->output;
  if (!check_only && (convert.output.isEmpty() || SameFile(convert.output, convert.workbook))) {
    Err(QStringLiteral("输出文件会覆盖Excel表本身，请换一个文件名：%1").arg(convert.output));
    return kUsage;
  }
  if (const QString own = paths.OwnFileAt(convert.output); !check_only && !own.isEmpty()) {
    Err(OwnFileRefusedMessage(own, convert.output));
    return kUsage;
  }
  if (const int code = ParseConvertSettings(*options, paths, settings, convert); code >= 0) {
    return code;
  }
  return ConvertRun{std::move(*options), std::move(paths), std::move(settings), std::move(convert)};
}

// Imports the workbook as 导入销货清单 does and says what it found; -1 when
// the run goes on, else its exit code.
int ImportAndReport(const ConvertRun& run, bool check_only, const SplitOptions& split,
                    SalesList& list) {
  ImportResult imported;
  {
    // A signal during a LibreOffice conversion ends it and its temporary
    // folder first; then the signal takes its course.
    const StopOnSignals stop;
    ImportForConvert(run.convert, run.paths, list, imported, {}, stop.Flag());
  }
  if (imported.status == ImportResult::Status::kReadFailed) {
    Err(imported.read_error);
    return kUsage;
  }
  const ImportOutcome& outcome = imported.outcome;
  if (imported.status == ImportResult::Status::kWarning) {
    Err(outcome.warning);
    return kRefused;
  }
  // Bad cells refuse the whole list: there are no totals to report.
  if (imported.status == ImportResult::Status::kBadCells) {
    Err(outcome.errors);
    return kRefused;
  }
  // check keeps its standard output for the findings alone.
  if (check_only) {
    Err(outcome.report);
  } else {
    Out(outcome.report);
  }
  if (outcome.over_limit && !check_only) {
    Err(outcome.limit_warning);
    if (!split.by_limit) Err(QStringLiteral("（加 --split 可按开票限额拆成多张发票。）"));
  }
  if (!outcome.errors.isEmpty()) return kRefused;
  return -1;
}

}  // namespace

// convert, check and preview share everything up to the write: the options,
// the import, the code assignment and the check. `preview`, when given, takes
// the invoices in place of the file's write.
int ConvertOrCheck(const QStringList& args, bool check_only, const PreviewStep* preview) {
  auto read = ReadConvertRun(args, check_only, preview);
  if (const int* code = std::get_if<int>(&read)) return *code;
  const ConvertRun& run = std::get<ConvertRun>(read);
  const AppPaths& paths = run.paths;
  const AppSettings& settings = run.settings;
  const ConvertOptions& convert = run.convert;

  SalesList& list = KeptUntilExit<SalesList>();
  SetConvertLimit(list, convert);
  if (convert.split_by_limit && list.LimitAmount() <= 0) {
    Err(QStringLiteral("--split 需要一个开票限额（--limit-index 0..4）"));
    return kUsage;
  }
  const SplitOptions split = ConvertSplit(convert, list);
  if (const int code = ImportAndReport(run, check_only, split, list); code >= 0) return code;

  Connection library(paths.LibraryFile());
  try {
    if (convert.assign_codes) {
      if (!GoodsLibraryExists(library)) {
        Err(NoGoodsLibraryMessage());
        return kUsage;
      }
      AssignCodes(library, paths.program_folder, list);
    }
  } catch (const tolvane::Error& e) {
    Err(e.Message());
    return kUsage;
  }

  const ExportRequest export_request = ConvertExportRequest(convert, split);

  // The check, as before every write in the window. It only reads the list,
  // so the invoices are built and the new file is made beside it; the file
  // replaces the old one only once the check has passed.
  Connection catalogue_connection(paths.CatalogueFile());
  CatalogueLookup catalogue(catalogue_connection);
  // A write hands the invoices it prepared over (`written`): the check's
  // thread checks the sheet beside the preparing, and the invoices beside
  // the writing; the printing of the findings, which comes before anything
  // else the run says on that stream, too.
  const bool writes = !check_only && !preview;
  std::vector<Finding>& findings = KeptUntilExit<std::vector<Finding>>();
  PreparedHandoff written;
  std::exception_ptr check_failure;
  const auto check = [&] {
    try {
      if (writes) {
        std::vector<Finding> sheet = CheckSheetForExport(list, export_request, &catalogue);
        const PreparedInvoices* taken = written.Take();
        if (!taken) return;  // the run ended before its invoices were made
        findings =
            MergeFindings(std::move(sheet), CheckPreparedInvoices(list, export_request, *taken));
      } else {
        findings = CheckExport(list, export_request, &catalogue);
      }
      WriteFindings(check_only ? stdout : stderr, findings);
    } catch (...) {
      check_failure = std::current_exception();
    }
  };
  std::thread checker;
  try {
    checker = std::thread(check);
  } catch (const std::system_error&) {
    // No thread to spare: the check runs when it is waited for.
  }
  const bool check_beside = checker.joinable();
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{checker};
  // Destroyed before `joined`: a run that ends early lets the check end too.
  struct Abandoned {
    PreparedHandoff& handoff;
    ~Abandoned() { handoff.Abandon(); }
  } abandoned{written};
  // Waits for the check and reports it, once; true when the file may replace
  // the old one. A check that failed says no and is rethrown below.
  int errors = 0;
  std::optional<bool> check_passed;
  const auto finish_check = [&]() -> bool {
    if (check_passed) return *check_passed;
    // The invoices given before stay given.
    written.Abandon();
    if (check_beside) {
      checker.join();
    } else {
      check();
    }
    check_passed = false;
    if (check_failure) return false;
    errors = CountLevel(findings, Finding::Level::kError);
    if (check_only) {
      check_passed = errors == 0;
      return *check_passed;
    }
    if (errors > 0 && !convert.force) {
      Err(QStringLiteral("检查发现%1处错误，开票软件将拒绝该文件，未生成开票文件。请改正后重试；"
                         "确需生成请加 --force（不推荐）。")
              .arg(errors));
      return false;
    }
    if (errors > 0) {
      Err(QStringLiteral("检查发现%1处错误，按 --force 仍然生成开票文件（不推荐）。").arg(errors));
    }
    check_passed = true;
    return true;
  };
  if (check_only) {
    const bool passed = finish_check();
    if (check_failure) std::rethrow_exception(check_failure);
    return passed ? kOk : kRefused;
  }

  if (preview) {
    // Drawn once the check has passed, exactly as the file would be written.
    const bool passed = finish_check();
    if (check_failure) std::rethrow_exception(check_failure);
    if (!passed) return kRefused;
    return preview->write(
        run.options, settings, paths, export_request,
        PrepareInvoices(list, export_request.header, SplitFor(export_request),
                        export_request.document_time, export_request.use_policy_columns,
                        export_request.merge_lines));
  }

  // Write, as 生成开票文件 does it.
  PreparedInvoices& prepared = KeptUntilExit<PreparedInvoices>();
  prepared = PrepareInvoices(list, export_request.header, SplitFor(export_request),
                             export_request.document_time, export_request.use_policy_columns,
                             export_request.merge_lines);
  // Numbered before the check's thread reads them, so that nothing changes
  // them while it does.
  const std::optional<InvoiceFileOutcome> unnumbered =
      NumberPreparedInvoices(prepared, export_request);
  written.Give(prepared);
  ExportRequest numbered_request = export_request;
  numbered_request.numbering_file.clear();
  const InvoiceFileOutcome file =
      unnumbered ? *unnumbered : WritePreparedInvoices(prepared, numbered_request, finish_check);
  // When the writing stopped before it asked, the check still speaks first,
  // as it did when it ran before the writing.
  const bool passed = finish_check();
  if (check_failure) std::rethrow_exception(check_failure);
  if (!passed) return kRefused;
  const ExportReport report = ReportExport(export_request, file);
  switch (report.kind) {
    case ExportReport::Kind::kWritten:
      break;
    case ExportReport::Kind::kRefused:
    case ExportReport::Kind::kNumberError:
      Err(report.text);
      return kRefused;
    case ExportReport::Kind::kWriteFailed:
      Err(report.text);
      return kUsage;
  }
  Out(report.text);

  // Then the buyer is saved, as the window does after its success message.
  // The file is written by now: a failure here is a warning, not a failed run.
  try {
    // Nobody can answer a question here: the stored details are kept.
    SaveConvertBuyer(library, convert.header, [](const QString& question) {
      Err(question);
      Err(QStringLiteral("（命令行无法回答此问题，按“否”处理：已保存的客户信息未更新。）"));
      return false;
    });
  } catch (const tolvane::Error& e) {
    Err(QStringLiteral("开票文件已生成，但购货单位未能保存到客户目录：") + e.Message());
  }
  if (convert.remember_codes) {
    try {
      const std::vector<RememberedCode> codes = HandCodes(list);
      if (!codes.empty()) Out(RememberedText(RememberCodes(library, codes)));
    } catch (const tolvane::Error& e) {
      Err(QStringLiteral("开票文件已生成，但编码未能保存到商品库：") + e.Message());
    }
  }
  return kOk;
}

int RunConvert(const QStringList& args) { return ConvertOrCheck(args, false); }

int RunCheck(const QStringList& args) { return ConvertOrCheck(args, true); }

}  // namespace tolvane::cli
