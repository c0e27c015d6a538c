/*
 * Opens a workbook file and tells which container and format it holds before any reader runs.
 * FileBytes maps the file into memory, or copies it when mapping fails, and hands libgsf in-memory
 * inputs over those bytes. ZipPackage and OleStorage index a ZIP package or an OLE compound file
 * built on such an input, and GsfRef owns each GObject reference handed out. DetectFormat checks
 * the leading magic bytes, then looks inside the container for the parts that tell formats apart,
 * with BiffVersionOf reading a BOF header. The user-facing messages are built here too.
 */
#include "saleslist/workbook/Container.h"

// The parts of libgsf used, not the whole of gsf.h (which brings in GIO and libxml2).
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <QFileInfo>
#include <mutex>

#include "saleslist/workbook/Workbook.h"

namespace tolvane::wb {

namespace {

// Most messages show only the file name; CannotOpen shows the full path.
QString Named(const QString& path) { return QFileInfo(path).fileName(); }

QString Cannot(const QString& path, const QString& why) {
  return QStringLiteral("无法读取工作簿“%1”：%2").arg(Named(path), why);
}

void QuietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {
  // libgsf reports every oddity of a damaged file on the console; the reader
  // turns the outcome into its own message instead.
}

// Caps on the number of entries and on folder nesting, so that a broken ZIP cannot make Walk run
// on without end or recurse too deep.
constexpr int kMaxZipEntries = 100000;
constexpr int kMaxZipDepth = 64;

}  // namespace

QString Messages::CannotOpen(const QString& path) {
  return QStringLiteral("无法打开文件“%1”：文件不存在或无权读取。").arg(path);
}
QString Messages::Empty(const QString& path) {
  return Cannot(path, QStringLiteral("文件是空的。"));
}
QString Messages::Damaged(const QString& path) {
  return Cannot(path, QStringLiteral("文件不完整或已损坏。"));
}
QString Messages::Encrypted(const QString& path) {
  return Cannot(path, QStringLiteral("文件已加密（设有打开密码）。请在Excel中取消密码后再导入。"));
}
QString Messages::NotWorkbook(const QString& path) {
  return Cannot(path, QStringLiteral("它不是Excel工作簿（.xlsx或.xls）。"));
}
QString Messages::OldExcel(const QString& path) {
  return Cannot(path, QStringLiteral(
                          "这是Excel 4.0或更早版本的格式，请在Excel中另存为.xlsx或.xls后再导入。"));
}
QString Messages::Binary(const QString& path) {
  return Cannot(
      path,
      QStringLiteral("这是Excel二进制工作簿（.xlsb），请在Excel中另存为.xlsx或.xls后再导入。"));
}
QString Messages::OpenDocument(const QString& path) {
  return Cannot(path, QStringLiteral("这是OpenDocument表格（.ods），不是Excel工作簿。"));
}
QString Messages::NoSheet(const QString& path) {
  return Cannot(path, QStringLiteral("其中没有工作表。"));
}
QString Messages::TooLarge(const QString& path) {
  return Cannot(path, QStringLiteral("文件中的数据过多。"));
}

QString Messages::TooDeep(const QString& path, int depth) {
  return Cannot(
      path,
      QStringLiteral("文件已损坏：其中的XML元素嵌套超过%1层，不是Excel写出的工作簿。").arg(depth));
}
QString Messages::CellTooLong(const QString& path, qsizetype chars) {
  return Cannot(
      path,
      QStringLiteral("文件已损坏：有单元格的文字超过%1个字符（Excel单元格的上限）。").arg(chars));
}

// call_once runs the setup once, even when several threads reach it. A handler covering every
// level, fatal included, routes these libgsf domains to QuietLog, which drops their messages.
void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:zip", "libgsf:open_pkg"}) {
      g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL), QuietLog,
                        nullptr);
    }
  });
}

// ---------------------------------------------------------------------------

FileBytes::FileBytes(const QString& path) : path_(path), file_(path) {
  // The isFile check gives a directory or a missing path the open message. When mapping fails, the
  // whole file is read into copy_ and data_ points into it, so either way data_ is valid as long
  // as the FileBytes lives. A short read counts as unreadable.
  InitGsf();
  if (!QFileInfo(path).isFile() || !file_.open(QIODevice::ReadOnly)) {
    throw WorkbookError(Messages::CannotOpen(path));
  }
  size_ = file_.size();
  if (size_ == 0) throw WorkbookError(Messages::Empty(path));
  data_ = file_.map(0, size_);
  if (!data_) {
    copy_ = file_.readAll();
    if (copy_.size() != size_) throw WorkbookError(Messages::CannotOpen(path));
    data_ = reinterpret_cast<const uchar*>(copy_.constData());
  }
}

