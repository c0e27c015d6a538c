/*
 * Reads a zip archive's end record and central directory straight from its bytes, following each
 * directory entry to its local header and checking every offset against the file before reading.
 * The result is either a list of entry facts or an error message, never both: any refusal returns
 * a fresh ZipDirectory whose only content is the error. Alongside it are the zip CRC-32, a check
 * that bytes parse as XML with a root element, and a comparison of a file's SHA-256 against a
 * fixed list.
 */
#include "invoice/TemplateZip.h"

#include <QCryptographicHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <utility>

namespace tolvane {

namespace {

// Little-endian reads, the byte order zip uses for its integers; the caller must have checked that
// the 2 or 4 bytes lie inside the buffer.
quint16 U16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 U32(const uchar* p) {
  return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Fixed sizes of the end record, a central directory header and a local header, each without its
// variable-length name, extra and comment fields.
constexpr qint64 kEndRecord = 22;
constexpr qint64 kCentralHeader = 46;
constexpr qint64 kLocalHeader = 30;

ZipDirectory Refuse(const QString& why) {
  ZipDirectory d;
  d.error = why;
  return d;
}

}  // namespace

ZipDirectory ReadZipDirectory(const uchar* data, qint64 size) {
  const QString damaged = QStringLiteral("压缩包的目录已损坏。");
  if (!data || size < kEndRecord) return Refuse(damaged);
  // The end record is within the last 64 KB + 22 bytes (its comment).
  qint64 end = -1;
  // Scans backwards from the last place a record could start, at most 0xFFFF bytes further back
  // (the longest comment). The first signature whose declared comment still fits inside the file
  // wins, so a stray signature inside a comment that runs past the end is skipped.
  for (qint64 at = size - kEndRecord; at >= 0 && at >= size - kEndRecord - 0xFFFF; --at) {
    if (U32(data + at) == 0x06054b50u && at + kEndRecord + U16(data + at + 20) <= size) {
      end = at;
      break;
    }
  }
  if (end < 0) return Refuse(damaged);
  const uchar* e = data + end;
  const quint64 count = U16(e + 10);
  const quint64 dir_size = U32(e + 12);
  const quint64 dir_offset = U32(e + 16);
  // An all-ones count, size or offset means the real value is in a Zip64 record, which this reader
  // does not parse.
  if (count == 0xFFFF || dir_size == 0xFFFFFFFFu || dir_offset == 0xFFFFFFFFu) {
    return Refuse(QStringLiteral("不支持 Zip64 格式的模板。"));
  }
  // The directory must end at or before the end record; checking this once keeps every later read
  // inside the buffer.
  if (dir_offset + dir_size > quint64(end)) return Refuse(damaged);
  ZipDirectory d;
  std::vector<std::pair<quint64, quint64>> spans;  // [begin, end) of each entry's bytes
  quint64 at = dir_offset;
  for (quint64 i = 0; i < count; ++i) {
    // Each fixed header, and below it its variable fields, must fit inside the directory as the
    // end record declares it.
    if (at + kCentralHeader > dir_offset + dir_size) return Refuse(damaged);
    const uchar* c = data + at;
    if (U32(c) != 0x02014b50u) return Refuse(damaged);
    ZipEntryFacts f;
    f.crc = U32(c + 16);
    f.compressed = U32(c + 20);
    f.size = U32(c + 24);
    const quint64 name_length = U16(c + 28);
    const quint64 extra_length = U16(c + 30);
    const quint64 comment_length = U16(c + 32);
    f.local_offset = U32(c + 42);
    if (f.compressed == 0xFFFFFFFFu || f.size == 0xFFFFFFFFu || f.local_offset == 0xFFFFFFFFu) {
      return Refuse(QStringLiteral("不支持 Zip64 格式的模板。"));
    }
    const quint64 next = at + kCentralHeader + name_length + extra_length + comment_length;
    if (next > dir_offset + dir_size) return Refuse(damaged);
    f.name = QString::fromUtf8(reinterpret_cast<const char*>(c + kCentralHeader),
                               qsizetype(name_length));
    f.name.replace(u'\\', u'/');
    // The entry's own bytes: its local header, then the compressed data.
    if (f.local_offset + kLocalHeader > dir_offset) return Refuse(damaged);
    const uchar* l = data + f.local_offset;
    if (U32(l) != 0x04034b50u) return Refuse(damaged);
    const quint64 begin = f.local_offset;
    // The local header carries its own name and extra lengths, which may differ from the central
    // ones, so the span is measured from the local fields.
    const quint64 stop = begin + kLocalHeader + U16(l + 26) + U16(l + 28) + f.compressed;
    if (stop > dir_offset) return Refuse(damaged);
    spans.emplace_back(begin, stop);
    d.entries.push_back(std::move(f));
    at = next;
  }
  // Sorted by start, overlap only needs checking between neighbours. For example, [0,100) and
  // [50,150) are refused because 50 < 100, while [0,100) and [100,180) only touch and pass.
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) {
      return Refuse(QStringLiteral("压缩包中有相互重叠的条目（可能是恶意构造的文件）。"));
    }
  }
  return d;
}

quint32 ZipCrc32(QByteArrayView bytes) {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      // Builds the standard reflected CRC-32 table for polynomial 0xEDB88320 once, on first use.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  quint32 crc = 0xFFFFFFFFu;
  // One table lookup per byte, starting from all ones and inverting at the end, so empty input
  // gives 0.
  for (const char ch : bytes) crc = table[(crc ^ uchar(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool WellFormedXml(const QByteArray& bytes) {
  QXmlStreamReader reader(bytes);
  bool root = false;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement) root = true;
  }
  // Requires at least one start element and no reader error, so empty input or a bare declaration
  // gives false.
  return root && !reader.hasError();
}

bool IsOfficialTemplate(const uchar* data, qint64 size) {
  static const char* const kOfficial[] = {
      "e7dfd8bf3e13e40039a680b030e9f5ebf908f37cdfeb562f8ea51e94290a59ef",  // V260401
      "a4e68b78cdc264a7446683151b8b9d2cf53bc95d26e6052097bd1b7e10a6bfeb",  // V251101
  };
  // toHex yields lower-case hex, so the listed digests must be lower case to match.
  const QByteArray hash =
      QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256).toHex();
  for (const char* official : kOfficial) {
    if (hash == official) return true;
  }
  return false;
}

}  // namespace tolvane
