/*
 * Implements the platform layer for POSIX systems; it is compiled only when _WIN32 is not defined.
 * Paths reach the system calls in Qt's file name encoding, and a FileHandle holds the plain file
 * descriptor, so errno values come back unchanged as error codes. A durable replacement runs
 * CreateNewFile, WriteSome, SyncFile, CloseFile and then ReplaceByRename, with RemoveFile
 * available for a temporary that is given up. ProcessGroup needs Prepare before the process starts
 * and Started after it, because KillAll signals the group through the leader's id.
 */
#include "base/Platform.h"

#if !defined(_WIN32)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

namespace tolvane::platform {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

int FileDescriptor(FileHandle file) { return int(file); }

}  // namespace

QString ErrorText(int code) { return qt_error_string(code); }
int AlreadyExistsCode() { return EEXIST; }
int DiskFullCode() { return ENOSPC; }

int InspectPath(const QString& path, bool follow_link, PathInfo& info) {
  info = {};
  struct stat status {};
  const QByteArray name = Native(path);
  const int failed =
      follow_link ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
  // A missing path (ENOENT) reports success, with exists still false from the reset above; any
  // other failure returns errno.
  if (failed != 0) return errno == ENOENT ? 0 : errno;
  info.exists = true;
  info.is_link = S_ISLNK(status.st_mode);
  info.is_regular = S_ISREG(status.st_mode);
  // The setuid, setgid and sticky bits are kept as well as the permission bits, so that
  // CreateNewFile can give them back to a replacement.
  info.mode = unsigned(status.st_mode & 07777);
  info.owner = unsigned(status.st_uid);
  info.group = unsigned(status.st_gid);
  return 0;
}

int CheckWritable(const QString& path) {
  return ::access(Native(path).constData(), W_OK) == 0 ? 0 : errno;
}

int CreateNewFile(const QString& path, const PathInfo* like, FileHandle& file) {
  file = kNoFile;
  // A new file gets the usual permissions (the umask applies); a replaced one
  // keeps its own.
  const mode_t mode = like ? mode_t(like->mode & 0777) : 0666;
  // O_EXCL makes a taken name fail with EEXIST, the code AlreadyExistsCode reports; O_CLOEXEC
  // stops the descriptor from surviving into any program this process executes.
  const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  // The mode given to open is reduced by the umask and holds no special bits, so fchmod afterwards
  // sets the replaced file's full bits exactly.
  if (like) {
    // Best effort: a file replaced by another user (as root) stays theirs.
    ::fchmod(fd, mode_t(like->mode & 07777));
    if (::fchown(fd, uid_t(like->owner), gid_t(like->group)) != 0) {
    }
  }
  file = fd;
  return 0;
}

qint64 WriteSome(FileHandle file, const char* data, qint64 size) {
  for (;;) {
    const ssize_t n = ::write(FileDescriptor(file), data, size_t(size));
    // A partial write returns the count taken; only EINTR is retried, and any other failure
    // returns minus errno.
    if (n >= 0) return n;
    if (errno != EINTR) return -qint64(errno);
  }
}

int SyncFile(FileHandle file) { return ::fsync(FileDescriptor(file)) == 0 ? 0 : errno; }

int CloseFile(FileHandle file) { return ::close(FileDescriptor(file)) == 0 ? 0 : errno; }

void RemoveFile(const QString& path) { ::unlink(Native(path).constData()); }

int ReplaceByRename(const QString& from, const QString& to) {
  if (::rename(Native(from).constData(), Native(to).constData()) != 0) return errno;
  // Makes the renaming durable. Some file systems cannot sync a folder; the
  // file itself is already complete and in place then, so that is no failure.
  const QByteArray folder = Native(QFileInfo(to).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return 0;
}

std::optional<std::array<qint64, 5>> FileStamp(const QString& path) {
  struct stat status {};
  if (::stat(Native(path).constData(), &status) != 0) return std::nullopt;
  return std::array<qint64, 5>{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                               qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
}

// Ending this object does not end the processes; only KillAll does.
ProcessGroup::~ProcessGroup() = default;

void ProcessGroup::Prepare(QProcess& process) {
  // setsid runs in the child before its program is executed, which makes it the leader of a new
  // session and process group whose id equals its process id.
  process.setChildProcessModifier([] { ::setsid(); });
}

void ProcessGroup::Started(QProcess& process) { leader_ = process.processId(); }

void ProcessGroup::KillAll() {
  // A negative pid sends the signal to every member of that process group; before Started, leader_
  // is 0 and nothing is sent.
  if (leader_ > 0) ::kill(-pid_t(leader_), SIGKILL);
}

QString FindLibreOffice() {
  // soffice is searched for on the PATH first, then libreoffice.
  for (const char* name : {"soffice", "libreoffice"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return QString();
}

}  // namespace tolvane::platform

#endif