FileBytes::~FileBytes() = default;

bool FileBytes::StartsWith(const char* magic, int length) const {
  // A file shorter than the magic never matches, so memcmp never reads past the end.
  return size_ >= length && memcmp(data_, magic, size_t(length)) == 0;
}

// FALSE tells libgsf not to free the bytes; the input reads this object's memory, which must
// outlive it.
GsfInput* FileBytes::NewInput() const { return gsf_input_memory_new(data_, size_, FALSE); }

// ---------------------------------------------------------------------------

GsfRef::~GsfRef() {
  // Each GsfRef owns one reference and drops it exactly once.
  if (object_) g_object_unref(object_);
}

GsfRef& GsfRef::operator=(GsfRef&& other) noexcept {
  // The self check keeps a self-move from unreffing the object it still holds.
  if (this != &other) {
    if (object_) g_object_unref(object_);
    object_ = other.object_;
    other.object_ = nullptr;
  }
  return *this;
}

// ---------------------------------------------------------------------------

GsfDevice::GsfDevice(GsfRef input, qint64 limit) : input_(std::move(input)), limit_(limit) {
  // Rewinds the input, so a stream already read from is read from its start. Unbuffered, so each
  // read goes straight to readData and the limit counts only bytes actually requested.
  if (input_) gsf_input_seek(input_.Input(), 0, G_SEEK_SET);
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 GsfDevice::readData(char* data, qint64 max_size) {
  // Reads at most 1 MiB per call. Once a read would take the total past limit_, it fails and every
  // later call fails too. Example: with a limit of 3 MiB and 2.5 MiB done, a 1 MiB request gives
  // 3.5 > 3 and fails without reading. It returns 0 only at the true end of the input.
  if (!input_ || read_failed_ || over_limit_) return -1;
  const gsf_off_t remaining = gsf_input_remaining(input_.Input());
  if (remaining <= 0) return 0;  // end of stream
  qint64 n = std::min<qint64>(max_size, qint64(remaining));
  n = std::min<qint64>(n, 1 << 20);
  if (done_ + n > limit_) {
    over_limit_ = true;
    return -1;
  }
  if (!gsf_input_read(input_.Input(), size_t(n), reinterpret_cast<guint8*>(data))) {
    read_failed_ = true;
    return -1;
  }
  done_ += n;
  return n;
}

// ---------------------------------------------------------------------------

ZipPackage::ZipPackage(const FileBytes& file) : file_(file), path_(file.Path()) {
  // A GError is freed and ignored; a null zip alone decides failure. Walk indexes every entry
  // during construction.
  GsfRef source(file.NewInput());
  GError* error = nullptr;
  GsfInfile* zip = gsf_infile_zip_new(source.Input(), &error);
  if (error) g_error_free(error);
  if (!zip) throw WorkbookError(Messages::Damaged(file.Path()));
  zip_ = GsfRef(zip);
  Walk(zip, QString(), 0);
}

ZipPackage::~ZipPackage() = default;

std::unique_ptr<ZipPackage> ZipPackage::Reopen() const {
  // Builds a fresh index over the same FileBytes, which must still be alive.
  return std::make_unique<ZipPackage>(file_);
}

void ZipPackage::Walk(GsfInfile* folder, const QString& prefix, int depth) {
  // Folders stay referenced in folders_, so the folder pointer in each Entry stays valid, while
  // streams are unreffed at once and reopened by index. Each name goes into an exact map and a
  // lowercase map; a second entry with the same key is noted in twice_*, so Open can refuse an
  // ambiguous part rather than pick one. Folders deeper than kMaxZipDepth are kept but not
  // entered.
  const int count = gsf_infile_num_children(folder);
  for (int i = 0; i < count && names_.size() < kMaxZipEntries; ++i) {
    const char* raw = gsf_infile_name_by_index(folder, i);
    if (!raw) continue;
    const QString name = prefix + QString::fromUtf8(raw);
    GsfInput* child = gsf_infile_child_by_index(folder, i);
    if (!child) continue;
    // A plain stream reports -1 children, so only real folders are walked.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      folders_.emplace_back(child);
      if (depth < kMaxZipDepth) Walk(GSF_INFILE(child), name + u'/', depth + 1);
      continue;
    }
    g_object_unref(child);  // opened again when a reader asks for it
    const QString key = Normalize(name);
    const Entry entry{folder, i};
    if (exact_.contains(key)) {
      twice_exact_.insert(key);
    } else {
      exact_.insert(key, entry);
    }
    const QString folded = key.toLower();
    if (folded_.contains(folded)) {
      twice_folded_.insert(folded);
    } else {
      folded_.insert(folded, entry);
    }
    names_ << key;
  }
}

