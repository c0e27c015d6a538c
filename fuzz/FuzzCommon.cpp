/*
 * Writes each fuzz input to one scratch file per process, named by the process id plus the given
 * suffix. It goes to /dev/shm when that folder exists and to the system temp folder otherwise;
 * each call truncates and rewrites the same file.
 */
#include "FuzzCommon.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace tolvane::fuzz {

QString WriteInput(const uint8_t* data, size_t size, const char* suffix) {
  // Static, so the folder is chosen once, on the first call.
  static const QString folder =
      QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  const QString path = QStringLiteral("%1/tolvane-fuzz-%2%3")
                           .arg(folder)
                           .arg(::getpid())
                           .arg(QString::fromLatin1(suffix));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
    std::abort();  // the machine, not the reader: stop rather than fuzz nothing
  }
  return path;
}

}  // namespace tolvane::fuzz
