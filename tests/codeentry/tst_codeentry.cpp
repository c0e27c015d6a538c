// A tax classification code typed into the grid of the real main window.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolTip>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/CodeHistory.h"
#include "app/SalesListModel.h"
#include "app/TmainForm.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "store/Catalogue.h"
#include "store/Database.h"
#include "workflow/Paths.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// The code cell keeps exactly what was typed, so tests compare stored text against these constants
// character for character.
const QString kRice = QStringLiteral("1010101010000000000");     // 稻谷, 9 %
const QString kWheat = QStringLiteral("1010101020000000000");    // 小麦, 9 %
const QString kPrepaid = QStringLiteral("6010000000000000000");  // rate 0 only

// Builds the expected message for a code the catalogue does not know. The code is inserted as
// given, so callers pass the trimmed form when the typed text had blanks around it.
QString NotFound(const QString& code) {
  return QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！");
}

// The catalogue's own name of a heading code, read straight from data.dll.
QString HeadingName(const QString& code) {
  // Opens a TestHome of its own and reads data.dll through CatalogueLookup, so the expected
  // message uses whatever name the catalogue holds. A code that is not a heading gives a
  // placeholder that no real message contains, which makes the row fail visibly.
  TestHome home;
  Connection catalogue(home.File(QStringLiteral("data.dll")));
  CatalogueLookup lookup(catalogue);
  const CodeFacts facts = lookup.Facts(code);
  return facts.heading ? facts.name : QStringLiteral("(not a heading)");
}

// Records dialogs like ScriptedInteraction and runs a hook inside each plain
// message, where a real message box would be open.
class HookedInteraction : public ScriptedInteraction {
 public:
  // Set by a test and left empty otherwise. It runs before the base class records the text, so it
  // sees the form exactly as it stands while the message would be on screen.
  std::function<void()> on_plain;
  void Plain(const QString& text) override {
    if (on_plain) on_plain();
    ScriptedInteraction::Plain(text);
  }
};

// Builds a TmainForm over a fresh TestHome with three numbered goods lines, shows it and finds the
// grid. Every test makes one and drives it by clicks and keys sent to whichever widget holds the
// focus.
class Window {
 public:
  // Only kBuilt passes true to TestHome. kEmpty and kNotADatabase then write data.dll themselves,
  // and kMissing leaves it absent.
  enum class Catalogue { kBuilt, kMissing, kEmpty, kNotADatabase };

  // ui is declared before home and form, and members are destroyed in reverse order. So the form
  // is destroyed before the interaction object and the home it was built on.
  explicit Window(Catalogue catalogue = Catalogue::kBuilt) : home(catalogue == Catalogue::kBuilt) {
    if (catalogue == Catalogue::kEmpty || catalogue == Catalogue::kNotADatabase) {
      QFile f(home.File(QStringLiteral("data.dll")));
      // Opening with WriteOnly creates or truncates the file. kEmpty leaves it at zero bytes;
      // kNotADatabase fills it with 8192 'x' bytes.
      if (f.open(QIODevice::WriteOnly) && catalogue == Catalogue::kNotADatabase) {
        f.write(QByteArray(8192, 'x'));
      }
    }
    form = std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
    SalesList& list = form->List();
    // Three lines with sequence numbers 1 to 3 and names 商品1 to 商品3. The copy test relies on the
    // first line starting "1\t商品1\t".
    list.SetLineCount(3);
    for (int line = 0; line < 3; ++line) {
      list.SetValue(line, kSeq, line + 1);
      list.SetValue(line, kGoodsName, QStringLiteral("商品%1").arg(line + 1));
    }
    form->show();
    // Tests check this first, because keys go to QApplication::focusWidget() and would miss the
    // grid if the window never became active.
    active = QTest::qWaitForWindowActive(form.get());
    view = Find<QTableView>(*form, "cxGrid1TableView1");
  }

