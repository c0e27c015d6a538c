// tolvane-cli preview: the invoices that convert with the same options would
// write, drawn as invoices into one PDF.
#include <QFileInfo>

#include "base/Text.h"
#include "cli/Cli.h"
#include "cli/Usage.h"
#include "preview/InvoicePainter.h"
#include "workflow/ShortNames.h"

namespace tolvane::cli {

namespace {

// The options of preview alone, taken out of `args` before convert's options
// are read: "--name value" and "--name=value", up to "--".
struct PreviewOnly {
  // QMap::insert replaces, so when an option is given twice the last value wins.
  QMap<QString, QString> values;
  // The arguments left for convert, in their order, including "--" and everything after it.
  QStringList rest;
  // Only the last option that lacked a value is kept here.
  QString error;
};

// Example: {"b.xlsx", "--pdf", "o.pdf", "--seller-name=A", "-o", "x.xml"} gives values {--pdf:
// o.pdf, --seller-name: A} and rest {b.xlsx, -o, x.xml}.
PreviewOnly TakePreviewOptions(const QStringList& args) {
  static const QStringList names = {QStringLiteral("--pdf"), QStringLiteral("--seller-name"),
                                    QStringLiteral("--seller-tax-number"),
                                    QStringLiteral("--seller-address-phone"),
                                    QStringLiteral("--seller-bank-account")};
  PreviewOnly taken;
  bool ended = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    // Single-dash options such as "-o" and every argument after "--" go straight to rest.
    if (ended || !a.startsWith(QStringLiteral("--"))) {
      taken.rest << a;
      continue;
    }
    if (a == QStringLiteral("--")) {
      ended = true;
      taken.rest << a;
      continue;
    }
    // Because a starts with "--", eq is never 0; "--pdf=" yields an empty value.
    const qsizetype eq = a.indexOf(u'=');
    const QString name = eq > 0 ? a.left(eq) : a;
    if (!names.contains(name)) {
      taken.rest << a;
      continue;
    }
    if (eq > 0) {
      taken.values.insert(name, a.mid(eq + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is taken even if it looks like an option: "--pdf --force" sets the pdf
      // to "--force".
      taken.values.insert(name, args.at(++i));
    } else {
      // Scanning goes on after a missing value; RunPreview checks error before using anything.
      taken.error = QStringLiteral("选项 %1 缺少取值").arg(name);
    }
  }
  return taken;
}

}  // namespace

// Seller fields come from the given options, falling back to settings; the layout follows the
// export format. A kWriteFailed outcome returns kUsage and any other failure returns kRefused.
int DrawInvoicesPdf(const std::vector<Invoice>& invoices, const QString& pdf,
                    const QMap<QString, QString>& given, const AppSettings& settings,
                    const AppPaths& paths, ExportFormat format, ShudianInvoiceType invoice_type) {
  // An option given with an empty value still overrides the setting: "--seller-name=" blanks the
  // name.
  const auto value_or = [&](const char* name, const QString& fallback) {
    const QString key = QString::fromLatin1(name);
    return given.contains(key) ? given.value(key) : fallback;
  };
  PreviewOptions options;
  options.layout =
      format == ExportFormat::kShudian ? PreviewLayout::kShudian : PreviewLayout::kTaxControl;
  options.invoice_type = invoice_type;
  options.seller.name = value_or("--seller-name", settings.seller_name);
  options.seller.tax_number = value_or("--seller-tax-number", settings.seller_tax_number);
  options.seller.address_phone = value_or("--seller-address-phone", settings.seller_address_phone);
  options.seller.bank_account = value_or("--seller-bank-account", settings.seller_bank_account);
  options.short_names = CatalogueShortNames(paths.CatalogueFile(), invoices);
  const InvoiceFileOutcome written = WriteInvoicesPdf(invoices, options, pdf);
  if (written.kind != InvoiceFileOutcome::Kind::kWritten) {
    Err(written.message);
    return written.kind == InvoiceFileOutcome::Kind::kWriteFailed ? kUsage : kRefused;
  }
  // The page count is obtained by laying the invoices out again with the same options.
  Out(PdfWrittenMessage(QFileInfo(pdf).absoluteFilePath(), written.invoices,
                        int(LayOutPages(invoices, options).size())));
  return kOk;
}

int RunPreview(const QStringList& args) {
  // Preview's options are removed first so that convert's parser never sees them.
  const PreviewOnly taken = TakePreviewOptions(args);
  if (!taken.error.isEmpty()) {
    Err(taken.error);
    return kUsage;
  }
  const QString usage = UsageOf(QStringLiteral("preview"));
  const QString pdf = taken.values.value(QStringLiteral("--pdf"));
  if (IsBlank(pdf)) {
    Err(usage);
    return kUsage;
  }
  // Font trouble is reported before any workbook is read.
  if (const QString problem = PreviewFontProblem(); !problem.isEmpty()) {
    Err(problem);
    return kUsage;
  }
  PreviewStep step;
  step.output = pdf;
  step.usage = usage;
  // The callback captures pdf and taken by reference, so it must not run after RunPreview returns.
  step.write = [&](const Options&, const AppSettings& settings, const AppPaths& paths,
                   const ExportRequest& request, const PreparedInvoices& prepared) {
    // prepared holds either a failed outcome or the invoices to draw.
    if (const auto* failure = std::get_if<InvoiceFileOutcome>(&prepared)) {
      Err(failure->message);
      return failure->kind == InvoiceFileOutcome::Kind::kWriteFailed ? kUsage : kRefused;
    }
    return DrawInvoicesPdf(std::get<std::vector<Invoice>>(prepared), pdf, taken.values, settings,
                           paths, request.format, request.shudian.invoice_type);
  };
  return ConvertOrCheck(taken.rest, false, &step);
}

}  // namespace tolvane::cli
