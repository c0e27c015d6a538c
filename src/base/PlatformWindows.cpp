/*
 * Implements the platform layer for Windows; it is compiled only when _WIN32 is defined. Paths get
 * backslash separators and go to the wide API as UTF-16 pointers into a QString, error codes come
 * from GetLastError, and a FileHandle holds the HANDLE. Durable replacement uses the same
 * CreateNewFile, WriteSome, SyncFile, CloseFile and ReplaceByRename order, with write-through on
 * the final move in place of a folder sync. ProcessGroup has the child created suspended in
 * Prepare, places it in a job object that kills on close in Started, and only then resumes it, so
 * nothing it starts can run outside the job.
 */
#include "base/Platform.h"

#if defined(_WIN32)

#include <windows.h>

// After windows.h, which it needs.
#include <tlhelp32.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace tolvane::platform {

namespace {

// The pointer stays valid only while that QString lives unchanged: a temporary lasts through the
// one call expression that uses it, and a path needed twice is kept in a local first.
const wchar_t* Wide(const QString& path) { return reinterpret_cast<const wchar_t*>(path.utf16()); }

QString NativePath(const QString& path) { return QDir::toNativeSeparators(path); }

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

int LastError() { return int(::GetLastError()); }

bool IsMissing(int code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Resumes the threads of a process that was created suspended.
void ResumeProcess(DWORD pid) {
  // The snapshot lists every thread in the system, because the process id argument is ignored for
  // TH32CS_SNAPTHREAD; the loop below keeps only the threads that the child owns.
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread) {
      ::ResumeThread(thread);
      ::CloseHandle(thread);
    }
  }
  ::CloseHandle(snapshot);
}

}  // namespace

QString ErrorText(int code) { return qt_error_string(code); }
int AlreadyExistsCode() { return ERROR_FILE_EXISTS; }
int DiskFullCode() { return ERROR_DISK_FULL; }

int InspectPath(const QString& path, bool follow_link, PathInfo& info) {
  info = {};
  const QString native = NativePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(Wide(native), GetFileExInfoStandard, &data)) {
    const int code = LastError();
    // ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND count as missing: the call reports 0 and
    // exists stays false.
    return IsMissing(code) ? 0 : code;
  }
  info.exists = true;
  const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Without follow_link, any reparse point, a folder junction included, is reported only as a
  // link; mode, owner and group stay 0 on Windows in every case.
  if (reparse && !follow_link) {
    info.is_link = true;
    return 0;
  }
  if (reparse) {
    // What the link leads to.
    const HANDLE target =
        ::CreateFileW(Wide(native), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION followed{};
    const BOOL ok = ::GetFileInformationByHandle(target, &followed);
    const int code = ok ? 0 : LastError();
    ::CloseHandle(target);
    if (!ok) return code;
    info.is_regular = (followed.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return 0;
  }
  info.is_regular = !folder;
  return 0;
}

int CheckWritable(const QString& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(NativePath(path)));
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  // Only the read-only attribute decides the result here, and a read-only file is reported as
  // ERROR_ACCESS_DENIED.
  return (attributes & FILE_ATTRIBUTE_READONLY) ? int(ERROR_ACCESS_DENIED) : 0;
}

