/*
 * Qt tests for the settings file, the program's paths, version text and the update check. Settings
 * files are written in GB18030 by WriteGbk or as raw bytes, then read back through LoadSettings
 * and IniFile. The tests pin how the file's values are parsed, how a save keeps unknown sections
 * and unreadable lines, and how oversized files, FIFOs and folders in place of the file are
 * refused. The update check runs against TinyHttpServer on loopback, which answers every request
 * with one fixed response and counts them.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <future>

#include "app/UpdateChecker.h"
#include "base/Codec.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "workflow/AppSettings.h"
#include "workflow/Paths.h"

using namespace tolvane;

namespace {

void WriteGbk(const QString& path, const QString& text) {
  QFile f(path);
  // QVERIFY in a void helper returns from the helper only, marking the test failed.
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(EncodeGb18030(text));
}

// Serves one fixed HTTP response to every request, on 127.0.0.1 only.
class TinyHttpServer : public QTcpServer {
 public:
  explicit TinyHttpServer(QByteArray body, int status = 200)
      : body_(std::move(body)), status_(status) {
    // Port 0 lets the system choose a free port, which Url reads back with serverPort.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Nothing is answered until a chunk holding the blank line that ends the request headers
          // arrives.
          if (!s->readAll().contains("\r\n\r\n")) return;
          // Counts answered requests; the update tests expect exactly one per check.
          ++requests;
          // The reason phrase is arbitrary. Content-Length and Connection: close let the client
          // know where the body ends.
          s->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status_) +
                   " X\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
          s->disconnectFromHost();
        });
      }
    });
  }
  QString Url() const {
    return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(serverPort());
  }
  int requests = 0;

 private:
  QByteArray body_;
  int status_;
};

}  // namespace

class AppTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void FirstStartWithoutFileGivesDefaults() {
    QTemporaryDir dir;
    // The second argument is the folder used when nothing was saved; both folders fall back to it.
    const AppSettings s = LoadSettings(dir.filePath("tolvane.ini"), "/desk/");
    // Built-in defaults: limit index 2 and code version "30.0".
    QCOMPARE(s.limit_index, 2);
    QVERIFY(s.reviewer.isEmpty());
    QVERIFY(s.payee.isEmpty());
    QCOMPARE(s.code_version, QString("30.0"));
    QCOMPARE(s.read_folder, QString("/desk/"));
    QCOMPARE(s.write_folder, QString("/desk/"));
  }

  void LimitIndexIsReadAsProfileInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    // Rows show that hex with either prefix case is read, that unreadable or empty text gives the
    // default 2, and that negative and out-of-range values are kept as written.
    QTest::newRow("decimal") << "3" << 3;
    QTest::newRow("hex") << "0x3" << 3;
    QTest::newRow("upper hex") << "0X4" << 4;
    QTest::newRow("not a number") << "abc" << 2;
    QTest::newRow("bare prefix") << "0x" << 2;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("empty") << "" << 2;
    QTest::newRow("out of range") << "9" << 9;
  }
  void LimitIndexIsReadAsProfileInteger() {
    QFETCH(QString, text);
    QFETCH(int, index);
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    WriteGbk(path, "[FPSetup]\r\nKPXE=" + text + "\r\n");
    QCOMPARE(LoadSettings(path, {}).limit_index, index);
  }

  void FoldersComeFromTheSavedPaths() {
    QTemporaryDir dir;
    const QString existing = dir.path() + "/单据/";
    QVERIFY(QDir().mkpath(existing));
    const QString path = dir.filePath("tolvane.ini");
    // The workbook itself is gone; its folder still exists.
    WriteGbk(path, "[files]\r\nread=" + existing + "2019年3月.xlsx\r\nWRITE=nofolder.xml\r\n");
    const AppSettings s = LoadSettings(path, "/desk/");
    QCOMPARE(s.read_folder, existing);
    QCOMPARE(s.write_folder, QString("/desk/"));  // no separator at all
  }

  void SaveKeepsOtherKeysAndSkipsBlankNames() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    WriteGbk(path,
             "[Files]\r\nRead=old.xlsx\r\nWrite=old.xml\r\n[Web]\r\nSite=https://x.test/\r\n");
    SettingsToSave v;
    // Rows: a blank name keeps the earlier value, -1 is written as text, an empty payee is written
    // as an empty key, and the [Web] section survives.
    v.read_filename = "  \t";  // blank: keeps the earlier value
    v.xml_filename = "/data/new.xml";
    v.limit_index = -1;
    v.reviewer = QString::fromUtf8("复核人甲");
    v.payee = "";
    v.code_version = "";
    SaveSettings(path, v);
    const IniFile ini = IniFile::Load(path);
    QCOMPARE(ini.Value("Files", "Read").value_or("?"), QString("old.xlsx"));
    QCOMPARE(ini.Value("Files", "Write").value_or("?"), QString("/data/new.xml"));
    QCOMPARE(ini.Value("FPSetup", "KPXE").value_or("?"), QString("-1"));
    QCOMPARE(ini.Value("FPSetup", "FHR").value_or("?"), QString::fromUtf8("复核人甲"));
    QCOMPARE(ini.Value("FPSetup", "SHR").value_or("?"), QString(""));
    QCOMPARE(ini.Value("Web", "Site").value_or("?"), QString("https://x.test/"));
    // An emptied code version survives the next start instead of the default.
    QCOMPARE(LoadSettings(path, {}).code_version, QString(""));
  }

  // The split is off by default and a file that never had it gains no keys;
  // once chosen it comes back on the next start.
  void SplitChoicesComeBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    // A default save writes no split keys at all.
    SaveSettings(path, SettingsToSave{});
    QVERIFY(!IniFile::Load(path).Value("Split", "ByLimit").has_value());
    QVERIFY(!IniFile::Load(path).Value("Split", "MaxLines").has_value());
    SettingsToSave v;
    v.split_by_limit = true;
    v.split_max_lines = 8;
    SaveSettings(path, v);
    AppSettings s = LoadSettings(path, {});
    QVERIFY(s.split_by_limit);
    QCOMPARE(s.split_max_lines, 8);
    // Once the keys exist, turning the split off writes it as off with 0 lines.
    SaveSettings(path, SettingsToSave{});  // turned off again: kept as off
    s = LoadSettings(path, {});
    QVERIFY(!s.split_by_limit);
    QCOMPARE(s.split_max_lines, 0);
  }

  void TrailingBlanksOfTheReadPathAreWritten() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    SettingsToSave v;
    v.read_filename = QString::fromUtf8("D:\\单据\\a.xlsx  ");
    SaveSettings(path, v);
    // Read back as the profile functions read it.
    QCOMPARE(LoadSettings(path, {}).read_path, QString::fromUtf8("D:\\单据\\a.xlsx"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The path is stored in GBK, and its two trailing blanks stay before the CRLF.
    QVERIFY(bytes.contains("Read=D:\\\xb5\xa5\xbe\xdd\\a.xlsx  \r\n"));  // GBK on disk
  }

  void ValuesAreReadAsTheProfileFunctionsReadThem_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reviewer");
    // Rows: surrounding blanks and tabs are trimmed, then one matching pair of quotes is removed;
    // a lone or mixed quote stays.
    QTest::newRow("blanks around") << "FHR= 张三 "
                                   << "张三";
    QTest::newRow("a tab before") << "FHR=\t张三"
                                  << "张三";
    QTest::newRow("double quotes") << "FHR=\"张 三\""
                                   << "张 三";
    QTest::newRow("single quotes") << "FHR='张三'"
                                   << "张三";
    QTest::newRow("quotes inside blanks") << "FHR=  \"张三\"  "
                                          << "张三";
    QTest::newRow("one quote only") << "FHR=\"张三"
                                    << "\"张三";
    QTest::newRow("mixed quotes stay") << "FHR=\"张三'"
                                       << "\"张三'";
    QTest::newRow("only one pair removed") << "FHR=\"\"张三\"\""
                                           << "\"张三\"";
    QTest::newRow("a blank inside stays") << "FHR=张 三"
                                          << "张 三";
  }
  void ValuesAreReadAsTheProfileFunctionsReadThem() {
    QFETCH(QString, line);
    QFETCH(QString, reviewer);
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    // The quoted code version shows the same unquoting applies to every key.
    WriteGbk(path, "[FPSetup]\r\n" + line + "\r\nSPBMBBH=\"31.0\"\r\n");
    const AppSettings s = LoadSettings(path, {});
    QCOMPARE(s.reviewer, reviewer);
    QCOMPARE(s.code_version, QString("31.0"));
  }

  void MalformedFileGivesDefaults() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The explicit length keeps the leading NUL byte; these bytes must still give the defaults.
    f.write(QByteArray("\x00\xff\xfe[FPSetup\nKPXE\n\x81", 16));
    f.close();
    const AppSettings s = LoadSettings(path, "/desk/");
    QCOMPARE(s.limit_index, 2);
    QCOMPARE(s.code_version, QString("30.0"));
    // A folder in place of the file reads as missing too.
    QVERIFY(QDir().mkpath(dir.filePath("folder.ini")));
    QCOMPARE(LoadSettings(dir.filePath("folder.ini"), {}).code_version, QString("30.0"));
  }

  // A line that is not text is skipped, the others are read, the user is
  // told which line; the window's save writes the skipped line back byte for
  // byte and keeps every section and key it does not know.
  void BadLineIsSkippedAndKept_data() {
    QTest::addColumn<QByteArray>("bad");
    // Rows: a NUL inside a key line, a lone NUL, and bytes that do not decode.
    QTest::newRow("NUL byte in a key line") << QByteArray("FHR=\x00\xd5\xc5", 6);
    QTest::newRow("lone NUL byte") << QByteArray(1, '\0');
    QTest::newRow("bytes that are no GB18030") << QByteArray("Note=\x81\x20\xff");
  }
  void BadLineIsSkippedAndKept() {
    QFETCH(QByteArray, bad);
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    const QByteArray bytes = EncodeGb18030(QStringLiteral("[Files]\r\nRead=D:\\a.xlsx\r\n"
                                                          "[FPSetup]\r\nFHR=张三\r\n")) +
                             bad + "\r\n" +
                             EncodeGb18030(QStringLiteral("SHR=李四\r\nKPXE=3\r\nFPLX=1\r\n"
                                                          "[Mine]\r\nColor=蓝\r\nUnknown=1\r\n"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    const AppSettings s = LoadSettings(path, {});
    QCOMPARE(s.reviewer, QStringLiteral("张三"));
    QCOMPARE(s.payee, QStringLiteral("李四"));
    QCOMPARE(s.limit_index, 3);
    // FPLX=1, which comes after the bad line, is still read as a special invoice.
    QVERIFY(s.special_invoice);
    QVERIFY2(s.note.contains(QStringLiteral("第 5 行")), qPrintable(s.note));

    SettingsToSave v;
    v.limit_index = 1;
    v.reviewer = QStringLiteral("王五");
    v.payee = s.payee;
    v.code_version = s.code_version;
    v.special_invoice = true;
    SaveSettings(path, v);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // The save writes the unreadable line back unchanged between its CRLFs.
    QVERIFY(saved.contains("\r\n" + bad + "\r\n"));
    const IniFile again = IniFile::Load(path);
    // The unknown [Mine] section keeps its keys through the save.
    QCOMPARE(again.Value("Mine", "Color"), std::optional<QString>(QStringLiteral("蓝")));
    QCOMPARE(again.Value("Mine", "Unknown"), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(again.Value("Files", "Read"), std::optional<QString>(QStringLiteral("D:\\a.xlsx")));
    QCOMPARE(LoadSettings(path, {}).reviewer, QStringLiteral("王五"));
    QCOMPARE(LoadSettings(path, {}).limit_index, 1);
  }

  // A file far beyond any settings file is not read (it would cost its size
  // in memory on every start) and never replaced by the save.
  void OversizedSettingsFileIsNeitherReadNorReplaced() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    QByteArray bytes = "[FPSetup]\r\nFHR=A\r\n[Mine]\r\n";
    while (bytes.size() <= IniFile::kMaxFileBytes) bytes += "Key=0123456789abcdef0123456789\r\n";
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    const AppSettings s = LoadSettings(path, {});
    QCOMPARE(s.reviewer, QString());
    QVERIFY2(s.note.contains(QStringLiteral("未读取")), qPrintable(s.note));
    // The save throws instead of replacing the file, and the bytes are compared to show it is
    // untouched.
    QVERIFY_THROWS_EXCEPTION(Error, SaveSettings(path, SettingsToSave{}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
  }

  // A FIFO in place of the settings file is refused at once: nothing writes
  // into it, so reading it would wait for ever.
  void FifoInPlaceOfTheSettingsFileIsNotWaitedFor() {
    QTemporaryDir dir;
    const QString path = dir.filePath("tolvane.ini");
    // mkfifo ties this test to a system with named pipes; 0600 keeps the pipe private to the test.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The load runs on its own thread so that a blocking read can be timed out after 10 seconds.
    auto loading = std::async(std::launch::async, [path] { return LoadSettings(path, {}); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the blocked reader go before failing.
      QFile writer(path);
      if (writer.open(QIODevice::WriteOnly)) writer.close();
      loading.wait();
      QFAIL("reading the settings waited on a FIFO");
    }
    const AppSettings s = loading.get();
    QCOMPARE(s.code_version, QString("30.0"));
    QVERIFY2(s.note.contains(QStringLiteral("不是普通文件")), qPrintable(s.note));
  }

  void UnwritableSettingsFileRaisesTheProfileError() {
    QTemporaryDir dir;
    const QString path = dir.filePath("folder.ini");
    // A folder at the path cannot be replaced by a file, so the save must fail.
    QVERIFY(QDir().mkpath(path));  // cannot be replaced by a file
    try {
      SaveSettings(path, SettingsToSave{});
      QFAIL("no error raised");
    } catch (const Error& e) {
      // The reason follows: a folder is no file that may be replaced.
      QVERIFY2(e.Message().startsWith("无法写入文件 " + path + "\n设置文件保存失败："),
               qPrintable(e.Message()));
      QVERIFY2(e.Message().contains("不是普通文件"), qPrintable(e.Message()));
    }
  }

  void SettingsFileIsBesideTheProgram_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("ini");
    // Rows: only the extension of the file name is replaced, a dotted folder is left alone, and
    // ".ini" is appended when there is none.
    QTest::newRow("exe") << "C:\\Tolvane\\X.exe"
                         << "C:\\Tolvane\\X.ini";
    QTest::newRow("no extension") << "/opt/tolvane/tolvane"
                                  << "/opt/tolvane/tolvane.ini";
    QTest::newRow("dotted folder") << "/opt/v2.0/tolvane"
                                   << "/opt/v2.0/tolvane.ini";
    QTest::newRow("two dots") << "/a/x.y.exe"
                              << "/a/x.y.ini";
  }
  void SettingsFileIsBesideTheProgram() {
    QFETCH(QString, program);
    QFETCH(QString, ini);
    QCOMPARE(SettingsFilePath(program), ini);
  }

  void HomeArgumentChoosesTheProgramFolder() {
    QTemporaryDir dir;
    // The explicit home is used even though the executable lies elsewhere. The settings file takes
    // the executable's name, "tolvane".
    const AppPaths p = AppPaths::Resolve(dir.path(), "/usr/bin/tolvane");
    QCOMPARE(p.program_folder, dir.path() + "/");
    QCOMPARE(p.LibraryFile(), dir.path() + "/custom.dll");
    QCOMPARE(p.CatalogueFile(), dir.path() + "/data.dll");
    QCOMPARE(p.settings_file, dir.path() + "/tolvane.ini");
  }

  void ProgramVersionTakesMajorAndMinor_data() {
    QTest::addColumn<QString>("file_version");
    QTest::addColumn<QString>("shown");
    // Rows: four parts give major.minor, empty text gives empty text, and unreadable text gives
    // "-1".
    QTest::newRow("2.0.0.0") << "2.0.0.0"
                             << "2.0";
    QTest::newRow("3.12.7.1") << "3.12.7.1"
                              << "3.12";
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("unreadable") << "x.y"
                                << "-1";
  }
  void ProgramVersionTakesMajorAndMinor() {
    QFETCH(QString, file_version);
    QFETCH(QString, shown);
    QCOMPARE(ProgramVersion(file_version), shown);
  }

  void UpdateCheckOnlyInformsOfNewerVersions_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("offered");
    // Rows: only a newer version with a web page is offered. The same, an older or an unreadable
    // version, a 404, or a page that is not a web address offer nothing.
    QTest::newRow("newer") << QByteArray("version=2.1.0.0\npage=https://x.test/dl\n") << 200
                           << true;
    QTest::newRow("same") << QByteArray("version=2.0.0.0\n") << 200 << false;
    QTest::newRow("older") << QByteArray("version=1.9\n") << 200 << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02<html>") << 200 << false;
    QTest::newRow("not found") << QByteArray("version=9.0") << 404 << false;
    QTest::newRow("page that is not a web address")
        << QByteArray("version=3.0\npage=file:///etc/passwd\n") << 200 << false;
  }
  void UpdateCheckOnlyInformsOfNewerVersions() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, offered);
    TinyHttpServer server(body, status);
    UpdateChecker checker;
    QSignalSpy available(&checker, &UpdateChecker::UpdateAvailable);
    QSignalSpy finished(&checker, &UpdateChecker::Finished);
    // The running version compared against is 2.0.0.0.
    checker.Start(server.Url(), "2.0.0.0");
    QVERIFY(finished.wait(10000));
    // Exactly one request is made per check.
    QCOMPARE(server.requests, 1);
    QCOMPARE(available.count(), offered ? 1 : 0);
    if (offered) {
      QCOMPARE(available.at(0).at(0).toString(), QString("2.1.0.0"));
      QCOMPARE(available.at(0).at(1).toString(), QString("https://x.test/dl"));
    }
  }

  void UpdateCheckIsSilentWithoutNetworkAndOffWhenEmpty() {
    UpdateChecker checker;
    QSignalSpy available(&checker, &UpdateChecker::UpdateAvailable);
    QSignalSpy finished(&checker, &UpdateChecker::Finished);
    // A port nobody listens on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    checker.Start(QStringLiteral("http://127.0.0.1:%1/v.txt").arg(port), "2.0.0.0");
    QVERIFY(finished.wait(10000));
    // The count is checked right after Start without waiting, so an empty address must finish
    // synchronously.
    checker.Start("", "2.0.0.0");
    QCOMPARE(finished.count(), 2);  // empty address: finished at once, nothing fetched
    QCOMPARE(available.count(), 0);
  }

  void VersionsCompareNumerically() {
    QCOMPARE(UpdateChecker::CompareVersions("2.10", "2.9"), 1);
    QCOMPARE(UpdateChecker::CompareVersions("2.0", "2.0.0.0"), 0);
    QCOMPARE(UpdateChecker::CompareVersions("1.9.9", "2"), -1);
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with an event loop, which the spies'
// waits and the server need.
QTEST_GUILESS_MAIN(AppTest)
#include "tst_app.moc"
