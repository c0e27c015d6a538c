// Build-time tool: makes data.dll from the catalogue CSV files.
#include <QCoreApplication>
#include <cstdio>

#include "base/Error.h"
#include "store/CatalogueBuilder.h"

// The arguments are either the catalogue CSV and the output, or three inputs and the output; the
// output is always last. Returns 2 on bad usage, 1 when the build fails and 0 on success.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3 && args.size() != 5) {
    std::fprintf(stderr,
                 "usage: tolvane-mkcatalogue CATALOGUE.csv [CODES-2026.csv MULTIRATE.csv] "
                 "OUT.dll\n");
    return 2;
  }
  tolvane::CatalogueSources sources;
  sources.codes = args.at(1);
  // With only the catalogue CSV given, the 2026 and multirate sources are left unset.
  if (args.size() == 5) {
    sources.codes_2026 = args.at(2);
    sources.multirate = args.at(3);
  }
  try {
    const tolvane::CatalogueCounts counts = tolvane::BuildCatalogue(sources, args.last());
    std::printf("data.dll: %d codes, %d codes of 2026, %d with several rates\n", counts.codes,
                counts.codes_2026, counts.multirate);
  } catch (const tolvane::Error& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}
