/*
 * Works out where the program's files live and keeps exports from overwriting them. Resolve picks
 * the program folder from an explicit home, then TOLVANE_HOME, then the executable's folder. In
 * the last case only, custom.dll and the settings go to the user's data location when a probe file
 * cannot be created beside the program. Every folder passes through WithSeparator, so file names
 * are simply appended. OwnFileAt gathers the program's own files and matches a path against them
 * by resolved path or by device and inode.
 */
#include "workflow/Paths.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "base/Text.h"
#include "invoice/ShudianWorkbook.h"

namespace tolvane {

namespace {
QString WithSeparator(QString folder) {
  // absolutePath anchors a relative folder at the current directory, and cleanPath then drops ".",
  // ".." and doubled slashes. For example, "a/../b" becomes "<cwd>/b/" once the single trailing
  // '/' is added.
  folder = QDir::cleanPath(QDir(folder).absolutePath());
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

bool FolderWritable(const QString& folder) {
  // The XXXXXX pattern gives a fresh name, and QTemporaryFile removes the probe again. A
  // successful open means a new file can be made in `folder`, which already ends with '/'.
  QTemporaryFile probe(folder + QStringLiteral(".tolvane-probe-XXXXXX"));
  return probe.open();
}
}  // namespace

QString AppPaths::ShudianTemplateFile() const { return program_folder + ShudianTemplateFileName(); }

QString AppPaths::WindowSettingsFile() const {
  return SettingsFilePath(data_folder + QStringLiteral("tolvane"));
}

namespace {

// Where `path` leads: the file's own resolved path when it exists, else the
// resolved folder with the name appended (a file about to be made).
QString ResolvedPath(const QString& path) {
  const QFileInfo info(path);
  // canonicalFilePath follows symbolic links and is empty for a missing file, so it is used only
  // when the file exists.
  if (info.exists()) return info.canonicalFilePath();
  // For a file not yet made, only its folder is resolved. When that folder is missing too,
  // canonicalPath is empty and the cleaned absolute path is compared instead.
  const QString folder = info.absoluteDir().canonicalPath();
  return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                          : folder + u'/' + info.fileName();
}

// The same file under another name (a hard link, or a path the resolution
// above did not make equal).
bool SameInode(const QString& a, const QString& b) {
  struct stat sa;
  struct stat sb;
  // Both stats must succeed, so a file that does not exist yet never matches here and is left to
  // the ResolvedPath comparison.
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

QString AppPaths::OwnFileAt(const QString& path) const {
  if (path.isEmpty()) return {};
  // settings_file follows the executable's name while WindowSettingsFile is always tolvane.ini, so
  // both are listed.
  QStringList own = {CatalogueFile(), LibraryFile(), settings_file, WindowSettingsFile(),
                     ShudianTemplateFile()};
  // Each database's side files carry these suffixes; writing over one would damage the database as
  // surely as writing over the file itself.
  for (const QString& db : {CatalogueFile(), LibraryFile()}) {
    own << db + QStringLiteral("-journal") << db + QStringLiteral("-wal")
        << db + QStringLiteral("-shm");
  }
  // Both spellings of the list template are listed, whichever of them TemplateFile finds or would
  // create.
  for (const char* name : {"开票清单模板.xlsx", "开票清单模板.xls"}) {
    own << TemplateFile(QString::fromUtf8(name));
  }
  // With --home the running program lives in another folder, so its executables and the 数电
  // template are guarded there as well.
  for (const QString& folder : {program_folder, executable_folder}) {
    if (folder.isEmpty()) continue;
    own << folder + ShudianTemplateFileName() << folder + QStringLiteral("tolvane")
        << folder + QStringLiteral("tolvane-cli") << folder + executable_name;
  }
  const QString target = ResolvedPath(path);
  for (const QString& file : own) {
    // The own file's name is returned, not the user's path, for OwnFileRefusedMessage. The first
    // match wins.
    if (ResolvedPath(file) == target || SameInode(file, path)) return FileNamePart(file);
  }
  return {};
}

QString OwnFileRefusedMessage(const QString& own, const QString& path) {
  return QStringLiteral("输出文件会覆盖程序自己的文件 %1，请换一个文件名：%2").arg(own, path);
}

QString SettingsFilePath(const QString& program_file) {
  const QString name = FileNamePart(program_file);
  // The name is split off first so that a dot in a folder is never taken as an extension. For
  // example, "/opt/v2.0/tolvane" keeps "/opt/v2.0/" and only "tolvane" becomes "tolvane.ini".
  return program_file.left(program_file.size() - name.size()) +
         ReplaceExtension(name, QStringLiteral(".ini"));
}

AppPaths AppPaths::Resolve(const QString& home, const QString& executable_path) {
  AppPaths paths;
  const QFileInfo exe(executable_path);
  paths.executable_name = exe.fileName().isEmpty() ? QStringLiteral("tolvane") : exe.fileName();
  QString explicit_home = home;
  // The explicit argument wins, and the environment variable is read only when it is empty.
  if (explicit_home.isEmpty()) explicit_home = qEnvironmentVariable("TOLVANE_HOME");
  if (!explicit_home.isEmpty()) {
    paths.program_folder = WithSeparator(explicit_home);
    paths.data_folder = paths.program_folder;
  } else {
    paths.program_folder = WithSeparator(exe.absolutePath());
    paths.data_folder = paths.program_folder;
    // Only the executable's folder is probed: an explicit home is used for everything, writable or
    // not.
    if (!FolderWritable(paths.program_folder)) {
      const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
      if (!user.isEmpty()) {
        // The folder is made now so that later writes of custom.dll and the settings find it. When
        // the location is empty, data stays in the program folder.
        QDir().mkpath(user);
        paths.data_folder = WithSeparator(user);
      }
    }
  }
  // Left empty without an executable path, because absolutePath of an empty path would name the
  // current directory.
  if (!executable_path.isEmpty()) paths.executable_folder = WithSeparator(exe.absolutePath());
  paths.settings_file = SettingsFilePath(paths.data_folder + paths.executable_name);
  return paths;
}

QString AppPaths::TemplateFile(const QString& name) const {
  for (const QString& folder : {program_folder, executable_folder}) {
    // The program folder is tried before the executable's folder. When neither holds the file, the
    // program folder's path is returned anyway, so callers still have a path to name.
    if (!folder.isEmpty() && QFileInfo::exists(folder + name)) return folder + name;
  }
  return program_folder + name;
}

QString DesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // A missing location or one that is not a folder gives empty text rather than a path to a folder
  // that does not exist.
  if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) return {};
  return WithSeparator(desktop);
}

QString ProgramVersion(const QString& file_version) {
  if (file_version.isEmpty()) return {};
  const QStringList parts = file_version.split(u'.');
  bool ok_major = false;
  // ok_minor starts true so that a one-part text such as "3" gives "3.0" without a minor to parse.
  bool ok_minor = true;
  const uint major = parts.value(0).toUInt(&ok_major);
  const uint minor = parts.size() > 1 ? parts.at(1).toUInt(&ok_minor) : 0;
  // Either part failing to parse, or exceeding 0xFFFF, gives "-1". For example, "x.y" fails on its
  // major part.
  if (!ok_major || !ok_minor || major > 0xFFFF || minor > 0xFFFF) return QStringLiteral("-1");
  return QStringLiteral("%1.%2").arg(major).arg(minor);
}

QString CompiledVersion() { return QStringLiteral(TOLVANE_VERSION); }

QString HomeArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    // "--home" as the last argument has no value and is skipped. The first usable match is
    // returned.
    if (arg == QStringLiteral("--home") && i + 1 < argc) return QString::fromLocal8Bit(argv[i + 1]);
    // mid(7) skips the seven characters of "--home=". A bare "--home=" gives empty text, which
    // Resolve treats as no home.
    if (arg.startsWith(QStringLiteral("--home="))) return arg.mid(7);
  }
  return {};
}

}  // namespace tolvane
