// The first reader: picks the reader by what the file really is.
#include "saleslist/workbook/Workbook.h"

#include <QDateTime>
#include <QFileInfo>
#include <mutex>
#include <optional>

#include "saleslist/workbook/BiffReader.h"
#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/XlsxReader.h"

namespace tolvane {

using namespace wb;

namespace {

// The last file the first reader refused as built to exhaust a reader, known
// by its path, size and time of change, so that the fallback does not spend
// a LibreOffice run on the same bytes.
struct Refusal {
  QString path;
  qint64 size = -1;
  QDateTime modified;
  QString message;
};

Refusal Identify(const QString& path) {
  const QFileInfo info(path);
  return {info.absoluteFilePath(), info.size(), info.lastModified(), QString()};
}

std::mutex refusal_mutex;
std::optional<Refusal> last_refusal;

SheetData ReadByFormat(const QString& path);

}  // namespace

namespace wb {

std::optional<QString> RefusedAsHostile(const QString& path) {
  const Refusal now = Identify(path);
  const std::lock_guard lock(refusal_mutex);
  if (!last_refusal || last_refusal->path != now.path || last_refusal->size != now.size ||
      last_refusal->modified != now.modified) {
    return std::nullopt;
  }
  return last_refusal->message;
}

}  // namespace wb

SheetData ReadFirstSheet(const QString& path) {
  try {
    return ReadByFormat(path);
  } catch (const HostileWorkbookError& e) {
    Refusal refusal = Identify(path);
    refusal.message = e.Message();
    const std::lock_guard lock(refusal_mutex);
    last_refusal = std::move(refusal);
    throw;
  }
}

namespace {

SheetData ReadByFormat(const QString& path) {
  const FileBytes file(path);
  switch (DetectFormat(file)) {
    case Format::Xlsx: {
      const ZipPackage zip(file);
      return ReadXlsx(zip, path, SheetChoice::First, ExtentRule::ToLastCell);
    }
    case Format::Biff8:
    case Format::Biff5: {
      static const char kOle[] = {char(0xD0), char(0xCF), 0x11, char(0xE0)};
      if (!file.StartsWith(kOle, 4)) {
        // A bare workbook stream, without the compound file around it.
        const QByteArray stream = QByteArray::fromRawData(
            reinterpret_cast<const char*>(file.Data()), qsizetype(file.Size()));
        return ReadBiff(stream, path);
      }
      const OleStorage ole(file);
      GsfRef stream = OpenWorkbookStream(ole);
      if (!stream) throw WorkbookError(Messages::NotWorkbook(path));
      // A stream cannot hold more than the file it lies in.
      return ReadBiff(OleStorage::ReadAll(stream.Input(), file.Size(), path), path);
    }
    case Format::EncryptedOoxml:
      throw WorkbookError(Messages::Encrypted(path));
    case Format::Xlsb:
      throw WorkbookError(Messages::Binary(path));
    case Format::Ods:
      throw WorkbookError(Messages::OpenDocument(path));
    case Format::BiffOld:
      throw WorkbookError(Messages::OldExcel(path));
    case Format::Damaged:
      throw WorkbookError(Messages::Damaged(path));
    case Format::OtherZip:
    case Format::OtherOle:
    case Format::Unknown:
      break;
  }
  throw WorkbookError(Messages::NotWorkbook(path));
}

}  // namespace

SheetData ReadNamedSheet(const QString& path, const QString& sheet_name) {
  const FileBytes file(path);
  if (DetectFormat(file) != Format::Xlsx) throw WorkbookError(Messages::NotWorkbook(path));
  const ZipPackage zip(file);
  return ReadXlsx(zip, path, SheetChoice::Named, ExtentRule::ToLastCell, sheet_name);
}

}  // namespace tolvane
