#pragma once

// Checks of the 数电 template's zip container made on its raw bytes, beside
// what libgsf reads: libgsf neither compares a part's checksum nor notices
// entries that share their bytes, and a part's declared size is only a claim.
#include <QByteArray>
#include <QString>
#include <vector>

namespace tolvane {

struct ZipEntryFacts {
  QString name;  // as stored, '\' taken for '/'
  quint32 crc = 0;
  quint64 compressed = 0;
  quint64 size = 0;  // inflated, as declared
  quint64 local_offset = 0;
};

struct ZipDirectory {
  std::vector<ZipEntryFacts> entries;
  QString error;  // in Chinese; empty when the directory is sound
};

// Reads the central directory of the zip `data`. Refuses (error set) a
// directory that does not lie within the file, an entry whose bytes reach
// beyond the file or into the directory, entries whose bytes overlap (a
// zip bomb that inflates one stream under many names), and Zip64 archives.
ZipDirectory ReadZipDirectory(const uchar* data, qint64 size);

// The zip checksum (CRC-32, polynomial 0xEDB88320) of `bytes`.
quint32 ZipCrc32(QByteArrayView bytes);

// Whether `bytes` is one well-formed XML document.
bool WellFormedXml(const QByteArray& bytes);

// Whether the SHA-256 of `data` is one of the official templates' published
// by the platform (V260401 and V251101).
bool IsOfficialTemplate(const uchar* data, qint64 size);

}  // namespace tolvane
