// 生成开票文件 through the real window, offscreen, with scripted dialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>

#include "app/TmainForm.h"
#include "base/Codec.h"
#include "common/FileFaults.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "invoice/InvoiceFile.h"
#include "store/Database.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

const QString kNoLines = QStringLiteral("请先导入按照模板格式填写的销货清单（Excel表格）！");
const QString kTitle = QStringLiteral("生成开票文件（xml格式）");
const QString kFilter = QStringLiteral("XML发票文件(*.xml)|*.xml");

// name, amount, rate, code per line; "~" leaves the cell empty.
void Fill(SalesList& list, const QList<QStringList>& lines) {
  // As the import does: in one bulk update, so the code-entry check does not run.
  list.BeginBulkUpdate();
  list.SetLineCount(int(lines.size()));
  const int fields[] = {kGoodsName, kAmount, kTaxRate, kTaxCode};
  for (int i = 0; i < int(lines.size()); ++i) {
    list.SetValue(i, kSeq, i + 1);
    list.SetValue(i, kUnit, QStringLiteral("张"));
    for (int j = 0; j < 4; ++j) {
      if (lines[i][j] != QLatin1String("~")) list.SetValue(i, fields[j], lines[i][j]);
    }
  }
  list.EndBulkUpdate();
}

QList<QStringList> ThreeGoodLines() {
  return {{"办公桌", "272.00", "0.13", "1050201"},
          {"技术服务费", "500.00", "0", "3040203"},
          {"文件柜", "113.00", "0.13", "1050202"}};
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Rows of the customer table saved under that name.
int SavedBuyers(const TestHome& home, const QString& name) {
  Connection db(home.File(QStringLiteral("custom.dll")));
  return db.QueryText(QStringLiteral("select count(*) from khxx where MC=?"), {name})
      .value_or(QStringLiteral("0"))
      .toInt();
}

// The window with a list, a buyer and a workbook name, and a folder to write into.
struct Fixture {
  ScriptedInteraction ui;
  TestHome home;
  QTemporaryDir out;
  std::unique_ptr<TmainForm> form;

  Fixture() {
    form = std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
    form->WriteFolder = home.Path();
    form->edReadFilename->setText(QStringLiteral("/data/单据/2019年3月.xlsx"));
    form->Edit_GFMC->setEditText(QStringLiteral("东岭商贸有限公司"));
    form->Edit_GFSH->setText(QStringLiteral("91330000MA0000000X"));
    ui.Clear();
  }
  QString OutFile(const QString& name) const { return out.filePath(name); }
};

}  // namespace

class InvoiceOutputTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // 超限额拆分 and the line cap: the count follows the settings, the preview
  // shows each invoice, and the written file holds that many.
  void SplitSettingsDriveCountPreviewAndFile() {
    Fixture f;
    auto* split = f.form->findChild<QCheckBox*>(QStringLiteral("chk_CXECF"));
    auto* cap = f.form->findChild<QSpinBox*>(QStringLiteral("spin_MEHS"));
    auto* count = f.form->findChild<QLabel*>(QStringLiteral("lbl_FPZS"));
    QVERIFY(split && cap && count);
    QVERIFY(!split->isChecked());            // off until chosen
    f.form->Combo_KPXE->setCurrentIndex(0);  // 一千
    Fill(f.form->List(), {{"办公桌", "600.00", "0", "1050201"},
                          {"文件柜", "500.00", "0", "1050202"},
                          {"椅子", "300.00", "0", "1050203"}});
    QCOMPARE(count->text(), QStringLiteral("发票张数：1"));
    split->setChecked(true);
    QCOMPARE(count->text(), QStringLiteral("发票张数：2"));
    cap->setValue(1);
    QCOMPARE(count->text(), QStringLiteral("发票张数：3"));
    cap->setValue(0);

    int previewed = -1;
    f.form->SetPreviewHook([&](QDialog& dialog) {
      previewed =
          dialog.findChild<QTreeWidget*>(QStringLiteral("preview_tree"))->topLevelItemCount();
    });
    f.form->ShowInvoicePreview();
    QCOMPARE(previewed, 2);

    const QString path = f.OutFile(QStringLiteral("split.xml"));
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    QVERIFY(
        f.ui.Texts(QStringLiteral("Information")).value(0).contains(QStringLiteral("共 2 张发票")));
    const QString text = DecodeGb18030(ReadAll(path));
    QVERIFY(text.contains(QStringLiteral("<Zsl>2</Zsl>")));
    QCOMPARE(text.count(QStringLiteral("<Fp>")), 2);
  }

  // A code typed into the grid is offered to the goods library after the write.
  void TypedCodesAreOfferedToTheLibrary() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    QAbstractItemModel* model = f.form->cxGrid1TableView1->model();
    QVERIFY(model->setData(model->index(2, kTaxCode), QStringLiteral("1050201010000000000")));
    const QString path = f.OutFile(QStringLiteral("typed.xml"));
    f.ui.AnswerSaveFile(path);
    f.ui.AnswerConfirm(true);
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Texts(QStringLiteral("Confirm")).value(0),
             QStringLiteral("将 1 个手工编码保存到商品库？"));
    Connection db(f.home.File(QStringLiteral("custom.dll")));
    QCOMPARE(db.QueryText(QStringLiteral("select SSFLBM from qyspbm where MC=?"),
                          {QStringLiteral("文件柜")}),
             std::optional<QString>(QStringLiteral("1050201010000000000")));
    // Remembered once: the next write does not ask again.
    f.ui.Clear();
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    QVERIFY(f.ui.Texts(QStringLiteral("Confirm")).isEmpty());
  }

  void NoLinesShowsErrorAndNoDialog() {
    Fixture f;
    f.form->Edit_XMLFilename->setText(QStringLiteral("/tmp/earlier.xml"));
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Log(), QStringList{QStringLiteral("Error: ") + kNoLines});
    QCOMPARE(f.form->Edit_XMLFilename->text(), QStringLiteral("/tmp/earlier.xml"));
  }

  void WritesFileReportsAndSavesBuyer() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[1][0] = QStringLiteral("  ");  // the file ends after line 1
    Fill(f.form->List(), lines);
    const QString path = f.OutFile(QStringLiteral("2019年3月.xml"));
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();

    QCOMPARE(f.ui.Calls().size(), 2);
    const auto& dialog = f.ui.Calls().at(0);
    QCOMPARE(dialog.kind, QStringLiteral("SaveFile"));
    QCOMPARE(dialog.text, kTitle);
    QCOMPARE(dialog.filter, kFilter);
    QCOMPARE(dialog.start, f.home.Path());
    QCOMPARE(dialog.proposed_name, QStringLiteral("2019年3月.xml"));
    QCOMPARE(
        f.ui.Log().at(1),
        QStringLiteral("Information: ") + path +
            QStringLiteral("\r\n文件导出成功！\r\n\r\n请在开票软件中导入该.xml文件并开具发票。"));
    QVERIFY(f.ui.Unexpected().isEmpty());
    QCOMPARE(f.form->Edit_XMLFilename->text(), path);

    const QString text = DecodeGb18030(ReadAll(path));
    QVERIFY(
        text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Kp>\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("</Kp>\r\n")));
    QCOMPARE(text.count(QStringLiteral("<Sph>")), 1);
    QVERIFY(text.contains(QStringLiteral("<Gfmc>东岭商贸有限公司</Gfmc>")));
    QVERIFY(text.contains(QStringLiteral("<Spbm>1050201000000000000</Spbm>")));
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), 1);
  }

  void MissingCodeStopsWithMessage_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("empty cell") << "~";
    QTest::newRow("spaces only") << "   ";
  }
  void MissingCodeStopsWithMessage() {
    QFETCH(QString, code);
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[1][3] = code;
    Fill(f.form->List(), lines);
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Log(),
             QStringList({QStringLiteral("SaveFile: ") + kTitle,
                          QStringLiteral("Plain: 开票清单的第 2 行未填写【税收分类编码】,"
                                         "无法生成开票文件！")}));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(f.form->Edit_XMLFilename->text(), path);
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), 0);
  }

  void NumberErrorReachesGeneralErrorBox() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[2][2] = QStringLiteral("13%");
    Fill(f.form->List(), lines);
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Log(), QStringList({QStringLiteral("SaveFile: ") + kTitle,
                                      QStringLiteral("Error: '13%' is not a valid floating point "
                                                     "value")}));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), 0);
  }

  void CharacterOutsideGbkWritesNothing() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[2][0] = QStringLiteral("文件柜😀");
    Fill(f.form->List(), lines);
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    WriteFile(path, "earlier invoice");
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Log(),
             QStringList({QStringLiteral("SaveFile: ") + kTitle,
                          QStringLiteral("Plain: 开票清单的第 3 行【商品名称】(Spmc)中的字符“😀”"
                                         "无法以GBK编码写入，无法生成开票文件！")}));
    QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), 0);
  }

  void ShorterFileReplacesLongerOne() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    WriteFile(path, QByteArray(64 * 1024, 'x'));
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    const QByteArray bytes = ReadAll(path);
    QVERIFY(bytes.size() < 64 * 1024);
    QVERIFY(bytes.startsWith("<?xml"));
    QVERIFY(bytes.endsWith("</Kp>\r\n"));
    QVERIFY(!bytes.contains('x' + QByteArray("xxx")));
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xml"});
  }

  void DialogStartAndProposedName_data() {
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>(
        "earlier");  // Edit_XMLFilename before the click; "<out>" = a real folder
    QTest::addColumn<bool>("starts_in_earlier_folder");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("windows path") << "D:\\单据\\2019年3月.xlsx"
                                  << "" << false << "2019年3月.xml";
    QTest::newRow("no extension") << "C:\\data\\list"
                                  << "" << false << "list.xml";
    QTest::newRow("dots in the folder") << "C:\\资料.2024\\清单.xls"
                                        << "" << false << "清单.xml";
    QTest::newRow("unix path with dotted folder") << "/home/u/资料.2024/清单.xls"
                                                  << "" << false << "清单.xml";
    QTest::newRow("earlier file's folder exists") << "/home/u/list.xlsx"
                                                  << "<out>/old.xml" << true << "list.xml";
    QTest::newRow("earlier file's folder gone") << "/home/u/list.xlsx"
                                                << "/no/such/folder/old.xml" << false << "list.xml";
  }
  void DialogStartAndProposedName() {
    QFETCH(QString, workbook);
    QFETCH(QString, earlier);
    QFETCH(bool, starts_in_earlier_folder);
    QFETCH(QString, proposed);
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    f.form->edReadFilename->setText(workbook);
    earlier.replace(QStringLiteral("<out>"), f.out.path());
    f.form->Edit_XMLFilename->setText(earlier);
    f.ui.AnswerSaveFile(QString());  // cancel
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Calls().size(), 1);
    QCOMPARE(f.ui.Calls().at(0).proposed_name, proposed);
    QCOMPARE(f.ui.Calls().at(0).start,
             starts_in_earlier_folder ? f.out.path() + u'/' : f.home.Path());
    QCOMPARE(f.form->Edit_XMLFilename->text(), earlier);
  }

  void CancelAfterWriteKeepsEarlierPath() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    const QString path = f.OutFile(QStringLiteral("first.xml"));
    f.ui.AnswerSaveFile(path);
    f.form->Btn_Output->click();
    QVERIFY(QFile::exists(path));
    f.ui.Clear();
    f.ui.AnswerSaveFile(QString());
    f.form->Btn_Output->click();
    QCOMPARE(f.ui.Log(), QStringList{QStringLiteral("SaveFile: ") + kTitle});
    QCOMPARE(f.ui.Calls().at(0).start, f.out.path() + u'/');
    QCOMPARE(f.ui.Calls().at(0).proposed_name, QStringLiteral("2019年3月.xml"));
    QCOMPARE(f.form->Edit_XMLFilename->text(), path);
  }

  // "short write" is a real file size limit on this process while the button
  // runs; "full disk" a full tmpfs where one can be mounted.
  void WriteFailureKeepsOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("error_code");  // 0: whatever the system says
    QTest::newRow("folder that cannot hold files") << "not a folder" << 0;
    QTest::newRow("file size limit") << "short write" << EFBIG;
    QTest::newRow("disk full") << "full disk" << ENOSPC;
  }
  void WriteFailureKeepsOldFile() {
    QFETCH(QString, fault);
    QFETCH(int, error_code);
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    QString path = f.OutFile(QStringLiteral("out.xml"));
    test::SmallTmpfs disk;
    if (fault == QLatin1String("not a folder")) {
      // A file where the folder should be: nothing can be created below it, even as root.
      WriteFile(f.OutFile(QStringLiteral("folder")), "a file");
      path = f.OutFile(QStringLiteral("folder/out.xml"));
    } else if (fault == QLatin1String("full disk")) {
      if (!disk.IsMounted()) QSKIP("a tmpfs cannot be mounted here");
      path = disk.FilePath(QStringLiteral("out.xml"));
      WriteFile(path, "earlier invoice");
      QVERIFY(disk.FillUp());
    } else {
      WriteFile(path, "earlier invoice");
    }
    f.ui.AnswerSaveFile(path);
    {
      std::optional<test::ScopedFileSizeLimit> limit;
      if (fault == QLatin1String("short write")) {
        limit.emplace(100);
        QVERIFY(limit->IsActive());
      }
      f.form->Btn_Output->click();
    }

    QCOMPARE(f.ui.Calls().size(), 2);
    QCOMPARE(f.ui.Calls().at(1).kind, QStringLiteral("Error"));
    const QString error = f.ui.Calls().at(1).text;
    QVERIFY2(error.startsWith(QStringLiteral("无法写入文件 ") + path + QStringLiteral("：")),
             qPrintable(error));
    QVERIFY2(error.size() > path.size() + 8, qPrintable(error));  // the system's reason follows
    if (error_code) QVERIFY2(error.endsWith(qt_error_string(error_code)), qPrintable(error));
    QVERIFY(f.ui.Texts(QStringLiteral("Information")).isEmpty());
    QCOMPARE(f.form->Edit_XMLFilename->text(), path);
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), 0);
    if (fault == QLatin1String("not a folder")) {
      QCOMPARE(ReadAll(f.OutFile(QStringLiteral("folder"))), QByteArray("a file"));
    } else {
      QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
      const QStringList expected = fault == QLatin1String("full disk")
                                       ? QStringList{"filler", "out.xml"}
                                       : QStringList{"out.xml"};
      QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
               expected);
    }
  }
};

QTEST_MAIN(InvoiceOutputTest)
#include "tst_invoiceoutput.moc"
