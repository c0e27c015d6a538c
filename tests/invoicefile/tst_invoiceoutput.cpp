// 生成开票文件 through the real window, offscreen, with scripted dialogs.
#include <QApplication>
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
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>

#include "app/CheckResultsDialog.h"
#include "app/InvoicePreviewDialog.h"
#include "app/SalesListModel.h"
#include "app/TmainForm.h"
#include "base/Codec.h"
#include "base/SystemText.h"
#include "common/FileFaults.h"
#include "common/FindWidget.h"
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
// The second confirmation after 仍要生成（不推荐）, as the log shows it.
QString OverrideQuestion(int errors) {
  return QStringLiteral(
             "Confirm: 清单中有%1处错误，开票软件很可能拒绝导入该文件。\n\n"
             "确定仍要生成（不推荐）？")
      .arg(errors);
}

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

// Lines the check before writing finds nothing in.
QList<QStringList> ThreeGoodLines() {
  return {{"办公桌", "272.00", "0.13", "1050201010000000000"},
          {"技术服务费", "500.00", "0.06", "3040203"},
          {"文件柜", "113.00", "0.13", "1050202010000000000"}};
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
  // The findings each time the check's list was shown, and the answer given.
  std::vector<std::vector<Finding>> shown;
  std::vector<TmainForm::CheckStage> stages;
  TmainForm::CheckChoice choice = TmainForm::CheckChoice::kBack;

  Fixture() {
    form = std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
    form->SetWriteFolder(home.Path());
    Find<QLineEdit>(*form, "edReadFilename")->setText(QStringLiteral("/data/单据/2019年3月.xlsx"));
    Find<BuyerNameBox>(*form, "Edit_GFMC")->setEditText(QStringLiteral("东岭商贸有限公司"));
    Find<QLineEdit>(*form, "Edit_GFSH")->setText(QStringLiteral("91330000MA00000007"));
    form->check_results_step = [this](const std::vector<Finding>& findings,
                                      TmainForm::CheckStage stage) {
      shown.push_back(findings);
      stages.push_back(stage);
      return choice;
    };
    ui.Clear();
  }
  // Goes past the check's errors: 仍要生成（不推荐） and Yes to the second question.
  void OverrideErrors() {
    choice = TmainForm::CheckChoice::kOverride;
    ui.AnswerConfirm(true);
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
    QVERIFY(!split->isChecked());                                // off until chosen
    Find<QComboBox>(*f.form, "Combo_KPXE")->setCurrentIndex(0);  // 一千
    const QString code = QStringLiteral("1050201010000000000");
    Fill(f.form->List(), {{"办公桌", "600.00", "0.13", code},
                          {"文件柜", "500.00", "0.13", code},
                          {"椅子", "300.00", "0.13", code}});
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
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QVERIFY(
        f.ui.Texts(QStringLiteral("Information")).value(0).contains(QStringLiteral("共 2 张发票")));
    const QString text = DecodeGb18030(ReadAll(path));
    QVERIFY(text.contains(QStringLiteral("<Zsl>2</Zsl>")));
    QCOMPARE(text.count(QStringLiteral("<Fp>")), 2);
    // The status bar gives the sums of the invoices written.
    const QString status = Find<QLabel>(*f.form, "status_panel0")->text();
    QVERIFY2(status.contains(QStringLiteral("已生成：共 2 张发票，不含税金额 1238.94，税额 161.06，"
                                            "价税合计 1400.00。")),
             qPrintable(status));
  }

  // 合并相同商品行 and 备注: off and empty by default; when chosen, the count,
  // the preview (which rows were merged) and the file follow.
  void MergeAndRemark() {
    Fixture f;
    auto* merge = f.form->findChild<QCheckBox*>(QStringLiteral("chk_HBSP"));
    auto* remark = f.form->findChild<QLineEdit*>(QStringLiteral("Edit_BZ"));
    auto* cap = f.form->findChild<QSpinBox*>(QStringLiteral("spin_MEHS"));
    auto* count = f.form->findChild<QLabel*>(QStringLiteral("lbl_FPZS"));
    QVERIFY(merge && remark && cap && count);
    QVERIFY(!merge->isChecked());
    QVERIFY(remark->text().isEmpty());
    const QString code = QStringLiteral("1050201010000000000");
    Fill(f.form->List(), {{"办公桌", "272.00", "0.13", code},
                          {"文件柜", "113.00", "0.13", code},
                          {"办公桌", "136.00", "0.13", code}});
    cap->setValue(2);
    QCOMPARE(count->text(), QStringLiteral("发票张数：2"));
    merge->setChecked(true);
    QCOMPARE(count->text(), QStringLiteral("发票张数：1"));
    QString rows;
    f.form->SetPreviewHook([&](QDialog& dialog) {
      const auto& invoices = static_cast<InvoicePreviewDialog&>(dialog).Invoices();
      const InvoiceLine& first = invoices.at(0).lines.at(0);
      QStringList merged;
      for (int row : first.merged_source_rows) merged << QString::number(row);
      rows = QString::number(first.source_row) + u'（' + merged.join(u'、') + u'）' + u'|' +
             first.gross.ToDisplayText();
    });
    f.form->ShowInvoicePreview();
    QCOMPARE(rows, QStringLiteral("2（4）|408.00"));

    remark->setText(QStringLiteral("十一月货款"));
    const QString path = f.OutFile(QStringLiteral("merged.xml"));
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    const QString text = DecodeGb18030(ReadAll(path));
    QCOMPARE(text.count(QStringLiteral("<Sph>")), 2);
    QVERIFY(text.contains(QStringLiteral("<Je>361.06</Je>")));
    QVERIFY(text.contains(QStringLiteral("<Bz>十一月货款</Bz>")));
  }

  // A code typed into the grid is offered to the goods library after the write.
  void TypedCodesAreOfferedToTheLibrary() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    QAbstractItemModel* model = Find<QTableView>(*f.form, "cxGrid1TableView1")->model();
    QVERIFY(model->setData(model->index(2, kTaxCode), QStringLiteral("1050201010000000000")));
    const QString path = f.OutFile(QStringLiteral("typed.xml"));
    f.ui.AnswerSaveFile(path);
    f.ui.AnswerConfirm(true);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.ui.Texts(QStringLiteral("Confirm")).value(0),
             QStringLiteral("将 1 个手工编码保存到商品库？"));
    Connection db(f.home.File(QStringLiteral("custom.dll")));
    QCOMPARE(db.QueryText(QStringLiteral("select SSFLBM from qyspbm where MC=?"),
                          {QStringLiteral("文件柜")}),
             std::optional<QString>(QStringLiteral("1050201010000000000")));
    // Remembered once: the next write does not ask again.
    f.ui.Clear();
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QVERIFY(f.ui.Texts(QStringLiteral("Confirm")).isEmpty());
  }

  void NoLinesShowsErrorAndNoDialog() {
    Fixture f;
    Find<QLineEdit>(*f.form, "Edit_XMLFilename")->setText(QStringLiteral("/tmp/earlier.xml"));
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.ui.Log(), QStringList{QStringLiteral("Error: ") + kNoLines});
    QCOMPARE(Find<QLineEdit>(*f.form, "Edit_XMLFilename")->text(),
             QStringLiteral("/tmp/earlier.xml"));
  }

  void WritesFileReportsAndSavesBuyer() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[1][0] = QStringLiteral("  ");  // the file ends after line 1
    Fill(f.form->List(), lines);
    const QString path = f.OutFile(QStringLiteral("2019年3月.xml"));
    // The lines left out are a warning: the list is shown, and the user goes on.
    f.choice = TmainForm::CheckChoice::kContinue;
    f.ui.AnswerConfirm(true);
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();

    QCOMPARE(f.shown.size(), size_t(1));
    QCOMPARE(f.shown[0].size(), size_t(1));
    QCOMPARE(f.shown[0][0].row, 3);
    QCOMPARE(f.ui.Calls().size(), 3);
    QCOMPARE(f.ui.Calls().at(0).kind, QStringLiteral("Confirm"));
    QVERIFY(f.ui.Calls().at(0).text.endsWith(QStringLiteral("仍要生成？")));
    const auto& dialog = f.ui.Calls().at(1);
    QCOMPARE(dialog.kind, QStringLiteral("SaveFile"));
    QCOMPARE(dialog.text, kTitle);
    QCOMPARE(dialog.filter, kFilter);
    QCOMPARE(dialog.start, f.home.Path());
    QCOMPARE(dialog.proposed_name, QStringLiteral("2019年3月.xml"));
    QCOMPARE(f.ui.Log().at(2),
             QStringLiteral("Information: ") + path +
                 QStringLiteral("\n文件导出成功！\n\n请在开票软件中导入该.xml文件并开具发票。"));
    QVERIFY(f.ui.Unexpected().isEmpty());
    QCOMPARE(Find<QLineEdit>(*f.form, "Edit_XMLFilename")->text(), path);

    const QString text = DecodeGb18030(ReadAll(path));
    QVERIFY(
        text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Kp>\r\n")));
    QVERIFY(text.endsWith(QStringLiteral("</Kp>\r\n")));
    QCOMPARE(text.count(QStringLiteral("<Sph>")), 1);
    QVERIFY(text.contains(QStringLiteral("<Gfmc>东岭商贸有限公司</Gfmc>")));
    QVERIFY(text.contains(QStringLiteral("<Spbm>1050201010000000000</Spbm>")));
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
    // The check lists the missing code first; past it, the writer still refuses.
    f.OverrideErrors();
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.shown.size(), size_t(1));
    QCOMPARE(f.shown[0].at(0).row, 3);
    QCOMPARE(f.shown[0].at(0).field, int(kTaxCode));
    QCOMPARE(f.ui.Log(),
             QStringList({OverrideQuestion(1), QStringLiteral("SaveFile: ") + kTitle,
                          QStringLiteral("Plain: 开票清单的第 2 行未填写【税收分类编码】,"
                                         "无法生成开票文件！")}));
    QVERIFY(!QFile::exists(path));
    // Only a file that was written is shown as the output file.
    QCOMPARE(Find<QLineEdit>(*f.form, "Edit_XMLFilename")->text(), QString());
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), 0);
  }

  void NumberErrorReachesGeneralErrorBox() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[2][2] = QStringLiteral("13%");
    Fill(f.form->List(), lines);
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    f.OverrideErrors();
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.ui.Log(), QStringList({OverrideQuestion(1), QStringLiteral("SaveFile: ") + kTitle,
                                      QStringLiteral("Error: “13%”不是有效的数字")}));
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
    f.OverrideErrors();
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.ui.Log(),
             QStringList({OverrideQuestion(1), QStringLiteral("SaveFile: ") + kTitle,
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
    Find<QPushButton>(*f.form, "Btn_Output")->click();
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
    Find<QLineEdit>(*f.form, "edReadFilename")->setText(workbook);
    earlier.replace(QStringLiteral("<out>"), f.out.path());
    Find<QLineEdit>(*f.form, "Edit_XMLFilename")->setText(earlier);
    f.ui.AnswerSaveFile(QString());  // cancel
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.ui.Calls().size(), 1);
    QCOMPARE(f.ui.Calls().at(0).proposed_name, proposed);
    QCOMPARE(f.ui.Calls().at(0).start,
             starts_in_earlier_folder ? f.out.path() + u'/' : f.home.Path());
    QCOMPARE(Find<QLineEdit>(*f.form, "Edit_XMLFilename")->text(), earlier);
  }

  void CancelAfterWriteKeepsEarlierPath() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    const QString path = f.OutFile(QStringLiteral("first.xml"));
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QVERIFY(QFile::exists(path));
    f.ui.Clear();
    f.ui.AnswerSaveFile(QString());
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.ui.Log(), QStringList{QStringLiteral("SaveFile: ") + kTitle});
    QCOMPARE(f.ui.Calls().at(0).start, f.out.path() + u'/');
    QCOMPARE(f.ui.Calls().at(0).proposed_name, QStringLiteral("2019年3月.xml"));
    QCOMPARE(Find<QLineEdit>(*f.form, "Edit_XMLFilename")->text(), path);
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
    // Under the size limit: a file larger than it, while custom.dll (which
    // keeps the last document number) stays within it.
    QList<QStringList> lines;
    for (int i = 0; i < (fault == QLatin1String("short write") ? 100 : 1); ++i) {
      lines += ThreeGoodLines();
    }
    Fill(f.form->List(), lines);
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
        limit.emplace(64 * 1024);
        QVERIFY(limit->IsActive());
      }
      Find<QPushButton>(*f.form, "Btn_Output")->click();
    }

    QCOMPARE(f.ui.Calls().size(), 2);
    QCOMPARE(f.ui.Calls().at(1).kind, QStringLiteral("Error"));
    const QString error = f.ui.Calls().at(1).text;
    QVERIFY2(error.startsWith(QStringLiteral("无法写入文件 ") + path + QStringLiteral("：")),
             qPrintable(error));
    QVERIFY2(error.size() > path.size() + 8, qPrintable(error));  // the system's reason follows
    if (error_code) QVERIFY2(error.endsWith(SystemErrorText(error_code)), qPrintable(error));
    QVERIFY(f.ui.Texts(QStringLiteral("Information")).isEmpty());
    // A file that was not written is not shown as the output file.
    QCOMPARE(Find<QLineEdit>(*f.form, "Edit_XMLFilename")->text(), QString());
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

  // The check before the save dialog: errors stop the write unless overridden
  // twice, warnings ask, notes alone write without a word.
  void CheckDecidesTheWrite_data() {
    using Choice = TmainForm::CheckChoice;
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("answer");  // the answer to the question, if one is asked
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("written");
    const QString save = QStringLiteral("SaveFile: ") + kTitle;
    const QString warning_question =
        QStringLiteral("Confirm: 清单中有1处警告，请看检查结果。\n\n仍要生成？");
    QTest::newRow("error: back to the list")
        << "error" << int(Choice::kBack) << "" << QStringList() << false;
    QTest::newRow("error: override, then No")
        << "error" << int(Choice::kOverride) << "no" << QStringList{OverrideQuestion(1)} << false;
    QTest::newRow("error: override, then Yes")
        << "error" << int(Choice::kOverride) << "yes"
        << QStringList{OverrideQuestion(1), save, "Information"} << true;
    QTest::newRow("warning: back to the list")
        << "warning" << int(Choice::kBack) << "" << QStringList() << false;
    QTest::newRow("warning: go on, then No")
        << "warning" << int(Choice::kContinue) << "no" << QStringList{warning_question} << false;
    QTest::newRow("warning: go on, then Yes")
        << "warning" << int(Choice::kContinue) << "yes"
        << QStringList{warning_question, save, "Information"} << true;
    QTest::newRow("notes only") << "note" << int(Choice::kBack) << ""
                                << QStringList{save, "Information"} << true;
  }
  void CheckDecidesTheWrite() {
    QFETCH(QString, problem);
    QFETCH(int, choice);
    QFETCH(QString, answer);
    QFETCH(QStringList, log);
    QFETCH(bool, written);
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    if (problem == QLatin1String("error")) lines[1][3] = QStringLiteral("夹");
    if (problem == QLatin1String("warning")) lines[2][2] = QStringLiteral("0.06");
    if (problem == QLatin1String("note")) lines += ThreeGoodLines() + ThreeGoodLines();
    Fill(f.form->List(), lines);
    f.choice = TmainForm::CheckChoice(choice);
    if (!answer.isEmpty()) f.ui.AnswerConfirm(answer == QLatin1String("yes"));
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    // The file dialog comes only once the check lets the write go on.
    if (log.contains(QStringLiteral("SaveFile: ") + kTitle)) f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();

    QStringList seen = f.ui.Log();
    for (QString& entry : seen) {
      if (entry.startsWith(QStringLiteral("Information: "))) entry = QStringLiteral("Information");
    }
    QCOMPARE(seen, log);
    QVERIFY(f.ui.Unexpected().isEmpty());
    QCOMPARE(f.shown.size(), size_t(problem == QLatin1String("note") ? 0 : 1));
    for (const auto stage : f.stages) QVERIFY(stage == TmainForm::CheckStage::kBeforeWrite);
    QCOMPARE(QFile::exists(path), written);
    QCOMPARE(SavedBuyers(f.home, QStringLiteral("东岭商贸有限公司")), written ? 1 : 0);
  }

  // 检查 lists the findings at any time and tints their rows until they change.
  void CheckButtonListsAndTints() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[1][3] = QStringLiteral("夹");    // error on row 3
    lines[2][2] = QStringLiteral("0.06");  // warning on row 4
    Fill(f.form->List(), lines);
    auto* button = f.form->findChild<QPushButton*>(QStringLiteral("btn_JC"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("检查"));
    button->click();
    QVERIFY(f.ui.Log().isEmpty());
    QCOMPARE(f.shown.size(), size_t(1));
    QVERIFY(f.stages[0] == TmainForm::CheckStage::kReview);
    QCOMPARE(f.shown[0].size(), size_t(2));
    QCOMPARE(f.shown[0][0].row, 3);
    QCOMPARE(f.shown[0][1].row, 4);

    QAbstractItemModel* model = Find<QTableView>(*f.form, "cxGrid1TableView1")->model();
    auto tint = [&](int line) {
      return model->data(model->index(line, kGoodsName), Qt::BackgroundRole);
    };
    QVERIFY(!tint(0).isValid());
    QCOMPARE(tint(1).value<QBrush>().color(), SalesListModel::kErrorRowBackground);
    QCOMPARE(tint(2).value<QBrush>().color(), SalesListModel::kWarningRowBackground);
    // The code cells keep their own colours.
    for (const QColor& own :
         {SalesListModel::kCodeMissingBackground, SalesListModel::kNameMissingBackground,
          SalesListModel::kLooseMatchBackground}) {
      QVERIFY(own != SalesListModel::kErrorRowBackground);
      QVERIFY(own != SalesListModel::kWarningRowBackground);
    }
    // Mending the code clears that row's tint at once.
    f.form->List().SetValue(1, kTaxCode, QStringLiteral("3040203000000000000"));
    QVERIFY(!tint(1).isValid());
    QCOMPARE(tint(2).value<QBrush>().color(), SalesListModel::kWarningRowBackground);

    // A clean list: a message, no list.
    f.form->List().SetValue(2, kTaxRate, QStringLiteral("0.13"));
    f.ui.Clear();
    button->click();
    QCOMPARE(f.ui.Log(), QStringList{QStringLiteral("Information: 检查完毕，未发现问题。")});
    QCOMPARE(f.shown.size(), size_t(1));
    QVERIFY(!tint(2).isValid());
  }

  // 检查 runs the check of the next write: with 增值税专用发票 chosen it is
  // the 数电 workbook's (which needs the buyer's tax number); after a Kp
  // write it is the Kp file's again.
  void CheckButtonChecksTheNextWrite() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    Find<QLineEdit>(*f.form, "Edit_GFSH")->clear();
    Find<QComboBox>(*f.form, "Combo_FPLX")->setCurrentIndex(1);
    auto* button = Find<QPushButton>(*f.form, "btn_JC");
    button->click();
    QCOMPARE(f.shown.size(), size_t(1));
    const auto tax_number_error = [](const std::vector<Finding>& findings) {
      return std::any_of(findings.cbegin(), findings.cend(), [](const Finding& x) {
        return x.field == kHeaderTaxNumber && x.level == Finding::Level::kError;
      });
    };
    QVERIFY(tax_number_error(f.shown[0]));

    // A Kp file carries no invoice type: its check has nothing to say.
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QVERIFY(QFile::exists(path));
    QCOMPARE(f.shown.size(), size_t(1));
    f.ui.Clear();
    button->click();
    QCOMPARE(f.ui.Log(), QStringList{QStringLiteral("Information: 检查完毕，未发现问题。")});
  }

  // The list window: row, column, level, text; a double click selects the
  // cell in the grid; before a write it offers the override only for errors.
  // A 专票 without the buyer's tax number cannot be written: said at once,
  // before the check's list, any question or the save dialog.
  void SpecialInvoiceWithoutTaxNumberIsRefusedFirst() {
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    Find<QComboBox>(*f.form, "Combo_FPLX")->setCurrentIndex(1);
    Find<QLineEdit>(*f.form, "Edit_GFSH")->setText(QStringLiteral("  "));
    f.choice = TmainForm::CheckChoice::kOverride;  // would get past the check, were it shown
    Find<QPushButton>(*f.form, "Btn_Shudian")->click();
    // The scripted answers hold none for a question or a save dialog: any would fail here.
    QCOMPARE(
        f.ui.Log(),
        QStringList{QStringLiteral("Error: 开具增值税专用发票必须填写购货单位的纳税人识别号！")});
    QVERIFY(f.shown.empty());
  }

  // Double-clicking a finding of 检查's list brings the main window forward
  // with that cell focused, so typing goes into the grid, and the list moves
  // off the cell.
  void DoubleClickedFindingFocusesTheCellInTheWindow() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[2][3] = QStringLiteral("~");  // no code: row 4
    Fill(f.form->List(), lines);
    f.form->check_results_step = nullptr;  // the real list
    f.form->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    Find<QPushButton>(*f.form, "btn_JC")->click();
    auto* dialog = f.form->findChild<CheckResultsDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTableWidget* table = dialog->Table();
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
      if (table->item(r, 0)->text() == QStringLiteral("第4行（序号3）")) row = r;
    }
    QVERIFY(row >= 0);
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    const QPoint at = table->visualItemRect(table->item(row, 3)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    auto* grid = Find<QTableView>(*f.form, "cxGrid1TableView1");
    QTRY_COMPARE(QApplication::activeWindow(), f.form.get());
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(grid->currentIndex().column(), int(kTaxCode));
    QVERIFY(dialog->isVisible());  // still there, beside the window
    const QRect cell = grid->visualRect(grid->currentIndex());
    const QRect cell_on_screen(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    QVERIFY(!dialog->frameGeometry().intersects(cell_on_screen));
    // Typing goes into the cell.
    const QString code = QStringLiteral("1050202010000000000");
    for (const QChar c : code) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(f.form->List().Text(2, kTaxCode), code);
  }

  void ResultsWindowSelectsCellAndOffersOverride() {
    Fixture f;
    QList<QStringList> lines = ThreeGoodLines();
    lines[2][2] = QStringLiteral("0.06");
    Fill(f.form->List(), lines);
    std::vector<Finding> findings = {
        {0, kHeaderTaxNumber, Finding::Level::kWarning, QStringLiteral("号码")},
        {4, kTaxRate, Finding::Level::kWarning, QStringLiteral("税率不符")}};

    CheckResultsDialog review(findings, PriceMode::TaxInclusive,
                              CheckResultsDialog::Purpose::kReview);
    QObject::connect(&review, &CheckResultsDialog::FindingActivated, f.form.get(),
                     [&](int row, int field) { f.form->SelectFinding(row, field); });
    QTableWidget* table = review.Table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("购货单位"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("纳税人识别号"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("第4行（序号3）"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("税率"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("警告"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("税率不符"));
    review.show();
    QVERIFY(QTest::qWaitForWindowExposed(&review));
    QSignalSpy activated(&review, &CheckResultsDialog::FindingActivated);
    const QPoint at = table->visualItemRect(table->item(1, 3)).center();
    // A double click as the view sees it: the press of the first click, then the second.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(activated.count(), 1);
    const QModelIndex current = Find<QTableView>(*f.form, "cxGrid1TableView1")->currentIndex();
    QCOMPARE(current.row(), 2);
    QCOMPARE(current.column(), int(kTaxRate));
    QVERIFY(review.isVisible());  // 检查's list stays open

    QVERIFY(!review.findChild<QPushButton*>(QStringLiteral("check_override")));
    findings.push_back({3, kTaxCode, Finding::Level::kError, QStringLiteral("编码")});
    CheckResultsDialog blocking(findings, PriceMode::TaxInclusive,
                                CheckResultsDialog::Purpose::kErrorsBlocking);
    auto* override_button = blocking.findChild<QPushButton*>(QStringLiteral("check_override"));
    QVERIFY(override_button);
    QCOMPARE(override_button->text(), QStringLiteral("仍要生成（不推荐）"));
    override_button->click();
    QVERIFY(blocking.GetChoice() == CheckResultsDialog::Choice::kOverride);
    CheckResultsDialog warnings(findings, PriceMode::TaxInclusive,
                                CheckResultsDialog::Purpose::kBeforeWrite);
    QVERIFY(!warnings.findChild<QPushButton*>(QStringLiteral("check_override")));
    QCOMPARE(warnings.findChild<QPushButton*>(QStringLiteral("check_back"))->text(),
             QStringLiteral("返回修改"));
    warnings.findChild<QPushButton*>(QStringLiteral("check_continue"))->click();
    QVERIFY(warnings.GetChoice() == CheckResultsDialog::Choice::kContinue);
  }

  // 按表中优惠政策列开具 puts the sheet's policy columns into the file; without
  // it the check warns that the file carries the fixed marks.
  void PolicyColumnsBox_data() {
    QTest::addColumn<bool>("checked");
    QTest::newRow("box off") << false;
    QTest::newRow("box on") << true;
  }
  void PolicyColumnsBox() {
    QFETCH(bool, checked);
    Fixture f;
    Fill(f.form->List(), ThreeGoodLines());
    f.form->List().SetValue(1, kPolicyFlag, QStringLiteral("1"));
    f.form->List().SetValue(1, kPolicyNote, QStringLiteral("免税"));
    auto* box = f.form->findChild<QCheckBox*>(QStringLiteral("chk_YHZC"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("按表中优惠政策列开具"));
    QVERIFY(!box->isChecked());  // off unless chosen
    box->setChecked(checked);
    if (!checked) {
      f.choice = TmainForm::CheckChoice::kContinue;
      f.ui.AnswerConfirm(true);
    }
    const QString path = f.OutFile(QStringLiteral("out.xml"));
    f.ui.AnswerSaveFile(path);
    Find<QPushButton>(*f.form, "Btn_Output")->click();
    QCOMPARE(f.shown.size(), size_t(checked ? 0 : 1));
    if (!checked) {
      QCOMPARE(f.shown[0].size(), size_t(2));
      QCOMPARE(f.shown[0][0].field, int(kPolicyFlag));
      QCOMPARE(f.shown[0][1].field, int(kPolicyNote));
    }
    const QString text = DecodeGb18030(ReadAll(path));
    QCOMPARE(text.count(QStringLiteral("<Sph>")), 3);
    QCOMPARE(text.contains(QStringLiteral("<Syyhzcbz>1</Syyhzcbz>")), checked);
    QCOMPARE(text.contains(QStringLiteral("<Yhzcsm>免税</Yhzcsm>")), checked);
    QCOMPARE(text.count(QStringLiteral("<Syyhzcbz>0</Syyhzcbz>")), checked ? 2 : 3);
  }
};

QTEST_MAIN(InvoiceOutputTest)
#include "tst_invoiceoutput.moc"
