// tolvane-cli convert: workbook in, invoice import file out, as the window does it.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "base/Error.h"
#include "base/Text.h"
#include "cli/Cli.h"
#include "customers/CustomerDirectory.h"
#include "goods/CodeAssignment.h"
#include "invoice/InvoiceFile.h"
#include "saleslist/Import.h"
#include "store/Catalogue.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "workflow/AppSettings.h"

namespace tolvane::cli {

namespace {

// Message texts carry CR LF for the message boxes; a terminal wants plain lines.
QString ForTerminal(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (text.startsWith(u'\n')) text.remove(0, 1);
  return text;
}

// The window's dialogs for a run without a terminal to answer them: a question
// is answered No, and stderr says so.
class NoInputInteraction : public Interaction {
 public:
  bool Confirm(const QString& text, bool) override {
    Err(ForTerminal(text));
    Err(QStringLiteral("（命令行无法回答此问题，按“否”处理：已保存的客户信息未更新。）"));
    return false;
  }
  void Information(const QString& text) override { Out(ForTerminal(text)); }
  void Warning(const QString& text) override { Err(ForTerminal(text)); }
  void Error(const QString& text) override { Err(ForTerminal(text)); }
  void Plain(const QString& text) override { Err(ForTerminal(text)); }
  QString OpenFile(const QString&, const QString&, const QString&) override { return {}; }
  QString SaveFile(const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  void OpenExternally(const QString&) override {}
};

QString DefaultOutput(const QString& workbook) {
  const QFileInfo info(workbook);
  return info.dir().filePath(ReplaceExtension(info.fileName(), QStringLiteral(".xml")));
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo fa(a);
  const QFileInfo fb(b);
  if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
  return fa.absoluteFilePath() == fb.absoluteFilePath();
}

}  // namespace

int RunConvert(const QStringList& args) {
  const auto options = Options::Parse(
      args,
      {QStringLiteral("-o"), QStringLiteral("--limit-index"), QStringLiteral("--buyer-name"),
       QStringLiteral("--buyer-tax-number"), QStringLiteral("--buyer-address-phone"),
       QStringLiteral("--buyer-bank-account"), QStringLiteral("--reviewer"),
       QStringLiteral("--payee"), QStringLiteral("--code-version"), QStringLiteral("--home")},
      {QStringLiteral("--tax-exclusive"), QStringLiteral("--assign-codes")});
  if (!options) return kUsage;
  if (options->Positional().size() != 1) {
    Err(QStringLiteral("usage: tolvane-cli convert WORKBOOK [-o OUT.xml] [options]; see --help"));
    return kUsage;
  }
  const QString workbook = options->Positional().first();
  if (!QFileInfo(workbook).isFile()) {
    Err(QStringLiteral("workbook not found: %1").arg(workbook));
    return kUsage;
  }
  const QString output = options->Has(QStringLiteral("-o")) ? options->Value(QStringLiteral("-o"))
                                                            : DefaultOutput(workbook);
  if (output.isEmpty() || SameFile(output, workbook)) {
    Err(QStringLiteral("the output file would replace the workbook: %1").arg(output));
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
      Err(QStringLiteral("--limit-index takes 0 to 4"));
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
  list.SetPriceMode(options->Has(QStringLiteral("--tax-exclusive")) ? PriceMode::TaxExclusive
                                                                    : PriceMode::TaxInclusive);
  list.SetLimitIndex(limit_index >= 0 && limit_index < SalesList::kLimitCount ? limit_index : -1);
  list.ClearTotals();
  const ImportLimit limit = ImportLimit::Of(list);
  SalesSheet read;
  try {
    read = ReadSalesSheet(workbook);
  } catch (const tolvane::Error& e) {
    Err(e.Message());
    return kUsage;
  }
  Connection catalogue_db(paths.CatalogueFile());
  CatalogueLookup catalogue(catalogue_db);
  const ImportOutcome imported = ImportSalesSheet(list, read.sheet, read.source, limit, &catalogue);
  if (!imported.Filled()) {
    Err(imported.warning);
    return kRefused;
  }
  if (!imported.errors.isEmpty()) Err(ForTerminal(imported.errors));
  Out(ForTerminal(imported.report));
  if (imported.over_limit) Err(imported.limit_warning);
  if (!imported.errors.isEmpty()) return kRefused;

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

  // Write, as 生成开票文件 does it.
  const InvoiceFileOutcome written =
      WriteInvoiceFile(output, header, QDateTime::currentDateTime(), list);
  switch (written.kind) {
    case InvoiceFileOutcome::Kind::kWritten:
      break;
    case InvoiceFileOutcome::Kind::kMissingTaxCode:
    case InvoiceFileOutcome::Kind::kNumberError:
    case InvoiceFileOutcome::Kind::kUnencodable:
      Err(written.message);
      return kRefused;
    case InvoiceFileOutcome::Kind::kWriteFailed:
      Err(written.message);
      return kUsage;
  }
  Out(ForTerminal(ExportSuccessMessage(output)));

  // Then the buyer is saved, as the window does after its success message.
  try {
    if (!IsBlank(header.BuyerName)) {
      EnsureCustomerTable(library);
      CustomerDirectory directory(library);
      QStringList names = directory.LoadNames();
      NoInputInteraction no_input;
      directory.Save({header.BuyerName, header.TaxNumber, header.AddressPhone, header.BankAccount},
                     names, no_input);
    }
  } catch (const tolvane::Error& e) {
    Err(e.Message());
    return kUsage;
  }
  return kOk;
}

}  // namespace tolvane::cli
