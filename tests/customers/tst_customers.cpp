// The customer directory without a window, and `tolvane-cli customers list`.
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "customers/CustomerDirectory.h"
#include "store/Schema.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

struct CliResult {
  int exit_code = -1;
  QByteArray out;
  QString err;
};

CliResult RunCli(const QStringList& args) {
  QProcess p;
  p.start(BuildBinDir() + QStringLiteral("tolvane-cli"), args);
  CliResult r;
  if (!p.waitForFinished(60000)) return r;
  r.exit_code = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace

class CustomersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void MembershipIgnoresLetterCaseOnly_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("member");
    QTest::newRow("same") << "甲公司"
                          << "甲公司" << true;
    QTest::newRow("latin case") << "Abc"
                                << "aBC" << true;
    QTest::newRow("cyrillic case") << "ООО Ромашка"
                                   << "ооо ромашка" << true;
    QTest::newRow("full-width case") << "ＡＢＣ"
                                     << "ａｂｃ" << true;
    QTest::newRow("full-width is not half-width") << "ABC"
                                                  << "ＡＢＣ" << false;
    QTest::newRow("blank inside counts") << "甲 公司"
                                         << "甲公司" << false;
    QTest::newRow("ideographic space counts") << "甲公司　"
                                              << "甲公司" << false;
  }
  void MembershipIgnoresLetterCaseOnly() {
    QFETCH(QString, saved);
    QFETCH(QString, typed);
    QFETCH(bool, member);
    QCOMPARE(ContainsNameIgnoringCase({QStringLiteral("其他"), saved}, typed), member);
  }

  void FailedInsertLeavesTheNameOut() {
    TestHome home;
    Connection library(home.File(QStringLiteral("custom.dll")));
    library.Exec(QStringLiteral("create table other(a)"));  // no khxx
    ScriptedInteraction ui;
    QStringList names{QStringLiteral("甲")};
    try {
      CustomerDirectory(library).Save({QStringLiteral("乙"), {}, {}, {}}, names,
                                      [&](const QString& q) { return ui.Confirm(q, true); });
      QFAIL("no error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), QStringLiteral("no such table: khxx"));
    }
    QCOMPARE(names, QStringList{"甲"});
    QVERIFY(ui.Calls().isEmpty());
  }

  void CliListsCustomersInTheDirectorysOrder() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
      const QList<QStringList> rows = {{"乙方公司", "91B", "乙地址", "乙银行"},
                                       {"O'Brien", "", "It's here", ""},
                                       {"甲方公司", "", "", ""}};
      for (const QStringList& r : rows) {
        library.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                     {r[0], r[1], r[2], r[3]});
      }
      library.Exec(QStringLiteral("insert into khxx(MC) values(?)"), {QStringLiteral("个体户")});
    }
    const CliResult r = RunCli({QStringLiteral("customers"), QStringLiteral("list"),
                                QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("O'Brien\t\tIt's here\t\n"
                                                      "个体户\t\t\t\n"
                                                      "乙方公司\t91B\t乙地址\t乙银行\n"
                                                      "甲方公司\t\t\t\n"));
  }

  void CliListOfAnEmptyDirectoryPrintsNothing() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
    }
    const CliResult r = RunCli({QStringLiteral("customers"), QStringLiteral("list"),
                                QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.exit_code, 0);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.isEmpty());
  }

  void CliListRefusesBadInputWithoutCreatingFiles_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("library");  // "-" for no file
    QTest::addColumn<QString>("err");
    QTest::newRow("missing custom.dll")
        << QStringList{"list"} << QByteArray("-") << "cannot open %1: no such file\n";
    QTest::newRow("not a database")
        << QStringList{"list"} << QByteArray(4096, 'x')
        << "%1: 数据库文件 custom.dll 已损坏或不是数据库文件（file is not a database）\n";
    QTest::newRow("no customer table")
        << QStringList{"list"} << QByteArray() << "%1: no such table: khxx\n";
    QTest::newRow("unknown subcommand") << QStringList{"show"} << QByteArray("-")
                                        << "usage: tolvane-cli customers list [--home DIR]\n";
  }
  void CliListRefusesBadInputWithoutCreatingFiles() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, library);
    QFETCH(QString, err);
    TestHome home(false);
    const QString path = home.File(QStringLiteral("custom.dll"));
    if (library != "-") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(library);
    }
    const CliResult r = RunCli(QStringList{QStringLiteral("customers")} + args +
                               QStringList{QStringLiteral("--home"), home.Path()});
    QCOMPARE(r.exit_code, 2);
    QCOMPARE(r.err, err.contains(QStringLiteral("%1")) ? err.arg(path) : err);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(QFile::exists(path), library != "-");
    if (library != "-") {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), library);
    }
  }
};

QTEST_GUILESS_MAIN(CustomersTest)
#include "tst_customers.moc"