int CreateNewFile(const QString& path, const PathInfo*, FileHandle& file) {
  file = kNoFile;
  // The new file inherits the folder's permissions, as a replaced file's would be
  // after a save by any Windows program.
  const HANDLE handle = ::CreateFileW(Wide(NativePath(path)), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_NEW fails with ERROR_FILE_EXISTS on a taken name, the code AlreadyExistsCode gives;
  // share mode 0 keeps every other opener out while the file is being written.
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = reinterpret_cast<FileHandle>(handle);
  return 0;
}

qint64 WriteSome(FileHandle file, const char* data, qint64 size) {
  DWORD written = 0;
  // WriteFile takes a 32-bit length, so each call passes at most 2^30 bytes: a 3 GiB buffer needs
  // at least three calls.
  const DWORD chunk = DWORD(qMin<qint64>(size, 1 << 30));
  if (!::WriteFile(Handle(file), data, chunk, &written, nullptr)) return -qint64(LastError());
  return qint64(written);
}

int SyncFile(FileHandle file) { return ::FlushFileBuffers(Handle(file)) ? 0 : LastError(); }

int CloseFile(FileHandle file) { return ::CloseHandle(Handle(file)) ? 0 : LastError(); }

void RemoveFile(const QString& path) { ::DeleteFileW(Wide(NativePath(path))); }

int ReplaceByRename(const QString& from, const QString& to) {
  const QString native_from = NativePath(from);
  const QString native_to = NativePath(to);
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite `to`, and MOVEFILE_WRITE_THROUGH makes the
  // call return only after the move has been flushed to the disk.
  return ::MoveFileExW(Wide(native_from), Wide(native_to),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastError();
}

std::optional<std::array<qint64, 5>> FileStamp(const QString& path) {
  // Zero access with all three share modes opens a file or folder without blocking anyone else who
  // has it open.
  const HANDLE file = ::CreateFileW(Wide(NativePath(path)), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION data{};
  const BOOL ok = ::GetFileInformationByHandle(file, &data);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  // Joins two 32-bit halves into one number: high 1 and low 2 give 4294967298.
  const auto join = [](DWORD high, DWORD low) { return qint64((quint64(high) << 32) | low); };
  // The last-write time is already a single count of 100-nanosecond units, so the fifth slot,
  // which holds nanoseconds on POSIX, is always 0 here.
  return std::array<qint64, 5>{
      qint64(data.dwVolumeSerialNumber), join(data.nFileIndexHigh, data.nFileIndexLow),
      join(data.nFileSizeHigh, data.nFileSizeLow),
      join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime), 0};
}

ProcessGroup::~ProcessGroup() {
  // Closing the job also ends the child and everything it started, because Started set
  // JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE on it.
  if (job_) ::CloseHandle(job_);
}

void ProcessGroup::Prepare(QProcess& process) {
  // Created suspended, so that it starts nothing before it is in the job.
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_SUSPENDED; });
}

void ProcessGroup::Started(QProcess& process) {
  leader_ = process.processId();
  const DWORD pid = DWORD(leader_);
  // When the job cannot be created or the child cannot be opened, the child still runs because it
  // is resumed anyway, and KillAll then ends only the leader.
  job_ = ::CreateJobObjectW(nullptr, nullptr);
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the job (this object ending, or this program) ends its processes too.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    // AssignProcessToJobObject requires exactly these two access rights on the process handle.
    const HANDLE child = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
    if (child) {
      ::AssignProcessToJobObject(job_, child);
      ::CloseHandle(child);
    }
  }
  // A child created suspended never runs until its threads are resumed.
  ResumeProcess(pid);
}

void ProcessGroup::KillAll() {
  if (job_) {
    ::TerminateJobObject(job_, 1);
  } else if (leader_ > 0) {
    const HANDLE child = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(leader_));
    if (child) {
      ::TerminateProcess(child, 1);
      ::CloseHandle(child);
    }
  }
}

QString FindLibreOffice() {
  for (const char* name : {"soffice", "soffice.exe"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  // The installer records its program folder under UNO\InstallPath (a 32-bit
  // installation on 64-bit Windows under WOW6432Node).
  QStringList folders;
  for (const char* key :
       {"HKEY_LOCAL_MACHINE\\SOFTWARE\\LibreOffice\\UNO\\InstallPath",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\LibreOffice\\UNO\\InstallPath",
        "HKEY_CURRENT_USER\\SOFTWARE\\LibreOffice\\UNO\\InstallPath"}) {
    const QSettings registry(QString::fromLatin1(key), QSettings::NativeFormat);
    // QSettings reads a registry key's unnamed default value under the name "Default".
    const QString folder = registry.value(QStringLiteral("Default")).toString();
    if (!folder.isEmpty()) folders << folder;
  }
  for (const char* variable : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
    const QString root = qEnvironmentVariable(variable);
    if (!root.isEmpty()) folders << root + QStringLiteral("/LibreOffice/program");
  }
  // The registry folders are tried before the Program Files folders, and the first one that holds
  // soffice.exe as a file wins.
  for (const QString& folder : folders) {
    const QFileInfo program(QDir(folder).filePath(QStringLiteral("soffice.exe")));
    if (program.isFile()) return program.absoluteFilePath();
  }
  return QString();
}

}  // namespace tolvane::platform

#endif
