// The tax code search dialog, offscreen, on its own and from the main window's grid.
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "app/CodeSearchDialog.h"
#include "app/TmainForm.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "goods/GoodsTestSupport.h"
#include "workflow/Paths.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// These codes are found with RowOf rather than by fixed row, so the tests do not depend on result
// order. The exception is the heading for the "1030307" prefix, which the arrow-key test expects
// at row 0.
const QString kCoffeeDrink = QStringLiteral("1030307060000000000");  // 咖啡饮料
const QString kDataPlan = QStringLiteral("3030103000000000000");     // 2026 list only
const QString kSoftDrinks = QStringLiteral("1030307000000000000");   // a heading
const QString kScrew = QStringLiteral("1080414010000000000");        // 钢铁制紧固件

// The function-local static loads the catalogue once, on first use, from data.dll in the build
// folder. Every test then shares that one CatalogueSearch, so no test may change it.
const CatalogueSearch& Catalogue() {
  static const CatalogueSearch search = [] {
    Connection c(BuildBinDir() + QStringLiteral("data.dll"));
    return CatalogueSearch::Load(c);
  }();
  return search;
}

// This is a linear scan that returns the first row whose code matches, or -1 when the code is not
// among the current results. Callers check for >= 0 before relying on the row.
int RowOf(const CodeSearchDialog& d, const QString& code) {
  for (int r = 0; r < d.RowCount(); ++r) {
    if (d.RowCode(r) == code) return r;
  }
  return -1;
}

// Members are built in declaration order and destroyed in reverse, so ui and home exist before
// form is made and outlive it.
struct Window {
  ScriptedInteraction ui;
  TestHome home;
  std::unique_ptr<TmainForm> form;

  explicit Window(const QStringList& names) {
    form = std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
    SalesList& list = form->List();
    // bulk stays alive until the constructor ends, so it covers the line count and every SetValue
    // below.
    BulkUpdate bulk(list);
    list.SetLineCount(int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
      list.SetValue(i, kSeq, i + 1);
      list.SetValue(i, kGoodsName, names.at(i));
    }
  }
  QTableView* View() const { return Find<QTableView>(*form, "cxGrid1TableView1"); }
  // lines must not be empty because first() is read. ClearAndSelect drops any earlier selection.
  // For {0,1} the current cell is (0, kTaxCode) and both tax-code cells end up selected.
  void Select(const QList<int>& lines) {
    QItemSelectionModel* s = View()->selectionModel();
    s->setCurrentIndex(View()->model()->index(lines.first(), kTaxCode),
                       QItemSelectionModel::ClearAndSelect);
    for (int line : lines) {
      s->select(View()->model()->index(line, kTaxCode), QItemSelectionModel::Select);
    }
  }
  QString Code(int line) const { return form->List().Text(line, kTaxCode); }
  QString Name(int line) const { return form->List().Text(line, kTaxCodeName); }
};

}  // namespace

class CodeSearchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:

  // An empty query shows no rows. A code prefix lists its heading at row 0, then the codes under
  // it.
  void ResultsFollowTheQuery() {
    CodeSearchDialog d(Catalogue());
    QCOMPARE(d.RowCount(), 0);
    d.edit_query->setText(QStringLiteral("咖啡"));
    QVERIFY(d.RowCount() > 0);
    QVERIFY(RowOf(d, kCoffeeDrink) >= 0);
    QCOMPARE(d.list_results->rowCount(), d.RowCount());
    d.edit_query->clear();
    QCOMPARE(d.RowCount(), 0);
    // keyClicks sends one key event per character, so the results are refreshed as each digit
    // arrives, not only once as with setText.
    QTest::keyClicks(d.edit_query, QStringLiteral("1030307"));  // key by key
    QCOMPARE(d.RowCode(0), kSoftDrinks);
    QCOMPARE(d.list_results->item(0, 1)->text(), QStringLiteral("软饮料"));
    QVERIFY(d.list_results->item(0, 5)->text().contains(QStringLiteral("汇总项")));
    // The first pickable row is the current one, so Enter picks it.
    QCOMPARE(d.list_results->currentRow(), 1);
    QTest::keyClick(d.edit_query, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.PickedCode(), d.RowCode(1));
  }

  // A heading is shown but cannot be selected, picked by PickRow, or picked by double click. A
  // double click on a leaf row, even in column 1, picks it and accepts.
  void HeadingCannotBePicked() {
    CodeSearchDialog d(Catalogue());
    d.SetQuery(QStringLiteral("软饮料"));
    const int heading = RowOf(d, kSoftDrinks);
    QVERIFY(heading >= 0);
    QVERIFY(!d.RowPickable(heading));
    QVERIFY(!(d.list_results->item(heading, 0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(!d.PickRow(heading));
    // A double click on it does nothing either.
    Q_EMIT d.list_results->cellDoubleClicked(heading, 0);
    QVERIFY(d.PickedCode().isEmpty());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // RowCount() is one past the last row, so this checks that PickRow refuses out-of-range rows.
    QVERIFY(!d.PickRow(d.RowCount()));
    const int leaf = RowOf(d, kCoffeeDrink);
    QVERIFY(leaf >= 0);
    Q_EMIT d.list_results->cellDoubleClicked(leaf, 1);
    QCOMPARE(d.PickedCode(), kCoffeeDrink);
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }

  // Picking fills every selected line as typing the code would: named from the
  // catalogue, the 2026 list's name for its own codes, the rate untouched.
  void PickFillsEverySelectedLine() {
    Window w({"流量套餐", "流量包", "其他"});
    w.form->List().SetValue(0, kTaxRate, QStringLiteral("0.06"));
    w.Select({0, 1});
    QString query;
    // The handler is registered before OpenCodeSearch and runs when the form shows the dialog.
    // query is captured by reference so the starting text can be checked after the dialog closes.
    w.form->Dialogs().On<CodeSearchDialog>([&](CodeSearchDialog& d) {
      query = d.edit_query->text();
      d.edit_query->setText(QStringLiteral("手机流量服务"));
      QVERIFY(d.PickRow(RowOf(d, kDataPlan)));
    });
    w.form->OpenCodeSearch();
    QCOMPARE(query, QStringLiteral("流量套餐"));  // a line without a code starts from its name
    QCOMPARE(QStringList({w.Code(0), w.Code(1), w.Code(2)}),
             QStringList({kDataPlan, kDataPlan, ""}));
    QCOMPARE(QStringList({w.Name(0), w.Name(1), w.Name(2)}),
             QStringList({"手机流量服务", "手机流量服务", ""}));
    QCOMPARE(w.form->List().Text(0, kTaxRate), QStringLiteral("0.06"));
    // The pick must finish without asking anything through the scripted interaction.
    QVERIFY(w.ui.Calls().isEmpty());
  }

  // The query starts from the goods name unless the line's code is one the
  // catalogue knows: an unknown code's digits would find unrelated codes.
  void QueryStartsFromTheNameUnlessTheCodeIsKnown_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("query");
    QTest::newRow("blank") << ""
                           << "宣传画册";
    QTest::newRow("unknown") << "1060201080000000000"
                             << "宣传画册";
    // Blanks around a short unknown code do not make it known, so the name is still used.
    QTest::newRow("unknown, with blanks around") << " 10602019 "
                                                 << "宣传画册";
    QTest::newRow("known") << kCoffeeDrink << kCoffeeDrink;
    QTest::newRow("a heading") << kSoftDrinks << kSoftDrinks;
  }
  void QueryStartsFromTheNameUnlessTheCodeIsKnown() {
    QFETCH(QString, code);
    QFETCH(QString, query);
    Window w({"宣传画册"});
    if (!code.isEmpty()) w.form->List().SetValue(0, kTaxCode, code);
    w.Select({0});
    QString shown;
    w.form->Dialogs().On<CodeSearchDialog>([&](CodeSearchDialog& d) {
      shown = d.edit_query->text();
      // reject ends the dialog without a pick, so only the starting query is observed.
      d.reject();
    });
    w.form->OpenCodeSearch();
    QCOMPARE(shown, query);
  }

  // Up and down in the query box move the chosen row, skipping headings; Enter picks it.
  void ArrowKeysInTheQueryMoveTheSelection() {
    CodeSearchDialog d(Catalogue());
    d.SetQuery(QStringLiteral("1030307"));
    QVERIFY(d.RowCount() > 4);
    QVERIFY(!d.RowPickable(0));  // the heading
    QCOMPARE(d.list_results->currentRow(), 1);
    QTest::keyClick(d.edit_query, Qt::Key_Down);
    QTest::keyClick(d.edit_query, Qt::Key_Down);
    QCOMPARE(d.list_results->currentRow(), 3);
    QTest::keyClick(d.edit_query, Qt::Key_Up);
    QCOMPARE(d.list_results->currentRow(), 2);
    QTest::keyClick(d.edit_query, Qt::Key_Up);
    QTest::keyClick(d.edit_query, Qt::Key_Up);  // not onto the heading
    QCOMPARE(d.list_results->currentRow(), 1);
    QTest::keyClick(d.edit_query, Qt::Key_PageDown);
    QVERIFY(d.list_results->currentRow() > 1);
    QTest::keyClick(d.edit_query, Qt::Key_Down);
    const int chosen = d.list_results->currentRow();
    QCOMPARE(d.edit_query->text(), QStringLiteral("1030307"));  // the query is untouched
    QTest::keyClick(d.edit_query, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.PickedCode(), d.RowCode(chosen));
  }

  // A pick is one edit like typing: Ctrl+Z puts back the code and the name the line had.
  void PickIsUndoneWithCtrlZ() {
    Window w({"咖啡", "茶"});
    w.form->List().SetValue(0, kTaxCode, kScrew);
    w.form->List().SetValue(0, kTaxCodeName, QStringLiteral("钢铁制紧固件"));
    // The form must be shown and active because the Ctrl+F, Ctrl+Z and Ctrl+Y key clicks need it
    // to have focus.
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.Select({0, 1});
    w.form->Dialogs().On<CodeSearchDialog>([&](CodeSearchDialog& d) {
      d.SetQuery(QStringLiteral("咖啡饮料"));
      QVERIFY(d.PickRow(RowOf(d, kCoffeeDrink)));
    });
    w.View()->setFocus();
    QTest::keyClick(w.View(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QStringList({w.Code(0), w.Code(1)}), QStringList({kCoffeeDrink, kCoffeeDrink}));
    QTest::keyClick(w.View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QStringList({w.Code(0), w.Name(0), w.Code(1), w.Name(1)}),
             QStringList({kScrew, "钢铁制紧固件", "", ""}));
    // IsEmptyCell checks that the cell is truly empty again, not merely showing empty text.
    QVERIFY(w.form->List().IsEmptyCell(1, kTaxCode));
    // Ctrl+Y redoes the pick, bringing back both the codes and the catalogue name.
    QTest::keyClick(w.View(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(QStringList({w.Code(0), w.Name(1)}), QStringList({kCoffeeDrink, "咖啡饮料"}));
  }

  // Rejecting the dialog must leave the code cell empty, not set to an empty string.
  void CancelFillsNothing() {
    Window w({"螺丝"});
    w.Select({0});
    w.form->Dialogs().On<CodeSearchDialog>([](CodeSearchDialog& d) { d.reject(); });
    w.form->OpenCodeSearch();
    QCOMPARE(w.Code(0), QString());
    QCOMPARE(w.form->List().IsEmptyCell(0, kTaxCode), true);
  }

  // A line without a code: the library's close names come first, then the catalogue.
  void SuggestionsComeFirstForALineWithoutCode() {
    // The line's name and spec are close to the library entry "A4复印纸". That entry and "打印机" both
    // end with kScrew as their code.
    Window w({"A4复印纸（70g）"});
    w.form->List().SetValue(0, kSpec, QStringLiteral("70g"));
    // The library is a separate file in the test home. It is given the goods tables before entries
    // are added.
    Connection library(w.home.File(QStringLiteral("custom.dll")));
    EnsureGoodsTables(library);
    tolvane::test::InsertGoods(
        library, QStringLiteral("qyspbm"),
        {"X|A4复印纸|||0.13|||||||" + kScrew, "Y|打印机|||0.13|||||||" + kScrew});
    w.Select({0});
    QStringList rows;
    w.form->Dialogs().On<CodeSearchDialog>([&](CodeSearchDialog& d) {
      rows << d.RowCode(0) << d.list_results->item(0, 5)->text();
      QVERIFY(d.RowCount() > 1);
      d.reject();
    });
    w.form->OpenCodeSearch();
    // Row 0 is the library suggestion, and column 5 names the library entry it came from.
    // Catalogue rows follow it.
    QCOMPARE(rows, (QStringList{kScrew, "商品库：A4复印纸"}));
    QVERIFY(w.form->List().IsEmptyCell(0, kTaxCode));  // nothing filled without a pick
  }

  // Ctrl+F opens the search only when the current cell is in the tax-code column. On the
  // goods-name column it does nothing.
  void CtrlFOnACodeCellOpensTheSearch() {
    Window w({"咖啡"});
    w.form->show();
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    int opened = 0;
    w.form->Dialogs().On<CodeSearchDialog>([&](CodeSearchDialog& d) {
      ++opened;
      QVERIFY(d.PickRow(RowOf(d, kCoffeeDrink)));
    });
    w.View()->setFocus();
    w.View()->setCurrentIndex(w.View()->model()->index(0, kGoodsName));
    QTest::keyClick(w.View(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(opened, 0);  // not on another column
    w.Select({0});
    QTest::keyClick(w.View(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(opened, 1);
    QCOMPARE(w.Code(0), kCoffeeDrink);
    QCOMPARE(w.Name(0), QStringLiteral("咖啡饮料"));
  }
};

// QTEST_MAIN makes the application object and runs every private slot of CodeSearchTest as a test.
QTEST_MAIN(CodeSearchTest)
#include "tst_codesearch.moc"
