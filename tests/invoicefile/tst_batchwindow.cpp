// 批量开票 in the window, offscreen, with scripted dialogs: the lists are read
// on a worker, a missing buyer can be typed in, and the batch is written.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/BatchDialog.h"
#include "app/TmainForm.h"
#include "base/Codec.h"
#include "common/CliSupport.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "customers/CustomerDirectory.h"
#include "store/Database.h"
#include "store/Schema.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;
using tolvane::test::WriteWorkbook;

namespace {

// One list line with quantity 1, the given text as both unit price and amount, rate 0.13 and a
// 19-digit tax code. The "#" prefixes make those cells numbers.
QList<QStringList> Rows(const QString& amount) {
  return {{"办公桌", "DK", "张", "#1", "#" + amount, "#" + amount, "#0.13", "1050201010000000000"}};
}

// Gives an empty array when the file cannot be opened, so a missing output fails the later
// comparisons rather than this helper.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class BatchWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void ReadsChecksAndWrites() {
    ScriptedInteraction ui;
    TestHome home;
    {
      // Two buyers are saved into custom.dll before the form exists. The inner scope ends this
      // connection before the form opens the same file.
      Connection library(home.File(QStringLiteral("custom.dll")));
      EnsureCustomerTable(library);
      CustomerDirectory directory(library);
      QStringList names;
      for (const char* name : {"东岭商贸有限公司", "西川电子有限公司"}) {
        // The lambda answers false to any question Save puts while storing each buyer.
        directory.Save({QString::fromUtf8(name), "", "", ""}, names,
                       [](const QString&) { return false; });
      }
    }
    QTemporaryDir dir;
    // The first workbook's name begins with a saved buyer and the second's with none. Row 0 is
    // expected to pick up that buyer, while row 1 stays blank and refused.
    WriteWorkbook(dir.filePath("东岭商贸有限公司-11月.xlsx"), Rows("1130"));
    WriteWorkbook(dir.filePath("未知客户.xlsx"), Rows("226"));
    TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
    BatchDialog* dialog = form.OpenBatchDialog();
    // The dialog must be modeless so that this thread can keep driving it while the lists are
    // read.
    QVERIFY(dialog && !dialog->isModal());

    QSignalSpy finished(dialog, &BatchDialog::ReadingFinished);
    dialog->AddInputs({dir.path()});
    // Reading() is already true when AddInputs returns, which shows that the reading does not
    // block the caller.
    QVERIFY(dialog->Reading());  // on the worker: this thread goes on
    // wait gives up after 60000 ms and returns false, failing the test instead of hanging.
    QVERIFY(finished.wait(60000));
    QTableWidget* table = dialog->Table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("东岭商贸有限公司"));
    QCOMPARE(table->item(0, 8)->text(), QStringLiteral("可写入"));
    // Column 7 shows the amount with two decimals: 1130 becomes 1130.00.
    QCOMPARE(table->item(0, 7)->text(), QStringLiteral("1130.00"));
    QVERIFY(table->item(1, 1)->text().isEmpty());
    QVERIFY2(table->item(1, 8)->text().startsWith(QStringLiteral("不写入：没有购买方")),
             qPrintable(table->item(1, 8)->text()));

    // The buyer typed in: the list is checked again and can be written.
    table->item(1, 1)->setText(QStringLiteral("西川电子有限公司"));
    // Setting the buyer cell alone re-runs the check: the status turns writable with no further
    // call on the dialog.
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("可写入"));
    QCOMPARE(table->item(1, 4)->text(), QStringLiteral("1"));

    // TOLVANE_SHOT_DIR: a picture of the window, to look at its layout.
    if (qEnvironmentVariableIsSet("TOLVANE_SHOT_DIR")) {
      dialog->grab().save(qEnvironmentVariable("TOLVANE_SHOT_DIR") + "/batch-dialog.png");
    }
    const QString out = dir.filePath("batch.xml");
    // The save-file answer must be queued before Write, which asks for the output path.
    ui.AnswerSaveFile(out);
    dialog->Write();
    // The output is decoded as GB18030; one <Fp> per list means the two lists became two invoices.
    const QString text = DecodeGb18030(ReadAll(out));
    QCOMPARE(text.count(QStringLiteral("<Fp>")), 2);
    QVERIFY(text.contains(QStringLiteral("<Gfmc>西川电子有限公司</Gfmc>")));
    QVERIFY2(ui.Texts(QStringLiteral("Information"))
                 .value(0)
                 .contains(QStringLiteral("共 2 个清单、2 张发票")),
             qPrintable(ui.Log().join(u'\n')));
    // After writing, each row's status reports that it was written.
    QVERIFY(table->item(0, 8)->text().startsWith(QStringLiteral("已写入")));
  }

  void CancelKeepsTheTable() {
    ScriptedInteraction ui;
    TestHome home;
    QTemporaryDir dir;
    // Thirty workbooks with zero-padded names (00 to 29) keep the reading busy long enough for the
    // cancel to land first.
    for (int i = 0; i < 30; ++i) {
      WriteWorkbook(dir.filePath(QStringLiteral("清单%1.xlsx").arg(i, 2, 10, QChar(u'0'))),
                    Rows("113"));
    }
    TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
    BatchDialog* dialog = form.OpenBatchDialog();
    QSignalSpy finished(dialog, &BatchDialog::ReadingFinished);
    dialog->AddInputs({dir.path()});
    // The cancel comes straight after AddInputs. ReadingFinished is still emitted, and no row
    // reaches the table.
    dialog->CancelReading();
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->Table()->rowCount(), 0);
    QVERIFY(!dialog->Reading());
    // Read again, to the end this time.
    dialog->AddInputs({dir.path()});
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialog->Table()->rowCount(), 30);
  }
};

// QTEST_MAIN makes the application object that the widgets need.
QTEST_MAIN(BatchWindowTest)
#include "tst_batchwindow.moc"
