#include "base/AtomicFile.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>

#include "base/Platform.h"
#include "base/SystemText.h"

namespace tolvane {

namespace {

QString SystemReason(int error_code) { return SystemErrorText(error_code); }

// Writes all of `bytes` to `file`, unbuffered, so that every short or failed
// write is seen here and not lost in a buffer flushed later. `written` counts
// the bytes of the file so far, for the fault.
int WriteAll(platform::FileHandle file, QByteArrayView bytes, qint64& written,
             const WriteFault* fault) {
  const char* data = bytes.data();
  qint64 left = bytes.size();
  while (left > 0) {
    qint64 chunk = std::min<qint64>(left, 1 << 20);
    if (fault && fault->step == WriteFault::Step::kWrite) {
      if (written >= fault->accepted_bytes) return fault->error_code;
      chunk = std::min(chunk, fault->accepted_bytes - written);
    }
    const qint64 n = platform::WriteSome(file, data, chunk);
    if (n < 0) return int(-n);
    // Nothing taken and no reason given: the disk is full.
    if (n == 0) return platform::DiskFullCode();
    written += n;
    data += n;
    left -= n;
  }
  return 0;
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
#ifndef _WIN32
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    ::signal(SIGXFSZ, SIG_IGN);
  }
#endif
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
#ifndef _WIN32
    if (pending_used[i].load() == 2) ::unlink(pending_paths[i]);
#endif
  }
}

int RemoveStaleTemporaryFiles(const QString& folder) {
#ifdef _WIN32
  Q_UNUSED(folder);
  return 0;
#else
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
#endif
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
  platform::PathInfo old;
  if (const int error = platform::InspectPath(target_path, false, old)) {
    return SystemReason(error);
  }
  const bool exists = old.exists;
  if (exists && old.is_link) {
    // Replace what the link points at; renaming over the link would cut it.
    target_path = QFileInfo(path).canonicalFilePath();
    if (target_path.isEmpty()) {
      return QStringLiteral("该路径是一个指向不存在位置的链接，不能写入");
    }
    if (const int error = platform::InspectPath(target_path, true, old)) {
      return SystemReason(error);
    }
  }
  if (exists && !old.is_regular) {
    return QStringLiteral("该路径不是普通文件（而是文件夹、设备或管道），不能替换");
  }
  // A file its owner made read-only is not replaced behind their back, although
  // the folder would allow the renaming.
  if (exists) {
    if (const int error = platform::CheckWritable(target_path)) return SystemReason(error);
  }

  const QFileInfo info(target_path);
  const QString folder = info.absolutePath();
  IgnoreFileSizeSignal();
  RemoveStaleTemporaryFiles(folder);
  QString temp;
  platform::FileHandle file = platform::kNoFile;
  for (int attempt = 0; attempt < 100 && file == platform::kNoFile; ++attempt) {
    temp = folder + QStringLiteral("/.") + info.fileName() + u'.' +
           QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
    // The new file takes the replaced one's permissions and owner, where it may.
    const int error = platform::CreateNewFile(temp, exists ? &old : nullptr, file);
    if (error && error != platform::AlreadyExistsCode()) return SystemReason(error);
  }
  if (file == platform::kNoFile) return SystemReason(platform::AlreadyExistsCode());

  const PendingTemporary pending(QFile::encodeName(temp));
  auto fail = [&](int error_code) -> std::optional<QString> {
    if (file != platform::kNoFile) platform::CloseFile(file);
    platform::RemoveFile(temp);
    return SystemReason(error_code);
  };

  qint64 written = 0;
  int write_error = 0;
  bool produced = false;
  try {
    produced = produce([&](QByteArrayView bytes) {
      if (!write_error) write_error = WriteAll(file, bytes, written, fault);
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
  if (const int error = platform::SyncFile(file)) return fail(error);
  const int closed = platform::CloseFile(file);
  file = platform::kNoFile;
  if (closed) return fail(closed);
  if (fault && fault->step == WriteFault::Step::kRename) return fail(fault->error_code);
  if (const int error = platform::ReplaceByRename(temp, target_path)) return fail(error);
  return std::nullopt;
}

}  // namespace tolvane
