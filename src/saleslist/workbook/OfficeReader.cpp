// The fallback reader: LibreOffice converts the workbook to .xlsx, which the
// xlsx reader then reads under the fallback's rules (the active sheet, the
// used range as the extent).
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "base/Platform.h"
#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/Workbook.h"
#include "saleslist/workbook/XlsxReader.h"

namespace tolvane {

using namespace wb;

namespace {

// A large workbook takes LibreOffice tens of seconds; a hung one never ends.
constexpr int kConvertSeconds = 180;

QString Cannot(const QString& path, const QString& why) {
  return QStringLiteral("无法读取工作簿“%1”：%2").arg(QFileInfo(path).fileName(), why);
}

// The import filter for what the file really is. Naming it keeps LibreOffice
// from guessing: left to guess, it opens any bytes as text and "converts" them.
QString FilterFor(Format format) {
  switch (format) {
    case Format::Xlsx:
    case Format::EncryptedOoxml:
      return QStringLiteral("Calc MS Excel 2007 XML");
    case Format::Xlsb:
      return QStringLiteral("Calc MS Excel 2007 Binary");
    case Format::Ods:
      return QStringLiteral("calc8");
    case Format::Biff8:
      return QStringLiteral("MS Excel 97");
    case Format::Biff5:
      return QStringLiteral("MS Excel 95");
    case Format::BiffOld:
      return QStringLiteral("MS Excel 4.0");
    case Format::OtherZip:
    case Format::OtherOle:
    case Format::Damaged:
    case Format::Unknown:
      break;
  }
  return QString();
}

struct EndsGroupOnExit {
  platform::ProcessGroup& group;
  QProcess& process;
  ~EndsGroupOnExit() {
    if (process.state() == QProcess::NotRunning) return;
    group.KillAll();
    process.waitForFinished(10000);
  }
};

}  // namespace

SheetData ReadWithOffice(const QString& path, const CancelFlag* cancel) {
  if (const auto refused = RefusedAsHostile(path)) throw HostileWorkbookError(*refused);
  Format format;
  bool encrypted = false;
  {
    const FileBytes file(path);
    format = DetectFormat(file);
    if (format == Format::EncryptedOoxml || format == Format::Biff8 || format == Format::Biff5) {
      encrypted = IsEncryptedOle(file);
    }
  }
  const QString filter = FilterFor(format);
  if (filter.isEmpty()) {
    throw WorkbookError(format == Format::Damaged ? Messages::Damaged(path)
                                                  : Messages::NotWorkbook(path));
  }

  const QString office = platform::FindLibreOffice();
  if (office.isEmpty()) {
    throw WorkbookError(Cannot(
        path, QStringLiteral("本机没有安装LibreOffice，无法改用它读取这个文件。请安装LibreOffice，"
                             "或在Excel中将文件另存为.xlsx后再导入。")));
  }

  QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/tolvane-office-XXXXXX"));
  if (!temp.isValid()) {
    throw WorkbookError(Cannot(path, QStringLiteral("无法建立临时文件夹。")));
  }
  const QString profile = temp.filePath(QStringLiteral("profile"));
  const QString out = temp.filePath(QStringLiteral("out"));
  QDir().mkpath(profile);
  QDir().mkpath(out);

  // A profile of its own per run: LibreOffice runs one instance per profile,
  // and a user's open LibreOffice window would otherwise take the job.
  const QStringList args = {
      QStringLiteral("--headless"),
      QStringLiteral("--norestore"),
      QStringLiteral("--nologo"),
      QStringLiteral("--nodefault"),
      QStringLiteral("--nolockcheck"),
      QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
      QStringLiteral("--convert-to"),
      QStringLiteral("xlsx"),
      QStringLiteral("--outdir"),
      out,
      QStringLiteral("--infilter=") + filter,
      QFileInfo(path).absoluteFilePath(),
  };
  QProcess process;
  process.setProgram(office);
  process.setArguments(args);
  process.setWorkingDirectory(temp.path());
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // Its own process group, so a hung conversion ends with every process it started.
  platform::ProcessGroup group;
  group.Prepare(process);
  process.start();
  if (!process.waitForStarted(30000)) {
    throw WorkbookError(Cannot(path, QStringLiteral("无法启动LibreOffice（%1）。").arg(office)));
  }
  group.Started(process);
  // Whatever way out this function takes (an error, an exception), a
  // conversion still running ends with every process it started.
  const EndsGroupOnExit ends_group{group, process};
  auto end_group = [&] {
    group.KillAll();
    process.waitForFinished(10000);
  };
  // Short waits, so that a stop request ends the conversion within a moment.
  QDeadlineTimer deadline(kConvertSeconds * 1000);
  while (process.state() != QProcess::NotRunning && !process.waitForFinished(50)) {
    if (cancel && cancel->load()) {
      end_group();
      throw Cancelled();
    }
    if (deadline.hasExpired()) {
      end_group();
      throw WorkbookError(Cannot(
          path, QStringLiteral("LibreOffice在%1秒内没有转换完这个文件。").arg(kConvertSeconds)));
    }
  }

  // LibreOffice reports success even when it converted nothing: only the
  // converted file tells.
  const QStringList made = QDir(out).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  if (made.isEmpty()) {
    if (encrypted) throw WorkbookError(Messages::Encrypted(path));
    throw WorkbookError(
        Cannot(path, QStringLiteral("LibreOffice也无法打开这个文件，文件可能不完整或已损坏。")));
  }
  const QString converted = QDir(out).filePath(made.first());
  const FileBytes file(converted);
  const ZipPackage zip(file);
  try {
    return ReadXlsx(zip, path, SheetChoice::Active, ExtentRule::UsedRange);
  } catch (const WorkbookError&) {
    throw WorkbookError(Cannot(path, QStringLiteral("LibreOffice转换后的文件无法读取。")));
  }
}

}  // namespace tolvane
