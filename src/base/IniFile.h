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

  // A missing, unreadable or malformed file reads as having no keys.
  static IniFile Load(const QString& path);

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
  };
  struct Section {
    QString name;  // empty for the lines before the first section
    std::vector<Line> lines;
  };
  std::vector<Section> sections_;
};

}  // namespace tolvane