QString ZipPackage::Normalize(const QString& part) {
  // Turns backslashes into slashes and drops leading slashes, so "/xl/workbook.xml" and
  // "xl/workbook.xml" give the same key.
  QString name = part;
  name.replace(u'\\', u'/');
  while (name.startsWith(u'/')) name.remove(0, 1);
  return name;
}

bool ZipPackage::Has(const QString& part) const {
  const QString key = Normalize(part);
  return exact_.contains(key) || folded_.contains(key.toLower());
}

GsfRef ZipPackage::Open(const QString& part) const {
  // The exact name is preferred, and the lowercase map is used only when it has no match. Example:
  // with entries "xl/Workbook.xml" and "xl/workbook.xml", Open("xl/workbook.xml") returns the
  // exact one, while Open("XL/WORKBOOK.XML") throws. A missing part gives an empty GsfRef.
  const QString key = Normalize(part);
  auto it = exact_.constFind(key);
  if (it != exact_.constEnd()) {
    if (twice_exact_.contains(key)) throw WorkbookError(Messages::Damaged(path_));
  } else {
    const QString folded = key.toLower();
    it = folded_.constFind(folded);
    if (it == folded_.constEnd()) return GsfRef();
    if (twice_folded_.contains(folded)) throw WorkbookError(Messages::Damaged(path_));
  }
  return GsfRef(gsf_infile_child_by_index(it->folder, it->index));
}

QStringList ZipPackage::Names() const { return names_; }

// ---------------------------------------------------------------------------

OleStorage::OleStorage(const FileBytes& file) {
  // Lists only the top-level names, with an empty name where libgsf gives none, so a list index
  // always equals the child index.
  GsfRef source(file.NewInput());
  GError* error = nullptr;
  GsfInfile* ole = gsf_infile_msole_new(source.Input(), &error);
  if (error) g_error_free(error);
  if (!ole) throw WorkbookError(Messages::Damaged(file.Path()));
  ole_ = GsfRef(ole);
  const int count = gsf_infile_num_children(ole);
  for (int i = 0; i < count; ++i) {
    const char* raw = gsf_infile_name_by_index(ole, i);
    names_ << (raw ? QString::fromUtf8(raw) : QString());
  }
}

