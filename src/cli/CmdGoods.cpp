#include "cli/Cli.h"

namespace tolvane::cli {

int RunGoods(const QStringList&) {
  Err(QStringLiteral("not available yet"));
  return kUsage;
}

}  // namespace tolvane::cli
