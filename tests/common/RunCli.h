#pragma once

// Runs the real tolvane-cli, for the tests of its commands.
#include <sys/resource.h>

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
// With `no_threads`, the program has no thread to spare: a new thread's stack
// (the stack limit, 1 GB) is larger than the address space left (900 MB).
inline CliResult RunCli(const QStringList& args, const QString& working_folder = QString(),
                        rlim_t limit_file_size = 0, bool no_threads = false) {
  QProcess p;
  if (!working_folder.isEmpty()) p.setWorkingDirectory(working_folder);
  p.setChildProcessModifier([limit_file_size, no_threads] {
    if (limit_file_size) LimitFileSize(limit_file_size);
    if (no_threads) {
      const rlimit stack{rlim_t(1) << 30, rlim_t(1) << 30};
      setrlimit(RLIMIT_STACK, &stack);
      const rlimit space{rlim_t(900) << 20, rlim_t(900) << 20};
      setrlimit(RLIMIT_AS, &space);
    }
  });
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
