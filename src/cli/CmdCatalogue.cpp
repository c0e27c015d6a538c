// tolvane-cli catalogue lookup CODE: the name of a tax classification code.
#include "base/Text.h"
#include "cli/Cli.h"
#include "store/Catalogue.h"

namespace tolvane::cli {

int RunCatalogue(const QStringList& args) {
  const auto options = Options::Parse(args, {QStringLiteral("--home")}, {});
  if (!options || options->Positional().size() != 2 ||
      options->Positional().at(0) != QStringLiteral("lookup")) {
    Err(QStringLiteral("usage: tolvane-cli catalogue lookup CODE [--home DIR]"));
    return kUsage;
  }
  const AppPaths paths = ResolvePaths(*options);
  Connection catalogue(paths.CatalogueFile());
  CatalogueLookup lookup(catalogue);
  const QString code = Trim(options->Positional().at(1));
  const auto name = lookup.NameOf(code);
  if (!name) {
    Err(QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！"));
    return kRefused;
  }
  const auto taxable = lookup.NameOfTaxable(code);
  Out(code + u'\t' + *name + (taxable ? QString() : QStringLiteral("\t(税率不大于0)")));
  return kOk;
}

}  // namespace tolvane::cli
