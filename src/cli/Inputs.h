#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tolvane::cli {

// An input file the readers can open twice (they scan a file, then read its
// records). A regular file is used where it is. Anything else (a pipe such as
// `<(…)` or /dev/stdin, a terminal) can be read only once: it is read once
// here, at most `cap` bytes, into an in-memory file that stays open for the
// rest of the run.
class RereadableInput {
 public:
  RereadableInput(const QString& path, qint64 cap);
  ~RereadableInput();
  RereadableInput(const RereadableInput&) = delete;
  RereadableInput& operator=(const RereadableInput&) = delete;

  // The path to read from; empty when `Error()` says why not.
  const QString& Path() const { return path_; }
  const QString& Error() const { return error_; }

 private:
  QString path_;
  QString error_;
  int memory_fd_ = -1;
};

// The arguments as the program was given them. An argument that is not UTF-8
// (a file name in GBK bytes, as files copied from Windows often have) cannot
// be told apart from another by its decoded text; when it names an existing
// file or folder, it is opened here by its bytes and stands as
// /proc/self/fd/N for the rest of the run.
QStringList ArgumentsByTheirBytes(int argc, char** argv);

// The text to show for an argument taken by ArgumentsByTheirBytes: its bytes
// read as GB18030 when they are a substitute, else the argument itself.
QString ShownArgument(const QString& argument);

// For a substitute: its folder (as /proc/self/fd/M) and its own name read as
// GB18030, so that a file made beside it gets a name of text.
std::optional<std::pair<QString, QString>> SubstituteFolderAndName(const QString& argument);

}  // namespace tolvane::cli
