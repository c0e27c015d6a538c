// Several tolvane-cli processes started together on one program folder: each
// must succeed, and what they store must be stored once.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "common/CliSupport.h"
#include "common/TestHome.h"
#include "store/Database.h"
#include "store/Schema.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::TestDataDir;
using tolvane::test::TestHome;

namespace {

constexpr int kRounds = 3;      // fresh program folders per test
constexpr int kTogether = 3;    // processes started at once
constexpr int kWaitMs = 60000;  // for each process

struct Finished {
  int exit_code = -1;
  QString err;
};

// Starts every argument list at once, then waits for all of them.
std::vector<Finished> RunTogether(const QList<QStringList>& runs) {
  std::vector<std::unique_ptr<QProcess>> processes;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("TOLVANE_HOME"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  for (const QStringList& args : runs) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProgram(BuildBinDir() + QStringLiteral("tolvane-cli"));
    p->setArguments(args);
    processes.push_back(std::move(p));
  }
  for (auto& p : processes) p->start();
  std::vector<Finished> done;
  for (auto& p : processes) {
    Finished f;
    if (p->waitForFinished(kWaitMs) && p->exitStatus() == QProcess::NormalExit) {
      f.exit_code = p->exitCode();
    } else {
      p->kill();
      p->waitForFinished(5000);
    }
    f.err = QString::fromUtf8(p->readAllStandardError());
    done.push_back(f);
  }
  return done;
}

}  // namespace

class RacesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Converts for the same new buyer at the same moment store the buyer once,
  // each with its own file written and no warning about the directory.
  void ConvertsForOneNewBuyerStoreItOnce() {
    QTemporaryDir dir;
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    test::WriteWorkbook(workbook, {{"办公桌", "DK-1400", "张", "#2", "#136", "#272", "#0.13",
                                    "1050201010000000000", ""}});
    for (int round = 0; round < kRounds; ++round) {
      TestHome home;
      const QString buyer = QStringLiteral("同时新客户%1有限公司").arg(round);
      QList<QStringList> runs;
      for (int i = 0; i < kTogether; ++i) {
        runs << QStringList{"convert",
                            workbook,
                            "-o",
                            dir.filePath(QStringLiteral("out-%1-%2.xml").arg(round).arg(i)),
                            "--force",
                            "--buyer-name",
                            buyer,
                            "--buyer-tax-number",
                            "91330000MA0000000X",
                            "--home",
                            home.Path()};
      }
      for (const Finished& f : RunTogether(runs)) {
        QVERIFY2(f.exit_code == 0, qPrintable(f.err));
        QVERIFY2(!f.err.contains(QStringLiteral("客户目录")), qPrintable(f.err));
      }
      Connection library(home.File(QStringLiteral("custom.dll")));
      QCOMPARE(library.QueryText(QStringLiteral("select count(*) from khxx where MC=?"), {buyer}),
               QStringLiteral("1"));
    }
  }

  // First runs in a new program folder, all at once: each import succeeds
  // (none trips over a table another one is creating) and the schema is whole.
  void FirstRunsInANewFolderAllSucceed_data() {
    QTest::addColumn<QStringList>("command");
    QTest::newRow("goods import") << QStringList{"goods", "import",
                                                 TestDataDir() + "goods/typical_export.txt"};
    QTest::newRow("customers import")
        << QStringList{"customers", "import", TestDataDir() + "customers/typical_export.txt"};
  }
  void FirstRunsInANewFolderAllSucceed() {
    QFETCH(QStringList, command);
    for (int round = 0; round < kRounds; ++round) {
      TestHome home;
      QList<QStringList> runs;
      for (int i = 0; i < kTogether; ++i) runs << command + QStringList{"--home", home.Path()};
      for (const Finished& f : RunTogether(runs)) QVERIFY2(f.exit_code == 0, qPrintable(f.err));
      Connection library(home.File(QStringLiteral("custom.dll")));
      const bool goods = command.first() == QStringLiteral("goods");
      for (const char* table : goods ? std::vector<const char*>{"qyspbm", "ls_qyspbm"}
                                     : std::vector<const char*>{"khxx"}) {
        QVERIFY2(TableExists(library, QString::fromLatin1(table)), table);
      }
      if (!goods) {
        QCOMPARE(
            library.QueryText(QStringLiteral("select count(*) - count(distinct MC) from khxx")),
            QStringLiteral("0"));
      }
    }
  }
};

QTEST_MAIN(RacesTest)
#include "tst_races.moc"