bool OleStorage::Has(const QString& name) const {
  for (const QString& n : names_) {
    if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

GsfRef OleStorage::Open(const QString& name) const {
  // Matches names case-insensitively and passes over storages of that name; the first matching
  // stream is returned.
  for (int i = 0; i < names_.size(); ++i) {
    if (names_.at(i).compare(name, Qt::CaseInsensitive) == 0) {
      GsfInput* child = gsf_infile_child_by_index(ole_.Infile(), i);
      if (child && GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
        g_object_unref(child);  // a storage, not a stream
        continue;
      }
      if (child) return GsfRef(child);
    }
  }
  return GsfRef();
}

QByteArray OleStorage::ReadAll(GsfInput* stream, qint64 limit, const QString& path) {
  // The size is checked against limit before anything is allocated, so a stream's claimed size
  // cannot cost more memory than the caller allows. The stream is read from its start in 64 KiB
  // steps, and a failed read throws.
  const gsf_off_t size = gsf_input_size(stream);
  if (size < 0 || size > limit) throw WorkbookError(Messages::Damaged(path));
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  gsf_input_seek(stream, 0, G_SEEK_SET);
  qint64 done = 0;
  while (done < size) {
    const qint64 n = std::min<qint64>(size - done, 1 << 16);
    if (!gsf_input_read(stream, size_t(n), reinterpret_cast<guint8*>(bytes.data() + done))) {
      throw WorkbookError(Messages::Damaged(path));
    }
    done += n;
  }
  return bytes;
}

GsfRef OpenWorkbookStream(const OleStorage& ole) {
  // Workbook is the BIFF8 stream name and Book the BIFF5 one.
  GsfRef stream = ole.Open(QStringLiteral("Workbook"));
  if (!stream) stream = ole.Open(QStringLiteral("Book"));
  return stream;
}

int BiffVersionOf(const QByteArray& start) {
  // The record type picks BIFF2, 3 or 4; type 0x0809 also needs the version field at bytes 4–5.
  // Example: 09 08 10 00 00 06 is type 0x0809, length 16 and version 0x0600, so 8. A result of 0
  // means no BOF was recognised.
  if (start.size() < 4) return 0;
  const auto u16 = [&](int at) {
    return int(quint8(start[at])) | (int(quint8(start[at + 1])) << 8);
  };
  const int type = u16(0);
  const int length = u16(2);
  switch (type) {
    case 0x0009:
      return 2;
    case 0x0209:
      return 3;
    case 0x0409:
      return 4;
    case 0x0809:
      if (length >= 2 && start.size() >= 6) {
        const int version = u16(4);
        if (version == 0x0500) return 5;
        if (version == 0x0600) return 8;
        // Writers that leave the version empty write BIFF8 records.
        return length >= 16 ? 8 : 5;
      }
      return 0;
    default:
      return 0;
  }
}

bool IsEncryptedOle(const FileBytes& file) {
  // Any WorkbookError while looking counts as not encrypted. The record walk reads only headers
  // and stops at FILEPASS (encrypted), at the first EOF (not encrypted), or at the end of the
  // bytes.
  try {
    OleStorage ole(file);
    if (ole.Has(QStringLiteral("EncryptedPackage")) || ole.Has(QStringLiteral("EncryptionInfo"))) {
      return true;
    }
    GsfRef stream = OpenWorkbookStream(ole);
    if (!stream) return false;
    const QByteArray bytes = OleStorage::ReadAll(stream.Input(), file.Size(), file.Path());
    for (qsizetype pos = 0; pos + 4 <= bytes.size();) {
      const auto type = quint16(quint8(bytes[pos]) | (quint8(bytes[pos + 1]) << 8));
      const auto length = quint16(quint8(bytes[pos + 2]) | (quint8(bytes[pos + 3]) << 8));
      if (type == 0x002F) return true;   // FILEPASS
      if (type == 0x000A) return false;  // the end of the global records
      pos += 4 + length;
    }
  } catch (const WorkbookError&) {
  }
  return false;
}

Format DetectFormat(const FileBytes& file) {
  static const char kZip[] = {'P', 'K', 3, 4};
  static const char kZipEmpty[] = {'P', 'K', 5, 6};
  static const char kOle[] = {char(0xD0), char(0xCF), 0x11, char(0xE0),
                              char(0xA1), char(0xB1), 0x1A, char(0xE1)};
  // In a ZIP, a part found by FindOfficeDocument decides between xlsb and xlsx by its .bin ending;
  // failing that, the ODS parts or the usual workbook part names decide. A readable ZIP with none
  // of these is OtherZip, and an unreadable one is Damaged.
  if (file.StartsWith(kZip, 4) || file.StartsWith(kZipEmpty, 4)) {
    try {
      ZipPackage zip(file);
      const QString document = FindOfficeDocument(zip);
      if (!document.isEmpty()) {
        return document.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive) ? Format::Xlsb
                                                                              : Format::Xlsx;
      }
      if (zip.Has(QStringLiteral("content.xml")) && zip.Has(QStringLiteral("mimetype"))) {
        return Format::Ods;
      }
      if (zip.Has(QStringLiteral("xl/workbook.xml"))) return Format::Xlsx;
      if (zip.Has(QStringLiteral("xl/workbook.bin"))) return Format::Xlsb;
    } catch (const WorkbookError&) {
      return Format::Damaged;
    }
    return Format::OtherZip;
  }
  if (file.StartsWith(kOle, 8)) {
    try {
      // In an OLE file, the encryption streams are checked first, then the BIFF version of the
      // workbook stream.
      OleStorage ole(file);
      if (ole.Has(QStringLiteral("EncryptedPackage")) ||
          ole.Has(QStringLiteral("EncryptionInfo"))) {
        return Format::EncryptedOoxml;
      }
      GsfRef stream = OpenWorkbookStream(ole);
      if (!stream) return Format::OtherOle;
      // Reads only the first 8 bytes, which is enough for BiffVersionOf; a shorter stream is
      // Damaged.
      QByteArray start(8, '\0');
      if (gsf_input_size(stream.Input()) >= 8 &&
          gsf_input_read(stream.Input(), 8, reinterpret_cast<guint8*>(start.data()))) {
        switch (BiffVersionOf(start)) {
          case 8:
            return Format::Biff8;
          case 5:
            return Format::Biff5;
          case 2:
          case 3:
          case 4:
            return Format::BiffOld;
          default:
            break;
        }
      }
      return Format::Damaged;
    } catch (const WorkbookError&) {
      return Format::Damaged;
    }
  }
  // With neither container, the file's own first bytes may be a bare BIFF BOF; otherwise the
  // format is Unknown.
  const QByteArray start(reinterpret_cast<const char*>(file.Data()),
                         qsizetype(std::min<qint64>(file.Size(), 8)));
  switch (BiffVersionOf(start)) {
    case 2:
    case 3:
    case 4:
      return Format::BiffOld;
    case 5:
      return Format::Biff5;
    case 8:
      return Format::Biff8;
    default:
      return Format::Unknown;
  }
}

}  // namespace tolvane::wb
