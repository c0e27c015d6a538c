#include "base/Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace tolvane {

GbkResult EncodeGbk(const QString& text) {
  GbkResult result;
  QStringEncoder encoder("GBK");
  result.bytes = encoder.encode(text);
  if (!encoder.hasError()) return result;
  // Find the offending character: encode piece by piece.
  result.bytes.clear();
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype len = 1;
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      len = 2;
    }
    QStringEncoder one("GBK");
    const QString piece = text.mid(i, len);
    const QByteArray encoded = one.encode(piece);  // encoding is lazy until converted
    if (one.hasError() || encoded.isEmpty()) {
      result.bad_position = i;
      result.bad_character = piece;
      return result;
    }
    i += len - 1;
  }
  return result;
}

QString DecodeGb18030(const QByteArray& bytes) {
  // Find where a last character is cut short: the decoder would drop it silently.
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  qsizetype complete = n;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x81 || b == 0xFF) {
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      complete = i;
      break;
    }
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second >= 0x30 && second <= 0x39) {
      if (i + 3 >= n) {
        complete = i;
        break;
      }
      i += 4;
    } else {
      i += 2;
    }
  }
  QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes.left(complete));
  if (complete < n) text += QChar(QChar::ReplacementCharacter);
  return text;
}

QByteArray EncodeGb18030(const QString& text) {
  QStringEncoder encoder("GB18030");
  return encoder.encode(text);
}

}  // namespace tolvane
