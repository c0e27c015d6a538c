#include "workflow/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "base/Text.h"
#include "invoice/ShudianWorkbook.h"

namespace tolvane {

namespace {
QString WithSeparator(QString folder) {
  folder = QDir::cleanPath(QDir(folder).absolutePath());
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

bool FolderWritable(const QString& folder) {
  QTemporaryFile probe(folder + QStringLiteral(".tolvane-probe-XXXXXX"));
  return probe.open();
}
}  // namespace

QString AppPaths::ShudianTemplateFile() const { return program_folder + ShudianTemplateFileName(); }

QString SettingsFilePath(const QString& program_file) {
  const QString name = FileNamePart(program_file);
  return program_file.left(program_file.size() - name.size()) +
         ReplaceExtension(name, QStringLiteral(".ini"));
}

AppPaths AppPaths::Resolve(const QString& home, const QString& executable_path) {
  AppPaths paths;
  const QFileInfo exe(executable_path);
  paths.executable_name = exe.fileName().isEmpty() ? QStringLiteral("tolvane") : exe.fileName();
  QString explicit_home = home;
  if (explicit_home.isEmpty()) explicit_home = qEnvironmentVariable("TOLVANE_HOME");
  if (!explicit_home.isEmpty()) {
    paths.program_folder = WithSeparator(explicit_home);
    paths.data_folder = paths.program_folder;
  } else {
    paths.program_folder = WithSeparator(exe.absolutePath());
    paths.data_folder = paths.program_folder;
    if (!FolderWritable(paths.program_folder)) {
      const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
      if (!user.isEmpty()) {
        QDir().mkpath(user);
        paths.data_folder = WithSeparator(user);
      }
    }
  }
  if (!executable_path.isEmpty()) paths.executable_folder = WithSeparator(exe.absolutePath());
  paths.settings_file = SettingsFilePath(paths.data_folder + paths.executable_name);
  return paths;
}

QString AppPaths::TemplateFile(const QString& name) const {
  for (const QString& folder : {program_folder, executable_folder}) {
    if (!folder.isEmpty() && QFileInfo::exists(folder + name)) return folder + name;
  }
  return program_folder + name;
}

QString DesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) return {};
  return WithSeparator(desktop);
}

QString ProgramVersion(const QString& file_version) {
  if (file_version.isEmpty()) return {};
  const QStringList parts = file_version.split(u'.');
  bool ok_major = false;
  bool ok_minor = true;
  const uint major = parts.value(0).toUInt(&ok_major);
  const uint minor = parts.size() > 1 ? parts.at(1).toUInt(&ok_minor) : 0;
  if (!ok_major || !ok_minor || major > 0xFFFF || minor > 0xFFFF) return QStringLiteral("-1");
  return QStringLiteral("%1.%2").arg(major).arg(minor);
}

QString CompiledVersion() { return QStringLiteral(TOLVANE_VERSION); }

QString HomeArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QStringLiteral("--home") && i + 1 < argc) return QString::fromLocal8Bit(argv[i + 1]);
    if (arg.startsWith(QStringLiteral("--home="))) return arg.mid(7);
  }
  return {};
}

}  // namespace tolvane
