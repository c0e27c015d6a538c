/*
 * Makes each test's program folder in a QTemporaryDir, copying data.dll from the build's bin
 * folder unless told not to, and gives build input folders with a trailing slash.
 */
#include "common/TestHome.h"

#include <QFile>

namespace tolvane::test {

TestHome::TestHome(bool with_catalogue) {
  if (with_catalogue)
    QFile::copy(BuildBinDir() + QStringLiteral("data.dll"), Path() + QStringLiteral("data.dll"));
}

QString TestHome::Path() const { return dir_.path() + u'/'; }

QString BuildBinDir() { return QStringLiteral(TOLVANE_TEST_BIN_DIR) + u'/'; }
QString TestDataDir() { return QStringLiteral(TOLVANE_TEST_DATA_DIR) + u'/'; }
QString SharedDir() { return QStringLiteral(TOLVANE_SHARED_DIR) + u'/'; }

}  // namespace tolvane::test
