// Build-time tool: makes data.dll from the catalogue CSV.
#include <QCoreApplication>
#include <cstdio>

#include "base/Error.h"
#include "store/CatalogueBuilder.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: tolvane-mkcatalogue CATALOGUE.csv OUT.dll\n");
    return 2;
  }
  try {
    const int rows = tolvane::BuildCatalogue(args.at(1), args.at(2));
    std::printf("data.dll: %d codes\n", rows);
  } catch (const tolvane::Error& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), qPrintable(e.Message()));
    return 1;
  }
  return 0;
}
