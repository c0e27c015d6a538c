#pragma once

// Inside the readers: the file, its container (zip or OLE2 compound file,
// both through libgsf), what kind of workbook it is, and the error texts.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GsfInput GsfInput;
typedef struct _GsfInfile GsfInfile;

namespace tolvane::wb {

// The texts the user sees when a workbook cannot be read.
struct Messages {
  static QString CannotOpen(const QString& path);
  static QString Empty(const QString& path);
  static QString Damaged(const QString& path);
  static QString Encrypted(const QString& path);
  static QString NotWorkbook(const QString& path);
  static QString OldExcel(const QString& path);
  static QString Binary(const QString& path);
  static QString OpenDocument(const QString& path);
  static QString NoSheet(const QString& path);
  static QString TooLarge(const QString& path);
  static QString TooDeep(const QString& path, int depth);
  static QString CellTooLong(const QString& path, qsizetype chars);
};

// What a file really is, by its bytes.
enum class Format {
  Xlsx,            // Office Open XML workbook (.xlsx, .xlsm, .xltx, Strict)
  Xlsb,            // Excel binary workbook in a zip
  Ods,             // OpenDocument spreadsheet
  Biff8,           // Excel 97-2003 in an OLE2 file
  Biff5,           // Excel 5.0/95 in an OLE2 file
  BiffOld,         // Excel 2.x-4.0 worksheet (a bare BIFF2-4 stream)
  EncryptedOoxml,  // OLE2 file holding an encrypted Office Open XML package
  OtherZip,        // a zip that is no spreadsheet
  OtherOle,        // an OLE2 file without a workbook stream (a Word document...)
  Damaged,         // a zip or OLE2 file whose container does not open, or a
                   // workbook stream that does not start like one
  Unknown,
};

// The whole file, mapped into memory for as long as a reader needs it.
class FileBytes {
 public:
  explicit FileBytes(const QString& path);  // throws WorkbookError
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  const QString& Path() const { return path_; }
  const uchar* Data() const { return data_; }
  qint64 Size() const { return size_; }
  bool StartsWith(const char* magic, int length) const;
  // A libgsf view of the bytes (a new reference).
  GsfInput* NewInput() const;

 private:
  QString path_;
  QFile file_;
  QByteArray copy_;  // when the file cannot be mapped
  const uchar* data_ = nullptr;
  qint64 size_ = 0;
};

// Owns one GObject reference.
class GsfRef {
 public:
  GsfRef() = default;
  explicit GsfRef(void* object) : object_(object) {}
  ~GsfRef();
  GsfRef(GsfRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  GsfRef& operator=(GsfRef&& other) noexcept;
  GsfRef(const GsfRef&) = delete;
  GsfRef& operator=(const GsfRef&) = delete;
  void* Get() const { return object_; }
  GsfInput* Input() const { return static_cast<GsfInput*>(object_); }
  GsfInfile* Infile() const { return static_cast<GsfInfile*>(object_); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void* object_ = nullptr;
};

// Reads a libgsf stream from its start as a QIODevice, so QXmlStreamReader
// pulls a part in pieces instead of holding it whole.
class GsfDevice : public QIODevice {
 public:
  // `limit`: bytes at most, against parts that unpack to absurd sizes.
  GsfDevice(GsfRef input, qint64 limit);
  bool isSequential() const override { return true; }
  bool OverLimit() const { return over_limit_; }
  bool ReadFailed() const { return read_failed_; }

 protected:
  qint64 readData(char* data, qint64 max_size) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  GsfRef input_;
  qint64 limit_;
  qint64 done_ = 0;
  bool over_limit_ = false;
  bool read_failed_ = false;
};

// The parts of a zip package by name. Names are matched the way Office
// matches them: letter case ignored, '\' taken for '/', no leading '/'.
class ZipPackage {
 public:
  ZipPackage(const FileBytes& file);  // throws WorkbookError (damaged)
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  bool Has(const QString& part) const;
  // A new stream of the part, or an empty reference when it is missing or
  // cannot be opened. Throws WorkbookError (damaged) when the package holds
  // the name twice: which of the two is meant cannot be told.
  GsfRef Open(const QString& part) const;
  QStringList Names() const;
  // The same package opened again over the same bytes, for another thread:
  // the streams of one package may not be read from two threads. The file
  // has to outlive it, as it outlives this one.
  std::unique_ptr<ZipPackage> Reopen() const;

  // The key a part name is looked up by.
  static QString Normalize(const QString& part);

 private:
  struct Entry {
    GsfInfile* folder;  // borrowed from folders_
    int index;
  };
  void Walk(GsfInfile* folder, const QString& prefix, int depth);

  const FileBytes& file_;
  QString path_;
  GsfRef zip_;
  std::vector<GsfRef> folders_;
  QSet<QString> twice_exact_;
  QSet<QString> twice_folded_;
  QHash<QString, Entry> exact_;   // by name with '/' separators and no leading '/'
  QHash<QString, Entry> folded_;  // the same names in lower case
  QStringList names_;
};

// The streams at the root of an OLE2 compound file.
class OleStorage {
 public:
  explicit OleStorage(const FileBytes& file);  // throws WorkbookError (damaged)
  // The stream of that name, letter case ignored; empty when absent.
  GsfRef Open(const QString& name) const;
  bool Has(const QString& name) const;
  // A whole stream, never longer than `limit` bytes; throws when it would be
  // or when it cannot be read.
  static QByteArray ReadAll(GsfInput* stream, qint64 limit, const QString& path);

 private:
  GsfRef ole_;
  QStringList names_;
};

// The workbook stream of an OLE2 file: "Workbook" (BIFF8) before "Book" (BIFF5).
GsfRef OpenWorkbookStream(const OleStorage& ole);

// BIFF version of a workbook stream by its first BOF record: 8, 5, 4, 3, 2, or 0
// when the stream does not start with one.
int BiffVersionOf(const QByteArray& stream_start);

// What the file is. Opens the container to tell; throws WorkbookError only
// when the file cannot be opened at all.
Format DetectFormat(const FileBytes& file);

// Whether an OLE2 workbook needs a password: an encrypted package, or a
// FILEPASS record among the workbook's global records.
bool IsEncryptedOle(const FileBytes& file);

// Locates the workbook part of an OOXML package by its relationships; empty
// when there is none.
QString FindOfficeDocument(const ZipPackage& zip);

// The message the first reader refused this very file with (same path, size
// and time of change) when it refused it as built to exhaust a reader; the
// fallback then refuses it too instead of running LibreOffice on it.
std::optional<QString> RefusedAsHostile(const QString& path);

// Makes sure libgsf is set up and its console warnings are quiet.
void InitGsf();

}  // namespace tolvane::wb
