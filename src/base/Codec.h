#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tolvane {

// GBK bytes of `text`, or the position of the first character GBK cannot hold.
struct GbkResult {
  QByteArray bytes;
  std::optional<qsizetype> bad_position;  // index into the text
  QString bad_character;                  // that character (a surrogate pair stays whole)
};
GbkResult EncodeGbk(const QString& text);

// Decodes GBK or GB18030 bytes; malformed bytes become U+FFFD, a truncated last
// byte included (never silently held back).
QString DecodeGb18030(const QByteArray& bytes);

// GB18030 bytes: GBK's bytes for every GBK character, four-byte forms for the rest.
QByteArray EncodeGb18030(const QString& text);

}  // namespace tolvane
