#pragma once

#include <QString>
#include <QStringView>
#include <cstring>
#include <unordered_map>

namespace tolvane {

// Removes characters with code <= 32 at both ends and nothing else: the
// ideographic space U+3000 stays, unlike QString::trimmed().
QString Trim(const QString& text);

// Empty, or empty once trimmed.
bool IsBlank(const QString& text);
// Hashing for caches keyed by short texts (codes, rates) that are looked up
// once per line: FNV-1a over the UTF-16 units, cheaper than qHash there.
// Deliberately not noexcept: libstdc++ then keeps each key's hash in its node,
// and a look-up compares those instead of hashing every key of the bucket it
// walks again (a code the catalogue lacks walks a whole bucket).
struct TextHash {
  size_t operator()(QStringView text) const {
    size_t h = 14695981039346656037ULL;
    for (const QChar c : text) {
      h = (h ^ c.unicode()) * 1099511628211ULL;
    }
    return h;
  }
};
struct TextEqual {
  bool operator()(QStringView a, QStringView b) const noexcept {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(QChar)) == 0;
  }
};
template <class Value>
using TextMap = std::unordered_map<QString, Value, TextHash, TextEqual>;

// A tax code as files carry it: its first 19 characters, padded with zeros.
QString CodeOf19Digits(QStringView code);
// Digits only, fewer than 19: a code that CodeOf19Digits pads.
bool IsShortDigitCode(QStringView code);

// Everything up to and including the last '\\', '/' or ':' (empty if none).
QString FolderPart(const QString& path);
// Everything after the last '\\', '/' or ':'.
QString FileNamePart(const QString& path);
// Replaces the extension (from the last '.' of the file name on) or appends one.
QString ReplaceExtension(const QString& file_name, const QString& extension);

}  // namespace tolvane