  QModelIndex Cell(int line, int field) const { return view->model()->index(line, field); }
  // An index widget on the code cell is taken as the open editor. Only the tax code column is
  // checked.
  bool EditorOpen(int line) const { return view->indexWidget(Cell(line, kTaxCode)) != nullptr; }
  void Click(int line, int field) {
    // Clicks the centre of the cell's visual rectangle, so the cell must be on screen.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(Cell(line, field)).center());
  }
  // Keys go to whichever widget has the focus: the grid, then its editor.
  void Type(const QString& text) {
    // toLatin1 turns characters outside Latin-1 into zero. Only digits, blanks and quotes are
    // typed through here.
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  }
  void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  // Focuses the code cell of `line` with a click, types `text` (which opens the editor) and
  // commits it with Enter. False when the editor did not open and close.
  bool EnterCode(int line, const QString& text) {
    // Clicking the goods name first makes the code cell non-current. The next click therefore only
    // focuses it rather than opening the editor.
    Click(line, kGoodsName);
    Click(line, kTaxCode);
    if (EditorOpen(line)) return false;  // the first click only focuses the cell
    if (text.isEmpty()) {
      // F2, Ctrl+A and Backspace open the editor on the old text and erase it, so Enter commits an
      // empty code.
      Key(Qt::Key_F2);  // edits the old text
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      Key(Qt::Key_Backspace);
    } else {
      Type(text);
    }
    // Typing must have opened the editor; otherwise the keys went somewhere else.
    if (!EditorOpen(line)) return false;
    Key(Qt::Key_Return);
    // qWaitFor polls with its default timeout and returns false if the editor is still open when
    // that runs out.
    return QTest::qWaitFor([&] { return !EditorOpen(line); });
  }

  // Name and Code read from the SalesList, not the view, so they return the stored text.
  QString Name(int line) const { return form->List().Text(line, kTaxCodeName); }
  QString Code(int line) const { return form->List().Text(line, kTaxCode); }
  // Selects the code cells of lines `first` to `last`, the grid focused.
  void SelectCodes(int first, int last) {
    // The grid takes the focus so that later chords and Delete reach it rather than a stale
    // widget.
    view->setFocus();
    view->setCurrentIndex(Cell(first, kTaxCode));
    // ClearAndSelect replaces any earlier selection with a one-column rectangle over the code
    // cells.
    view->selectionModel()->select(QItemSelection(Cell(first, kTaxCode), Cell(last, kTaxCode)),
                                   QItemSelectionModel::ClearAndSelect);
  }
  // Chords go straight to the grid, not to the focus widget.
  void Chord(Qt::Key key) { QTest::keyClick(view, key, Qt::ControlModifier); }
  // One "code|name" string per line, e.g. kRice + "|稻谷". Whole lists are compared to check undo
  // and redo.
  QStringList CodesAndNames() const {
    QStringList out;
    for (int line = 0; line < form->List().LineCount(); ++line)
      out << Code(line) + u'|' + Name(line);
    return out;
  }
  // An invalid QVariant means the cell has no highlight.
  QVariant Background(int line, int field) const {
    return view->model()->data(Cell(line, field), Qt::BackgroundRole);
  }

  HookedInteraction ui;
  TestHome home;
  std::unique_ptr<TmainForm> form;
  QTableView* view = nullptr;
  bool active = false;
};

// The model colours are wrapped in QBrush so they compare equal to what data() returns for
// Qt::BackgroundRole.
const QVariant kNameMissing = QBrush(SalesListModel::kNameMissingBackground);
const QVariant kCodeMissing = QBrush(SalesListModel::kCodeMissingBackground);

}  // namespace

