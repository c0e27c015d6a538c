#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace tolvane {

// GBK bytes of `text`, or the position of the first character GBK cannot hold.
struct GbkResult {
  QByteArray bytes;
  std::optional<qsizetype> bad_position;  // index into the text
  QString bad_character;                  // that character (a surrogate pair stays whole)
};
GbkResult EncodeGbk(const QString& text);

// The GBK length of many texts, as EncodeGbk would give it. GBK has no shift
// state, so a text's length is the sum of its characters' lengths; each
// character of the Basic Plane is encoded once in the process and remembered
// (for every meter, on any thread), which makes a text's length one table
// look-up per character.
class GbkMeter {
 public:
  GbkMeter();
  // Bytes of `text` in GBK; -1 when a character cannot be held, that character
  // (a surrogate pair whole) then in *bad_character when it is given.
  int Length(QStringView text, QString* bad_character = nullptr);
};

// Decodes GBK or GB18030 bytes; malformed bytes become U+FFFD, a truncated last
// byte included (never silently held back).
QString DecodeGb18030(const QByteArray& bytes);

// GB18030 bytes: GBK's bytes for every GBK character, four-byte forms for the rest.
QByteArray EncodeGb18030(const QString& text);

}  // namespace tolvane
