// tolvane-cli catalogue lookup CODE: the name of a tax classification code.
#include <QFileInfo>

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
  // A look-up only reads: opening a missing file would leave an empty
  // data.dll behind in the program folder.
  if (!QFileInfo(paths.CatalogueFile()).isFile()) {
    Err(QStringLiteral("cannot open %1: no such file").arg(paths.CatalogueFile()));
    return kUsage;
  }
  Connection catalogue(paths.CatalogueFile());
  CatalogueLookup lookup(catalogue);
  const QString code = Trim(options->Positional().at(1));
  std::optional<QString> name;
  std::optional<QString> taxable;
  try {
    name = lookup.NameOf(code);
    if (name) taxable = lookup.NameOfTaxable(code);
  } catch (const DbError& e) {
    Err(paths.CatalogueFile() + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  if (!name) {
    Err(QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！"));
    return kRefused;
  }
  Out(code + u'\t' + *name + (taxable ? QString() : QStringLiteral("\t(税率不大于0)")));
  return kOk;
}

}  // namespace tolvane::cli