// Each slot builds its own Window. Every _data slot feeds its rows to the slot of the same name,
// which reads them with QFETCH.
class CodeEntryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void EditorOpensOnAFurtherClickOrOnTyping() {
    Window w;
    QVERIFY(w.active);
    w.Click(0, kGoodsName);
    w.Click(1, kTaxCode);  // focuses the cell only
    QVERIFY(!w.EditorOpen(1));
    QCOMPARE(w.view->currentIndex(), w.Cell(1, kTaxCode));
    w.Click(1, kTaxCode);  // a further click edits
    // QTRY_VERIFY polls, so an editor that opens some time after the click still passes.
    QTRY_VERIFY(w.EditorOpen(1));
    w.Key(Qt::Key_Escape);
    QVERIFY(!w.EditorOpen(1));
    w.Click(2, kTaxCode);
    QVERIFY(!w.EditorOpen(2));
    w.Type(QStringLiteral("1"));  // typing edits, starting with the typed key
    QVERIFY(w.EditorOpen(2));
    auto* editor = qobject_cast<QLineEdit*>(w.view->indexWidget(w.Cell(2, kTaxCode)));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("1"));
    // No other column opens an editor.
    w.Key(Qt::Key_Escape);
    w.Click(2, kTaxCodeName);
    w.Type(QStringLiteral("1"));
    // Typing in the name column leaves no index widget there.
    QVERIFY(!w.view->indexWidget(w.Cell(2, kTaxCodeName)));
    // An empty call list means no dialog of any kind was shown.
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void ValidCodeIsNamedAtOnce_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << kRice << "稻谷";
    QTest::newRow("blanks around it")
        << QStringLiteral("  ") + kRice + QStringLiteral(" ") << "稻谷";
    // No rate in the 2026 list: the code is taken and the line's rate stands.
    QTest::newRow("a code of the 2026 list only")
        << QStringLiteral("3030103000000000000") << "手机流量服务";
    QTest::newRow("a renamed code keeps its 32.0 name")
        << QStringLiteral("3060401000000000000") << "股票转让";
    // Written padded to 19 digits, as the check names it.
    QTest::newRow("a short code") << QStringLiteral("3040203") << "信息系统服务";
  }
  void ValidCodeIsNamedAtOnce() {
    QFETCH(QString, typed);
    QFETCH(QString, name);
    Window w;
    QVERIFY(w.active);
    // The rate is set to 0.13 first, so the line below shows that entering a code leaves the
    // line's rate as it was.
    w.form->List().SetValue(0, kTaxRate, QStringLiteral("0.13"));
    // Before entry, both the code and the name cell carry their missing highlight.
    QCOMPARE(w.Background(0, kTaxCodeName), kNameMissing);
    QCOMPARE(w.Background(0, kTaxCode), kCodeMissing);
    QVERIFY(w.EnterCode(0, typed));
    // The blanks and the short form stay in the cell even though the lookup still finds the code.
    QCOMPARE(w.form->List().Text(0, kTaxCode), typed);  // kept as typed
    QCOMPARE(w.Name(0), name);
    QCOMPARE(w.form->List().Text(0, kTaxRate), QStringLiteral("0.13"));
    QCOMPARE(w.Background(0, kTaxCodeName), QVariant());
    QCOMPARE(w.Background(0, kTaxCode), QVariant());
    QCOMPARE(w.Name(1), QString());  // other lines untouched
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void UnknownCodeIsReportedThenTheNameEmptied_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // kPrepaid is in the catalogue only with rate 0, and it is reported like an unknown code.
    QTest::newRow("rate 0 only") << kPrepaid << NotFound(kPrepaid);
    // A heading exists: the user is told to pick a code under it.
    QTest::newRow("heading without rate")
        << QStringLiteral("1000000000000000000")
        << QStringLiteral(
               "税收分类编码 \"1000000000000000000\"（%1）是汇总项，不能用于开票，"
               "请选用它下面的明细编码！")
               .arg(HeadingName(QStringLiteral("1000000000000000000")));
    QTest::newRow("short heading code")
        << QStringLiteral("1050201")
        << QStringLiteral(
               "税收分类编码 \"1050201\"（家具）是汇总项，不能用于开票，请选用它下面的明细编码！");
    // Typed with blanks, but the message names the trimmed text "123".
    QTest::newRow("unknown, trimmed in the message")
        << QStringLiteral(" 123 ") << NotFound(QStringLiteral("123"));
    // Quote characters are looked up as plain text, find nothing and come back unchanged in the
    // message.
    QTest::newRow("single quote") << kRice + u'\'' << NotFound(kRice + u'\'');
    QTest::newRow("statement text")
        << QStringLiteral("1' or '1'='1") << NotFound(QStringLiteral("1' or '1'='1"));
  }
  void UnknownCodeIsReportedThenTheNameEmptied() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Window w;
    QVERIFY(w.active);
    // A known code is entered first, so the line has a name that the rejected code must clear.
    QVERIFY(w.EnterCode(0, kWheat));
    QCOMPARE(w.Name(0), QStringLiteral("小麦"));
    QString name_while_shown;
    // Records the name as it stands while the message is up.
    w.ui.on_plain = [&] { name_while_shown = w.Name(0); };
    QVERIFY(w.EnterCode(0, typed));
    // The log prefixes each entry with its kind, here "Plain: ".
    QCOMPARE(w.ui.Log(), QStringList{QStringLiteral("Plain: ") + message});
    QCOMPARE(name_while_shown, QStringLiteral("小麦"));  // the message comes first
    QCOMPARE(w.Name(0), QString());
    // The name is set to empty text rather than left as a cell that was never filled.
    QVERIFY(!w.form->List().IsEmptyCell(0, kTaxCodeName));  // empty text
    QCOMPARE(w.form->List().Text(0, kTaxCode), typed);
    QCOMPARE(w.Background(0, kTaxCodeName), kNameMissing);
    // The code cell is not highlighted because it still holds the typed text.
    QCOMPARE(w.Background(0, kTaxCode), QVariant());
  }

  // While the message hook runs, another window takes the focus from the cell editor. Exactly one
  // message must be recorded, so the focus loss does not commit the code a second time.
  void MessageThatTakesTheFocusIsShownOnce() {
    Window w;
    QVERIFY(w.active);
    // A real message box takes the focus from the cell editor while it is open.
    QLineEdit box;
    bool focus_taken = false;
    w.ui.on_plain = [&] {
      box.show();
      box.activateWindow();
      focus_taken = QTest::qWaitForWindowActive(&box);
      box.hide();
    };
    QVERIFY(w.EnterCode(1, QStringLiteral("999")));
    QVERIFY(focus_taken);
    QCOMPARE(w.ui.Texts(QStringLiteral("Plain")), QStringList{NotFound(QStringLiteral("999"))});
    QCOMPARE(w.form->List().Text(1, kTaxCode), QStringLiteral("999"));
  }

  void ClearingACodeEmptiesTheNameWithoutAMessage() {
    Window w;
    QVERIFY(w.active);
    QVERIFY(w.EnterCode(2, kRice));
    QCOMPARE(w.Name(2), QStringLiteral("稻谷"));
    // An empty string takes the F2 path in EnterCode and commits an empty code.
    QVERIFY(w.EnterCode(2, QString()));
    QCOMPARE(w.form->List().Text(2, kTaxCode), QString());
    QCOMPARE(w.Name(2), QString());
    QCOMPARE(w.Background(2, kTaxCode), kCodeMissing);
    QCOMPARE(w.Background(2, kTaxCodeName), kNameMissing);
    QVERIFY(w.ui.Calls().isEmpty());
  }

  // Direct SetValue calls, on other columns or inside a bulk update, leave names untouched and
  // show no message, even for an unknown code.
  void OtherCellsAndBulkFillsNeverLookUp() {
    Window w;
    SalesList& list = w.form->List();
    list.SetValue(0, kTaxCodeName, QStringLiteral("手写名称"));
    // Writing 999 into the own-code column must not be treated as a tax code entry.
    list.SetValue(0, kOwnCode, QStringLiteral("999"));
    list.BeginBulkUpdate();
    list.SetValue(1, kTaxCode, QStringLiteral("999"));
    list.SetValue(2, kTaxCode, kRice);
    list.EndBulkUpdate();
    QCOMPARE(w.Name(0), QStringLiteral("手写名称"));
    QCOMPARE(w.Name(1), QString());
    QCOMPARE(w.Name(2), QString());
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void TypingRightAfterACommitChangesOnlyThatLine() {
    Window w;
    QVERIFY(w.active);
    SalesList& list = w.form->List();
    list.BeginBulkUpdate();
    for (int line = 0; line < 3; ++line) {
      list.SetValue(line, kTaxCode, kRice);
      list.SetValue(line, kTaxCodeName, QStringLiteral("稻谷"));
    }
    list.EndBulkUpdate();
    // No keyboard search: a typed digit never moves to another row.
    w.view->setCurrentIndex(w.Cell(0, kTaxCode));
    // Every code cell begins with "1", so a keyboard search would jump to another row if the grid
    // had one.
    w.view->keyboardSearch(QStringLiteral("1"));
    QCOMPARE(w.view->currentIndex(), w.Cell(0, kTaxCode));

    // Commit a code, click the same cell again and type at once.
    QVERIFY(w.EnterCode(1, kWheat));
    w.Click(1, kTaxCode);
    w.Click(1, kTaxCode);
    w.Type(kRice);
    QTRY_VERIFY(w.EditorOpen(1));
    w.Key(Qt::Key_Return);
    QTRY_VERIFY(!w.EditorOpen(1));
    QCOMPARE(w.CodesAndNames(),
             (QStringList{kRice + QStringLiteral("|稻谷"), kRice + QStringLiteral("|稻谷"),
                          kRice + QStringLiteral("|稻谷")}));
    QVERIFY(w.ui.Calls().isEmpty());
  }

  void LeavingAnEditorUnchangedDoesNotLookUp() {
    Window w;
    QVERIFY(w.active);
    // Imported with a code the catalogue cannot name for typing, and its own name.
    SalesList& list = w.form->List();
    list.BeginBulkUpdate();
    // kPrepaid would be rejected if typed, so any lookup on leaving the editor would show a
    // message.
    list.SetValue(0, kTaxCode, kPrepaid);
    list.SetValue(0, kTaxCodeName, QStringLiteral("预付卡销售"));
    list.EndBulkUpdate();
    w.Click(0, kGoodsName);
    w.Click(0, kTaxCode);
    w.Key(Qt::Key_F2);
    QVERIFY(w.EditorOpen(0));
    w.Key(Qt::Key_Return);
    QTRY_VERIFY(!w.EditorOpen(0));
    QCOMPARE(w.Code(0), kPrepaid);
    QCOMPARE(w.Name(0), QStringLiteral("预付卡销售"));
    QVERIFY(w.ui.Calls().isEmpty());
    // Neither the bulk fill nor the unchanged commit added a history step.
    QVERIFY(!w.form->History().CanUndo());
  }

  void HintOnlyWhereTheTextDoesNotFit() {
    Window w;
    QVERIFY(w.active);
    SalesList& list = w.form->List();
    list.SetValue(0, kGoodsName, QStringLiteral("短"));
    list.SetValue(1, kGoodsName, QStringLiteral("很长很长很长很长很长很长很长很长的商品名称"));
    w.view->setColumnWidth(kGoodsName, 80);
    const auto hint_at = [&](int line) {
      QToolTip::hideText();  // hides after a short fade
      // If the tooltip does not hide, the helper returns "?", which makes the comparison fail
      // rather than read a stale tooltip.
      if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("?");
      const QPoint at = w.view->visualRect(w.Cell(line, kGoodsName)).center();
      // Sends the same help event the viewport would get on hover, with both the local and the
      // global position.
      QHelpEvent help(QEvent::ToolTip, at, w.view->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(w.view->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hint_at(0), QString());
    QCOMPARE(hint_at(1), list.Text(1, kGoodsName));
    // At 600 pixels the long name fits, so no hint appears.
    w.view->setColumnWidth(kGoodsName, 600);
    QCOMPARE(hint_at(1), QString());
    QToolTip::hideText();
  }

  void EnterCommitsAndMovesDown() {
    Window w;
    QVERIFY(w.active);
    QVERIFY(w.EnterCode(0, kRice));
    QCOMPARE(w.view->currentIndex(), w.Cell(1, kTaxCode));
    // Enter outside the editor also moves the current cell down one line.
    w.Key(Qt::Key_Return);  // not editing: moves on as well
    QCOMPARE(w.view->currentIndex(), w.Cell(2, kTaxCode));
    w.Key(Qt::Key_Return);  // the last line stays
    QCOMPARE(w.view->currentIndex(), w.Cell(2, kTaxCode));
  }

  void CopyGivesTheRangeAsTabSeparatedText() {
    Window w;
    QVERIFY(w.active);
    QVERIFY(w.EnterCode(1, kRice));
    w.view->setFocus();
    // Selects rows 0 and 1 from the sequence to the goods name, then adds cell (1, code). The
    // copied block covers the bounding rectangle, so the unselected cell (0, code) is included
    // too.
    w.view->selectionModel()->select(QItemSelection(w.Cell(0, kSeq), w.Cell(1, kGoodsName)),
                                     QItemSelectionModel::ClearAndSelect);
    w.view->selectionModel()->select(w.Cell(1, kTaxCode), QItemSelectionModel::Select);
    QApplication::clipboard()->clear();
    w.Chord(Qt::Key_C);
    // The range spans the first to the last selected row and column.
    QStringList expected;
    for (int line = 0; line < 2; ++line) {
      QStringList fields;
      // Walks every column from kSeq to kTaxCode, which assumes kSeq does not come after kTaxCode.
      for (int f = kSeq; f <= kTaxCode; ++f) {
        fields << w.view->model()->data(w.Cell(line, f), Qt::DisplayRole).toString();
      }
      expected << fields.join(u'\t');
    }
    // Fields are joined by tabs and each row ends with a newline, the last row included.
    QCOMPARE(QApplication::clipboard()->text(), expected.join(u'\n') + u'\n');
    // These checks make sure the expected text really holds the seeded names and the entered code.
    QVERIFY(expected.first().startsWith(QStringLiteral("1\t商品1\t")));
    QVERIFY(expected.last().endsWith(u'\t' + kRice));
  }

  void PasteAndDeleteWriteTheSelectedCodes_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("codes");  // of the three lines after Ctrl+V on lines 0-2
    QTest::addColumn<QStringList>("names");
    const QString rice = QStringLiteral("稻谷");
    const QString wheat = QStringLiteral("小麦");
    // A single code with a CRLF ending is repeated into every selected line.
    QTest::newRow("one code fills every selected line")
        << kRice + QStringLiteral("\r\n") << QStringList{kRice, kRice, kRice}
        << QStringList{rice, rice, rice};
    // Two codes for three lines: the column is not repeated, so the third line stays empty.
    QTest::newRow("a column fills the lines from the top")
        << kWheat + u'\n' + kRice + u'\n' << QStringList{kWheat, kRice, QString()}
        << QStringList{wheat, rice, QString()};
    // For a copied row only its first field, the code, is used, and it fills all three lines.
    QTest::newRow("a copied row gives its first field")
        << kWheat + QStringLiteral("\t小麦\n") << QStringList{kWheat, kWheat, kWheat}
        << QStringList{wheat, wheat, wheat};
  }
  void PasteAndDeleteWriteTheSelectedCodes() {
    QFETCH(QString, clipboard);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, names);
    Window w;
    QVERIFY(w.active);
    // Saved so that undo can be compared against the state before the paste.
    const QStringList before = w.CodesAndNames();
    QApplication::clipboard()->setText(clipboard);
    w.SelectCodes(0, 2);
    w.Chord(Qt::Key_V);
    for (int line = 0; line < 3; ++line) {
      QCOMPARE(w.Code(line), codes[line]);
      QCOMPARE(w.Name(line), names[line]);
    }
    // A paste is one step back.
    const QStringList pasted = w.CodesAndNames();
    // One Ctrl+Z restores all three lines at once, and Ctrl+Y brings the paste back.
    w.Chord(Qt::Key_Z);
    QCOMPARE(w.CodesAndNames(), before);
    w.Chord(Qt::Key_Y);
    QCOMPARE(w.CodesAndNames(), pasted);

    // Delete clears the selected code cells (and so their names), and only those.
    w.SelectCodes(0, 1);
    w.Key(Qt::Key_Delete);
    QCOMPARE(w.Code(0), QString());
    QCOMPARE(w.Name(1), QString());
    QCOMPARE(w.Code(2), codes[2]);
    QCOMPARE(w.Name(2), names[2]);
    QCOMPARE(w.Background(0, kTaxCode), kCodeMissing);
    // A single undo restores both deleted lines, so the delete is one step.
    w.Chord(Qt::Key_Z);
    QCOMPARE(w.CodesAndNames(), pasted);
    QVERIFY(w.ui.Calls().isEmpty());
  }

  // Pasted into one code cell (line `at`), a copied range writes its code
  // column downward from there, or nothing at all with a message.
  void PasteIntoOneCellLikeASpreadsheet_data() {
    // Rows give the single line selected, the clipboard text, the three resulting codes and the
    // start of any expected message.
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("codes");  // of the three lines after Ctrl+V
    QTest::addColumn<QString>("message");    // the start of a warning, else none
    QTest::newRow("a column fills downward") << 0 << kWheat + u'\n' + kRice + QStringLiteral("\r\n")
                                             << QStringList{kWheat, kRice, QString()} << QString();
    QTest::newRow("from the second line") << 1 << kWheat + u'\n' + kRice + u'\n'
                                          << QStringList{QString(), kWheat, kRice} << QString();
    QTest::newRow("past the last line: what fits, and said")
        << 1 << kWheat + u'\n' + kRice + u'\n' + kRice + u'\n'
        << QStringList{QString(), kWheat, kRice} << QStringLiteral("复制了3个单元格");
    // The code column is picked out of the pasted columns by its contents. The 序号 row below also
    // has no trailing newline.
    QTest::newRow("name and code columns: the code column")
        << 0 << QStringLiteral("小麦\t") + kWheat + QStringLiteral("\n稻谷\t") + kRice + u'\n'
        << QStringList{kWheat, kRice, QString()} << QString();
    QTest::newRow("序号, name and code: the code column")
        << 0 << QStringLiteral("1\t小麦\t") + kWheat + QStringLiteral("\n2\t稻谷\t") + kRice
        << QStringList{kWheat, kRice, QString()} << QString();
    // A single column holding no code is refused with a message naming row 1's text, and nothing
    // is written.
    QTest::newRow("names only are refused")
        << 0 << QStringLiteral("小麦\n稻谷\n") << QStringList{QString(), QString(), QString()}
        << QStringLiteral("粘贴的第1行“小麦”不是税收分类编码");
    QTest::newRow("name and text columns are refused")
        << 0 << QStringLiteral("小麦\t麦子\n稻谷\t谷子\n")
        << QStringList{QString(), QString(), QString()}
        << QStringLiteral("粘贴的内容有2列，其中没有税收分类编码列");
    // With two columns that both hold codes, neither can be chosen, so the paste is refused.
    QTest::newRow("two code columns are refused")
        << 0 << kWheat + u'\t' + kRice + u'\n' << QStringList{QString(), QString(), QString()}
        << QStringLiteral("粘贴的内容有2列，无法确定哪一列是税收分类编码");
  }
  void PasteIntoOneCellLikeASpreadsheet() {
    QFETCH(int, at);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, codes);
    QFETCH(QString, message);
    Window w;
    QVERIFY(w.active);
    QApplication::clipboard()->setText(clipboard);
    w.SelectCodes(at, at);
    w.Chord(Qt::Key_V);
    QCOMPARE(QStringList({w.Code(0), w.Code(1), w.Code(2)}), codes);
    // Warnings and information messages are counted together; at most one may appear.
    const QStringList said =
        w.ui.Texts(QStringLiteral("Warning")) + w.ui.Texts(QStringLiteral("Information"));
    if (message.isEmpty()) {
      QVERIFY2(said.isEmpty(), qPrintable(said.join(u'|')));
    } else {
      QCOMPARE(said.size(), 1);
      QVERIFY2(said.first().startsWith(message), qPrintable(said.first()));
    }
    // QStringList(3) is three empty strings. Undo is tried only when something was written, and
    // one step must empty all three lines.
    if (codes != QStringList(3)) {
      w.Chord(Qt::Key_Z);  // one step back
      QCOMPARE(QStringList({w.Code(0), w.Code(1), w.Code(2)}), QStringList(3));
    }
  }

  void TypedCodesUndoAndRedoWithTheirNames() {
    Window w;
    QVERIFY(w.active);
    QVERIFY(w.EnterCode(0, kRice));
    // Committing the unknown code is its own undo step, besides showing its message.
    QVERIFY(w.EnterCode(0, QStringLiteral("999")));  // unknown: reported, name cleared
    QCOMPARE(w.ui.Texts(QStringLiteral("Plain")), QStringList{NotFound(QStringLiteral("999"))});
    // Clearing the log lets the check below cover only undo and redo.
    w.ui.Clear();
    w.view->setFocus();
    w.Chord(Qt::Key_Z);
    QCOMPARE(w.Code(0), kRice);
    QCOMPARE(w.Name(0), QStringLiteral("稻谷"));
    w.Chord(Qt::Key_Z);
    QCOMPARE(w.Code(0), QString());
    QCOMPARE(w.Name(0), QString());
    // Exactly two steps were recorded, one for each commit.
    QVERIFY(!w.form->History().CanUndo());
    w.Chord(Qt::Key_Y);
    w.Chord(Qt::Key_Y);
    // Two redos bring back the unknown code with its empty name, and no message appears again.
    QCOMPARE(w.Code(0), QStringLiteral("999"));
    QCOMPARE(w.Name(0), QString());
    // Undo and redo put back what was shown; they ask nothing again.
    QVERIFY(w.ui.Calls().isEmpty());
    // A new edit ends the redo branch.
    w.Chord(Qt::Key_Z);
    // After one undo, this new edit on another line drops the redo of "999".
    QVERIFY(w.EnterCode(2, kWheat));
    QVERIFY(!w.form->History().CanRedo());
  }

  void UnreadableCatalogueLeavesTheNameAsItWas_data() {
    // The catalogue kind is stored as an int and cast back to the enum when the Window is built.
    QTest::addColumn<int>("catalogue");
    QTest::newRow("missing") << int(Window::Catalogue::kMissing);
    QTest::newRow("empty file") << int(Window::Catalogue::kEmpty);
    QTest::newRow("not a database") << int(Window::Catalogue::kNotADatabase);
  }
  void UnreadableCatalogueLeavesTheNameAsItWas() {
    QFETCH(int, catalogue);
    Window w{Window::Catalogue(catalogue)};
    QVERIFY(w.active);
    w.form->List().SetValue(1, kTaxCodeName, QStringLiteral("旧名称"));
    QVERIFY(w.EnterCode(0, kRice));
    QVERIFY(w.EnterCode(1, QStringLiteral(" 123")));
    QCOMPARE(w.form->List().Text(0, kTaxCode), kRice);
    QCOMPARE(w.form->List().Text(1, kTaxCode), QStringLiteral(" 123"));
    QCOMPARE(w.Name(0), QString());
    QCOMPARE(w.Name(1), QStringLiteral("旧名称"));
    QCOMPARE(w.Background(0, kTaxCodeName), kNameMissing);
    // Nothing reported for the codes; a missing catalogue was said once at start.
    const QStringList said = w.ui.Log();
    // Only a missing file gives one warning, at start; an empty or unreadable file gives none.
    QCOMPARE(said.size(), catalogue == int(Window::Catalogue::kMissing) ? 1 : 0);
    if (!said.isEmpty())
      QVERIFY(said.at(0).startsWith(QStringLiteral("Warning: 找不到税收分类编码库")));
  }
};

// QTEST_MAIN creates the QApplication and runs every private slot in order, each _data slot before
// its test.
QTEST_MAIN(CodeEntryTest)
#include "tst_codeentry.moc"
