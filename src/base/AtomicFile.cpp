#include "base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "base/SystemText.h"

namespace tolvane {

namespace {

QString SystemReason(int error_code) { return SystemErrorText(error_code); }

// Writes all of `bytes` to `fd`, unbuffered, so that every short or failed
// write is seen here and not lost in a buffer flushed later. `written` counts
// the bytes of the file so far, for the fault.
int WriteAll(int fd, QByteArrayView bytes, qint64& written, const WriteFault* fault) {
  const char* data = bytes.data();
  qint64 left = bytes.size();
  while (left > 0) {
    qint64 chunk = std::min<qint64>(left, 1 << 20);
    if (fault && fault->step == WriteFault::Step::kWrite) {
      if (written >= fault->accepted_bytes) return fault->error_code;
      chunk = std::min(chunk, fault->accepted_bytes - written);
    }
    const ssize_t n = ::write(fd, data, size_t(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // nothing taken and no reason given: the disk is full
    written += n;
    data += n;
    left -= n;
  }
  return 0;
}

// Makes the renaming durable. Some file systems cannot sync a folder; the
// file itself is already complete and in place then, so that is no failure.
void SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<QString> ReplaceFileAtomically(const QString& path, const QByteArray& bytes,
                                             const WriteFault* fault) {
  return ReplaceFileAtomically(
      path, [&bytes](const FileChunkWriter& write) { return write(bytes); }, fault);
}

std::optional<QString> ReplaceFileAtomically(const QString& path,
                                             const FileContentsProducer& produce,
                                             const WriteFault* fault) {
  QString target_path = QFileInfo(path).absoluteFilePath();
  QByteArray target = QFile::encodeName(target_path);
  struct stat old {};
  bool exists = ::lstat(target.constData(), &old) == 0;
  if (!exists && errno != ENOENT) return SystemReason(errno);
  if (exists && S_ISLNK(old.st_mode)) {
    // Replace what the link points at; renaming over the link would cut it.
    target_path = QFileInfo(path).canonicalFilePath();
    if (target_path.isEmpty()) {
      return QStringLiteral("该路径是一个指向不存在位置的链接，不能写入");
    }
    target = QFile::encodeName(target_path);
    if (::stat(target.constData(), &old) != 0) return SystemReason(errno);
  }
  if (exists && !S_ISREG(old.st_mode)) {
    return QStringLiteral("该路径不是普通文件（而是文件夹、设备或管道），不能替换");
  }
  // A file its owner made read-only is not replaced behind their back, although
  // the folder would allow the renaming.
  if (exists && ::access(target.constData(), W_OK) != 0) return SystemReason(errno);

  const QFileInfo info(target_path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + QFile::encodeName(info.fileName()) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
    // A new file gets the usual permissions (the umask applies); a replaced
    // one keeps its own.
    const mode_t mode = exists ? (old.st_mode & 0777) : 0666;
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return SystemReason(errno);
  }
  if (fd < 0) return SystemReason(EEXIST);
  if (exists) {
    // Best effort: a file replaced by another user (as root) stays theirs.
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
  }

  auto fail = [&](int error_code) -> std::optional<QString> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.constData());
    return SystemReason(error_code);
  };

  qint64 written = 0;
  int write_error = 0;
  const bool produced = produce([&](QByteArrayView bytes) {
    if (!write_error) write_error = WriteAll(fd, bytes, written, fault);
    return write_error == 0;
  });
  if (write_error) return fail(write_error);
  if (!produced) {
    fail(0);
    return QString();
  }
  if (fault && fault->step == WriteFault::Step::kSync) return fail(fault->error_code);
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (fault && fault->step == WriteFault::Step::kRename) return fail(fault->error_code);
  if (::rename(temp.constData(), target.constData()) != 0) return fail(errno);
  SyncFolder(folder);
  return std::nullopt;
}

}  // namespace tolvane
