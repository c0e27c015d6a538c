#include "cli/Cli.h"

namespace tolvane::cli {

int RunSheet(const QStringList&) {
  Err(QStringLiteral("not available yet"));
  return kUsage;
}

}  // namespace tolvane::cli
