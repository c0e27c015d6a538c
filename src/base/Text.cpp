/*
 * Small text helpers for trimming and testing blanks, building fixed-width digit codes, and
 * splitting or renaming file paths without Qt's path classes. A blank is any UTF-16 unit at or
 * below U+0020, and the path separators are '\\', '/' and ':' on every system.
 */
#include "base/Text.h"

#include <algorithm>

namespace tolvane {

QString Trim(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin).unicode() <= 32) ++begin;
  while (end > begin && text.at(end - 1).unicode() <= 32) --end;
  // Nothing was cut, so the original string comes back without a copy.
  if (begin == 0 && end == text.size()) return text;
  return text.mid(begin, end - begin);
}

bool IsBlank(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() > 32) return false;
  }
  return true;
}

bool IsShortDigitCode(QStringView code) {
  // Accepts only 1 to 18 ASCII digits.
  if (code.isEmpty() || code.size() >= 19) return false;
  return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString CodeOf19Digits(QStringView code) {
  constexpr qsizetype kDigits = 19;
  // Pads on the right: "123" gives "1230000000000000000", and a longer code is cut to 19
  // characters.
  QString out(kDigits, u'0');
  const qsizetype n = std::min(code.size(), kDigits);
  std::copy_n(code.data(), n, out.data());
  return out;
}

static qsizetype LastSeparator(const QString& path) {
  qsizetype pos = -1;
  for (qsizetype i = 0; i < path.size(); ++i) {
    const QChar c = path.at(i);
    if (c == u'\\' || c == u'/' || c == u':') pos = i;
  }
  return pos;
}

// The separator stays with the folder: "C:\\a\\b.txt" gives "C:\\a\\", and a name with no
// separator gives an empty folder.
QString FolderPart(const QString& path) { return path.left(LastSeparator(path) + 1); }

QString FileNamePart(const QString& path) { return path.mid(LastSeparator(path) + 1); }

QString ReplaceExtension(const QString& file_name, const QString& extension) {
  const qsizetype dot = file_name.lastIndexOf(u'.');
  // The extension must bring its own dot: ("a.b.txt", ".pdf") gives "a.b.pdf", and ("readme",
  // ".txt") gives "readme.txt".
  if (dot < 0) return file_name + extension;
  return file_name.left(dot) + extension;
}

}  // namespace tolvane
