// 导入商品 with its goods import window, and 自动赋码, through the real windows.
#include <sqlite3.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/CodeHistory.h"
#include "app/GoodsLibraryModel.h"
#include "app/GoodsPreviewModel.h"
#include "app/SalesListModel.h"
#include "app/TForm_shangpin.h"
#include "app/TmainForm.h"
#include "common/FindWidget.h"
#include "common/HoldReading.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "goods/GoodsTestSupport.h"
#include "workflow/Paths.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

// Title the main window passes to the open-file prompt; the scripted ui records it in its log as
// "OpenFile: " plus this text, so a change to the prompt shows up here.
const QString kOpenTitle = QStringLiteral("打开 从开票软件导出的自定义商品清单");
// Filter string is compared whole against the recorded call's filter field, including the "|"
// pairs of description and pattern.
const QString kOpenFilter =
    QStringLiteral("航天信息自定义商品文件(*.txt)|*.txt|所有文件 (*.*)|*.*");
// Confirm text expected exactly once per 保存商品 press, as the second scripted call after the file
// prompt.
const QString kSaveQuestion =
    QStringLiteral("将表中的这些商品名单保存到自定义商品库，为自动赋码做准备？");
// First question of every 自动赋码 press that finds a library, so each assign test queues an answer
// for it before pressing.
const QString kAssignQuestion = QStringLiteral("根据自定义商品库自动赋值税收分类编码？");
const QString kNoLibrary = QStringLiteral("请先导入自定义商品，再执行自动赋码！");
// Builds the second 自动赋码 question; with lines = 3 it reads "另有 3 行…", the text
// UnusableCodesAreOfferedInOneQuestion expects.
QString UnusableQuestion(int lines) {
  return QStringLiteral(
             "另有 %1 行的税收分类编码不能用于开票（编码库中没有该编码，或是汇总项）。\n"
             "是否也按商品库为这些行重新赋码？")
      .arg(lines);
}
const QString kHeader = QStringLiteral("{商品编码}[分隔符]\"~~\"\n// 2\n// 3\n");
const QString kScrewCode = QStringLiteral("1080414010000000000");  // 钢铁制紧固件, 13%
const QString kToolCode = QStringLiteral("1080404120000000000");   // 专用手工具, 13%

// The main window in a fresh program folder, with a second connection to its
// custom.dll for setting up and checking the tables.
struct Fixture {
  // Answers are queued before a press and consumed in call order, e.g. two AnswerConfirm calls
  // feed the first and second questions of one 自动赋码 press.
  ScriptedInteraction ui;
  // Fresh program folder holding custom.dll; the 自动赋码 tests also rely on data.dll being found
  // here, which MissingCatalogueStopsWithAMessage removes.
  TestHome home;
  // Members are destroyed in reverse order, so db and then the window close before the folder and
  // the scripted ui go away.
  std::unique_ptr<TmainForm> form;
  std::unique_ptr<Connection> db;

  // The window is built first and the test connection is opened second, on the same custom.dll;
  // building the window alone leaves qyspbm absent, as the first test checks.
  Fixture() {
    form = std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
    db = std::make_unique<Connection>(home.File(QStringLiteral("custom.dll")));
  }
  // Rows are "|"-separated fields in table order; in the rows used here the fifth field (0.13)
  // lists as SL, the twelfth as SSFLBM and the fourteenth as SSFLBMMC. An empty list only creates
  // the tables.
  void WithLibrary(const QStringList& rows) {
    EnsureGoodsTables(*db);
    InsertGoods(*db, QStringLiteral("qyspbm"), rows);
  }
  // Record lines follow kHeader, joined by newlines with a trailing one, written as GBK. A failed
  // write returns an empty path, which the tests would pass to the file prompt like a cancel.
  QString GoodsFile(const QString& name, const QStringList& records) {
    const QString path = home.File(name);
    if (!WriteGbk(path, kHeader + records.join(u'\n') + u'\n')) return {};
    return path;
  }
  // Both helpers give each row as "BM|MC", the form every library and staging comparison below
  // uses.
  QStringList Library() { return GoodsRows(*db, QStringLiteral("qyspbm")); }
  QStringList Staged() { return GoodsRows(*db, QStringLiteral("ls_qyspbm")); }
  // The listing on the 自定义商品信息 tab, a row as "序号|BM|MC|SSFLBM|SSFLBMMC|SL".
  QStringList Listing() {
    QStringList rows;
    const GoodsLibraryModel* m = form->GoodsModel();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList values;
      for (int c = 0; c < m->columnCount(); ++c) values << m->index(r, c).data().toString();
      rows << values.join(u'|');
    }
    return rows;
  }
  // Sales lines as "name|code|code name"; "∅" leaves a cell empty.
  void SetLines(const QStringList& lines) {
    // All changes go between BeginBulkUpdate and EndBulkUpdate so the line count and values are
    // set in one batch; AssignFillsMissingCodesWithoutCodeChecks later checks the list is not left
    // in bulk mode.
    SalesList& list = form->List();
    list.BeginBulkUpdate();
    list.SetLineCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
      // A value with fewer than three parts leaves the later columns untouched; "螺丝|∅" sets name
      // and code only, and Lines then shows the empty code name as "∅".
      const QStringList v = lines.at(i).split(u'|');
      // Maps split positions 0, 1, 2 to the list columns name, tax code and code name.
      const int fields[] = {kGoodsName, kTaxCode, kTaxCodeName};
      for (int f = 0; f < 3 && f < v.size(); ++f) {
        // "∅" stores a null QVariant, an empty cell, while "   " stores three spaces, which Lines
        // returns as spaces and the assign tests treat as a name or code of their own.
        list.SetValue(i, fields[f],
                      v.at(f) == QStringLiteral("∅") ? QVariant() : QVariant(v.at(f)));
      }
    }
    list.EndBulkUpdate();
  }
  // Inverse of SetLines: cells that IsEmptyCell reports come back as "∅", so a line can be
  // compared with the string that set it.
  QStringList Lines() {
    QStringList out;
    const SalesList& list = form->List();
    for (int i = 0; i < list.LineCount(); ++i) {
      QStringList v;
      for (int f : {int(kGoodsName), int(kTaxCode), int(kTaxCodeName)}) {
        v << (list.IsEmptyCell(i, f) ? QStringLiteral("∅") : list.Text(i, f));
      }
      out << v.join(u'|');
    }
    return out;
  }
};

