#include "base/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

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

// The temporary files being written, for RemovePendingTemporaryFiles: fixed
// slots, so that a signal handler reads them without allocating or locking.
constexpr int kPendingSlots = 8;
constexpr size_t kPendingPathBytes = 4096;
char pending_paths[kPendingSlots][kPendingPathBytes];
std::atomic<int> pending_used[kPendingSlots];

// Holds a temporary file's name in a slot while it exists; the slot is freed
// (never the file removed) when this ends.
class PendingTemporary {
 public:
  explicit PendingTemporary(const QByteArray& path) {
    if (size_t(path.size()) >= kPendingPathBytes) return;
    for (int i = 0; i < kPendingSlots; ++i) {
      int expected = 0;
      if (!pending_used[i].compare_exchange_strong(expected, 1)) continue;
      std::memcpy(pending_paths[i], path.constData(), size_t(path.size()) + 1);
      pending_used[i].store(2);  // ready to be removed by a handler
      slot_ = i;
      return;
    }
  }
  ~PendingTemporary() {
    if (slot_ >= 0) pending_used[slot_].store(0);
  }
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;

 private:
  int slot_ = -1;
};

// A write beyond the file size limit fails with EFBIG, and so reaches the
// failure path that removes the temporary file, instead of ending the
// program by SIGXFSZ with the file left behind.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    ::signal(SIGXFSZ, SIG_IGN);
  }
}

// ".NAME.HEX.tmp", as ReplaceFileAtomically names its temporary files.
bool IsOurTemporaryName(const QByteArray& name) {
  if (!name.startsWith('.') || !name.endsWith(".tmp")) return false;
  const QByteArray stem = name.left(name.size() - 4);
  const qsizetype dot = stem.lastIndexOf('.');
  if (dot <= 1 || dot == stem.size() - 1 || stem.size() - dot - 1 > 8) return false;
  for (qsizetype i = dot + 1; i < stem.size(); ++i) {
    if (!std::isxdigit(uchar(stem.at(i)))) return false;
  }
  return true;
}

}  // namespace

void RemovePendingTemporaryFiles() {
  for (int i = 0; i < kPendingSlots; ++i) {
    if (pending_used[i].load() == 2) ::unlink(pending_paths[i]);
  }
}

int RemoveStaleTemporaryFiles(const QString& folder) {
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) return 0;
  const time_t day_ago = ::time(nullptr) - 24 * 60 * 60;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!IsOurTemporaryName(name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime > day_ago) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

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
  IgnoreFileSizeSignal();
  RemoveStaleTemporaryFiles(info.absolutePath());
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

  const PendingTemporary pending(temp);
  auto fail = [&](int error_code) -> std::optional<QString> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.constData());
    return SystemReason(error_code);
  };

  qint64 written = 0;
  int write_error = 0;
  bool produced = false;
  try {
    produced = produce([&](QByteArrayView bytes) {
      if (!write_error) write_error = WriteAll(fd, bytes, written, fault);
      return write_error == 0;
    });
  } catch (...) {
    fail(0);  // the producer's error goes on; its half-written file does not stay
    throw;
  }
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
