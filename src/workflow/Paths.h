#pragma once

#include <QString>

namespace tolvane {

// Where the program's files live. The program folder holds the executable,
// data.dll and the templates; custom.dll and the settings file go beside them
// unless that folder is not writable (a system-wide install), in which case
// they go to the user's data folder. `--home DIR` or TOLVANE_HOME names the
// program folder explicitly and is then used for everything.
struct AppPaths {
  QString program_folder;     // ends with '/'
  QString data_folder;        // for custom.dll and the settings file, ends with '/'
  QString settings_file;      // the executable's name with ".ini"
  QString executable_name;    // e.g. "tolvane"
  QString executable_folder;  // the running program's folder, ends with '/'; may be empty

  // A template workbook: a program file, found in the program folder or, when
  // `--home` points elsewhere, beside the running program.
  QString TemplateFile(const QString& name) const;

  QString CatalogueFile() const { return program_folder + QStringLiteral("data.dll"); }
  QString LibraryFile() const { return data_folder + QStringLiteral("custom.dll"); }
  // The e-invoice platform's batch-import template, shipped beside the program.
  QString ShudianTemplateFile() const;
  // The window's settings file (tolvane.ini), which tolvane-cli reads too.
  QString WindowSettingsFile() const;

  // When `path` is one of the program's own files (the databases and their
  // journals, the settings files, the templates, the executables), its name,
  // else empty. Paths are compared as the system resolves them: through
  // symbolic links, "..", and hard links to the same file.
  QString OwnFileAt(const QString& path) const;

  // `home` empty: from TOLVANE_HOME, else from the running executable.
  static AppPaths Resolve(const QString& home, const QString& executable_path);
};

// The message that refuses to write over the program file `own` at `path`.
QString OwnFileRefusedMessage(const QString& own, const QString& path);

// The settings file of a program file: its extension (from the last '.' of the
// file name) replaced by ".ini", or ".ini" appended.
QString SettingsFilePath(const QString& program_file);

// The user's Desktop folder, or empty text when there is none.
QString DesktopFolder();

// "major.minor" of a four-part version text; empty for empty input, "-1" when
// the text is unreadable.
QString ProgramVersion(const QString& file_version);
// The version compiled into the program.
QString CompiledVersion();

// Scans argv for "--home DIR" / "--home=DIR"; empty when absent.
QString HomeArgument(int argc, char** argv);

}  // namespace tolvane
