#pragma once

// Real write failures for tests, without root: a file size limit in a child
// process (writes beyond it fail with EFBIG), and, where the test may mount
// file systems, a tiny tmpfs that is full.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <optional>

namespace tolvane::test {

// Makes every file of this process stop growing at `bytes`: a write beyond
// fails with EFBIG instead of the process being stopped by SIGXFSZ.
inline bool LimitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The same limit for the life of the object, in this process; the old limit
// comes back at the end. For window tests, whose handlers cannot run in a child.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    saved_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    active_ = saved_ && LimitFileSize(bytes);
  }
  ~ScopedFileSizeLimit() {
    if (saved_) setrlimit(RLIMIT_FSIZE, &old_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool IsActive() const { return active_; }

 private:
  struct rlimit old_ {};
  bool saved_ = false;
  bool active_ = false;
};

// Runs `body` in a forked child and returns what it returned, or nothing when
// the child did not finish normally.
inline std::optional<QString> InChild(const std::function<QString()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    QByteArray answer;
    try {
      answer = body().toUtf8();
    } catch (...) {
      answer = "exception";
    }
    for (qsizetype done = 0; done < answer.size();) {
      const ssize_t n = write(fds[1], answer.constData() + done, size_t(answer.size() - done));
      if (n <= 0) break;
      done += n;
    }
    _exit(0);
  }
  close(fds[1]);
  QByteArray answer;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, n);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return QString::fromUtf8(answer);
}

// The same, with the child's files limited to `bytes`.
inline std::optional<QString> InChildWithFileSizeLimit(rlim_t bytes,
                                                       const std::function<QString()>& body) {
  return InChild([&] { return LimitFileSize(bytes) ? body() : QStringLiteral("no limit"); });
}

// A tmpfs of a few pages, mounted while the object lives. IsMounted() is false
// where mounting is not allowed (no root, a container without the right).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(int kilobytes = 64) {
    if (!dir_.isValid()) return;
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + 'k';
    mounted_ = mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                     options.constData()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool IsMounted() const { return mounted_; }
  QString FilePath(const QString& name) const { return dir_.filePath(name); }

  // Takes every free byte with a filler file; true when the disk is then full.
  bool FillUp() const {
    QFile filler(FilePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size()) {
    }
    // Smaller pieces for what is left of the last page.
    while (filler.write("f", 1) == 1) {
    }
    return true;
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace tolvane::test
