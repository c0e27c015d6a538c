// Document numbers: the time pattern, moved on past every number the program
// folder handed out before, also when two processes ask at once.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "common/TestHome.h"
#include "invoice/DocumentNumbers.h"
#include "saleslist/workbook/Workbook.h"
#include "store/Database.h"
#include "workflow/ExportOperation.h"

using namespace tolvane;

namespace {

const QDateTime kTime(QDate(2024, 1, 5), QTime(14, 30, 12));

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FillTwoLines(SalesList& list) {
  list.SetLineCount(2);
  for (int i = 0; i < 2; ++i) {
    list.SetValue(i, kGoodsName, i == 0 ? QStringLiteral("甲") : QStringLiteral("乙"));
    list.SetValue(i, kAmount, QStringLiteral("100"));
    list.SetValue(i, kTaxRate, QStringLiteral("0.13"));
    list.SetValue(i, kTaxCode, QStringLiteral("1010101"));
  }
}

}  // namespace

class DocumentNumbersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each step takes numbers at a clock time, offset in seconds from kTime.
  void TakesTheNextFreeSecond_data() {
    QTest::addColumn<QList<int>>("clock");   // offset of each step
    QTest::addColumn<QList<int>>("counts");  // invoices of each step
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("first number is the clock's")
        << QList<int>{0} << QList<int>{1} << QStringList{"20240105143012"};
    QTest::newRow("same second twice")
        << QList<int>{0, 0} << QList<int>{1, 1} << QStringList{"20240105143012", "20240105143013"};
    QTest::newRow("clock set back")
        << QList<int>{10, 0} << QList<int>{1, 1} << QStringList{"20240105143022", "20240105143023"};
    QTest::newRow("later clock is taken as it is")
        << QList<int>{0, 5} << QList<int>{1, 1} << QStringList{"20240105143012", "20240105143017"};
    QTest::newRow("several invoices share one second")
        << QList<int>{0, 0} << QList<int>{3, 1}
        << QStringList{"20240105143012-01", "20240105143012-02", "20240105143012-03",
                       "20240105143013"};
    QTest::newRow("over midnight")
        << QList<int>{-12 - 30 * 60 - 14 * 3600 - 1, -14 * 3600 - 3600} << QList<int>{1, 1}
        << QStringList{"20240104235959", "20240105000000"};
  }
  void TakesTheNextFreeSecond() {
    QFETCH(QList<int>, clock);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, numbers);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("custom.dll"));
    QStringList got;
    for (int i = 0; i < clock.size(); ++i) {
      // A new connection each time, as a new process would open it.
      for (const QString& n : TakeDocumentNumbers(db, kTime.addSecs(clock[i]), counts[i])) {
        got << n;
      }
    }
    QCOMPARE(got, numbers);
  }

  // Connections taking numbers at once, as processes would: no number twice.
  void NoRepeatAcrossConcurrentTakers() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("custom.dll"));
    TakeDocumentNumbers(db, kTime, 1);  // the table exists before the race
    constexpr int kTakers = 4;
    constexpr int kEach = 150;
    std::vector<std::vector<QString>> taken(kTakers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kTakers; ++t) {
      threads.emplace_back([&, t] {
        Connection connection(db);
        // Without waiting for the disk the takers meet far more often.
        connection.Exec(QStringLiteral("pragma synchronous = off"));
        for (int i = 0; i < kEach; ++i) {
          for (QString& n : TakeDocumentNumbers(connection, kTime, 1 + t % 2)) {
            taken[size_t(t)].push_back(n);
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    QSet<QString> all;
    int count = 0;
    for (const auto& numbers : taken) {
      for (const QString& n : numbers) all.insert(n);
      count += int(numbers.size());
    }
    QCOMPARE(count, kEach * 6);
    QCOMPARE(int(all.size()), count);
    // Every one still in the time pattern, at most 20 characters (发票流水号).
    static const QRegularExpression pattern(QStringLiteral("^\\d{14}(-\\d{2})?$"));
    for (const QString& n : all) QVERIFY2(pattern.match(n).hasMatch(), qPrintable(n));
  }

  // Two exports in the same second: different Djh and 发票流水号.
  void ExportsInTheSameSecondDiffer_data() {
    QTest::addColumn<bool>("shudian");
    QTest::newRow("Kp") << false;
    QTest::newRow("数电") << true;
  }
  void ExportsInTheSameSecondDiffer() {
    QFETCH(bool, shudian);
    QTemporaryDir dir;
    SalesList list;
    FillTwoLines(list);
    ExportRequest request;
    request.format = shudian ? ExportFormat::kShudian : ExportFormat::kKp;
    request.header.BuyerName = QStringLiteral("东岭");
    request.document_time = kTime;
    request.template_path = test::BuildBinDir() + ShudianTemplateFileName();
    request.numbering_file = dir.filePath(QStringLiteral("custom.dll"));
    QStringList numbers;
    for (int i = 0; i < 2; ++i) {
      request.path = dir.filePath(QStringLiteral("out%1").arg(i) +
                                  (shudian ? QStringLiteral(".xlsx") : QStringLiteral(".xml")));
      const InvoiceFileOutcome outcome = ExportInvoices(list, request);
      QVERIFY2(outcome.kind == InvoiceFileOutcome::Kind::kWritten, qPrintable(outcome.message));
      if (shudian) {
        numbers << ReadNamedSheet(request.path, QStringLiteral("1-发票基本信息")).Cell(3, 0);
      } else {
        static const QRegularExpression djh(QStringLiteral("<Djh>([^<]*)</Djh>"));
        numbers << djh.match(QString::fromLatin1(ReadAll(request.path))).captured(1);
      }
    }
    QCOMPARE(numbers, QStringList({"20240105143012", "20240105143013"}));
  }

  // Where the last number cannot be kept, nothing is written: a number that
  // may repeat is worse than no file.
  void UnrecordableNumberWritesNothing() {
    QTemporaryDir dir;
    SalesList list;
    FillTwoLines(list);
    ExportRequest request;
    request.path = dir.filePath(QStringLiteral("out.xml"));
    request.document_time = kTime;
    request.numbering_file = dir.filePath(QStringLiteral("no/such/folder/custom.dll"));
    const InvoiceFileOutcome outcome = ExportInvoices(list, request);
    QCOMPARE(outcome.kind, InvoiceFileOutcome::Kind::kWriteFailed);
    QVERIFY2(outcome.message.contains(QStringLiteral("单据号")), qPrintable(outcome.message));
    QVERIFY(!QFile::exists(request.path));
  }
};

QTEST_GUILESS_MAIN(DocumentNumbersTest)
#include "tst_documentnumbers.moc"
