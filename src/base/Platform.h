#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QProcess;

// What the program needs of the operating system beyond Qt: the checked steps of a
// durable file replacement, a child process together with every process it starts,
// where LibreOffice is installed, and a file's identity. One implementation per
// system (PlatformPosix.cpp, PlatformWindows.cpp); the rest of the program is the same.
namespace tolvane::platform {

// Error codes are the system's own: errno, or GetLastError() on Windows.
QString ErrorText(int code);
int AlreadyExistsCode();  // what CreateNewFile reports for a name that is taken
int DiskFullCode();       // a write that took nothing and gave no reason

// What a path is. A missing path is no error: `exists` is false then.
struct PathInfo {
  bool exists = false;
  bool is_link = false;     // a symbolic link (only when the link itself was asked about)
  bool is_regular = false;  // a regular file
  unsigned mode = 0;        // permission bits (POSIX)
  unsigned owner = 0;       // user and group (POSIX)
  unsigned group = 0;
};
// 0 or the error code. `follow_link` false describes a final symbolic link itself.
int InspectPath(const QString& path, bool follow_link, PathInfo& info);
// 0 when this user may write the file, else the error code (a read-only file).
int CheckWritable(const QString& path);

// A file open for writing, unbuffered, so that every failed write is seen.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;
// Creates `path`, which must not exist yet. `like` (may be null) is the file it
// will replace: the new one gets its permissions and, where allowed, its owner.
int CreateNewFile(const QString& path, const PathInfo* like, FileHandle& file);
// Writes at most `size` bytes: how many were taken (0: none, no reason), or
// minus the error code. An interrupted write is retried.
qint64 WriteSome(FileHandle file, const char* data, qint64 size);
int SyncFile(FileHandle file);  // to the disk: fsync, FlushFileBuffers
int CloseFile(FileHandle file);
void RemoveFile(const QString& path);
// Puts `from` in place of `to` in one step, replacing `to`, and makes that durable:
// rename and a sync of the folder, or MoveFileEx with write-through.
int ReplaceByRename(const QString& from, const QString& to);

// Identifies the file at `path` as it is now (device, file number, size, time of
// change): a file replaced or changed since gives a different value.
std::optional<std::array<qint64, 5>> FileStamp(const QString& path);

// A child process and every process it starts, so that they end together: a
// process group of its own (POSIX), a job object (Windows).
class ProcessGroup {
 public:
  ProcessGroup() = default;
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;
  // Before process.start().
  void Prepare(QProcess& process);
  // After the process has started.
  void Started(QProcess& process);
  // Ends the process and everything it started, at once.
  void KillAll();

 private:
  qint64 leader_ = 0;
  void* job_ = nullptr;
};

// The LibreOffice program (soffice), or empty when none is installed: on the
// search path, and on Windows also where the registry and Program Files say.
QString FindLibreOffice();

}  // namespace tolvane::platform
