#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "invoice/Check.h"
#include "workflow/AppSettings.h"
#include "workflow/ConvertWorkflow.h"
#include "workflow/ExportOperation.h"
#include "workflow/Paths.h"

namespace tolvane::cli {

// Exit codes: success, input refused, usage or file error.
constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

// Options of one command: flags given as "--name value" or "--name=value".
// "--" ends the options: every argument after it is positional.
class Options {
 public:
  // `with_value` lists the options that take a value; `flags` those that do not.
  // Returns nothing and prints the reason on an unknown or incomplete option.
  static std::optional<Options> Parse(const QStringList& args, const QStringList& with_value,
                                      const QStringList& flags);
  bool Has(const QString& name) const {
    return values_.contains(name) || set_flags_.contains(name);
  }
  QString Value(const QString& name) const { return values_.value(name); }
  const QStringList& Positional() const { return positional_; }

 private:
  QMap<QString, QString> values_;
  QStringList set_flags_;
  QStringList positional_;
};

// A run's large data, made to last until the process ends: tolvane-cli ends
// with _Exit (main.cpp), and the system takes the memory back at once, where
// freeing a long list piece by piece costs as much as part of its writing.
template <class T>
T& KeptUntilExit() {
  return *new T();
}

void Out(const QString& text);  // a line to stdout
void Err(const QString& text);  // a line to stderr

// The program folder for --home, or the executable's folder.
AppPaths ResolvePaths(const Options& options);

// Writes each finding as a line, `prefix` first, then where (第N行, 购货单位 or
// 发票), the level and the text, separated by tabs.
void WriteFindings(std::FILE* stream, const std::vector<Finding>& findings,
                   const QString& prefix = QString());

// The options that convert, check and batch share.
const QStringList& ConvertValueOptions();
const QStringList& ConvertFlagOptions();
// Fill `convert` from the options: first the format and invoice type, then
// (once the output is known) the rest, the settings file standing in for what
// is not given. Each returns an exit code after printing why, or -1 when all is well.
int ParseConvertOptions(const Options& options, const AppSettings& settings,
                        ConvertOptions& convert);
int ParseConvertSettings(const Options& options, const AppPaths& paths, const AppSettings& settings,
                         ConvertOptions& convert);

int RunConvert(const QStringList& args);
int RunBatch(const QStringList& args);
// The step of `preview` after the check, in place of the file's write.
struct PreviewStep {
  QString output;  // the PDF
  QString usage;
  std::function<int(const Options&, const AppSettings&, const AppPaths&, const ExportRequest&,
                    const PreparedInvoices&)>
      write;
};
// convert (check_only false, no preview), check, or preview.
int ConvertOrCheck(const QStringList& args, bool check_only, const PreviewStep* preview = nullptr);

int RunPreview(const QStringList& args);
// Draws `invoices` into the PDF `pdf` (the seller from `given`, "--seller-name"
// and the like, else from the settings) and prints what was written; an exit code.
int DrawInvoicesPdf(const std::vector<Invoice>& invoices, const QString& pdf,
                    const QMap<QString, QString>& given, const AppSettings& settings,
                    const AppPaths& paths, ExportFormat format, ShudianInvoiceType invoice_type);
int RunCheck(const QStringList& args);
int RunGoods(const QStringList& args);
int RunCustomers(const QStringList& args);
int RunCatalogue(const QStringList& args);
int RunSheet(const QStringList& args);

}  // namespace tolvane::cli
