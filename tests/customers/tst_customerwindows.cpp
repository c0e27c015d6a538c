// The 客户管理 window, the customer import window, and their hooks in the
// main window, driven offscreen.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "app/CustomerImportForm.h"
#include "app/CustomerManagerForm.h"
#include "app/CustomerPreviewModel.h"
#include "app/CustomerTableModel.h"
#include "app/TmainForm.h"
#include "base/Codec.h"
#include "common/FindWidget.h"
#include "common/HoldReading.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "customers/CustomerDirectory.h"
#include "store/Schema.h"
#include "workflow/Paths.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

// Rows "MC|SH|DZDH|YHZH|YJDZ|BZ".
void Seed(Connection& library, const QStringList& rows) {
  // The table is ensured first so a fresh home can take the inserts. Rows go in list order, so
  // their IDs follow that order, which Rows() reads back with "order by ID".
  EnsureCustomerTable(library);
  for (const QString& row : rows) {
    // Each row is split on '|' and padded with null strings up to six fields, so all six
    // placeholders get a value. The seed strings already carry their trailing '|' for empty last
    // fields, e.g. "甲方公司||甲地址|甲银行||" splits into six.
    QStringList v = row.split(u'|');
    while (v.size() < 6) v << QString();
    library.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH,YJDZ,BZ) values(?,?,?,?,?,?)"),
                 {v[0], v[1], v[2], v[3], v[4], v[5]});
  }
}

// Every row in ID order as "MC|SH|DZDH|YHZH|YJDZ|BZ", read by a connection of
// its own, so only what was committed shows.
QStringList Rows(const TestHome& home) {
  // A second Connection to the same file is opened here, never the fixture's library, so a change
  // the form left uncommitted on its own connection does not show up.
  Connection other(home.File(QStringLiteral("custom.dll")));
  // ifnull turns NULL into '', so a null field and an empty one both come back as nothing between
  // the bars, matching how the seed strings are written.
  Statement s = other.Prepare(
      QStringLiteral("select ifnull(MC,''),ifnull(SH,''),ifnull(DZDH,''),ifnull(YHZH,''),"
                     "ifnull(YJDZ,''),ifnull(BZ,'') from khxx order by ID"));
  QStringList rows;
  while (s.Step()) {
    QStringList v;
    // The six columns are joined in Seed's field order, so a result compares directly against a
    // seed string.
    for (int c = 0; c < 6; ++c) v << s.Text(c);
    rows << v.join(u'|');
  }
  return rows;
}

// Names are read from column 0 in the given model's current row order. Called on the view's model,
// the expected lists are therefore in display order, e.g. "ABC" ahead of the Chinese names.
QStringList ShownNames(const QAbstractItemModel* model) {
  QStringList names;
  for (int r = 0; r < model->rowCount(); ++r) names << model->index(r, 0).data().toString();
  return names;
}

// ID order is 乙方公司, ABC, 甲方公司, which differs from display order. 甲方公司 has no tax number, ABC alone
// carries the remark 老客户, and 乙方公司 alone has the tax number 91B and an e-mail. Each filter row
// below can therefore pick out exactly one of them.
const QStringList kSeed = {"乙方公司|91B|乙地址|乙银行|b@x.cn|", "ABC|91A|A address|A bank||老客户",
                           "甲方公司||甲地址|甲银行||"};

// The manager over a seeded directory, with the main window's kind of connection.
struct Manager {
  // Members are built in declaration order: the library needs home's file, and the form needs ui
  // and library. They are destroyed in reverse, so the form goes before the connection it uses.
  TestHome home{false};
  Connection library{home.File(QStringLiteral("custom.dll"))};
  ScriptedInteraction ui;
  std::unique_ptr<CustomerManagerForm> form;
  // Seeding happens before the form is made, so the form's model starts with the seeded rows.
  explicit Manager(const QStringList& seed = kSeed) {
    Seed(library, seed);
    form = std::make_unique<CustomerManagerForm>(ui, library);
    form->show();
  }
  // The row is found by name in Filtered(), not by row number, because display order differs from
  // ID order. The index is returned in the asked column, or an invalid index when no shown row has
  // that name.
  QModelIndex Shown(const QString& name, int column) {
    const QAbstractItemModel* m = form->Filtered();
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->index(r, 0).data().toString() == name) return m->index(r, column);
    }
    return {};
  }
};

