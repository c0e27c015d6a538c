/*
 * Tests the invoice-list templates in two ways. First, each built template, and each one saved
 * back by LibreOffice in either format, must import as the single example line. Second, the form's
 * Btn_Dir button must copy a template to the file the user picks. Each button test copies both
 * templates into a TestHome and opens a TmainForm there with a ScriptedInteraction. It queues the
 * answers for the confirm box and the save dialog before clicking, then checks the recorded calls
 * and the bytes on disk. initTestCase points XDG_CONFIG_HOME at config_ so that DesktopFolder()
 * resolves to desktop_, where the first save dialog must start.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <memory>

#include "app/TmainForm.h"
#include "base/SystemText.h"
#include "common/FileFaults.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "saleslist/Import.h"
#include "saleslist/workbook/Workbook.h"
#include "store/Catalogue.h"
#include "workflow/Paths.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// The two built template files. The button proposes kXlsx after a yes and kXls otherwise, under
// these exact names.
const QString kXlsx = QString::fromUtf8("开票清单模板.xlsx");
const QString kXls = QString::fromUtf8("开票清单模板.xls");
// The question the button asks before each copy: whether this computer's Excel is 2007 or newer.
// Tests compare the recorded Confirm texts against it.
const QString kQuestion = QString::fromUtf8("请问这电脑上安装的Excel的版本是2007或更新的版本吗?");

// A program folder with the built templates beside data.dll.
void AddTemplates(const TestHome& home) {
  // QFile::copy does not replace an existing file, so this fills a fresh TestHome. The form copies
  // from these paths, as the missing-template error in FailedCopyIsReportedAndOpensNothing shows
  // by naming home.File(kXlsx).
  QFile::copy(BuildBinDir() + kXlsx, home.File(kXlsx));
  QFile::copy(BuildBinDir() + kXls, home.File(kXls));
}

// Imports `path` with the first reader and checks the example line.
void ExpectExampleLine(const QString& path) {
  TestHome home;
  // The import looks up tax codes through a catalogue read from data.dll in a fresh test home.
  Connection connection(home.File("data.dll"));
  CatalogueLookup catalogue(connection);
  SalesList list;
  const SheetData sheet = ReadFirstSheet(path);
  const ImportOutcome outcome =
      ImportSalesSheet(list, sheet, SheetSource::FirstReader, {100000, "十万"}, &catalogue);
  // Both checks print the outcome's text on failure, so a changed template shows what the import
  // objected to.
  QVERIFY2(outcome.warning.isEmpty(), qPrintable(outcome.warning));
  QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors));
  QCOMPARE(list.LineCount(), 1);
  QCOMPARE(list.Text(0, kGoodsName), QString::fromUtf8("办公桌"));
  QCOMPARE(list.Text(0, kSpec), QString("DK-1400"));
  QCOMPARE(list.Text(0, kUnit), QString::fromUtf8("张"));
  QCOMPARE(list.Text(0, kQuantity), QString("2"));
  QCOMPARE(list.Text(0, kUnitPrice), QString("136"));
  // The amount is quantity times unit price, 2 × 136 = 272, shown with two decimals.
  QCOMPARE(list.AmountOf(0)->ToDisplayText(), QString("272.00"));
  QCOMPARE(list.Text(0, kTaxRate), QString("0.13"));
  QCOMPARE(list.Text(0, kTaxCode), QString("1050201010000000000"));
  QCOMPARE(list.Text(0, kTaxCodeName), QString::fromUtf8("木质家具"));
  QCOMPARE(list.Text(0, kOwnCode), QString("A-001"));
  // With one line, the gross equals that line's amount, 272 yuan.
  QCOMPARE(outcome.gross, Amount::FromYuan(272));
}

// The form resolves all its paths from the test home. The unique_ptr lets a test end one form
// before opening the next on the same home.
std::unique_ptr<TmainForm> Open(ScriptedInteraction& ui, const TestHome& home) {
  return std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
}

// A file that cannot be opened reads as an empty array, so comparing a missing copy against a
// template, which has bytes, still fails.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TemplatesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // The Desktop folder is where the first copy starts; give the test one.
    qputenv("XDG_CONFIG_HOME", QByteArray(config_.path().toUtf8()));
    QVERIFY(QDir().mkpath(desktop_.path()));
    QFile dirs(config_.path() + "/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"" + desktop_.path().toUtf8() + "\"\n");
    dirs.close();
    // DesktopFolder ends its path with a slash, as do the start folders compared in the tests.
    QCOMPARE(DesktopFolder(), desktop_.path() + "/");
  }

  void BuiltTemplatesImportTheExampleLine_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << kXlsx;
    QTest::newRow("xls") << kXls;
  }
  // The templates are read where the build put them, not from a test home.
  void BuiltTemplatesImportTheExampleLine() {
    QFETCH(QString, name);
    ExpectExampleLine(BuildBinDir() + name);
  }

  void TemplatesSavedBackByLibreOfficeStillImport_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx as xlsx") << kXlsx << "xlsx";
    QTest::newRow("xlsx as xls") << kXlsx << "xls:MS Excel 97";
    QTest::newRow("xls as xlsx") << kXls << "xlsx";
    QTest::newRow("xls as xls") << kXls << "xls:MS Excel 97";
  }
  // Skipped without soffice on the PATH. Otherwise the template is converted in a temporary folder
  // and the result is imported.
  void TemplatesSavedBackByLibreOfficeStillImport() {
    QFETCH(QString, source);
    QFETCH(QString, format);
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) QSKIP("LibreOffice is not installed");
    QTemporaryDir work;
    // The copy keeps the template's own suffix. LibreOffice names its output after the input, so
    // the result is out/copy.<ext>.
    const QString copy = work.filePath("copy." + QFileInfo(source).suffix());
    QVERIFY(QFile::copy(BuildBinDir() + source, copy));
    QDir().mkpath(work.filePath("out"));
    QProcess p;
    // The UserInstallation profile inside work keeps LibreOffice away from the user's own profile,
    // and it goes away with the folder.
    p.start(soffice, {"--headless", "--norestore",
                      "-env:UserInstallation=file://" + work.filePath("profile"), "--convert-to",
                      format, "--outdir", work.filePath("out"), copy});
    // Allows up to two minutes for a headless start and the conversion.
    QVERIFY(p.waitForFinished(120000));
    // "xls:MS Excel 97" names a filter after the colon. The output file takes only the part before
    // it, "xls".
    const QString ext = format.section(':', 0, 0);
    const QString saved = work.filePath("out/copy." + ext);
    // On failure, the message carries LibreOffice's standard error.
    QVERIFY2(QFile::exists(saved), qPrintable(p.readAllStandardError()));
    ExpectExampleLine(saved);
  }

  void CopyOffersTheDesktopFirstThenTheLastFolder() {
    QTemporaryDir target;
    TestHome home;
    AddTemplates(home);
    {
      ScriptedInteraction ui;
      auto form = Open(ui, home);
      // Each click takes one queued confirm answer and one save-file answer, so both are queued
      // before every click.
      ui.AnswerConfirm(true);
      ui.AnswerSaveFile(target.filePath("a.xlsx"));
      Find<QPushButton>(*form, "Btn_Dir")->click();
      ui.AnswerConfirm(true);
      ui.AnswerSaveFile(target.filePath("b.xlsx"));
      Find<QPushButton>(*form, "Btn_Dir")->click();
      // Unexpected lists interactions that had no queued answer; none may occur.
      QVERIFY(ui.Unexpected().isEmpty());
      const auto saves = ui.Texts("SaveFile");
      QCOMPARE(saves.size(), 2);
      const auto calls = ui.Calls();
      QList<ScriptedInteraction::Call> dialogs;
      for (const auto& c : calls) {
        if (c.kind == "SaveFile") dialogs << c;
      }
      // The first dialog starts on the Desktop and proposes the .xlsx name, since the question was
      // answered yes.
      QCOMPARE(dialogs.at(0).start, desktop_.path() + "/");
      QCOMPARE(dialogs.at(0).proposed_name, kXlsx);
      QCOMPARE(dialogs.at(0).filter, QString::fromUtf8("Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx"));
      // The second dialog starts in the folder of the first copy.
      QCOMPARE(dialogs.at(1).start, target.path() + "/");
      QCOMPARE(ui.Texts("Confirm"), (QStringList{kQuestion, kQuestion}));
      // Each finished copy is opened once, in the order the copies were made.
      QCOMPARE(ui.Texts("OpenExternally"),
               (QStringList{target.filePath("a.xlsx"), target.filePath("b.xlsx")}));
      // b.xlsx holds the .xlsx template byte for byte.
      QCOMPARE(ReadAll(target.filePath("b.xlsx")), ReadAll(home.File(kXlsx)));
    }
    // A restart offers the Desktop again: the folder is never saved.
    ScriptedInteraction ui;
    auto form = Open(ui, home);
    ui.AnswerConfirm(true);
    // An empty path is a cancelled dialog; only the start folder the dialog was given matters
    // here.
    ui.AnswerSaveFile(QString());  // cancelled
    Find<QPushButton>(*form, "Btn_Dir")->click();
    QCOMPARE(ui.Calls().last().kind, QString("SaveFile"));
    // The new form starts on the Desktop again, although the earlier form last saved into target.
    QCOMPARE(ui.Calls().last().start, desktop_.path() + "/");
  }

  void AnyAnswerButYesPicksTheOldFormat_data() {
    QTest::addColumn<bool>("answer_queued");
    QTest::newRow("No") << true;
    QTest::newRow("closed without answer") << false;
  }
  void AnyAnswerButYesPicksTheOldFormat() {
    QFETCH(bool, answer_queued);
    QTemporaryDir target;
    TestHome home;
    AddTemplates(home);
    ScriptedInteraction ui;
    auto form = Open(ui, home);
    // A box closed without an answer reaches the handler as No, like the button.
    ui.AnswerConfirm(false);
    Q_UNUSED(answer_queued);
    ui.AnswerSaveFile(target.filePath("mine.xlsx"));
    Find<QPushButton>(*form, "Btn_Dir")->click();
    // Call 0 is the confirm box and call 1 the save dialog, which proposes the .xls name after a
    // no.
    QCOMPARE(ui.Calls().at(1).proposed_name, kXls);
    // The content is the .xls template whatever name the user gave the copy.
    QCOMPARE(ReadAll(target.filePath("mine.xlsx")), ReadAll(home.File(kXls)));
  }

  void CancelCopiesNothingAndKeepsTheFolder() {
    QTemporaryDir target;
    TestHome home;
    AddTemplates(home);
    ScriptedInteraction ui;
    auto form = Open(ui, home);
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(target.filePath("a.xlsx"));
    Find<QPushButton>(*form, "Btn_Dir")->click();
    // Clear drops the calls of the first click, so the checks below see only the cancelled one.
    ui.Clear();
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(QString());  // the dialog is cancelled
    Find<QPushButton>(*form, "Btn_Dir")->click();
    QCOMPARE(ui.Texts("OpenExternally"), QStringList());
    // The start folder stays that of the last finished copy; a cancel does not reset it.
    QCOMPARE(form->TemplateStartFolder(), target.path() + "/");
    // Only the first click's file exists in target.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"a.xlsx"});
  }

  void CopyReplacesAnExistingFileOnlyOnceConfirmed() {
    QTemporaryDir target;
    TestHome home;
    AddTemplates(home);
    const QString existing = target.filePath("list.xlsx");
    // An existing file with known bytes lets the test tell whether it was kept or replaced.
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("user's own workbook");
    f.close();
    ScriptedInteraction ui;
    auto form = Open(ui, home);
    // The dialog's overwrite question declined: the dialog returns nothing.
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(QString());
    Find<QPushButton>(*form, "Btn_Dir")->click();
    // Nothing was written over the user's file.
    QCOMPARE(ReadAll(existing), QByteArray("user's own workbook"));
    // Confirmed: replaced whole.
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(existing);
    Find<QPushButton>(*form, "Btn_Dir")->click();
    // The file now equals the template, with none of its old bytes left over.
    QCOMPARE(ReadAll(existing), ReadAll(home.File(kXlsx)));
  }

  void FailedCopyIsReportedAndOpensNothing_data() {
    QTest::addColumn<bool>("template_present");
    QTest::newRow("template missing") << false;
    QTest::newRow("target not writable") << true;
  }
  void FailedCopyIsReportedAndOpensNothing() {
    QFETCH(bool, template_present);
    QTemporaryDir target;
    TestHome home;
    // The template-missing row leaves the home without templates, so the copy fails on reading;
    // the other row fails on writing.
    if (template_present) AddTemplates(home);
    // A path under a plain file can never be written, even by root.
    QFile blocker(target.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With the template present, the chosen path lies under the plain file "file" and cannot be
    // created. Without it, a writable path is chosen, so only the missing source fails.
    const QString chosen =
        template_present ? target.filePath("file/copy.xlsx") : target.filePath("copy.xlsx");
    ScriptedInteraction ui;
    auto form = Open(ui, home);
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(chosen);
    Find<QPushButton>(*form, "Btn_Dir")->click();
    const QStringList errors = ui.Texts("Error");
    // A failed copy shows exactly one error box.
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.at(0).startsWith(QString::fromUtf8("复制模板失败：")));
    // The missing-template message names the path the copy read from.
    if (!template_present) QVERIFY(errors.at(0).contains(home.File(kXlsx)));
    QCOMPARE(ui.Texts("OpenExternally"), QStringList());
    // A failed copy leaves no file at the chosen path and opens nothing.
    QVERIFY(!QFile::exists(chosen));
  }

  // A copy that cannot be completed (a file size limit on this process while
  // the button runs, or a full disk) reports the system's reason, leaves the
  // earlier copy whole and opens nothing.
  void CopyOntoAFullDiskKeepsTheOldCopy_data() {
    QTest::addColumn<bool>("full_disk");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full disk") << true;
  }
  void CopyOntoAFullDiskKeepsTheOldCopy() {
    QFETCH(bool, full_disk);
    TestHome home;
    AddTemplates(home);
    // The template must be larger than the 1024-byte limit set below, or the limited copy would
    // succeed.
    QVERIFY(QFileInfo(home.File(kXlsx)).size() > 1024);
    QTemporaryDir target;
    test::SmallTmpfs disk;
    if (full_disk && !disk.IsMounted()) QSKIP("a tmpfs cannot be mounted here");
    // The full-disk row writes onto the small tmpfs, the other row into an ordinary temporary
    // folder.
    const QString chosen = full_disk ? disk.FilePath("copy.xlsx") : target.filePath("copy.xlsx");
    {
      // The QFile closes at the end of the block, so the earlier copy is on disk before FillUp
      // takes the remaining room.
      QFile old(chosen);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("earlier copy");
    }
    if (full_disk) QVERIFY(disk.FillUp());
    ScriptedInteraction ui;
    auto form = Open(ui, home);
    ui.AnswerConfirm(true);
    ui.AnswerSaveFile(chosen);
    {
      // The limit is held only while the button runs. It is lifted at the end of the block, before
      // the checks read any files.
      std::optional<test::ScopedFileSizeLimit> limit;
      if (!full_disk) {
        limit.emplace(1024);
        QVERIFY(limit->IsActive());
      }
      Find<QPushButton>(*form, "Btn_Dir")->click();
    }
    // The message is the fixed prefix followed by the system's text for ENOSPC on the full disk,
    // or for EFBIG over the size limit.
    QCOMPARE(ui.Texts("Error"), QStringList{QString::fromUtf8("复制模板失败：") +
                                            SystemErrorText(full_disk ? ENOSPC : EFBIG)});
    QCOMPARE(ui.Texts("OpenExternally"), QStringList());
    QCOMPARE(ReadAll(chosen), QByteArray("earlier copy"));
    // Hidden entries are listed too, so a leftover temporary file would show. The tmpfs also holds
    // the "filler" that FillUp left.
    QCOMPARE(QDir(QFileInfo(chosen).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             full_disk ? QStringList({"copy.xlsx", "filler"}) : QStringList({"copy.xlsx"}));
  }

 private:
  // Holds user-dirs.dirs for the whole run; its path is XDG_CONFIG_HOME.
  QTemporaryDir config_;
  // The Desktop folder that every first save dialog must start in.
  QTemporaryDir desktop_;
};

// QTEST_MAIN creates the application object that the form's widgets need.
QTEST_MAIN(TemplatesTest)
#include "tst_templates.moc"
