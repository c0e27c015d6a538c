// The buyer fields, the search list and the customer directory, driven
// through the real main window.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "app/TmainForm.h"
#include "common/FindWidget.h"
#include "common/RunCli.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "workflow/Paths.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// The question every changed-details Confirm carries after the customer name and a blank line;
// expected Log entries are built from it.
const QString kQuestion = QStringLiteral("该客户的信息跟以前保存的内容有变化！请问是否保存更新？");

// The four buyer fields, in the order Seed binds them to MC, SH, DZDH and YHZH.
struct Customer {
  QString name, tax_number, address_phone, bank_account;
};

// Customers saved in an earlier run, in the order given, into the table as
// earlier versions made it (without the unique key on the name).
void Seed(const TestHome& home, const QList<Customer>& customers) {
  // Opens custom.dll in the test's folder; the table and index are created only when khxx is
  // absent, so rows from an earlier Seed stay.
  Connection library(home.File(QStringLiteral("custom.dll")));
  if (!TableExists(library, QStringLiteral("khxx"))) {
    library.Exec(QString::fromLatin1(schema::kCreateCustomers));
    library.Exec(QString::fromLatin1(schema::kCreateCustomersIndex));
  }
  // Rows are inserted in list order with bound parameters, so IDs follow that order and a name
  // listed twice gives two rows.
  for (const Customer& c : customers) {
    library.Exec(QStringLiteral("insert into khxx(MC,SH,DZDH,YHZH) values(?,?,?,?)"),
                 {c.name, c.tax_number, c.address_phone, c.bank_account});
  }
}

// Every row of khxx in key order as "MC|SH|DZDH|YHZH", NULL shown as <null>.
QStringList Rows(const TestHome& home) {
  Connection library(home.File(QStringLiteral("custom.dll")));
  // ifnull turns NULL into the literal <null>, so a NULL column and an empty text compare
  // differently: "丁公司|913|新地址 010-9|" shows an empty bank text, not a NULL.
  Statement s = library.Prepare(
      QStringLiteral("select ifnull(MC,'<null>'),ifnull(SH,'<null>'),ifnull(DZDH,'<null>'),"
                     "ifnull(YHZH,'<null>') from khxx order by ID"));
  QStringList rows;
  while (s.Step()) rows << QStringList{s.Text(0), s.Text(1), s.Text(2), s.Text(3)}.join(u'|');
  return rows;
}

// Texts of the search list's items in display order, for comparison with expected lists.
QStringList Entries(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The default seed: one Latin name and three Chinese ones; 甲方公司 has no tax number and 个体户 only a
// tax number, which the fill tests rely on.
const QList<Customer> kDirectory = {
    {QStringLiteral("乙方公司"), QStringLiteral("91110000B"), QStringLiteral("乙地址 010-2"),
     QStringLiteral("乙银行 6222")},
    {QStringLiteral("ABC"), QStringLiteral("91110000A"), QStringLiteral("A address"),
     QStringLiteral("A bank")},
    {QStringLiteral("甲方公司"), QString(), QStringLiteral("甲地址"), QStringLiteral("甲银行")},
    {QStringLiteral("个体户"), QStringLiteral("3301"), QString(), QString()},
};
// The same names in the engine's byte-wise order of their UTF-8 text.
const QStringList kSortedNames = {"ABC", "个体户", "乙方公司", "甲方公司"};

// A shown and active main window over a fresh program folder.
class Window {
 public:
  // An empty seed skips Seed entirely, so the window starts without any rows written by the test.
  explicit Window(const QList<Customer>& seed = kDirectory) {
    if (!seed.isEmpty()) Seed(home, seed);
    Start();
  }
  void Start() {
    // The form is built over the test's own folder, so every test reads and writes its own
    // custom.dll.
    form = std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
    form->show();
    // Keyboard tests check active first, since Key and Type send their events to whatever widget
    // has the focus.
    active = QTest::qWaitForWindowActive(form.get());
  }
  // The old window is destroyed before Clear, so none of its calls survive, and Clear fails the
  // test if scripted answers were left; Start then opens a new window over the same folder.
  void Restart() {
    form.reset();
    ui.Clear();
    Start();
  }

  // Keys and text go to whichever widget has the focus, as a user's would.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  // Each character is sent as a press and release with key code 0 and the character as text, so
  // Chinese text arrives without an input method and each character is its own text change.
  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(QApplication::focusWidget(), &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
  }
  // Focus is given with the mouse reason, as a click would give it.
  void FocusNameBox() { Find<BuyerNameBox>(*form, "Edit_GFMC")->setFocus(Qt::MouseFocusReason); }
  void SetBuyer(const QString& name, const QString& sh, const QString& dzdh, const QString& yhzh) {
    // Sets the fields directly, without key events; setEditText on the name box still counts as a
    // name change, as the pick-clearing tests show.
    Find<BuyerNameBox>(*form, "Edit_GFMC")->setEditText(name);
    Find<QLineEdit>(*form, "Edit_GFSH")->setText(sh);
    Find<QLineEdit>(*form, "Edit_GFDZDH")->setText(dzdh);
    Find<QLineEdit>(*form, "Edit_YHZH")->setText(yhzh);
  }
  void Save() {
    // Errors raised while saving reach ui through Guard, as the locked and corrupt library tests
    // show by their "Error: " entries.
    form->Guard([this] { form->SaveBuyer(); });
  }
  QStringList BuyerFields() const {
    // Same order as Customer: name, tax number, address and phone, bank account.
    return {Find<BuyerNameBox>(*form, "Edit_GFMC")->currentText(),
            Find<QLineEdit>(*form, "Edit_GFSH")->text(),
            Find<QLineEdit>(*form, "Edit_GFDZDH")->text(),
            Find<QLineEdit>(*form, "Edit_YHZH")->text()};
  }
  QWidget* Focus() const { return QApplication::focusWidget(); }

  // Declared before form, so the form is destroyed first and never outlives the interaction or
  // folder it was given; ui goes last, so its leftover-answer check sees the whole test.
  ScriptedInteraction ui;
  TestHome home;
  std::unique_ptr<TmainForm> form;
  bool active = false;
};

// Types `text` afresh into the name box, so that the search list is refilled.
void FindWindowName(Window& w, const QString& text) {
  // Emptying the text first makes the second call a real change even when the text is the same, so
  // the list is rebuilt; the CLI test relies on this to see rows added behind the window.
  Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(QString());
  Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(text);
}

}  // namespace

class BuyerFieldsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // A locked file fails after this long instead of five seconds.
    Connection::SetDefaultBusyTimeout(200);
  }

  void NamesLoadAtStartInTheEnginesOrder() {
    Window w(kDirectory + QList<Customer>{{QStringLiteral("ABC"), {}, {}, {}}});
    QVERIFY(w.active);
    // Stored twice by an earlier version: merged when the window opens, listed once.
    QCOMPARE(w.form->CustomerNames(), kSortedNames);
    // A merge at start raises no dialog and leaves the list hidden; it is reported in the status
    // bar instead.
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    QCOMPARE(w.BuyerFields(), QStringList({"", "", "", ""}));
    QVERIFY(w.ui.Calls().isEmpty());
  }

  // Matching is a case-sensitive substring test on the untrimmed text, and an empty text matches
  // nothing rather than everything.
  void NameTextFiltersTheSearchList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("two characters") << "公司" << QStringList{"乙方公司", "甲方公司"};
    QTest::newRow("letter case counts") << "abc" << QStringList{};
    QTest::newRow("exact case") << "BC" << QStringList{"ABC"};
    QTest::newRow("not trimmed") << "公司 " << QStringList{};
    QTest::newRow("empty text") << "" << QStringList{};
  }
  void NameTextFiltersTheSearchList() {
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    Window w;
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")
        ->setEditText(QStringLiteral("x"));  // start from a changed text
    // Counts rowsInserted signals of the list's model: one signal means the matches were inserted
    // in a single batch.
    int batches = 0;
    connect(Find<QListWidget>(*w.form, "lbSerach")->model(), &QAbstractItemModel::rowsInserted,
            this, [&batches] { ++batches; });
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(text);
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")), entries);
    // The list is visible exactly when it has entries.
    QCOMPARE(Find<QListWidget>(*w.form, "lbSerach")->isVisible(), !entries.isEmpty());
    QCOMPARE(batches, entries.isEmpty() ? 0 : 1);  // filled in one go
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void TypingNarrowsAndDeletingHidesTheList() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    // "公" alone already matches both company names; adding "司" keeps the same two.
    w.Type(QStringLiteral("公"));
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")),
             QStringList({"乙方公司", "甲方公司"}));
    w.Type(QStringLiteral("司"));
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")),
             QStringList({"乙方公司", "甲方公司"}));
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    // After one Backspace "公" is left and still matches; the second Backspace empties the text,
    // which hides and empties the list.
    w.Key(Qt::Key_Backspace);
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    w.Key(Qt::Key_Backspace);
    QCOMPARE(Find<BuyerNameBox>(*w.form, "Edit_GFMC")->currentText(), QString());
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    QCOMPARE(Find<QListWidget>(*w.form, "lbSerach")->count(), 0);
  }

  void DropDownShowsAllNames() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Key(Qt::Key_F4);  // the combo box's own key for its drop-down
    // The drop-down key fills the search list with the whole directory, in sorted order.
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")), kSortedNames);
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    QCOMPARE(Find<BuyerNameBox>(*w.form, "Edit_GFMC")->count(), 0);  // its own list stays empty
  }

  void DropDownOfAnEmptyDirectoryShowsNothing() {
    Window w(QList<Customer>{});
    // With no names stored, opening the drop-down leaves the search list empty and hidden.
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->showPopup();
    QCOMPARE(Find<QListWidget>(*w.form, "lbSerach")->count(), 0);
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
  }

  void DownThenEnterFillsTheFirstMatch() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Type(QStringLiteral("公司"));
    // Down moves the focus into the list with row 0 current; Return then fills all four fields
    // from the stored row and hands the focus back to the name box.
    w.Key(Qt::Key_Down);
    QCOMPARE(w.Focus(), Find<QListWidget>(*w.form, "lbSerach"));
    QCOMPARE(Find<QListWidget>(*w.form, "lbSerach")->currentRow(), 0);
    w.Key(Qt::Key_Return);
    // Row 0 is 乙方公司 because matches keep the sorted order, where 乙方公司 comes before 甲方公司.
    QCOMPARE(w.BuyerFields(),
             QStringList({"乙方公司", "91110000B", "乙地址 010-2", "乙银行 6222"}));
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    QCOMPARE(w.Focus(), Find<BuyerNameBox>(*w.form, "Edit_GFMC"));
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void DownInTheListMovesToTheNextMatch() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Type(QStringLiteral("公司"));
    w.Key(Qt::Key_Down);
    // The second Down moves from row 0 to row 1, 甲方公司; keypad Enter picks as Return does, and its
    // missing tax number leaves that field empty.
    w.Key(Qt::Key_Down);
    w.Key(Qt::Key_Enter);
    QCOMPARE(w.BuyerFields(), QStringList({"甲方公司", "", "甲地址", "甲银行"}));
  }

  void DoubleClickPicksAnEntry() {
    Window w;
    QVERIFY(w.active);
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->showPopup();
    QListWidget* list = Find<QListWidget>(*w.form, "lbSerach");
    // In the full sorted list row 1 is 个体户; a click makes it current before the double click picks
    // it.
    const QRect rect = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(w.BuyerFields(), QStringList({"个体户", "3301", "", ""}));
    QVERIFY(!list->isVisible());
  }

  void EnterInTheNameBoxMovesOnAndFillsNothing() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Type(QStringLiteral("ABC"));
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    // Return in the name box only moves the focus to the tax number and hides the list; ABC's
    // stored details are not filled.
    w.Key(Qt::Key_Return);
    QCOMPARE(w.Focus(), Find<QLineEdit>(*w.form, "Edit_GFSH"));
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    QCOMPARE(w.BuyerFields(), QStringList({"ABC", "", "", ""}));
  }

  void UpOnTheFirstEntryReturnsToTheNameBox() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Type(QStringLiteral("公司"));
    w.Key(Qt::Key_Down);
    // Up on row 0 leaves the list with no current row and no selection, and the typed text is
    // kept.
    w.Key(Qt::Key_Up);
    QCOMPARE(w.Focus(), Find<BuyerNameBox>(*w.form, "Edit_GFMC"));
    QCOMPARE(Find<QListWidget>(*w.form, "lbSerach")->currentRow(), -1);
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->selectedItems().isEmpty());
    QCOMPARE(w.BuyerFields(), QStringList({"公司", "", "", ""}));
  }

  void LeavingTheNameBoxHidesTheList() {
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Type(QStringLiteral("公司"));
    w.Key(Qt::Key_Down);  // into the list: it stays
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    w.Key(Qt::Key_Up);  // back in the name box
    // Moving the focus to another field hides the list once the focus has left both the name box
    // and the list.
    Find<QLineEdit>(*w.form, "Edit_SKR")->setFocus(Qt::MouseFocusReason);
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
  }

  void EscapeClosesTheSearchList_data() {
    QTest::addColumn<bool>("in_list");
    QTest::newRow("in the name box") << false;
    QTest::newRow("in the list") << true;
  }
  void EscapeClosesTheSearchList() {
    QFETCH(bool, in_list);
    Window w;
    QVERIFY(w.active);
    w.FocusNameBox();
    w.Type(QStringLiteral("公司"));
    // in_list decides whether Escape reaches the list or the name box; either way the list hides,
    // the focus returns to the name box and the text stays.
    if (in_list) w.Key(Qt::Key_Down);
    QVERIFY(Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    w.Key(Qt::Key_Escape);
    QVERIFY(!Find<QListWidget>(*w.form, "lbSerach")->isVisible());
    QCOMPARE(w.Focus(), Find<BuyerNameBox>(*w.form, "Edit_GFMC"));
    QCOMPARE(w.BuyerFields(), QStringList({"公司", "", "", ""}));
    QVERIFY(w.ui.Calls().isEmpty());
  }

  // After a pick, changing the name away from the picked customer clears the
  // details that came from it, unless they were edited since.
  void ChangingAPickedNameClearsItsUneditedDetails_data() {
    QTest::addColumn<QString>("edited_address");  // empty: not edited
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QStringList>("fields");
    // Rows: adding "x" to a picked 乙方公司 clears its three details; an edited address survives a
    // change to 丙公司; retyping the same name keeps all; a leading "@" marks a second pick through
    // FindCustomer rather than typed text.
    QTest::newRow("a character added") << ""
                                       << "乙方公司x" << QStringList{"乙方公司x", "", "", ""};
    QTest::newRow("an edited field stays") << "新地址"
                                           << "丙公司" << QStringList{"丙公司", "", "新地址", ""};
    QTest::newRow("same name again keeps all")
        << ""
        << "乙方公司" << QStringList{"乙方公司", "91110000B", "乙地址 010-2", "乙银行 6222"};
    QTest::newRow("another pick fills all") << ""
                                            << "@个体户" << QStringList{"个体户", "3301", "", ""};
  }
  void ChangingAPickedNameClearsItsUneditedDetails() {
    QFETCH(QString, edited_address);
    QFETCH(QString, new_name);
    QFETCH(QStringList, fields);
    Window w;
    // FindCustomer fills the fields as a pick from the list would.
    w.form->FindCustomer(QStringLiteral("乙方公司"));
    if (!edited_address.isEmpty()) Find<QLineEdit>(*w.form, "Edit_GFDZDH")->setText(edited_address);
    if (new_name.startsWith(u'@')) {
      w.form->FindCustomer(new_name.mid(1));
    } else {
      Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(new_name);
    }
    QCOMPARE(w.BuyerFields(), fields);
  }

  void TypedDetailsStayWhenTheNameChanges() {
    Window w;
    w.SetBuyer(QStringLiteral("乙方公司"), QStringLiteral("91110000B"),
               QStringLiteral("乙地址 010-2"), QStringLiteral("乙银行 6222"));
    // Details typed in rather than picked stay when the name changes, unlike details that came
    // from a pick.
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(QStringLiteral("乙方公司x"));
    QCOMPARE(w.BuyerFields(),
             QStringList({"乙方公司x", "91110000B", "乙地址 010-2", "乙银行 6222"}));
  }

  void EnterInTheDetailFieldsMovesOn() {
    Window w;
    QVERIFY(w.active);
    // Return and keypad Enter both move along tax number, address, bank and then Edit_FHR; the
    // untouched name box stays empty.
    Find<QLineEdit>(*w.form, "Edit_GFSH")->setFocus(Qt::MouseFocusReason);
    w.Type(QStringLiteral("913"));
    w.Key(Qt::Key_Return);
    QCOMPARE(w.Focus(), Find<QLineEdit>(*w.form, "Edit_GFDZDH"));
    w.Type(QStringLiteral("某地"));
    w.Key(Qt::Key_Enter);
    QCOMPARE(w.Focus(), Find<QLineEdit>(*w.form, "Edit_YHZH"));
    w.Type(QStringLiteral("某行"));
    w.Key(Qt::Key_Return);
    QCOMPARE(w.Focus(), Find<QLineEdit>(*w.form, "Edit_FHR"));
    QCOMPARE(w.BuyerFields(), QStringList({"", "913", "某地", "某行"}));
  }

  void PickingANameWithAnEmptyTaxNumberEmptiesTheField_data() {
    QTest::addColumn<bool>("null_column");
    QTest::newRow("empty text") << false;
    QTest::newRow("NULL") << true;
  }
  void PickingANameWithAnEmptyTaxNumberEmptiesTheField() {
    QFETCH(bool, null_column);
    Window w;
    // Sets SH to NULL through a second connection while the window is open; either way the pick
    // must overwrite "old number" with an empty field.
    if (null_column) {
      Connection other(w.home.File(QStringLiteral("custom.dll")));
      other.Exec(QStringLiteral("update khxx set SH=NULL where MC=?"),
                 {QStringLiteral("甲方公司")});
    }
    Find<QLineEdit>(*w.form, "Edit_GFSH")->setText(QStringLiteral("old number"));
    w.form->FindCustomer(QStringLiteral("甲方公司"));
    QCOMPARE(w.BuyerFields(), QStringList({"甲方公司", "", "甲地址", "甲银行"}));
  }

  void BlankNameSavesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    // A name is blank when nothing is left after trimming spaces, tabs and line breaks.
    QTest::newRow("spaces") << "   ";
    QTest::newRow("control characters") << "\t\r\n";
  }
  void BlankNameSavesNothing() {
    QFETCH(QString, name);
    Window w;
    // Rows are compared before and after: a blank name writes no row, adds no name and raises no
    // dialog.
    const QStringList before = Rows(w.home);
    w.SetBuyer(name, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    w.Save();
    QCOMPARE(Rows(w.home), before);
    QCOMPARE(w.form->CustomerNames(), kSortedNames);
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void NewNameIsSavedSilentlyAndListedAtTheEnd() {
    Window w;
    // The name is trimmed of spaces and the tab before saving, and the address " " is stored as
    // empty text.
    w.SetBuyer(QStringLiteral("  一二公司\t"), QString(), QStringLiteral(" "), QString());
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());
    QCOMPARE(Rows(w.home).last(), QStringLiteral("一二公司|||"));  // empty texts, not NULL
    // During the session a new name is appended after the sorted names rather than sorted in.
    QCOMPARE(w.form->CustomerNames(), kSortedNames + QStringList{"一二公司"});
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(QStringLiteral("公司"));
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")),
             QStringList({"乙方公司", "甲方公司", "一二公司"}));
    // The same name again, with blanks around it, is the same customer.
    w.SetBuyer(QStringLiteral(" 一二公司 "), QString(), QString(), QString());
    w.Save();
    // One row more than the seed: the second save of the same trimmed name adds nothing and asks
    // nothing.
    QCOMPARE(Rows(w.home).size(), kDirectory.size() + 1);
    QVERIFY(w.ui.Calls().isEmpty());

    w.Restart();  // from the next start on, in sorted position
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(QStringLiteral("公司"));
    // After a restart the loaded names are sorted, which puts 一二公司 before 乙方公司 and 甲方公司.
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")),
             QStringList({"一二公司", "乙方公司", "甲方公司"}));
  }

  void UnchangedDetailsAskNothing() {
    Window w;
    const QStringList before = Rows(w.home);
    // Blanks around each field are ignored when comparing with the stored row, so nothing is asked
    // or written.
    w.SetBuyer(QStringLiteral("ABC "), QStringLiteral(" 91110000A"), QStringLiteral("A address\t"),
               QStringLiteral("A bank"));
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());
    QCOMPARE(Rows(w.home), before);
  }

  void ChangedDetailsAreReplacedOnlyOnYes_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void ChangedDetailsAreReplacedOnlyOnYes() {
    QFETCH(bool, yes);
    Window w;
    const QStringList before = Rows(w.home);
    // Queued before Save; if no question comes, the leftover answer fails the test.
    w.ui.AnswerConfirm(yes);
    w.SetBuyer(QStringLiteral("ABC"), QStringLiteral("91110000A"), QStringLiteral(" A address"),
               QStringLiteral("B bank "));
    w.Save();
    // The first row that differs says what would change.
    QCOMPARE(w.ui.Log(), QStringList({QStringLiteral("Confirm: ABC\n\n") + kQuestion +
                                      QStringLiteral("\n\n开户行及账号：“A bank” → “B bank”")}));
    QStringList expected = before;
    // Index 1 is ABC's row because Seed inserted kDirectory in order and Rows sorts by ID; the
    // address differs only by a leading blank, so the message names only the bank account and the
    // stored address stays "A address".
    if (yes) expected[1] = QStringLiteral("ABC|91110000A|A address|B bank");
    QCOMPARE(Rows(w.home), expected);
    QCOMPARE(w.form->CustomerNames(), kSortedNames);
  }

  // A file of an earlier version may hold a name twice: the window merges the
  // rows when it opens (the newest row's values kept, its empty fields filled
  // from the older row), says so, and offers and saves the name once.
  void DuplicateNamesOfAnOlderFileAreMergedAtStart() {
    // The second ABC row brings tax number "second", address "row" and an empty bank; the merged
    // row keeps the newer values and takes "A bank" from the older row.
    Window w(kDirectory + QList<Customer>{{QStringLiteral("ABC"), QStringLiteral("second"),
                                           QStringLiteral("row"), QString()}});
    QCOMPARE(Find<QLabel>(*w.form, "status_panel0")->text(), MergedCustomersNote(1));
    const QStringList rows = Rows(w.home);
    // One row per name is left after the merge.
    QCOMPARE(rows.size(), kDirectory.size());
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("^ABC\\|"))),
             QStringList{"ABC|second|row|A bank"});
    QCOMPARE(w.form->CustomerNames(), kSortedNames);
    // Saving the merged values unchanged asks nothing and rewrites nothing.
    w.SetBuyer(QStringLiteral("ABC"), QStringLiteral("second"), QStringLiteral("row"),
               QStringLiteral("A bank"));
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());
    QCOMPARE(Rows(w.home), rows);
  }

  // A customer saved by tolvane-cli while the window is open is known to the
  // window: offered in the search list, not stored a second time, and a
  // corrected detail replaces the one row.
  void CustomerImportedByTheCliIsKnownToTheOpenWindow() {
    Window w;
    const QString name = QStringLiteral("北京某某科技有限公司");
    const QStringList details = {QStringLiteral("91110108MA00000001"),
                                 QStringLiteral("北京市海淀区中关村大街1号 010-12345678"),
                                 QStringLiteral("工商银行中关村支行 0200000000000000001")};
    FindWindowName(w, QStringLiteral("北京"));
    // Before the import no stored name contains "北京".
    QVERIFY(Entries(Find<QListWidget>(*w.form, "lbSerach")).isEmpty());
    // Runs the command-line tool on the same folder while the window stays open; a non-zero exit
    // fails the test with its error output.
    const test::CliResult r =
        test::RunCli({"customers", "import", test::TestDataDir() + "customers/typical_export.txt",
                      "--home", w.home.Path()});
    QVERIFY2(r.exit_code == 0, qPrintable(r.err));
    FindWindowName(w, QStringLiteral("北京"));
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")), QStringList{name});

    // Saving the imported details unchanged asks nothing and leaves exactly one row with this
    // name.
    w.SetBuyer(name, details[0], details[1], details[2]);
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());
    QCOMPARE(Rows(w.home).filter(name).size(), 1);

    w.ui.AnswerConfirm(true);
    // Only the tax number differs from the stored row, so the single question must mention the new
    // number.
    w.SetBuyer(name, QStringLiteral("91110108MA0000000Y"), details[1], details[2]);
    w.Save();
    // One question, naming the changed tax number.
    QCOMPARE(w.ui.Log().size(), 1);
    QVERIFY2(w.ui.Log()[0].startsWith(QStringLiteral("Confirm: ") + name + "\n\n" + kQuestion) &&
                 w.ui.Log()[0].contains(QStringLiteral("91110108MA0000000Y")),
             qPrintable(w.ui.Log()[0]));
    QCOMPARE(Rows(w.home).filter(name),
             QStringList{name + "|91110108MA0000000Y|" + details[1] + u'|' + details[2]});
    // Clearing the fields and picking again shows the tax number read back from the updated row.
    w.SetBuyer(QString(), QString(), QString(), QString());
    w.form->FindCustomer(name);
    QCOMPARE(w.BuyerFields().at(1), QStringLiteral("91110108MA0000000Y"));
  }

  // A stored detail that is NULL (written by another program) compares as
  // empty text: a changed detail is asked about, and 是 stores it.
  void YesUpdatesARowWithNullDetails() {
    // The inner block closes the other connection before Restart, so the new window loads a row
    // that has only MC and SH, with NULL address and bank.
    Window w(QList<Customer>{});
    {
      Connection other(w.home.File(QStringLiteral("custom.dll")));
      other.Exec(QStringLiteral("insert into khxx(MC,SH) values(?,?)"),
                 {QStringLiteral("丁公司"), QStringLiteral("913")});
    }
    w.Restart();
    w.ui.AnswerConfirm(true);
    w.SetBuyer(QStringLiteral("丁公司"), QStringLiteral("913"), QStringLiteral("新地址 010-9"),
               QString());
    w.Save();
    // The NULL address is shown with the empty marker rather than quoted text, and the unchanged
    // bank is not mentioned.
    QCOMPARE(w.ui.Log(), QStringList({QStringLiteral("Confirm: 丁公司\n\n") + kQuestion +
                                      QStringLiteral("\n\n地址、电话：（空） → “新地址 010-9”")}));
    // The bank column ends as empty text after the update, not as <null>.
    QCOMPARE(Rows(w.home), QStringList{"丁公司|913|新地址 010-9|"});
    QCOMPARE(Find<QLabel>(*w.form, "status_panel0")->text(),
             QStringLiteral("已更新客户信息：丁公司"));
  }

  void StatusBarSaysWhatWasSaved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("answer");  // -1: no question expected
    QTest::addColumn<QString>("status");
    // The new name is trimmed in the status text; the unchanged row leaves the status as it was
    // before Save.
    QTest::newRow("new customer") << " 新客户 "
                                  << "" << -1 << "已保存新客户：新客户";
    QTest::newRow("changed, yes") << "ABC"
                                  << "B address" << 1 << "已更新客户信息：ABC";
    QTest::newRow("changed, no") << "ABC"
                                 << "B address" << 0 << "客户信息未更新：ABC";
    QTest::newRow("unchanged: status kept") << "ABC"
                                            << "A address" << -1 << "";
  }
  void StatusBarSaysWhatWasSaved() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(int, answer);
    QFETCH(QString, status);
    Window w;
    const QString before = Find<QLabel>(*w.form, "status_panel0")->text();
    if (answer >= 0) w.ui.AnswerConfirm(answer == 1);
    // ABC gets its stored tax number and bank, so only the address can differ; other names get
    // empty details.
    w.SetBuyer(name, name == "ABC" ? QStringLiteral("91110000A") : QString(), address,
               name == "ABC" ? QStringLiteral("A bank") : QString());
    w.Save();
    // Exactly one call, the Confirm, when a question is expected, and none otherwise.
    QCOMPARE(w.ui.Calls().size(), answer >= 0 ? 1 : 0);
    QCOMPARE(Find<QLabel>(*w.form, "status_panel0")->text(), status.isEmpty() ? before : status);
  }

  void NameDifferingOnlyInLetterCaseIsTheSameCustomer_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("typed");
    // Case folding must work beyond ASCII: accented Latin, Greek and full-width letters, with the
    // Chinese part unchanged.
    QTest::newRow("latin") << "ABC"
                           << "abc";
    QTest::newRow("latin with accents") << "ÄÖÜ Straße"
                                        << "äöü straße";
    QTest::newRow("greek") << "ΑΒΓ"
                           << "αβγ";
    QTest::newRow("full-width") << "ＡＢＣ公司"
                                << "ａｂｃ公司";
  }
  void NameDifferingOnlyInLetterCaseIsTheSameCustomer() {
    QFETCH(QString, saved);
    QFETCH(QString, typed);
    // Only the saved spelling is seeded.
    Window w({{saved, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
    const QStringList before = Rows(w.home);
    w.SetBuyer(typed, QStringLiteral("other"), QStringLiteral("details"), QString());
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());  // no insert, no question, no update
    QCOMPARE(Rows(w.home), before);
    // The directory keeps the saved spelling, not the typed one.
    QCOMPARE(w.form->CustomerNames(), QStringList{saved});
  }

  void QuotesAreSavedOfferedAndPicked() {
    Window w;
    // Apostrophes in every field must be stored literally, found by the substring "n's" and picked
    // back.
    w.SetBuyer(QStringLiteral("O'Brien's 商行"), QStringLiteral("9'1"), QStringLiteral("It's here"),
               QStringLiteral("'"));
    w.Save();
    QCOMPARE(Rows(w.home).last(), QStringLiteral("O'Brien's 商行|9'1|It's here|'"));
    w.SetBuyer(QString(), QString(), QString(), QString());
    Find<BuyerNameBox>(*w.form, "Edit_GFMC")->setEditText(QStringLiteral("n's"));
    QCOMPARE(Entries(Find<QListWidget>(*w.form, "lbSerach")), QStringList{"O'Brien's 商行"});
    // Setting the current row and calling lbSerachDblClick picks the entry as a double click
    // would.
    Find<QListWidget>(*w.form, "lbSerach")->setCurrentRow(0);
    w.form->lbSerachDblClick();
    QCOMPARE(w.BuyerFields(), QStringList({"O'Brien's 商行", "9'1", "It's here", "'"}));
    // Saved again unchanged: nothing asked.
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void ChineseTextReadsBackAsUtf8InTheShell() {
    Window w(QList<Customer>{});
    const QString name = QStringLiteral("北京某某科技有限公司");
    const QString address = QStringLiteral("海淀区中关村大街１号 010-12345678");
    w.SetBuyer(name, QStringLiteral("91110108MA00000000"), address, QStringLiteral("工商银行"));
    w.Save();
    QProcess shell;
    // The sqlite3 shell reads the file on its own; its default '|' separator and hex(MC) let the
    // stored bytes be compared with the name's UTF-8 bytes in upper-case hex.
    shell.start(QStringLiteral("sqlite3"), {w.home.File(QStringLiteral("custom.dll")),
                                            QStringLiteral("select MC, DZDH, hex(MC) from khxx")});
    // Needs sqlite3 on the path; the shell is given 30 seconds.
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
    const QByteArray expected =
        name.toUtf8() + '|' + address.toUtf8() + '|' + name.toUtf8().toHex().toUpper() + '\n';
    QCOMPARE(shell.readAllStandardOutput(), expected);
  }

  void LockedLibraryReportsTheEngineAndLosesNothing() {
    Window w;
    Connection other(w.home.File(QStringLiteral("custom.dll")));
    // The other connection holds a write lock, and the 200 ms busy timeout set in initTestCase
    // makes the save fail quickly.
    other.Exec(QStringLiteral("begin immediate"));
    const QStringList before = Rows(w.home);
    w.SetBuyer(QStringLiteral("新客户"), QStringLiteral("1"), QString(), QString());
    w.Save();
    // Errors while saving name only the file, not its full path.
    QCOMPARE(
        w.ui.Log(),
        QStringList{
            "Error: 数据库文件 custom.dll 正被其他程序使用，请稍后再试（database is locked）"});
    // The name did not get in, so it is not taken as saved.
    QCOMPARE(w.form->CustomerNames(), kSortedNames);
    // After the rollback the rows are unchanged: the failed save left nothing behind.
    other.Exec(QStringLiteral("rollback"));
    QCOMPARE(Rows(w.home), before);
    // Clearing first means only the retry's calls are checked; the fields set before are saved
    // again.
    w.ui.Clear();
    w.Save();
    QVERIFY(w.ui.Calls().isEmpty());
    // The retry succeeds and appends the row with empty address and bank.
    QCOMPARE(Rows(w.home), before + QStringList{"新客户|1||"});
  }

  void LockedLibraryAtStartIsReportedAndTheWindowOpens() {
    // Built without Window because the lock must be taken before the form opens.
    TestHome seeded;
    Seed(seeded, kDirectory);
    const QStringList before = Rows(seeded);
    Connection other(seeded.File(QStringLiteral("custom.dll")));
    // An exclusive lock blocks reading as well, so loading the names at start fails.
    other.Exec(QStringLiteral("begin exclusive"));
    ScriptedInteraction ui;
    {
      TmainForm form(ui, AppPaths::Resolve(seeded.Path(), QString()));
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      // At start the error gives the full path and a line break before the message, unlike errors
      // while saving.
      QCOMPARE(
          ui.Log(),
          QStringList{
              QStringLiteral("Error: ") + seeded.File("custom.dll") +
              QStringLiteral(
                  "\n数据库文件 custom.dll 正被其他程序使用，请稍后再试（database is locked）")});
      QVERIFY(form.CustomerNames().isEmpty());
      Find<BuyerNameBox>(form, "Edit_GFMC")->showPopup();  // an unloaded list counts as empty
      QVERIFY(!Find<QListWidget>(form, "lbSerach")->isVisible());
    }
    // Rolled back only after the form is gone; the unchanged rows show the window wrote nothing
    // while it could not read.
    other.Exec(QStringLiteral("rollback"));
    QCOMPARE(Rows(seeded), before);
  }

  void CorruptLibraryAtStartIsReportedAndTheWindowOpens() {
    TestHome home;
    QByteArray garbage;
    for (int i = 0; i < 300; ++i) garbage += "not a database, just some text\n";
    {
      // The inner block closes the file, so its contents are written before the form opens it.
      QFile f(home.File(QStringLiteral("custom.dll")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(garbage);
    }
    ScriptedInteraction ui;
    TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(ui.Log(),
             QStringList{
                 QStringLiteral("Error: ") + home.File("custom.dll") +
                 QStringLiteral(
                     "\n数据库文件 custom.dll 已损坏或不是数据库文件（file is not a database）")});
    // Drops the start error; no answers were queued, so this fails nothing.
    ui.Clear();
    // With no names loaded, typed text shows no list.
    Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QStringLiteral("公司"));
    QVERIFY(!Find<QListWidget>(form, "lbSerach")->isVisible());
    Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QStringLiteral("甲"));
    // Saving reports the same engine error, without the path, and adds no name.
    form.Guard([&] { form.SaveBuyer(); });
    QCOMPARE(ui.Log(),
             QStringList{
                 "Error: 数据库文件 custom.dll 已损坏或不是数据库文件（file is not a database）"});
    QVERIFY(form.CustomerNames().isEmpty());
    // The file must be byte for byte what was written: nothing overwrote or rebuilt it.
    QFile f(home.File(QStringLiteral("custom.dll")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), garbage);
  }

  void EngineErrorsReachTheErrorBox() {
    Window w;
    Connection other(w.home.File(QStringLiteral("custom.dll")));
    // The table is dropped while the window is open; the save and the FindCustomer call must each
    // give the same error once.
    other.Exec(QStringLiteral("drop table khxx"));
    w.SetBuyer(QStringLiteral("新客户"), QString(), QString(), QString());
    w.Save();
    w.form->Guard([&] { w.form->FindCustomer(QStringLiteral("ABC")); });
    const QString said = QStringLiteral(
        "Error: 数据库文件 custom.dll 中缺少所需的表或列，文件可能不是本程序的数据库或已损坏（no "
        "such table: khxx）");
    QCOMPARE(w.ui.Log(), QStringList({said, said}));
    // The names loaded at start stay as they were; the failed save does not add 新客户.
    QCOMPARE(w.form->CustomerNames(), kSortedNames);
  }
};

// QTEST_MAIN makes the QApplication the widgets need and runs each private slot; the moc include
// is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(BuyerFieldsTest)
#include "tst_buyerfields.moc"
