/*
 * Builds zip archives in memory: each part is deflated and written as a local header plus data,
 * followed by a central directory whose entries repeat the header's checksum and sizes, then an
 * end record. A part may carry a fault that ends up in both the header and the directory.
 */
#pragma once

// Writes zip packages with deliberate faults, for the tests of the template
// checks: a wrong checksum or size in the directory, an entry that shares
// another's bytes.
#include <zlib.h>

#include <QByteArray>
#include <QList>
#include <QString>

namespace tolvane::test {

struct ZipPart {
  QString name;
  QByteArray bytes;
  quint32 crc_xor = 0;     // flips bits of the stored checksum
  qint64 declared = -1;    // the inflated size stored, when not the real one
  // Must name an earlier part, since ZipOf looks it up among the parts already written.
  int same_bytes_as = -1;  // an entry of no bytes of its own: another's local header
};

// Level 1 with a window of -15 gives raw deflate data with no zlib header or trailer, as zip
// entries hold; deflateBound sizes the buffer so one Z_FINISH call finishes, and the buffer is
// then cut to total_out.
inline QByteArray RawDeflate(const QByteArray& in) {
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(qsizetype(deflateBound(&z, uLong(in.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

// u16 and u32 write little-endian fields. Only the checksum and the inflated size can be faked;
// the stored compressed size is always the real length of the deflated data.
inline QByteArray ZipOf(const QList<ZipPart>& parts) {
  const auto u16 = [](QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
  };
  const auto u32 = [&](QByteArray& b, quint32 v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
  };
  QByteArray file;
  QByteArray directory;
  QList<quint32> offsets;
  QList<QByteArray> packed;
  for (const ZipPart& p : parts) {
    const QByteArray name = p.name.toUtf8();
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(p.bytes.constData()),
                                      uInt(p.bytes.size()))) ^
                        p.crc_xor;
    const quint32 size = quint32(p.declared >= 0 ? p.declared : p.bytes.size());
    quint32 offset = quint32(file.size());
    QByteArray data;
    // A shared entry writes no local header of its own; it reuses the earlier part's offset and
    // compressed data, so its directory sizes match those bytes.
    if (p.same_bytes_as >= 0) {
      offset = offsets.at(p.same_bytes_as);
      data = packed.at(p.same_bytes_as);
    } else {
      data = RawDeflate(p.bytes);
      u32(file, 0x04034b50);
      // Version 20, flag 0x0800 for UTF-8 names, method 8 (deflate), then fixed time and date
      // fields.
      u16(file, 20), u16(file, 0x0800), u16(file, 8), u16(file, 0), u16(file, 0x21);
      u32(file, crc), u32(file, quint32(data.size())), u32(file, size);
      u16(file, quint32(name.size())), u16(file, 0);
      file += name;
      file += data;
    }
    offsets << offset;
    packed << data;
    u32(directory, 0x02014b50);
    u16(directory, 20), u16(directory, 20), u16(directory, 0x0800), u16(directory, 8);
    u16(directory, 0), u16(directory, 0x21);
    u32(directory, crc), u32(directory, quint32(data.size())), u32(directory, size);
    u16(directory, quint32(name.size())), u16(directory, 0), u16(directory, 0);
    u16(directory, 0), u16(directory, 0), u32(directory, 0), u32(directory, offset);
    directory += name;
  }
  const quint32 directory_offset = quint32(file.size());
  file += directory;
  // The end record gives the entry count twice, for this disk and in total, then the directory's
  // size and offset.
  u32(file, 0x06054b50);
  u16(file, 0), u16(file, 0), u16(file, quint32(parts.size())), u16(file, quint32(parts.size()));
  u32(file, quint32(directory.size())), u32(file, directory_offset), u16(file, 0);
  return file;
}

}  // namespace tolvane::test
