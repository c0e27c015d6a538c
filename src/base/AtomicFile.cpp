#include "base/AtomicFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include "base/Platform.h"

namespace tolvane {

namespace {

QString SystemReason(int error_code) { return platform::ErrorText(error_code); }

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

  auto fail = [&](int error_code) -> std::optional<QString> {
    if (file != platform::kNoFile) platform::CloseFile(file);
    platform::RemoveFile(temp);
    return SystemReason(error_code);
  };

  qint64 written = 0;
  int write_error = 0;
  const bool produced = produce([&](QByteArrayView bytes) {
    if (!write_error) write_error = WriteAll(file, bytes, written, fault);
    return write_error == 0;
  });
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