// Records every statement the main window's custom.dll connection runs.
struct StatementTrace {
  QStringList statements;
  // The object itself is passed as the context pointer, and the callback casts it back to append
  // the text; the callback must return 0.
  explicit StatementTrace(Connection& c) {
    sqlite3_trace_v2(
        c.Handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* self, void*, void* x) {
          static_cast<StatementTrace*>(self)->statements
              << QString::fromUtf8(static_cast<const char*>(x));
          return 0;
        },
        this);
  }
  // Case-insensitive prefix count, so "ATTACH" also matches a lower-case "attach database …".
  int Count(const QString& prefix) const {
    int n = 0;
    for (const QString& s : statements) n += s.startsWith(prefix, Qt::CaseInsensitive) ? 1 : 0;
    return n;
  }
};

bool CatalogueAttached(Connection& c) {
  Statement s = c.Prepare(QStringLiteral("pragma database_list"));
  while (s.Step()) {
    if (s.Text(1) == QStringLiteral("data")) return true;
  }
  return false;
}

}  // namespace

// Each private slot is one test run by QTest; a slot ending in _data supplies the named rows for
// the slot of the same name.
class GoodsWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  // --- 导入商品 -------------------------------------------------------------

  void CancelledFileDialogOnlyCreatesTheTables() {
    // With an empty answer to the file prompt no import window opens, yet the press has already
    // made qyspbm, ls_qyspbm and the index idx_qyspbm.
    Fixture f;
    QVERIFY(!TableExists(*f.db, QStringLiteral("qyspbm")));
    bool window_opened = false;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin&) { window_opened = true; });
    f.ui.AnswerOpenFile(QString());
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.ui.Log(), QStringList{"OpenFile: " + kOpenTitle});
    QCOMPARE(f.ui.Calls().at(0).filter, kOpenFilter);
    QVERIFY(!window_opened);
    for (const char* table : {"qyspbm", "ls_qyspbm"}) {
      QVERIFY(TableExists(*f.db, QString::fromLatin1(table)));
    }
    QCOMPARE(f.db->QueryText("select count(*) from sqlite_master where name='idx_qyspbm'"),
             QStringLiteral("1"));
    // A cancelled prompt leaves the first tab current and lists nothing.
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 0);
    QCOMPARE(f.form->GoodsModel()->rowCount(), 0);

    // A second press creates nothing more.
    const QString schema = f.db->QueryText("select group_concat(sql) from sqlite_master").value();
    f.ui.AnswerOpenFile(QString());
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.db->QueryText("select group_concat(sql) from sqlite_master").value(), schema);
    QVERIFY(f.ui.Unexpected().isEmpty());
  }

  // The hook runs while the window is shown by the press; calling Timer1Timer directly stands in
  // for the 300 ms wait, and Btn_cancel then closes the window so the press returns.
  void ImportWindowIsSetUp() {
    Fixture f;
    const QString file = f.GoodsFile(QStringLiteral("goods.txt"), {"001~~螺丝"});
    f.ui.AnswerOpenFile(file);
    bool checked = false;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      checked = true;
      QCOMPARE(w.parentWidget(), static_cast<QWidget*>(f.form.get()));
      QCOMPARE(w.windowTitle(), QStringLiteral("导入自定义商品编码文件：") + file);
      // It opens at its usual size and can be resized.
      QCOMPARE(w.size(), QSize(786, 440));
      QVERIFY(w.minimumSize() != w.maximumSize());
      QCOMPARE(w.ZConnection1.Path(), f.home.File(QStringLiteral("custom.dll")));
      QVERIFY(w.Timer1->isActive());
      QCOMPARE(w.Timer1->interval(), 300);
      auto* box = w.findChild<QCheckBox*>(QStringLiteral("cxCheckBox_SP"));
      QVERIFY(box && box->isChecked());
      QCOMPARE(box->text(), QStringLiteral("覆盖相同名称的商品"));
      QCOMPARE(box->toolTip(), QStringLiteral("如有相同名称的商品，则覆盖并更新为最新的编码。"));
      QVERIFY(box->font().bold());
      auto* save = w.findChild<QPushButton*>(QStringLiteral("Btn_Save"));
      QVERIFY(save);
      QCOMPARE(save->text(), QStringLiteral("保存商品"));
      QCOMPARE(save->toolTip(), QStringLiteral("保存自定义商品，以备自动赋码。"));
      auto* cancel = w.findChild<QPushButton*>(QStringLiteral("Btn_cancel"));
      QVERIFY(cancel);
      QCOMPARE(cancel->text(), QStringLiteral("取消"));
      QCOMPARE(cancel->toolTip(), QStringLiteral("取消并退出"));
      auto* bar = w.findChild<QProgressBar*>(QStringLiteral("cxProgressBar1"));
      QVERIFY(bar && bar->isHidden());
      auto* view = w.findChild<QTableView*>(QStringLiteral("cxGrid1TableView2"));
      QVERIFY(view && w.findChild<QWidget*>(QStringLiteral("cxGrid1")));
      QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
      QVERIFY(!view->horizontalHeader()->sectionsMovable());
      QCOMPARE(view->model()->columnCount(), 17);
      QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("商品名称"));
      QCOMPARE(view->model()->headerData(11, Qt::Horizontal).toString(),
               QStringLiteral("税收分类编码"));
      QCOMPARE(view->model()->rowCount(), 0);  // nothing is read before the timer
      w.Timer1Timer();
      // Reading stops the timer, so it fires once per window.
      QVERIFY(!w.Timer1->isActive());
      QCOMPARE(view->model()->rowCount(), 1);
      QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("螺丝"));
      w.Timer1Timer();  // the file is read once per window
      QCOMPARE(view->model()->rowCount(), 1);
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QVERIFY(checked);
    QVERIFY(f.ui.Unexpected().isEmpty());
  }

  // Doubtful bytes are read, and the window names their line once the
  // reading is done.
  void DoubtfulBytesAreNamedAfterTheReading() {
    Fixture f;
    const QString path = f.home.File(QStringLiteral("doubtful.txt"));
    QVERIFY(WriteBytes(path, EncodeGbk(kHeader).bytes + "001~~a\n002~~\x81\n"));
    f.ui.AnswerOpenFile(path);
    int rows = -1;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      rows = w.PreviewModel()->rowCount();
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(rows, 2);
    QCOMPARE(f.ui.Log(),
             (QStringList{
                 "OpenFile: " + kOpenTitle,
                 "Warning: 第 5 行含有不是 GBK 编码的字节，已显示为“\uFFFD”，请核对这些记录。"}));
  }

  // A record whose tax code is a 汇总项 (written short or in full) is flagged
  // in the preview, and the window says how many there are.
  void HeadingCodesAreFlaggedInThePreview() {
    Fixture f;
    // JM, SPSM, SL, then GGXH to ZWHZYQT empty: the next field is SSFLBM.
    const QString fields = QStringLiteral("~~~~~~0.13") + QStringLiteral("~~").repeated(7);
    f.ui.AnswerOpenFile(f.GoodsFile(
        QStringLiteral("goods.txt"),
        {"001~~螺丝" + fields + kScrewCode, "002~~印刷品" + fields + "1060000000000000000",
         "003~~家具" + fields + " 1050201 ", "004~~垫片"}));
    QList<bool> flagged;
    QString note;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      for (int r = 0; r < w.PreviewModel()->rowCount(); ++r) {
        // A row counts as flagged only when column 11's background equals kHeadingBackground
        // exactly.
        flagged << (w.PreviewModel()->index(r, 11).data(Qt::BackgroundRole) ==
                    QVariant(GoodsPreviewModel::kHeadingBackground));
      }
      // The note is read only when label_headings is shown; otherwise it stays empty and the
      // startsWith check fails with the note printed.
      if (!w.label_headings->isHidden()) note = w.label_headings->text();
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(flagged, (QList<bool>{false, true, true, false}));
    QVERIFY2(note.startsWith(QStringLiteral("有 2 个商品的税收分类编码是汇总项")),
             qPrintable(note));
  }

  // The window reads its file 300 ms after it shows, without anyone's help.
  void TimerReadsTheFileOnceShown() {
    Fixture f;
    f.WithLibrary({});
    const QString file = f.GoodsFile(QStringLiteral("goods.txt"), {"001~~螺丝", "002~~垫片"});
    // Built directly, not through 导入商品, and shown so the window's own 300 ms timer fires;
    // QTRY_COMPARE keeps processing events until two rows appear or its timeout passes.
    TForm_shangpin w(f.ui, f.home.File(QStringLiteral("custom.dll")), file, f.form.get());
    w.show();
    QTRY_COMPARE(w.PreviewModel()->rowCount(), 2);
    // Reading alone stages the records in ls_qyspbm; no question or message is shown.
    QCOMPARE(f.Staged(), (QStringList{"001|螺丝", "002|垫片"}));
    QVERIFY(f.ui.Log().isEmpty());
  }

  void CancelStillListsTheLibraryInBmOrder() {
    Fixture f;
    // Inserted as 2, 10, 1 but listed as 1, 10, 2, an order by BM as text; only row "2" has code,
    // code name and SL filled.
    f.WithLibrary({"2|二|||0.13|||||||" + kScrewCode + "||钢铁制紧固件", "10|十", "1|一"});
    Find<QTabWidget>(*f.form, "cxGrid1")->setCurrentIndex(0);
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"001~~螺丝"}));
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      // The spy is made before the press on 取消, so the single finished signal carries Rejected.
      QSignalSpy finished(&w, &QDialog::finished);
      w.Btn_cancel->click();
      QCOMPARE(finished.count(), 1);
      QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.Listing(), (QStringList{"1|1|一|||", "2|10|十|||",
                                       "3|2|二|" + kScrewCode + "|钢铁制紧固件|0.13"}));
    // After the window closes the main form switches to tab 1, named 自定义商品信息, and lists the
    // library.
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 1);
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->tabText(1), QStringLiteral("自定义商品信息"));
    QCOMPARE(f.Staged(), QStringList{"001|螺丝"});  // staged, not saved
    QCOMPARE(f.Library().size(), 3);
    QVERIFY(f.ui.Unexpected().isEmpty());
  }

  void EmptyLibraryStillShowsItsTab() {
    Fixture f;
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"001~~螺丝"}));
    // 取消 is pressed before any reading, and the library tab is still shown though it lists
    // nothing.
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) { w.Btn_cancel->click(); });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.Listing(), QStringList{});
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 1);
  }

  // A library row 螺丝 with code A, a staged row " 螺丝" with code B.
  void SaveReplacesOrKeepsSameNamedGoods_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QString>("report");
    // Staged " 螺丝" matches library "螺丝" despite its leading space; ticked, A is replaced by B
    // under the staged name, C is new, and new rows come after N. Report: 1 added (C), 1 replaced
    // (B for A), 0 kept.
    QTest::newRow("ticked: B replaces A, the staged name kept")
        << true << QStringList{"N|螺母", "B| 螺丝", "C|垫片"}
        << "已保存商品：新增 1 个，替换 1 个，保留原有 0 个。";
    // Unticked, A stays and B is dropped, while C is still added: 1 added, 0 replaced, 1 kept.
    QTest::newRow("not ticked: A stays, nothing added for the name")
        << false << QStringList{"A|螺丝", "N|螺母", "C|垫片"}
        << "已保存商品：新增 1 个，替换 0 个，保留原有 1 个。";
  }
  void SaveReplacesOrKeepsSameNamedGoods() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, library);
    QFETCH(QString, report);
    Fixture f;
    f.WithLibrary({"A|螺丝", "N|螺母"});
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"B~~ 螺丝", "C~~垫片"}));
    int result = -1;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      w.cxCheckBox_SP->setChecked(ticked);
      // finished is caught with connect, since the result is checked after the window is gone.
      connect(&w, &QDialog::finished, [&](int r) { result = r; });
      f.ui.AnswerConfirm(true);
      w.Btn_Save->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(f.Library(), library);
    QCOMPARE(f.ui.Texts(QStringLiteral("Confirm")), QStringList{kSaveQuestion});
    QCOMPARE(f.ui.Calls().size(), 3);  // the file, the question, the report
    QCOMPARE(f.ui.Calls().at(1).kind, QStringLiteral("Confirm"));
    // The save question is asked with yes as its default.
    QVERIFY(f.ui.Calls().at(1).default_yes);
    // The listing is refreshed after the save and has as many rows as the new library.
    QCOMPARE(f.Listing().size(), library.size());
    // Said after the window has closed, over the listed library.
    QCOMPARE(f.ui.Texts(QStringLiteral("Information")), QStringList{report});
    QVERIFY(f.ui.Unexpected().isEmpty());
  }

  // Answering no neither closes the window nor saves; only the later 取消 ends it, with the library
  // still "A|螺丝".
  void AnswerNoKeepsTheWindowOpenAndSavesNothing() {
    Fixture f;
    f.WithLibrary({"A|螺丝"});
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"B~~螺丝"}));
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      QSignalSpy finished(&w, &QDialog::finished);
      f.ui.AnswerConfirm(false);
      w.Btn_Save->click();
      QCOMPARE(finished.count(), 0);
      w.Btn_cancel->click();
      QCOMPARE(finished.count(), 1);
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.Library(), QStringList{"A|螺丝"});
  }

  // After file X is saved, file Y fails the format check: X's records are
  // still staged, and a save works on them again.
  void FailingSecondFileLeavesTheFirstStaged() {
    Fixture f;
    const QString x = f.GoodsFile(QStringLiteral("x.txt"), {"X1~~螺丝", "X2~~垫片"});
    const QString y = f.home.File(QStringLiteral("y.txt"));
    // Comma-separated text without kHeader, so it fails the format check.
    QVERIFY(WriteGbk(y, QStringLiteral("编码,名称\n1,螺丝\n2,垫片\n3,扳手\n")));
    bool ticked = true;
    int preview_rows = -1;
    // One hook serves both presses; ticked is captured by reference, so the third press sees it
    // unticked.
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      preview_rows = w.PreviewModel()->rowCount();
      w.cxCheckBox_SP->setChecked(ticked);
      f.ui.AnswerConfirm(true);
      w.Btn_Save->click();
    });
    f.ui.AnswerOpenFile(x);
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    const QStringList saved = f.Library();
    QCOMPARE(saved, (QStringList{"X1|螺丝", "X2|垫片"}));
    // Z is added through the test connection after X's save, taking ID 3 behind X1 and X2's IDs 1
    // and 2.
    InsertGoods(*f.db, QStringLiteral("qyspbm"), {"Z|扳手"});

    f.ui.Clear();
    f.ui.AnswerOpenFile(y);
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.ui.Texts(QStringLiteral("Warning")),
             QStringList{"文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！"});
    // preview_rows holds the last press's value: the failing file shows nothing, yet the save
    // still runs on the staged X records.
    QCOMPARE(preview_rows, 0);
    QCOMPARE(f.Staged(), saved);
    // X's goods replaced themselves: same content, new IDs.
    QCOMPARE(f.Library(), (QStringList{"Z|扳手", "X1|螺丝", "X2|垫片"}));
    // Ticked, the save deleted and reinserted X1 and X2, so after Z's 3 they take IDs 4 and 5.
    QCOMPARE(f.db->QueryText("select group_concat(ID) from qyspbm where BM like 'X%'"),
             QStringLiteral("4,5"));

    // Unticked, the same staged names are kept as they are and nothing is added.
    ticked = false;
    f.ui.AnswerOpenFile(y);
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.Library(), (QStringList{"Z|扳手", "X1|螺丝", "X2|垫片"}));
    QVERIFY(f.ui.Unexpected().isEmpty());
  }

  void NoSeparatorMessageKeepsTheWindowOpen() {
    Fixture f;
    const QString file = f.home.File(QStringLiteral("g.txt"));
    // The first line has "~~" but no [分隔符] marker, which gives the format warning.
    QVERIFY(WriteGbk(file, QStringLiteral("{商品编码}~~\n// 2\n// 3\n001~~螺丝\n")));
    f.ui.AnswerOpenFile(file);
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      QSignalSpy finished(&w, &QDialog::finished);
      w.Timer1Timer();
      // The warning leaves the window open with an empty preview and 保存商品 still enabled.
      QCOMPARE(finished.count(), 0);
      QCOMPARE(w.PreviewModel()->rowCount(), 0);
      QVERIFY(w.Btn_Save->isEnabled());
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.ui.Log(), (QStringList{"OpenFile: " + kOpenTitle,
                                      "Warning: 文件格式不正确！请检查是否是从【航天信息开票软件】"
                                      "导出的自定义商品文件！"}));
  }

  // The bar lies over the table while the worker reads, runs to the end and
  // is hidden after; the window handles each report as it comes.
  void ProgressBarRunsWhileReading() {
    Fixture f;
    QStringList records;
    // Ten records give maximum 10; the hook sees eleven values, 0 and then one per record up to
    // 10.
    for (int i = 1; i <= 10; ++i) records << QStringLiteral("%1~~商品%1").arg(i);
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("ten.txt"), records));
    QList<int> values;
    int maximum = -1;
    bool visible_while_reading = true;
    bool hidden_after = false;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      // The hook is called as the window handles each report; visibility is ANDed over every call,
      // so a single hidden moment fails.
      w.SetEventsHook([&](int) {
        values << w.cxProgressBar1->value();
        maximum = w.cxProgressBar1->maximum();
        visible_while_reading = visible_while_reading && !w.cxProgressBar1->isHidden();
      });
      w.Timer1Timer();
      hidden_after = w.cxProgressBar1->isHidden();
      QCOMPARE(w.PreviewModel()->rowCount(), 10);
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(maximum, 10);
    QCOMPARE(values, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QVERIFY(visible_while_reading);
    QVERIFY(hidden_after);
  }

  // The file is read on a worker: while it waits at record 2 the window
  // handles events. 保存商品 is not taken then, and a close stops the
  // reading: the window closes once the worker has ended, and neither the
  // staging table (the earlier file's records) nor the library change.
  void CloseDuringReadingStopsItAndChangesNothing_data() {
    // One row closes with 取消, the other with the title bar's close, i.e. QWidget::close.
    QTest::addColumn<bool>("title_bar");
    QTest::newRow("取消") << false;
    QTest::newRow("title bar") << true;
  }
  void CloseDuringReadingStopsItAndChangesNothing() {
    QFETCH(bool, title_bar);
    Fixture f;
    f.WithLibrary({"OLD|旧商品"});
    // Staging already holds E, standing for an earlier file, so the test can show the cut-short
    // reading leaves it.
    InsertGoods(*f.db, QStringLiteral("ls_qyspbm"), {"E|早先的商品"});
    QStringList records;
    for (int i = 1; i <= 6; ++i) records << QStringLiteral("%1~~商品%1").arg(i);
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("six.txt"), records));
    int closes = 0;
    int result = -1;
    bool taken = false;
    // Atomic because the worker writes the furthest record reached while the test thread reads it.
    std::atomic<int> furthest{-1};
    bool visible_after_close = false;
    bool save_enabled = true;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      // Shown so the title-bar path closes a visible window and isVisible is meaningful
      // afterwards.
      w.show();
      connect(&w, &QDialog::finished, [&](int r) {
        ++closes;
        result = r;
      });
      HoldReadingAt(w, 2, taken, furthest, [&] {
        // Captured before the click; a click on a disabled button does nothing, so no save
        // question is asked.
        save_enabled = w.Btn_Save->isEnabled();
        w.Btn_Save->click();
        if (title_bar) {
          w.close();
        } else {
          w.Btn_cancel->click();
        }
        // Still visible right after the close request: the window closes only once the worker has
        // ended.
        visible_after_close = w.isVisible();
      });
      // Timer1Timer returns only after the reading stopped and the window closed.
      w.Timer1Timer();
      QVERIFY(!w.isVisible());
      QVERIFY(!w.IsReading());
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QVERIFY(taken);
    QCOMPARE(furthest.load(), 2);  // record 3 was never read
    QVERIFY(!save_enabled);
    QVERIFY(visible_after_close);
    // One finished signal, Rejected, for either way of closing.
    QCOMPARE(closes, 1);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(f.Staged(), QStringList{"E|早先的商品"});
    QCOMPARE(f.Library(), QStringList{"OLD|旧商品"});
    QVERIFY(f.ui.Texts(QStringLiteral("Confirm")).isEmpty());
    QVERIFY(f.ui.Unexpected().isEmpty());
    // Even a close during reading leaves the main form on the library tab.
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 1);
  }

  // The save's insert fails after its delete ran: the library is as before,
  // the error is shown and the window stays open.
  void FailedSaveLeavesTheLibraryAsItWas() {
    Fixture f;
    f.WithLibrary({"A|螺丝", "N|螺母"});
    // The trigger aborts only the insert of 垫片, so the save fails after the delete of A (same name
    // as staged B) has run.
    f.db->Exec(
        QStringLiteral("create trigger refuse before insert on qyspbm "
                       "when new.MC = '垫片' begin select raise(abort, 'refused'); end"));
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"B~~螺丝", "C~~垫片"}));
    // IDs are part of the snapshot, so a deleted and reinserted A would also fail the comparison.
    const QString before =
        f.db->QueryText("select group_concat(ID||BM||MC) from qyspbm order by ID").value();
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      QSignalSpy finished(&w, &QDialog::finished);
      f.ui.AnswerConfirm(true);
      w.Btn_Save->click();
      QCOMPARE(finished.count(), 0);
      // The error shows SQLite's message from raise(abort, 'refused'), and the window stays open.
      QCOMPARE(f.ui.Texts(QStringLiteral("Error")), QStringList{"refused"});
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QCOMPARE(f.db->QueryText("select group_concat(ID||BM||MC) from qyspbm order by ID").value(),
             before);
    // The listing shows the library as it was, A and N with their old IDs 1 and 2.
    QCOMPARE(f.Listing(), (QStringList{"1|A|螺丝|||", "2|N|螺母|||"}));
  }

  // A staging table lost (a stop half way through an earlier creation) is
  // made again when 导入商品 opens the library, and the file is staged.
  void DroppedStagingTableIsMadeAgain() {
    Fixture f;
    f.WithLibrary({"A|螺丝"});
    // The press creates the tables again, as the first test shows, so the file is staged without
    // an error.
    f.db->Exec(QStringLiteral("drop table ls_qyspbm"));
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"B~~螺丝"}));
    int staged = -1;
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Timer1Timer();
      staged = f.Staged().size();
      w.Btn_cancel->click();
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    QVERIFY(f.ui.Texts(QStringLiteral("Error")).isEmpty());
    QVERIFY(TableExists(*f.db, QStringLiteral("ls_qyspbm")));
    QCOMPARE(staged, 1);
  }

  void ListingErrorKeepsTheTab() {
    Fixture f;
    f.ui.AnswerOpenFile(f.GoodsFile(QStringLiteral("goods.txt"), {"B~~螺丝"}));
    f.form->Dialogs().On<TForm_shangpin>([&](TForm_shangpin& w) {
      w.Btn_cancel->click();
      // qyspbm is dropped after 取消 but before the main form lists the library, so listing fails.
      f.db->Exec(QStringLiteral("drop table qyspbm"));
    });
    Find<QPushButton>(*f.form, "btn_DRSP")->click();
    // The message names custom.dll and carries the SQLite text "no such table: qyspbm".
    QCOMPARE(f.ui.Texts(QStringLiteral("Error")),
             QStringList{
                 "数据库文件 custom.dll 中缺少所需的表或列，文件可能不是本程序的数据库或已损坏（no "
                 "such table: qyspbm）"});
    // On that error the tab stays at 0 instead of switching to the listing.
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 0);
  }

  // --- 自动赋码 -------------------------------------------------------------

  void AssignWithoutLibraryOnlyWarns() {
    // WithLibrary is not called, so there are no library tables at all.
    Fixture f;
    f.SetLines({"螺丝|∅"});
    Find<QTabWidget>(*f.form, "cxGrid1")->setCurrentIndex(1);
    // Traces the window's own library connection, not the test's second one.
    StatementTrace trace(f.form->LibraryDb());
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    QCOMPARE(f.ui.Log(), QStringList{"Warning: " + kNoLibrary});
    // The warning comes before any attach: no ATTACH statement runs and no "data" schema appears.
    QCOMPARE(trace.Count(QStringLiteral("ATTACH")), 0);
    QVERIFY(!CatalogueAttached(f.form->LibraryDb()));
    QCOMPARE(f.Lines(), QStringList{"螺丝|∅|∅"});
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 1);
  }

  // With a library present, the catalogue is attached before the question; answering no still
  // leaves it attached but changes no line or tab.
  void AnswerNoChangesNothingButAttaches() {
    Fixture f;
    f.WithLibrary({"A|螺丝|||0.13|||||||" + kScrewCode});
    f.SetLines({"螺丝|∅"});
    Find<QTabWidget>(*f.form, "cxGrid1")->setCurrentIndex(1);
    f.ui.AnswerConfirm(false);
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    QCOMPARE(f.ui.Log(), QStringList{"Confirm: " + kAssignQuestion});
    QVERIFY(f.ui.Calls().at(0).default_yes);
    QVERIFY(CatalogueAttached(f.form->LibraryDb()));
    QCOMPARE(f.Lines(), QStringList{"螺丝|∅|∅"});
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 1);
  }

  void AssignFillsMissingCodesWithoutCodeChecks() {
    Fixture f;
    // A's name has a leading space and D's name is only spaces; A's code name field says 库里的名称,
    // yet the line is given 钢铁制紧固件, so the assigned code name does not come from that field.
    f.WithLibrary({"A| 螺丝|||0.13|||||||" + kScrewCode + "||库里的名称",
                   "B|扳手|||0.13|||||||" + kToolCode, "C|O'Brien|||0.13|||||||" + kToolCode,
                   "D|   |||0.13|||||||" + kToolCode});
    // Line by line: "螺丝 " matches despite spaces; a code of spaces counts as missing; 9999 is
    // unusable; a blank name gets nothing despite D; the quote in O'Brien matches; 无 has no
    // library row. That gives 3 assigned, 2 still without code and 1 unusable.
    f.SetLines({"螺丝 |∅", "扳手|   |旧名称", "扳手|9999|旧名称", "   |∅", "O'Brien|∅", "无|∅"});
    Find<QTabWidget>(*f.form, "cxGrid1")->setCurrentIndex(1);
    QSignalSpy cell_changed(&f.form->List(), &SalesList::CellChanged);
    f.ui.AnswerConfirm(true);
    f.ui.AnswerConfirm(false);  // the line with the unknown code keeps it
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    QCOMPARE(f.ui.Log(),
             (QStringList{"Confirm: " + kAssignQuestion, "Confirm: " + UnusableQuestion(1),
                          "Information: 已赋码 3 行，仍有 2 行无编码\n仍有 1 "
                          "行的编码不能用于开票（红色名称），请用 Ctrl+F 查找编码。"}));
    // The assigned cells emit no CellChanged signal.
    QCOMPARE(cell_changed.count(), 0);
    QCOMPARE(f.Lines(), (QStringList{"螺丝 |" + kScrewCode + "|钢铁制紧固件",
                                     "扳手|" + kToolCode + "|专用手工具", "扳手|9999|旧名称",
                                     "   |∅|∅", "O'Brien|" + kToolCode + "|专用手工具", "无|∅|∅"}));
    // After assigning, the main form returns to the first tab.
    QCOMPARE(Find<QTabWidget>(*f.form, "cxGrid1")->currentIndex(), 0);
    QVERIFY(!f.form->List().InBulkUpdate());
  }

  // Three lines: one missing code, one unusable 9999 replaced on the second yes, one more missing
  // code, so 3 assigned, 0 left and 1 replacement reported.
  void AssignIsOneUndoStep() {
    Fixture f;
    f.WithLibrary({"A|螺丝|||0.13|||||||" + kScrewCode, "B|扳手|||0.13|||||||" + kToolCode});
    f.SetLines({"螺丝|∅", "扳手|9999|旧名称", "扳手|∅"});
    const QStringList before = f.Lines();
    f.ui.AnswerConfirm(true);
    f.ui.AnswerConfirm(true);  // the unknown code 9999 is replaced too
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    const QStringList assigned = f.Lines();
    QCOMPARE(assigned, (QStringList{"螺丝|" + kScrewCode + "|钢铁制紧固件",
                                    "扳手|" + kToolCode + "|专用手工具",
                                    "扳手|" + kToolCode + "|专用手工具"}));
    QCOMPARE(f.ui.Texts(QStringLiteral("Information")),
             QStringList{"已赋码 3 行，仍有 0 行无编码\n其中 1 行替换了不能开票的编码。"});
    f.form->History().Undo();
    QCOMPARE(f.Lines(), before);
    // One Undo restores all three lines and leaves nothing to undo: the whole assignment is one
    // history step, and SetLines recorded none.
    QVERIFY(!f.form->History().CanUndo());
    f.form->History().Redo();
    QCOMPARE(f.Lines(), assigned);
    // Undo and redo ask nothing and name nothing again.
    QCOMPARE(f.ui.Log().size(), 3);
    QVERIFY(f.ui.Unexpected().isEmpty());
  }

  // Unknown codes and 汇总项 are offered in one question with their count;
  // Esc there leaves every line as it was.
  void UnusableCodesAreOfferedInOneQuestion_data() {
    QTest::addColumn<int>("answer");  // 1 yes, 0 no, -1 Esc
    QTest::addColumn<QStringList>("lines");
    // Yes replaces the two unusable codes and fills the empty third line; 无|123 has no library row
    // and keeps its code.
    QTest::newRow("yes") << 1
                         << QStringList{"螺丝|" + kScrewCode + "|钢铁制紧固件",
                                        "扳手|" + kToolCode + "|专用手工具",
                                        "螺丝|" + kScrewCode + "|钢铁制紧固件", "无|123|旧名称"};
    // No keeps the two unusable codes but still fills the third line, whose code was missing.
    QTest::newRow("no") << 0
                        << QStringList{"螺丝|1060201080000000000|旧名称",
                                       "扳手|1060000000000000000|旧名称",
                                       "螺丝|" + kScrewCode + "|钢铁制紧固件", "无|123|旧名称"};
    QTest::newRow("Esc") << -1
                         << QStringList{"螺丝|1060201080000000000|旧名称",
                                        "扳手|1060000000000000000|旧名称", "螺丝|∅|∅",
                                        "无|123|旧名称"};
  }
  // The count is 3, so 无|123 is counted among the unusable lines though the library cannot give it
  // a code.
  void UnusableCodesAreOfferedInOneQuestion() {
    QFETCH(int, answer);
    QFETCH(QStringList, lines);
    Fixture f;
    f.WithLibrary({"A|螺丝|||0.13|||||||" + kScrewCode, "B|扳手|||0.13|||||||" + kToolCode});
    f.SetLines({"螺丝|1060201080000000000|旧名称", "扳手|1060000000000000000|旧名称", "螺丝|∅",
                "无|123|旧名称"});
    f.ui.AnswerConfirm(true);
    if (answer < 0) {
      f.ui.AnswerEscape();
    } else {
      f.ui.AnswerConfirm(answer == 1);
    }
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    // value(1) is the second Confirm text, the unusable-codes question.
    QCOMPARE(f.ui.Texts(QStringLiteral("Confirm")).value(1), UnusableQuestion(3));
    QCOMPARE(f.Lines(), lines);
    // Esc leaves every line as it was and gives no report; yes or no gives one report.
    QCOMPARE(f.ui.Texts(QStringLiteral("Information")).size(), answer < 0 ? 0 : 1);
  }

  // 模糊匹配 is off unless ticked; its codes are tinted until the user changes them.
  void LooseMatchIsTickedTintedAndReported() {
    // The line name "A4复印纸（70g）" differs from the library's "A4复印纸", and the line's spec is set to
    // 70g.
    Fixture f;
    f.WithLibrary({"A|A4复印纸|||0.13|||||||" + kScrewCode});
    f.SetLines({"A4复印纸（70g）|∅", "垫片|∅"});
    f.form->List().SetValue(0, kSpec, QStringLiteral("70g"));
    // 模糊匹配 starts unticked, and then the line gets no code: 0 assigned, 2 missing.
    QVERIFY(!Find<QCheckBox>(*f.form, "chk_MHPP")->isChecked());
    f.ui.AnswerConfirm(true);
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    QCOMPARE(f.ui.Texts(QStringLiteral("Information")),
             QStringList{"已赋码 0 行，仍有 2 行无编码"});
    QCOMPARE(f.Lines().first(), QStringLiteral("A4复印纸（70g）|∅|∅"));

    f.ui.Clear();
    Find<QCheckBox>(*f.form, "chk_MHPP")->setChecked(true);
    f.ui.AnswerConfirm(true);
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    QCOMPARE(f.ui.Texts(QStringLiteral("Information")),
             QStringList{
                 "已赋码 1 行，仍有 1 行无编码\n其中 1 行为模糊匹配，编码格以黄色标出，请核对。"});
    // Ticked, the loose match assigns the library code, counted as 1 assigned, and the report
    // mentions the yellow code cells.
    QCOMPARE(f.Lines().first(), "A4复印纸（70g）|" + kScrewCode + "|钢铁制紧固件");
    QAbstractItemModel* model = Find<QTableView>(*f.form, "cxGrid1TableView1")->model();
    const QModelIndex code = model->index(0, kTaxCode);
    QCOMPARE(code.data(Qt::BackgroundRole),
             QVariant(QBrush(SalesListModel::kLooseMatchBackground)));
    QVERIFY(code.data(Qt::ToolTipRole).toString().contains(QStringLiteral("模糊匹配")));
    // The tint is not one the code cells use already.
    QVERIFY(SalesListModel::kLooseMatchBackground != SalesListModel::kCodeMissingBackground);
    QVERIFY(SalesListModel::kLooseMatchBackground != SalesListModel::kNameMissingBackground);
    // 垫片 gets no match and keeps the missing-code background, which differs from the loose-match
    // tint.
    QCOMPARE(model->index(1, kTaxCode).data(Qt::BackgroundRole),
             QVariant(QBrush(SalesListModel::kCodeMissingBackground)));
    // A code the user enters himself is his: no tint.
    QVERIFY(model->setData(code, kToolCode));
    QCOMPARE(code.data(Qt::BackgroundRole), QVariant());
    QCOMPARE(f.Lines().first(), "A4复印纸（70g）|" + kToolCode + "|专用手工具");
  }

  // The choice is kept in the settings file under a key of its own; a file
  // that never had it is written as before.
  void LooseMatchChoiceIsKept() {
    // Each run builds a fresh main form in the same folder and returns the box's state before any
    // change; the form is gone before text() reads the file.
    ScriptedInteraction ui;
    TestHome home;
    const QString ini = AppPaths::Resolve(home.Path(), QString()).settings_file;
    auto run = [&](std::optional<bool> tick) {
      TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
      const bool was = Find<QCheckBox>(form, "chk_MHPP")->isChecked();
      if (tick) Find<QCheckBox>(form, "chk_MHPP")->setChecked(*tick);
      return was;
    };
    auto text = [&] {
      QFile f(ini);
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // A first run shows the box unticked and writes no ZDFM section.
    QVERIFY(!run(std::nullopt));
    QVERIFY(!text().contains(QStringLiteral("ZDFM")));
    QVERIFY(!run(true));
    // Ticking is written as "MHPP=1" under [ZDFM] with CRLF line ends, and the next run starts
    // ticked.
    QVERIFY(text().contains(QStringLiteral("[ZDFM]\r\nMHPP=1")));
    QVERIFY(run(false));
    QVERIFY(text().contains(QStringLiteral("[ZDFM]\r\nMHPP=0")));
    // After unticking, the next run starts unticked again.
    QVERIFY(!run(std::nullopt));
  }

  // The lines are reset between the presses so each press assigns one line and asks one question,
  // using up the two queued answers.
  void TwoPressesAttachOnce() {
    Fixture f;
    f.WithLibrary({"A|螺丝|||0.13|||||||" + kScrewCode});
    f.SetLines({"螺丝|∅"});
    StatementTrace trace(f.form->LibraryDb());
    f.ui.AnswerConfirm(true);
    f.ui.AnswerConfirm(true);
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    f.SetLines({"螺丝|∅"});
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    // Only one ATTACH runs across both presses, and the second press shows no error.
    QCOMPARE(trace.Count(QStringLiteral("ATTACH")), 1);
    QCOMPARE(f.ui.Texts(QStringLiteral("Error")), QStringList{});
    QCOMPARE(f.Lines(), QStringList{"螺丝|" + kScrewCode + "|钢铁制紧固件"});
  }

  // A missing data.dll is said to be missing, and not created by the attachment.
  void MissingCatalogueStopsWithAMessage() {
    // In SQLite an ATTACH of a missing path makes a new empty file, so the test checks data.dll is
    // still absent afterwards.
    Fixture f;
    f.WithLibrary({"A|螺丝|||0.13|||||||" + kScrewCode});
    QFile::remove(f.home.File(QStringLiteral("data.dll")));
    f.SetLines({"螺丝|∅"});
    // The catalogue is found missing before the question is asked.
    Find<QPushButton>(*f.form, "btn_ZDFM")->click();
    QCOMPARE(f.ui.Texts(QStringLiteral("Error")),
             QStringList{"找不到数据库文件 data.dll，请重新安装本程序"});
    QVERIFY(!QFile::exists(f.home.File(QStringLiteral("data.dll"))));
    QCOMPARE(f.Lines(), QStringList{"螺丝|∅|∅"});
    // The stop leaves the line unchanged and the list out of bulk mode.
    QVERIFY(!f.form->List().InBulkUpdate());
  }
};

// QTEST_MAIN makes the application object and runs every slot; since the class with Q_OBJECT lives
// in this .cpp, its moc output is included at the end.
QTEST_MAIN(GoodsWindowTest)
#include "tst_goodswindow.moc"
