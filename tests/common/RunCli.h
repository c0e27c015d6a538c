#pragma once

// Runs the real tolvane-cli, for the tests of its commands.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "common/FileFaults.h"
#include "common/TestHome.h"

namespace tolvane::test {

struct CliResult {
  int exit_code = -1;
  QString out;
  QString err;
};

// Runs tolvane-cli with `args` and a UTF-8 locale. `limit_file_size` gives the
// program a file size limit, so that its writes beyond it fail with EFBIG.
inline CliResult RunCli(const QStringList& args, const QString& working_folder = QString(),
                        rlim_t limit_file_size = 0) {
  QProcess p;
  if (!working_folder.isEmpty()) p.setWorkingDirectory(working_folder);
  if (limit_file_size) {
    p.setChildProcessModifier([limit_file_size] { LimitFileSize(limit_file_size); });
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("TOLVANE_HOME"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  p.start(BuildBinDir() + QStringLiteral("tolvane-cli"), args);
  CliResult r;
  if (!p.waitForFinished(180000)) return r;
  r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace tolvane::test
