#include "base/Codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <atomic>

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

namespace {

// Per character of the Basic Plane: 0 not yet known, -1 none, else its GBK
// bytes. Any thread may find a character out; all find the same value.
std::atomic<signed char> gbk_lengths[0x10000];

}  // namespace

GbkMeter::GbkMeter() = default;

int GbkMeter::Length(QStringView text, QString* bad_character) {
  const qsizetype n = text.size();
  const char16_t* p = text.utf16();
  int total = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i];
    if (c < 0x80) {
      ++total;
      continue;
    }
    if (QChar::isSurrogate(c)) {
      // Outside the Basic Plane (or half a pair): rare enough to encode each time.
      const qsizetype len =
          QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]) ? 2 : 1;
      const QString piece = text.sliced(i, len).toString();
      // Half a pair encodes to nothing on its own; in a text it is an error.
      const GbkResult r = EncodeGbk(piece);
      if (r.bad_position || r.bytes.isEmpty()) {
        if (bad_character) *bad_character = piece;
        return -1;
      }
      total += int(r.bytes.size());
      i += len - 1;
      continue;
    }
    signed char known = gbk_lengths[c].load(std::memory_order_relaxed);
    if (known == 0) {
      const GbkResult r = EncodeGbk(QString(QChar(c)));
      known = r.bad_position || r.bytes.isEmpty() ? -1 : static_cast<signed char>(r.bytes.size());
      gbk_lengths[c].store(known, std::memory_order_relaxed);
    }
    if (known < 0) {
      if (bad_character) *bad_character = QString(QChar(c));
      return -1;
    }
    total += known;
  }
  return total;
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
