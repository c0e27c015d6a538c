/*
 * On POSIX, it makes command-line inputs openable by name. RereadableInput copies a non-regular
 * input into an in-memory file reachable as /proc/self/fd/N. ArgumentsByTheirBytes swaps a
 * non-UTF-8 argument that names an existing path for a /proc/self/fd path, recording in a
 * process-wide table the GB18030 text to show and the folder and name. ShownArgument and
 * SubstituteFolderAndName only read that table, so they find entries only after
 * ArgumentsByTheirBytes has run. On Windows, everything passes through unchanged.
 */
#include "cli/Inputs.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
namespace tolvane::cli {

namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

struct Substitute {
  QString shown;   // the bytes read as GB18030
  QString folder;  // the folder holding it, as /proc/self/fd/M (a folder's own
                   // name may be no UTF-8 either)
  QString name;    // its own name, read as GB18030
};

// What each substitute path stood for.
QHash<QString, Substitute>& Substitutes() {
  // Function-local static keyed by substitute path; only ArgumentsByTheirBytes adds entries, and
  // nothing removes them.
  static QHash<QString, Substitute> substitutes;
  return substitutes;
}

// Loops over short writes and retries on EINTR; a write of 0 counts as failure so the loop cannot
// spin forever.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

// If stat fails, or the path is a regular file or a directory, the path is kept as given; only
// pipes, terminals and similar inputs are copied.
RereadableInput::RereadableInput(const QString& path, qint64 cap) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode) ||
      S_ISDIR(st.st_mode)) {
    path_ = path;  // the readers report a missing file in their own words
    return;
  }
  const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error_ = QStringLiteral("%1: %2").arg(ShownArgument(path), SystemReason(errno));
    return;
  }
  // Reopening /proc/self/fd/N on this memory file lets each reader start from the beginning of the
  // copy.
  memory_fd_ = ::memfd_create("tolvane-input", MFD_CLOEXEC);
  if (memory_fd_ < 0) {
    error_ = QStringLiteral("%1: %2").arg(ShownArgument(path), SystemReason(errno));
    ::close(in);
    return;
  }
  qint64 total = 0;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = QStringLiteral("%1: %2").arg(ShownArgument(path), SystemReason(errno));
      break;
    }
    if (n == 0) break;
    total += n;
    // The cap is checked after each block, before that block is written, so at most cap bytes are
    // stored; with a 256 MB cap the message says 256.
    if (total > cap) {
      error_ = QStringLiteral("%1：输入超过 %2 MB，不是开票软件导出的文件，未导入。")
                   .arg(ShownArgument(path))
                   .arg(cap >> 20);
      break;
    }
    if (!WriteAll(memory_fd_, block, size_t(n))) {
      error_ = QStringLiteral("%1: %2").arg(ShownArgument(path), SystemReason(errno));
      break;
    }
  }
  ::close(in);
  // Path() stays empty whenever Error() is set; the memory file is still closed by the destructor.
  if (error_.isEmpty()) path_ = QStringLiteral("/proc/self/fd/%1").arg(memory_fd_);
}

// The substitute path works only while this object lives, so it must outlast every read of Path().
RereadableInput::~RereadableInput() {
  if (memory_fd_ >= 0) ::close(memory_fd_);
}

QStringList ArgumentsByTheirBytes(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) {
    const QByteArray bytes(argv[i]);
    // A fresh decoder for each argument keeps one argument's decoding error from affecting the
    // next.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
      args << text;
      continue;
    }
    // Held open for the run: the descriptor is the file's name from now on.
    const int fd = ::open(bytes.constData(), O_PATH | O_CLOEXEC);
    // A name that cannot be opened is kept as local 8-bit text for the readers to report.
    if (fd < 0) {
      args << QString::fromLocal8Bit(bytes);
      continue;
    }
    const QString substitute = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const qsizetype slash = bytes.lastIndexOf('/');
    // "a/b.xlsx" gives "a", "/b.xlsx" gives "/" (slash 0 raised to 1), and "b.xlsx" gives ".".
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : bytes.left(std::max<qsizetype>(slash, 1));
    const int folder_fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    Substitute s;
    s.shown = gbk.decode(bytes);
    // When the folder cannot be opened, folder stays empty and SubstituteFolderAndName returns
    // nothing for this argument.
    if (folder_fd >= 0) s.folder = QStringLiteral("/proc/self/fd/%1").arg(folder_fd);
    // With no slash, slash + 1 is 0, so the whole argument is the name.
    s.name =
        QStringDecoder("GB18030", QStringDecoder::Flag::Stateless).decode(bytes.mid(slash + 1));
    Substitutes().insert(substitute, s);
    args << substitute;
  }
  return args;
}

QString ShownArgument(const QString& argument) {
  const auto it = Substitutes().constFind(argument);
  return it == Substitutes().constEnd() ? argument : it->shown;
}

std::optional<std::pair<QString, QString>> SubstituteFolderAndName(const QString& argument) {
  const auto it = Substitutes().constFind(argument);
  if (it == Substitutes().constEnd() || it->folder.isEmpty()) return std::nullopt;
  return std::make_pair(it->folder, it->name);
}

}  // namespace tolvane::cli
#else
namespace tolvane::cli {

// Windows: file names arrive as UTF-16 and pipes are not named on the command
// line, so the arguments and inputs are taken as they are.
RereadableInput::RereadableInput(const QString& path, qint64 cap) : path_(path) { Q_UNUSED(cap); }

RereadableInput::~RereadableInput() = default;

QStringList ArgumentsByTheirBytes(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

QString ShownArgument(const QString& argument) { return argument; }

std::optional<std::pair<QString, QString>> SubstituteFolderAndName(const QString& argument) {
  Q_UNUSED(argument);
  return std::nullopt;
}

}  // namespace tolvane::cli
#endif
