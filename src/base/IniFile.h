#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tolvane {

// A Windows profile (INI) file: sections and keys match without regard to
// letter case, values are read up to 2047 bytes, and a write keeps every other
// line of the file as it was. Text is GB18030 on disk (GBK for GBK characters).
class IniFile {
 public:
  static constexpr int kMaxValueBytes = 2047;
  // A settings file holds a few dozen keys; anything far larger is not one,
  // and reading it whole would cost every start its size in memory.
  static constexpr qint64 kMaxFileBytes = qint64(1) << 20;

  // A missing file reads as having no keys. Only a regular file is read (a
  // FIFO or device in its place would block or never end). A line that is
  // not text (a NUL byte, bytes that are no GB18030) is skipped and kept
  // as it was for a later Save; the other lines are read. A file that is not
  // read at all (too large, not a regular file, unreadable) is never
  // replaced by Save.
  static IniFile Load(const QString& path);

  // What the reading skipped or refused, one Chinese sentence a line;
  // empty when the file was read whole.
  QString Note() const { return notes_.join(u'\n'); }

  std::optional<QString> Value(const QString& section, const QString& key) const;
  QString Value(const QString& section, const QString& key, const QString& fallback) const;
  // Creates the section or key when missing; replaces the value otherwise.
  void SetValue(const QString& section, const QString& key, const QString& value);

  QByteArray ToBytes() const;
  // Replaces the file as a whole (ReplaceFileAtomically), so a failed write
  // leaves the old file whole. Throws Error "无法写入文件 %s", followed
  // on a second line by the system's reason.
  void Save(const QString& path) const;

 private:
  struct Line {
    QString text;  // the raw line, for lines that are not key=value
    QString key;   // empty for raw lines
    QString value;
    QByteArray bytes;  // a line skipped as not text: written back unchanged
  };
  struct Section {
    QString name;  // empty for the lines before the first section
    std::vector<Line> lines;
  };
  std::vector<Section> sections_;
  QStringList notes_;
  QString unread_path_;  // set when an existing file could not be read
};

}  // namespace tolvane