// f closes when it goes out of scope at the end, so the bytes are on disk before the caller hands
// the path on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

// Each slot builds its own Manager or TestHome, so no test sees rows another one wrote.
class CustomerWindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row holds the filter text, the expected names in display order, and the count label. With
  // an empty filter the label gives only the total; otherwise it adds how many are shown. The
  // filter matches names regardless of letter case, as well as tax numbers and remarks.
  void ManagerListsAndFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("count");
    QTest::newRow("everything") << "" << QStringList{"ABC", "乙方公司", "甲方公司"}
                                << "共 3 个客户";
    QTest::newRow("part of a name")
        << "公司" << QStringList{"乙方公司", "甲方公司"} << "共 3 个客户，显示 2 个";
    QTest::newRow("letter case ignored") << "abc" << QStringList{"ABC"} << "共 3 个客户，显示 1 个";
    QTest::newRow("tax number") << "91B" << QStringList{"乙方公司"} << "共 3 个客户，显示 1 个";
    QTest::newRow("remark") << "老客户" << QStringList{"ABC"} << "共 3 个客户，显示 1 个";
    QTest::newRow("nothing") << "无此客户" << QStringList{} << "共 3 个客户，显示 0 个";
  }
  void ManagerListsAndFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QFETCH(QString, count);
    Manager m;
    // The tester watches the form's model while the filter changes and turns any inconsistency
    // into a QtTest failure.
    QAbstractItemModelTester tester(m.form->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Setting the text directly applies the filter at once; the checks follow with no event
    // processing in between.
    m.form->edit_filter->setText(filter);
    QCOMPARE(ShownNames(m.form->view_customers->model()), shown);
    QCOMPARE(m.form->label_count->text(), count);
    // Filtering must raise no dialog at all.
    QVERIFY(m.ui.Calls().isEmpty());
  }

  // An edit in a cell is saved at once (another connection sees it) and
  // trimmed; a refused edit says why and changes nothing.
  void ManagerEditsInPlace_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("log");
    const QStringList none;
    // The surrounding spaces are trimmed before saving: " 新地址 010-1 " is stored as "新地址 010-1".
    QTest::newRow("address") << "甲方公司" << int(CustomerColumn::kAddressPhone) << " 新地址 010-1 "
                             << QStringList{kSeed[0], kSeed[1], "甲方公司||新地址 010-1|甲银行||"}
                             << none;
    QTest::newRow("name") << "ABC" << int(CustomerColumn::kName) << "ABC 有限公司"
                          << QStringList{kSeed[0], "ABC 有限公司|91A|A address|A bank||老客户",
                                         kSeed[2]}
                          << none;
    QTest::newRow("e-mail and quotes")
        << "乙方公司" << int(CustomerColumn::kEmail) << "o'b@x.cn"
        << QStringList{"乙方公司|91B|乙地址|乙银行|o'b@x.cn|", kSeed[1], kSeed[2]} << none;
    // Two spaces trim to an empty name, so the edit is refused and the stored rows stay as kSeed.
    QTest::newRow("blank name refused") << "ABC" << int(CustomerColumn::kName) << "  " << kSeed
                                        << QStringList{"Warning: 客户名称不能为空。"};
    // " 甲方公司" trims to an existing customer's name, so the duplicate check runs on the trimmed
    // value.
    QTest::newRow("another customer's name refused")
        << "ABC" << int(CustomerColumn::kName) << " 甲方公司" << kSeed
        << QStringList{"Warning: 已有名称为“甲方公司”的客户。"};
  }
  void ManagerEditsInPlace() {
    QFETCH(QString, name);
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, log);
    Manager m;
    const QModelIndex cell = m.Shown(name, column);
    QVERIFY(cell.isValid());
    m.form->view_customers->model()->setData(cell, value, Qt::EditRole);
    // Rows() reads through its own connection, so this checks that the edit was committed, not
    // merely held by the form.
    QCOMPARE(Rows(m.home), rows);
    // Accepted edits log nothing; a refused edit logs exactly one warning.
    QCOMPARE(m.ui.Log(), log);
    // The window shows what is stored.
    QStringList shown;
    // All columns of the form's own model are compared against the stored rows. Both lists are
    // sorted first because the model's order need not be ID order. After a refused edit this shows
    // the model still holds the stored value.
    const CustomerTableModel* model = m.form->Model();
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList v;
      for (int c = 0; c < model->columnCount(); ++c) v << model->index(r, c).data().toString();
      shown << v.join(u'|');
    }
    shown.sort();
    rows.sort();
    QCOMPARE(shown, rows);
  }

  void ManagerEditThatFailsIsReported() {
    Manager m;
    // The trigger on the fixture's connection aborts every update of khxx with the message
    // 'refused', so the form's save fails.
    m.library.Exec(
        QStringLiteral("create trigger refuse before update on khxx "
                       "begin select raise(abort, 'refused'); end"));
    const QModelIndex cell = m.Shown(QStringLiteral("ABC"), int(CustomerColumn::kRemark));
    // setData returns false when the save fails. The database message is shown as an error, and
    // the cell keeps its old value 老客户.
    QVERIFY(!m.form->view_customers->model()->setData(cell, QStringLiteral("x"), Qt::EditRole));
    QCOMPARE(m.ui.Log(), QStringList{"Error: refused"});
    QCOMPARE(cell.data().toString(), QStringLiteral("老客户"));
  }

  void ManagerRemovesAfterTheQuestion_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void ManagerRemovesAfterTheQuestion() {
    QFETCH(bool, yes);
    Manager m;
    // Filtering to 公司 first puts the selection in a filtered view of two rows. Selecting column 1
    // shows removal works from any column of the row.
    m.form->edit_filter->setText(QStringLiteral("公司"));
    m.form->view_customers->setCurrentIndex(m.Shown(QStringLiteral("甲方公司"), 1));
    // The answer is scripted before the click because the question is asked during the click
    // itself.
    m.ui.AnswerConfirm(yes);
    QTest::mouseClick(m.form->btn_remove, Qt::LeftButton);
    QCOMPARE(m.ui.Log(), QStringList{"Confirm: 确定删除客户“甲方公司”吗？"});
    // The question defaults to no.
    QCOMPARE(m.ui.Calls().at(0).default_yes, false);
    // kSeed.mid(0, 2) is 乙方公司 and ABC, i.e. the seed without 甲方公司. With the filter still set, the
    // label then reads 2 in all and 1 shown.
    QCOMPARE(Rows(m.home), yes ? kSeed.mid(0, 2) : kSeed);
    QCOMPARE(ShownNames(m.form->view_customers->model()),
             (yes ? QStringList{"乙方公司"} : QStringList{"乙方公司", "甲方公司"}));
    QCOMPARE(m.form->label_count->text(), yes ? QStringLiteral("共 2 个客户，显示 1 个")
                                              : QStringLiteral("共 3 个客户，显示 2 个"));
  }

  // With no current row the user is told to pick one, no question is asked, and nothing is
  // removed.
  void ManagerRemoveWithoutSelectionAsksNothing() {
    Manager m;
    QTest::mouseClick(m.form->btn_remove, Qt::LeftButton);
    QCOMPARE(m.ui.Log(), QStringList{"Information: 请先选中要删除的客户。"});
    QCOMPARE(Rows(m.home), kSeed);
  }

  // --- the import window ----------------------------------------------------

  void ImportWindowPreviewsAndSaves() {
    // The seed holds a customer of the same name as one in the export, but with old values. Saving
    // updates that customer in place, so it keeps the first ID and the file's values, and adds the
    // other two: 2 added, 1 updated.
    Manager m({"上海某某贸易有限公司|旧税号|旧地址|旧银行||"});
    m.ui.AnswerOpenFile(TestDataDir() + "customers/typical_export.txt");
    int rows_shown = -1;
    QString count;
    // The callback runs on the import window that the import click opens. Results are captured
    // into locals and checked after the click returns.
    m.form->Dialogs().On<CustomerImportForm>([&](CustomerImportForm& form) {
      // Reading is started by the test, so the preview is filled before it is inspected.
      form.StartReading();
      rows_shown = form.PreviewModel()->rowCount();
      count = form.label_count->text();
      QVERIFY(form.Btn_Save->isEnabled());
      QCOMPARE(form.PreviewModel()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
               QStringLiteral("税号"));
      // The save question is answered yes before Save is clicked.
      m.ui.AnswerConfirm(true);
      QTest::mouseClick(form.Btn_Save, Qt::LeftButton);
      QCOMPARE(form.result(), int(QDialog::Accepted));
    });
    QTest::mouseClick(m.form->btn_import, Qt::LeftButton);
    QCOMPARE(rows_shown, 3);
    QCOMPARE(count, QStringLiteral("共 3 个客户"));
    QCOMPARE(m.ui.Texts(QStringLiteral("Information")),
             QStringList{"新增客户 2 个，更新客户 1 个。"});
    QCOMPARE(Rows(m.home).size(), 3);
    QCOMPARE(Rows(m.home).at(0),
             QStringLiteral("上海某某贸易有限公司|91310000MA00000002|上海市浦东新区 "
                            "021-87654321|建设银行 3100000000000000002||"));
    // The manager shows the imported customers at once.
    QCOMPARE(m.form->Model()->rowCount(), 3);
    // No dialog came up without a scripted answer.
    QVERIFY(m.ui.Unexpected().isEmpty());
  }

  // 否 to the save question keeps the directory exactly as it was: no
  // customer added, none updated.
  void ImportWindowNoKeepsExistingCustomers() {
    // The matching customer also has an e-mail and a remark, so the test shows that even fields
    // the file would overwrite stay untouched after 否.
    const QStringList seed{"上海某某贸易有限公司|旧税号|旧地址|旧银行|old@x.cn|老客户",
                           "别的公司|91X|别处|别的银行||"};
    Manager m(seed);
    m.ui.AnswerOpenFile(TestDataDir() + "customers/typical_export.txt");
    bool asked = false;
    m.form->Dialogs().On<CustomerImportForm>([&](CustomerImportForm& form) {
      form.StartReading();
      QCOMPARE(form.PreviewModel()->rowCount(), 3);
      // After 否 the window stays open, and its result is still the default Rejected. The test
      // rejects it itself so the manager's import click can return.
      m.ui.AnswerConfirm(false);
      QTest::mouseClick(form.Btn_Save, Qt::LeftButton);
      asked = true;
      QCOMPARE(form.result(), int(QDialog::Rejected));  // still open: not accepted
      form.reject();
    });
    QTest::mouseClick(m.form->btn_import, Qt::LeftButton);
    QVERIFY(asked);
    QCOMPARE(m.ui.Texts(QStringLiteral("Confirm")).size(), 1);
    QVERIFY(m.ui.Texts(QStringLiteral("Information")).isEmpty());
    QCOMPARE(Rows(m.home), seed);
    QCOMPARE(m.form->Model()->rowCount(), 2);
  }

  void PreviewModelShowsTheRecords() {
    // An empty model is checked by the tester before and after records arrive.
    CustomerPreviewModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 9);
    QCOMPARE(model.headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("身份证校验"));
    CustomerRecords records;
    // A record with three fields shows empty text in its missing columns. The ten-field record's
    // extra tenth field has no column, and its ninth, "N", fills column 8.
    records.Append({"01", "甲", "J"});
    records.Append({"02", "乙", "Y", "913", "地址", "银行", "m", "备注", "N", "多余"});
    model.SetRecords(std::move(records));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("J"));
    QCOMPARE(model.index(0, 3).data().toString(), QString());
    QCOMPARE(model.index(1, 8).data().toString(), QStringLiteral("N"));
    // Preview cells are read-only.
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    // Setting an empty record set clears the rows.
    model.SetRecords({});
    QCOMPARE(model.rowCount(), 0);
  }

  void ImportWindowCancelSavesNothing() {
    TestHome home(false);
    ScriptedInteraction ui;
    // The window is built directly with the directory file's path and the export to read, without
    // a manager.
    CustomerImportForm form(ui, home.File(QStringLiteral("custom.dll")),
                            TestDataDir() + "customers/typical_export.txt");
    form.show();
    form.StartReading();
    QCOMPARE(form.PreviewModel()->rowCount(), 3);
    QTest::mouseClick(form.Btn_cancel, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(ui.Calls().isEmpty());
    // Reading and cancelling leave no directory file behind.
    QVERIFY(!QFile::exists(home.File(QStringLiteral("custom.dll"))));
  }

  void ImportWindowRefusesAFileAndCannotSave() {
    TestHome home(false);
    ScriptedInteraction ui;
    // A goods export is given as a customer file. It is refused with a warning, the preview stays
    // empty, and Save stays disabled.
    CustomerImportForm form(ui, home.File(QStringLiteral("custom.dll")),
                            TestDataDir() + "goods/typical_export.txt");
    form.show();
    form.StartReading();
    QCOMPARE(ui.Log(),
             QStringList{"Warning: 文件格式不正确，请检查是否是开票软件中导出的客户编码文件！"});
    QCOMPARE(form.PreviewModel()->rowCount(), 0);
    QVERIFY(!form.Btn_Save->isEnabled());
    QVERIFY(!QFile::exists(home.File(QStringLiteral("custom.dll"))));
  }

  // Closing while a large file is read stops the reading, and the window
  // closes once it has stopped; nothing is saved.
  void ImportWindowClosedWhileReading() {
    TestHome home(false);
    const QString path = home.File(QStringLiteral("many.txt"));
    // A GBK header like the export's comes first, then 200000 records in the same ~~ form. That is
    // enough for the reading to pass through the events hook many times.
    QByteArray text = EncodeGbk(QStringLiteral("{客户编码}\"~~\"\n// 2\n// 3\n")).bytes;
    for (int i = 0; i < 200000; ++i)
      text += "C" + QByteArray::number(i) + "~~Name " + QByteArray::number(i) + "\n";
    WriteFile(path, text);
    ScriptedInteraction ui;
    CustomerImportForm form(ui, home.File(QStringLiteral("custom.dll")), path);
    form.show();
    int calls = 0;
    // The hook's argument is ignored. On its first call the window is rejected while reading is in
    // progress.
    form.SetEventsHook([&](int) {
      if (++calls == 1) form.reject();
    });
    form.StartReading();
    // A count of exactly one shows the reading stopped at the first hook after the close, and
    // StartReading returns only once it has stopped.
    QCOMPARE(calls, 1);
    QVERIFY(!form.IsReading());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(ui.Calls().isEmpty());
  }

  // The reading runs on a worker and the window takes a close meanwhile:
  // the reading stops at the next record instead of running through the
  // file, and the window closes with nothing shown, asked or saved.
  void ImportWindowCloseStopsTheReading() {
    TestHome home(false);
    const QString path = home.File(QStringLiteral("many.txt"));
    // A thousand records suffice here, because the reading is held at record 10.
    QByteArray text = EncodeGbk(QStringLiteral("{客户编码}\"~~\"\n// 2\n// 3\n")).bytes;
    for (int i = 0; i < 1000; ++i)
      text += "C" + QByteArray::number(i) + "~~Name " + QByteArray::number(i) + "\n";
    WriteFile(path, text);
    ScriptedInteraction ui;
    CustomerImportForm form(ui, home.File(QStringLiteral("custom.dll")), path);
    form.show();
    bool taken = false;
    // The counter is atomic because the worker writes it from its own thread.
    std::atomic<int> furthest{-1};
    bool save_enabled = true;
    // While the reading is held at record 10, the callback notes whether Save is enabled and
    // clicks cancel. The checks below then show Save was off during reading and the worker got no
    // further than record 10.
    HoldReadingAt(form, 10, taken, furthest, [&] {
      save_enabled = form.Btn_Save->isEnabled();
      form.Btn_cancel->click();
    });
    form.StartReading();
    QVERIFY(taken);
    QVERIFY(!save_enabled);
    QCOMPARE(furthest.load(), 10);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // After the close the window is hidden, with an empty preview.
    QVERIFY(!form.isVisible());
    QCOMPARE(form.PreviewModel()->rowCount(), 0);
    QVERIFY(ui.Calls().isEmpty());
    QVERIFY(!QFile::exists(home.File(QStringLiteral("custom.dll"))));
  }

  // --- the main window's hooks ----------------------------------------------

  // An edit in 客户管理 of the customer shown in the buyer fields reaches
  // those fields: the next write then finds nothing changed and asks nothing,
  // instead of offering to put the stale values back. A detail the user typed
  // over himself stays his.
  void ManagerEditsReachTheBuyerFields_data() {
    QTest::addColumn<int>("column");  // CustomerColumn edited
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("fields");  // name, tax number, address, bank after closing
    QTest::newRow("bank account added") << int(CustomerColumn::kBankAccount) << "工商银行 6222"
                                        << QStringList{"甲方公司", "", "甲地址", "工商银行 6222"};
    QTest::newRow("tax number added")
        << int(CustomerColumn::kTaxNumber) << "91350100M000100Y43"
        << QStringList{"甲方公司", "91350100M000100Y43", "甲地址", "甲银行"};
    QTest::newRow("renamed") << int(CustomerColumn::kName) << "甲方集团"
                             << QStringList{"甲方集团", "", "甲地址", "甲银行"};
    QTest::newRow("address typed over in the window stays")
        << int(CustomerColumn::kAddressPhone) << "新地址"
        << QStringList{"甲方公司", "", "我改的地址", "甲银行"};
  }
  void ManagerEditsReachTheBuyerFields() {
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QStringList, fields);
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      Seed(library, kSeed);
    }
    ScriptedInteraction ui;
    TmainForm main(ui, AppPaths::Resolve(home.Path(), QString()));
    main.show();
    // The buyer fields are filled from 甲方公司 before the manager is opened.
    main.FindCustomer(QStringLiteral("甲方公司"));
    // Only the typed-over row overwrites the address field, chosen by its data tag.
    if (QString(QTest::currentDataTag()).contains(QStringLiteral("typed over"))) {
      Find<QLineEdit>(main, "Edit_GFDZDH")->setText(QStringLiteral("我改的地址"));
    }
    // The handler edits the 甲方公司 row, found by name, through the filtered model in the column
    // under test.
    main.Dialogs().On<CustomerManagerForm>([&](CustomerManagerForm& form) {
      for (int r = 0; r < form.Filtered()->rowCount(); ++r) {
        if (form.Filtered()->index(r, 0).data().toString() == QStringLiteral("甲方公司")) {
          QVERIFY(form.Filtered()->setData(form.Filtered()->index(r, column), value, Qt::EditRole));
        }
      }
    });
    // The click opens the manager, whose handler runs and closes it; the buyer fields are then
    // read.
    QTest::mouseClick(Find<QPushButton>(main, "btn_KHGL"), Qt::LeftButton);
    const QStringList shown{Find<BuyerNameBox>(main, "Edit_GFMC")->currentText(),
                            Find<QLineEdit>(main, "Edit_GFSH")->text(),
                            Find<QLineEdit>(main, "Edit_GFDZDH")->text(),
                            Find<QLineEdit>(main, "Edit_YHZH")->text()};
    QCOMPARE(shown, fields);
    QVERIFY(!Find<QListWidget>(main, "lbSerach")->isVisible());
    QVERIFY(ui.Calls().isEmpty());
    // A snapshot is taken so both branches can show that SaveBuyer leaves the directory unchanged.
    const QStringList stored = Rows(home);
    if (fields[2] == QStringLiteral("我改的地址")) {
      // The user's own change is asked about, naming the old and new value.
      ui.AnswerConfirm(false);
      main.SaveBuyer();
      QCOMPARE(ui.Texts(QStringLiteral("Confirm")).size(), 1);
      QVERIFY2(ui.Texts(QStringLiteral("Confirm"))
                   .at(0)
                   .endsWith(QStringLiteral("地址、电话：“新地址” → “我改的地址”")),
               qPrintable(ui.Texts(QStringLiteral("Confirm")).at(0)));
    } else {
      main.SaveBuyer();  // what the next write does: nothing differs, nothing asked
      QVERIFY(ui.Calls().isEmpty());
    }
    QCOMPARE(Rows(home), stored);
  }

  // Changes made in 客户管理 reach the buyer name's search list once it closes.
  void MainWindowOpensTheManagerAndReloadsNames() {
    TestHome home;
    {
      Connection library(home.File(QStringLiteral("custom.dll")));
      Seed(library, kSeed);
    }
    ScriptedInteraction ui;
    TmainForm main(ui, AppPaths::Resolve(home.Path(), QString()));
    main.show();
    // Names come back in the same order as the manager's display.
    QCOMPARE(main.CustomerNames(), (QStringList{"ABC", "乙方公司", "甲方公司"}));
    auto* button = main.findChild<QPushButton*>(QStringLiteral("btn_KHGL"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("客户管理"));
    bool shown = false;
    main.Dialogs().On<CustomerManagerForm>([&](CustomerManagerForm& form) {
      shown = true;
      QCOMPARE(form.Model()->rowCount(), 3);
      // Row 0 of the filtered model is ABC and row 2 is 甲方公司, going by the display order seen
      // above. ABC is renamed ABD, then 甲方公司 is removed after a scripted yes.
      const QModelIndex abc = form.Filtered()->index(0, 0);
      QVERIFY(form.Filtered()->setData(abc, QStringLiteral("ABD"), Qt::EditRole));
      form.view_customers->setCurrentIndex(form.Filtered()->index(2, 0));
      ui.AnswerConfirm(true);
      form.RemoveClick();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(shown);
    // After the manager closes, the names are reloaded: the rename shows up and the removed
    // customer is gone.
    QCOMPARE(main.CustomerNames(), (QStringList{"ABD", "乙方公司"}));
    // Typing "A" into the buyer name lists only the renamed customer.
    Find<BuyerNameBox>(main, "Edit_GFMC")->setEditText(QStringLiteral("A"));
    QCOMPARE(Find<QListWidget>(main, "lbSerach")->count(), 1);
    QCOMPARE(Find<QListWidget>(main, "lbSerach")->item(0)->text(), QStringLiteral("ABD"));
    QCOMPARE(ui.Log(), QStringList{"Confirm: 确定删除客户“甲方公司”吗？"});
  }
};

// QTEST_MAIN creates the QApplication that the widgets need, and the moc include is required
// because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(CustomerWindowsTest)
#include "tst_customerwindows.moc"
