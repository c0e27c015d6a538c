// tolvane-cli convert: workbook in, invoice import file out, as the window does it.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <optional>
#include <thread>

#include "base/Error.h"
#include "base/Text.h"
#include "cli/Cli.h"
#include "customers/CustomerDirectory.h"
#include "goods/CodeAssignment.h"
#include "goods/RememberCodes.h"
#include "store/Catalogue.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "workflow/AppSettings.h"
#include "workflow/ExportOperation.h"
#include "workflow/ImportOperation.h"

namespace tolvane::cli {

namespace {

// Message texts carry CR LF for the message boxes; a terminal wants plain lines.
QString ForTerminal(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (text.startsWith(u'\n')) text.remove(0, 1);
  return text;
}

QString DefaultOutput(const QString& workbook, ExportFormat format) {
  const QFileInfo info(workbook);
  return info.dir().filePath(DefaultExportFileName(info.fileName(), format));
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a);
  const QFileInfo fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// One finding as a line: where, level and text, separated by tabs.
QString FindingLine(const Finding& f) {
  return PlaceName(f) + u'\t' + LevelName(f.level) + u'\t' + f.text;
}

// convert and check share everything up to the write: the options, the
// import, the code assignment and the check.
int ConvertOrCheck(const QStringList& args, bool check_only) {
  const auto options = Options::Parse(
      args,
      {QStringLiteral("-o"), QStringLiteral("--limit-index"), QStringLiteral("--buyer-name"),
       QStringLiteral("--buyer-tax-number"), QStringLiteral("--buyer-address-phone"),
       QStringLiteral("--buyer-bank-account"), QStringLiteral("--reviewer"),
       QStringLiteral("--payee"), QStringLiteral("--code-version"), QStringLiteral("--home"),
       QStringLiteral("--max-lines"), QStringLiteral("--format"), QStringLiteral("--invoice-type"),
       QStringLiteral("--template")},
      {QStringLiteral("--tax-exclusive"), QStringLiteral("--assign-codes"),
       QStringLiteral("--split"), QStringLiteral("--remember-codes"), QStringLiteral("--force"),
       QStringLiteral("--use-policy-columns")});
  if (!options) return kUsage;
  if (options->Positional().size() != 1) {
    Err(check_only
            ? QStringLiteral("usage: tolvane-cli check WORKBOOK [options of convert]; see --help")
            : QStringLiteral(
                  "usage: tolvane-cli convert WORKBOOK [-o OUT.xml] [options]; see --help"));
    return kUsage;
  }
  const QString workbook = options->Positional().first();
  if (!QFileInfo(workbook).isFile()) {
    Err(QStringLiteral("找不到Excel表：%1").arg(workbook));
    return kUsage;
  }
  ExportFormat format = ExportFormat::kKp;
  if (options->Has(QStringLiteral("--format"))) {
    const QString value = options->Value(QStringLiteral("--format"));
    if (value == u"shudian") {
      format = ExportFormat::kShudian;
    } else if (value != u"kp") {
      Err(QStringLiteral("--format 只能是 kp 或 shudian"));
      return kUsage;
    }
  }
  std::optional<ShudianInvoiceType> invoice_type;
  if (options->Has(QStringLiteral("--invoice-type"))) {
    const QString value = options->Value(QStringLiteral("--invoice-type"));
    if (value == u"normal") {
      invoice_type = ShudianInvoiceType::kNormal;
    } else if (value == u"special") {
      invoice_type = ShudianInvoiceType::kSpecial;
    } else {
      Err(QStringLiteral("--invoice-type 只能是 normal（普通发票）或 special（增值税专用发票）"));
      return kUsage;
    }
  }
  const QString output = options->Has(QStringLiteral("-o")) ? options->Value(QStringLiteral("-o"))
                                                            : DefaultOutput(workbook, format);
  if (!check_only && (output.isEmpty() || SameFile(output, workbook))) {
    Err(QStringLiteral("输出文件会覆盖Excel表本身，请换一个文件名：%1").arg(output));
    return kUsage;
  }

  const AppPaths paths = ResolvePaths(*options);
  // The window's invoice settings come from the settings file; options override them.
  const AppSettings settings = LoadSettings(paths.settings_file, QString());
  int limit_index = settings.limit_index;
  if (options->Has(QStringLiteral("--limit-index"))) {
    bool ok = false;
    limit_index = options->Value(QStringLiteral("--limit-index")).toInt(&ok);
    if (!ok || limit_index < 0 || limit_index >= SalesList::kLimitCount) {
      Err(QStringLiteral("--limit-index 只能是 0 到 4"));
      return kUsage;
    }
  }
  SplitOptions split;
  if (options->Has(QStringLiteral("--max-lines"))) {
    bool ok = false;
    split.max_lines = options->Value(QStringLiteral("--max-lines")).toInt(&ok);
    if (!ok || split.max_lines < 1) {
      Err(QStringLiteral("--max-lines 需要一个不小于1的整数"));
      return kUsage;
    }
  }
  auto option_or = [&](const char* name, const QString& fallback) {
    const QString key = QString::fromLatin1(name);
    return options->Has(key) ? options->Value(key) : fallback;
  };
  InvoiceHeader header;
  header.BuyerName = option_or("--buyer-name", QString());
  header.TaxNumber = option_or("--buyer-tax-number", QString());
  header.AddressPhone = option_or("--buyer-address-phone", QString());
  header.BankAccount = option_or("--buyer-bank-account", QString());
  header.Reviewer = option_or("--reviewer", settings.reviewer);
  header.Payee = option_or("--payee", settings.payee);
  header.CodeVersion = option_or("--code-version", settings.code_version);

  // Import, as 导入销货清单 does it.
  SalesList list;
  list.SetLimitIndex(limit_index >= 0 && limit_index < SalesList::kLimitCount ? limit_index : -1);
  if (options->Has(QStringLiteral("--split"))) {
    if (list.LimitAmount() <= 0) {
      Err(QStringLiteral("--split 需要一个开票限额（--limit-index 0..4）"));
      return kUsage;
    }
    split.by_limit = true;
    split.limit = Amount::FromYuan(list.LimitAmount());
  }
  ImportRequest request;
  request.path = workbook;
  request.mode = options->Has(QStringLiteral("--tax-exclusive")) ? PriceMode::TaxExclusive
                                                                 : PriceMode::TaxInclusive;
  request.limit = ImportLimit::Of(list);
  request.catalogue_file = paths.CatalogueFile();
  ImportResult imported;
  RunImport(request, imported);
  if (imported.status == ImportResult::Status::kReadFailed) {
    Err(imported.read_error);
    return kUsage;
  }
  const ImportOutcome& outcome = imported.outcome;
  if (imported.status == ImportResult::Status::kWarning) {
    Err(outcome.warning);
    return kRefused;
  }
  ApplyImport(list, imported);
  if (!outcome.errors.isEmpty()) Err(ForTerminal(outcome.errors));
  // check keeps its standard output for the findings alone.
  if (check_only) {
    Err(ForTerminal(outcome.report));
  } else {
    Out(ForTerminal(outcome.report));
  }
  if (outcome.over_limit && !check_only) {
    Err(outcome.limit_warning);
    if (!split.by_limit) Err(QStringLiteral("（加 --split 可按开票限额拆成多张发票。）"));
  }
  if (!outcome.errors.isEmpty()) return kRefused;
  // Without a window, the codes the workbook itself carries are the ones given
  // by hand; those that --assign-codes fills are not.
  for (int i = 0; i < list.LineCount(); ++i) {
    list.SetCodeByHand(i, !list.IsBlank(i, kTaxCode));
  }

  Connection library(paths.LibraryFile());
  try {
    if (options->Has(QStringLiteral("--assign-codes"))) {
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

  ExportRequest export_request;
  export_request.path = output;
  export_request.header = header;
  export_request.split = split;
  export_request.use_policy_columns = options->Has(QStringLiteral("--use-policy-columns"));

  export_request.document_time = QDateTime::currentDateTime();
  export_request.format = format;
  export_request.template_path = options->Has(QStringLiteral("--template"))
                                     ? options->Value(QStringLiteral("--template"))
                                     : paths.ShudianTemplateFile();
  export_request.shudian.invoice_type = invoice_type.value_or(
      settings.special_invoice ? ShudianInvoiceType::kSpecial : ShudianInvoiceType::kNormal);

  // The check, as before every write in the window. It only reads the list,
  // so the invoices are built and the new file is made beside it; the file
  // replaces the old one only once the check has passed.
  Connection catalogue_connection(paths.CatalogueFile());
  CatalogueLookup catalogue(catalogue_connection);
  std::vector<Finding> findings;
  std::exception_ptr check_failure;
  std::thread checker([&] {
    try {
      findings = CheckExport(list, export_request, &catalogue);
    } catch (...) {
      check_failure = std::current_exception();
    }
  });
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{checker};
  // Waits for the check and reports it, once; true when the file may replace
  // the old one. A check that failed says no and is rethrown below.
  int errors = 0;
  std::optional<bool> check_passed;
  const auto finish_check = [&]() -> bool {
    if (check_passed) return *check_passed;
    checker.join();
    check_passed = false;
    if (check_failure) return false;
    errors = CountLevel(findings, Finding::Level::kError);
    if (check_only) {
      for (const Finding& f : findings) Out(FindingLine(f));
      check_passed = errors == 0;
      return *check_passed;
    }
    for (const Finding& f : findings) Err(FindingLine(f));
    if (errors > 0 && !options->Has(QStringLiteral("--force"))) {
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

  // Write, as 生成开票文件 does it.
  const InvoiceFileOutcome written = WritePreparedInvoices(
      PrepareInvoices(list, export_request.header, export_request.split,
                      export_request.document_time, export_request.use_policy_columns),
      export_request, finish_check);
  // When the writing stopped before it asked, the check still speaks first,
  // as it did when it ran before the writing.
  const bool passed = finish_check();
  if (check_failure) std::rethrow_exception(check_failure);
  if (!passed) return kRefused;
  const ExportReport report = ReportExport(export_request, written);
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
  Out(ForTerminal(report.text));

  // Then the buyer is saved, as the window does after its success message.
  // The file is written by now: a failure here is a warning, not a failed run.
  try {
    if (!IsBlank(header.BuyerName)) {
      EnsureCustomerTable(library);
      CustomerDirectory directory(library);
      QStringList names = directory.LoadNames();
      // Nobody can answer a question here: the stored details are kept.
      directory.Save(
          {header.BuyerName, header.TaxNumber, header.AddressPhone, header.BankAccount}, names,
          [](const QString& question) {
            Err(ForTerminal(question));
            Err(QStringLiteral("（命令行无法回答此问题，按“否”处理：已保存的客户信息未更新。）"));
            return false;
          });
    }
  } catch (const tolvane::Error& e) {
    Err(QStringLiteral("开票文件已生成，但购货单位未能保存到客户目录：") + e.Message());
  }
  if (options->Has(QStringLiteral("--remember-codes"))) {
    try {
      const std::vector<RememberedCode> codes = HandCodes(list);
      if (!codes.empty()) Out(RememberedText(RememberCodes(library, codes)));
    } catch (const tolvane::Error& e) {
      Err(QStringLiteral("开票文件已生成，但编码未能保存到商品库：") + e.Message());
    }
  }
  return kOk;
}

}  // namespace

int RunConvert(const QStringList& args) { return ConvertOrCheck(args, false); }

int RunCheck(const QStringList& args) { return ConvertOrCheck(args, true); }

}  // namespace tolvane::cli
