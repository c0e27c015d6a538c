// Automatic code assignment from the goods library, without a window.
#include <QSignalSpy>
#include <QtTest>

#include "common/TestHome.h"
#include "goods/CodeAssignment.h"
#include "goods/GoodsTestSupport.h"
#include "goods/RememberCodes.h"
#include "saleslist/SalesList.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

const QString kScrew = QStringLiteral("1080414010000000000");  // 钢铁制紧固件
const QString kTool = QStringLiteral("1080404120000000000");   // 专用手工具
const QString kHeading =
    QStringLiteral("1060000000000000000");  // a heading: no rate in the catalogue

// A library row "MC|SL|SSFLBM" ("∅" for NULL) as the goods table holds it.
QString LibraryRow(const QString& fields) {
  // For example, "螺丝|0.13|C" gives BM "X", MC 螺丝 in column 1, SL 0.13 in column 4, GGXH in column
  // 5, SSFLBM C in column 11, and 库中名称 in column 13. The empty positions become empty strings
  // rather than NULL, while a "∅" value becomes NULL through InsertGoods. Columns after 13 stay
  // NULL.
  const QStringList v = fields.split(u'|');
  // An optional fourth value is 规格型号 (GGXH).
  return QStringLiteral("X|%1|||%2|%4||||||%3||库中名称")
      .arg(v.at(0), v.at(1), v.at(2), v.value(3));
}

// Each test gets a fresh fixture. home is declared before db, so the folder exists before the
// Connection opens custom.dll inside it.
struct Setup {
  TestHome home;
  Connection db{home.File(QStringLiteral("custom.dll"))};
  SalesList list;

  // Inserts the rows in the order given, which becomes their storage order. The "first stored row
  // wins" cases depend on that order.
  void Library(const QStringList& rows) {
    EnsureGoodsTables(db);
    QStringList goods;
    for (const QString& r : rows) goods << LibraryRow(r);
    InsertGoods(db, QStringLiteral("qyspbm"), goods);
  }
  // Lines "name|code", "∅" for an empty cell.
  void Lines(const QStringList& lines) {
    // The setup is done as one bulk update. Every line gets the code name 旧名称, so a test can see
    // whether assignment rewrote it.
    list.BeginBulkUpdate();
    list.SetLineCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
      const QStringList v = lines.at(i).split(u'|');
      list.SetValue(i, kGoodsName, v.at(0) == "∅" ? QVariant() : QVariant(v.at(0)));
      list.SetValue(i, kTaxCode, v.at(1) == "∅" ? QVariant() : QVariant(v.at(1)));
      list.SetValue(i, kTaxCodeName, QStringLiteral("旧名称"));
    }
    list.EndBulkUpdate();
  }
  // Lines "name|spec", no code yet.
  void LinesWithSpec(const QStringList& lines) {
    // The regex replaces everything from the first '|' with "|∅", turning "name|spec" into
    // "name|∅". The lines therefore start without a code, and the specs are set afterwards.
    Lines(QStringList(lines).replaceInStrings(QRegularExpression(QStringLiteral("\\|.*$")),
                                              QStringLiteral("|∅")));
    BulkUpdate bulk(list);
    for (int i = 0; i < lines.size(); ++i) list.SetValue(i, kSpec, lines.at(i).section(u'|', 1));
  }
  // "code|code name" per line.
  QStringList Codes() const {
    QStringList out;
    for (int i = 0; i < list.LineCount(); ++i) {
      // Empty cells give empty text, so a line that was never filled reads "|旧名称".
      out << list.Text(i, kTaxCode) + u'|' + list.Text(i, kTaxCodeName);
    }
    return out;
  }
};

}  // namespace

// Each test case builds its own Setup, so no library rows or list lines carry over from one case
// to the next.
class CodeAssignmentTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // library: rows "MC|SL|SSFLBM"; line: "name|code"; expected: "code|code name".
  void LinesTakeTheLibraryCode_data() {
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // A line that is left alone keeps an empty code and the old code name.
    const QString untouched = QStringLiteral("|旧名称");
    const QString screw = kScrew + QStringLiteral("|钢铁制紧固件");
    QTest::newRow("exact name: code, and the catalogue's name")
        << QStringList{"螺丝|0.13|" + kScrew} << "螺丝|∅" << screw;
    QTest::newRow("no matching name")
        << QStringList{"螺丝|0.13|" + kScrew} << "螺母|∅" << untouched;
    // Outer blanks are trimmed from both the library name and the line name before they are
    // compared.
    QTest::newRow("trailing space against leading space")
        << QStringList{" 螺丝|0.13|" + kScrew} << "螺丝 |∅" << screw;
    QTest::newRow("tab and line break at the ends on both sides")
        << QStringList{"螺丝\t|0.13|" + kScrew} << "\r\n螺丝|∅" << screw;
    QTest::newRow("ideographic space is part of the name")
        << QStringList{"螺丝|0.13|" + kScrew} << "螺丝\u3000|∅" << untouched;
    QTest::newRow("inner spaces count")
        << QStringList{"螺 丝|0.13|" + kScrew} << "螺丝|∅" << untouched;
    QTest::newRow("letter case counts")
        << QStringList{"bolt|0.13|" + kScrew} << "Bolt|∅" << untouched;
    // The library holds an empty name and a name of three spaces. A line whose name trims to empty
    // is still never matched, not even against them.
    QTest::newRow("a name of spaces is skipped")
        << QStringList{"|0.13|" + kScrew, "   |0.13|" + kScrew} << "   |∅" << untouched;
    QTest::newRow("an empty name cell is skipped")
        << QStringList{"|0.13|" + kScrew} << "∅|∅" << untouched;
    // A code cell holding only spaces counts as blank and is filled.
    QTest::newRow("a code of three spaces is filled")
        << QStringList{"螺丝|0.13|" + kScrew} << "螺丝|   " << screw;
    QTest::newRow("a visible code is kept") << QStringList{"螺丝|0.13|" + kScrew} << "螺丝|1234"
                                            << "1234|旧名称";
    // A library row whose SL is NULL never supplies a code, while an SL that is an empty string
    // does, as the next row shows.
    QTest::newRow("SL NULL never matches")
        << QStringList{"螺丝|∅|" + kScrew} << "螺丝|∅" << untouched;
    QTest::newRow("an empty SL is present") << QStringList{"螺丝||" + kScrew} << "螺丝|∅" << screw;
    QTest::newRow("a code unknown to the catalogue never matches")
        << QStringList{"螺丝|0.13|9999999999999999999"} << "螺丝|∅" << untouched;
    QTest::newRow("a code with a space is unknown")
        << QStringList{"螺丝|0.13|" + kScrew + " "} << "螺丝|∅" << untouched;
    QTest::newRow("no code in the library row")
        << QStringList{"螺丝|0.13|∅"} << "螺丝|∅" << untouched;
    QTest::newRow("a heading's code is never assigned")
        << QStringList{"螺丝|0.13|" + kHeading} << "螺丝|∅" << untouched;
    // A row that cannot be assigned does not end the search; later rows with the same name are
    // still tried.
    QTest::newRow("a heading's row is passed over for the next")
        << QStringList{"螺丝|0.13|" + kHeading, "螺丝|0.13|" + kScrew} << "螺丝|∅" << screw;
    QTest::newRow("single quote in the name")
        << QStringList{"O'Brien 扳手|0.13|" + kTool} << "O'Brien 扳手|∅" << kTool + "|专用手工具";
    // When two usable rows share a name, the one stored first supplies the code.
    QTest::newRow("the first stored row wins")
        << QStringList{"螺丝|0.13|" + kTool, "螺丝|0.13|" + kScrew} << "螺丝|∅"
        << kTool + "|专用手工具";
    QTest::newRow("a code of the 2026 list only: its name from that list")
        << QStringList{"流量费|0.06|3030103000000000000"} << "流量费|∅"
        << "3030103000000000000|手机流量服务";
    QTest::newRow("a renamed code keeps its 32.0 name")
        << QStringList{"股票|0.06|3060401000000000000"} << "股票|∅"
        << "3060401000000000000|股票转让";
    QTest::newRow("rows that do not qualify are passed over")
        << QStringList{"螺丝|∅|" + kTool, "螺丝|0.13|123", "螺丝|0.13|" + kScrew} << "螺丝|∅"
        << screw;
  }
  // In every case, including those where nothing changes, the assignment shows as exactly one
  // LinesReset and no CellChanged. The assigned count is 1 exactly when the code name was
  // rewritten.
  void LinesTakeTheLibraryCode() {
    QFETCH(QStringList, library);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    Setup s;
    s.Library(library);
    s.Lines({line});
    QSignalSpy cell_changed(&s.list, &SalesList::CellChanged);
    QSignalSpy reset(&s.list, &SalesList::LinesReset);
    const int assigned = AssignCodes(s.db, s.home.Path(), s.list);
    QCOMPARE(s.Codes(), QStringList{expected});
    QCOMPARE(assigned, expected.endsWith(QStringLiteral("|旧名称")) ? 0 : 1);
    QCOMPARE(cell_changed.count(), 0);
    QCOMPARE(reset.count(), 1);
    QVERIFY(!s.list.InBulkUpdate());
  }

  // Lines whose code cannot go on an invoice, found by the code as the file
  // writes it, and filled from the library only when asked.
  void UnusableCodesAreReplacedWhenAsked_data() {
    QTest::addColumn<bool>("loose");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("expected");  // "code|code name" per line
    QTest::addColumn<QList<int>>("counts");     // assigned, replaced, without code, unusable left
    const QString screw = kScrew + QStringLiteral("|钢铁制紧固件");
    const QString tool = kTool + QStringLiteral("|专用手工具");
    // These are the six lines as they stay when nothing replaces them, in the same order as the
    // lines set in the test.
    const QStringList untouched = {"1060201080000000000|旧名称",
                                   kHeading + "|旧名称",
                                   "1050201|旧名称",  // a short code, written as a heading
                                   kTool + "|旧名称",
                                   "|旧名称",
                                   "9|旧名称"};
    QTest::newRow("not asked: blank lines only")
        << false << false << QStringList{untouched.at(0), untouched.at(1), untouched.at(2),
                                         untouched.at(3), screw,           untouched.at(5)}
        << QList<int>{1, 0, 0, 0};
    for (const bool loose : {false, true}) {
      QTest::addRow("asked, loose %d", int(loose))
          << loose << true
          << QStringList{screw, tool, screw, untouched.at(3), screw, untouched.at(5)}
          << QList<int>{4, 3, 0, 1};
    }
  }
  void UnusableCodesAreReplacedWhenAsked() {
    QFETCH(bool, loose);
    QFETCH(bool, replace);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, counts);
    Setup s;
    s.Library({"螺丝|0.13|" + kScrew, "扳手|0.13|" + kTool, "螺母|0.13|" + kScrew});
    s.Lines({"螺丝|1060201080000000000", "扳手|" + kHeading, "螺母|1050201", "扳手|" + kTool,
             "螺丝|∅", "无此商品|9"});
    // AttachCatalogue must come before LinesWithUnusableCode and AssignCodesFromLibrary, which
    // take only the connection. AssignCodes, by contrast, is given the program folder itself.
    AttachCatalogue(s.db, s.home.Path());
    QCOMPARE(LinesWithUnusableCode(s.db, s.list), (QList<int>{0, 1, 2, 5}));
    AssignOptions options;
    options.loose = loose;
    options.replace_unusable = replace;
    const AssignOutcome outcome = AssignCodesFromLibrary(s.db, s.list, options);
    QCOMPARE(s.Codes(), expected);
    QCOMPARE((QList<int>{outcome.assigned, outcome.replaced, outcome.without_code,
                         outcome.unusable_left}),
             counts);
  }

  // Each case gives a name, a 规格型号 and the expected result. The cases show the rules: blanks go,
  // letters become lower case, full-width forms become half-width, and every bracket kind becomes
  // round brackets. A final bracket is dropped only when the spec covers it.
  void NamesAreNormalisedForTheLooseMatch_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("full-width letters and digits") << "Ａ４复印纸"
                                                   << ""
                                                   << "a4复印纸";
    QTest::newRow("letter case") << "PVC管"
                                 << ""
                                 << "pvc管";
    QTest::newRow("blanks anywhere, the ideographic space too") << " A4 复印\t纸\u3000"
                                                                << ""
                                                                << "a4复印纸";
    QTest::newRow("full-width brackets") << "螺丝（M6）"
                                         << ""
                                         << "螺丝(m6)";
    QTest::newRow("half-width brackets") << "螺丝(M6)"
                                         << ""
                                         << "螺丝(m6)";
    QTest::newRow("square and lenticular brackets") << "螺丝[M6]【镀锌】"
                                                    << ""
                                                    << "螺丝(m6)(镀锌)";
    QTest::newRow("trailing 规格 that the 规格型号 column carries") << "A4复印纸（70g）"
                                                                    << "70g"
                                                                    << "a4复印纸";
    QTest::newRow("the 规格型号 column may carry more") << "A4复印纸(70G)"
                                                        << "A4 70g/包"
                                                        << "a4复印纸";
    QTest::newRow("trailing part 规格型号 lacks stays") << "A4复印纸(70g)"
                                                        << "80g"
                                                        << "a4复印纸(70g)";
    QTest::newRow("no spec: the bracket stays") << "A4复印纸(70g)"
                                                << ""
                                                << "a4复印纸(70g)";
    QTest::newRow("a bracket inside the name stays") << "纸(70g)巾"
                                                     << "70g"
                                                     << "纸(70g)巾";
    QTest::newRow("a name all in brackets stays") << "(70g)"
                                                  << "70g"
                                                  << "(70g)";
  }
  void NamesAreNormalisedForTheLooseMatch() {
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(QString, normalised);
    // NormaliseGoodsName works on the two strings alone, so no database or list is needed.
    QCOMPARE(NormaliseGoodsName(name, spec), normalised);
  }

  // library: rows "MC|SL|SSFLBM|GGXH"; line: "name|spec"; expected: "code|code name|loose".
  void LooseMatchIsOptInAndExactWins_data() {
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("loose");
    QTest::addColumn<QString>("expected");
    const QString screw = kScrew + QStringLiteral("|钢铁制紧固件");
    const QString tool = kTool + QStringLiteral("|专用手工具");
    QTest::newRow("off: exact names only, as always")
        << QStringList{"A4复印纸|0.13|" + kScrew} << "A4复印纸（70g）|70g" << false << "|旧名称|0";
    QTest::newRow("on: the 规格 in brackets is ignored")
        << QStringList{"A4复印纸|0.13|" + kScrew} << "A4复印纸（70g）|70g" << true << screw + "|1";
    QTest::newRow("on: width, case and blanks")
        << QStringList{"螺丝（M6）|0.13|" + kScrew} << "螺丝 (m6)|" << true << screw + "|1";
    // The library row's GGXH of 70g lets its own trailing "(70g)" drop, so both sides normalise to
    // a4复印纸.
    QTest::newRow("on: the library row's own spec counts")
        << QStringList{"a4 复印纸 (70g)|0.13|" + kScrew + "|70g"} << "Ａ４复印纸|" << true
        << screw + "|1";
    // The second row matches the line exactly and wins over the first row, which matches only
    // loosely. The count of 0 shows that the line is not reported as loose.
    QTest::newRow("on: an exact name wins over an earlier loose one")
        << QStringList{"A4复印纸|0.13|" + kTool, "A4复印纸（70g）|0.13|" + kScrew}
        << "A4复印纸（70g）|70g" << true << screw + "|0";
    // Both library names normalise to a4复印纸, the same as the line, so storage order picks the
    // first row.
    QTest::newRow("on: the first loose row wins")
        << QStringList{"A4复印纸 |0.13|" + kTool, "a4复印纸|0.13|" + kScrew} << "A4复印纸(70g)|70g"
        << true << tool + "|1";
    QTest::newRow("on: a row without rate still never matches")
        << QStringList{"A4复印纸|∅|" + kScrew} << "A4复印纸(70g)|70g" << true << "|旧名称|0";
    QTest::newRow("on: a heading's code never matches")
        << QStringList{"A4复印纸|0.13|" + kHeading} << "A4复印纸(70g)|70g" << true << "|旧名称|0";
    QTest::newRow("on: different goods stay apart")
        << QStringList{"A4复印纸|0.13|" + kScrew} << "A3复印纸|" << true << "|旧名称|0";
  }
  void LooseMatchIsOptInAndExactWins() {
    QFETCH(QStringList, library);
    QFETCH(QString, line);
    QFETCH(bool, loose);
    QFETCH(QString, expected);
    Setup s;
    s.Library(library);
    s.LinesWithSpec({line});
    AttachCatalogue(s.db, s.home.Path());
    AssignOptions options;
    options.loose = loose;
    const AssignOutcome outcome = AssignCodesFromLibrary(s.db, s.list, options);
    // The expected text is "code|code name|n", where n is the number of lines reported as loosely
    // matched.
    QCOMPARE(s.Codes().first() + u'|' + QString::number(outcome.loose_lines.size()), expected);
    QCOMPARE(outcome.assigned, expected.startsWith(u'|') ? 0 : 1);
    // With a single line, that line is either assigned or counted as without a code.
    QCOMPARE(outcome.without_code, 1 - outcome.assigned);
  }

  // Codes given by hand go into the library keyed by the trimmed name; the
  // next 自动赋码 on a fresh list finds them. Assigned codes are not remembered.
  void RememberedCodesAreFoundByTheNextAssignment() {
    Setup s;
    s.Library({"螺丝|0.13|" + kTool});
    s.Lines({"螺丝|" + kScrew, " 扳手 |" + kTool, "垫片|" + kScrew, "扳手|" + kTool});
    s.list.SetValue(0, kTaxRate, QStringLiteral("0.13"));
    s.list.SetCodeByHand(0, true);  // replaces the library's code for 螺丝
    s.list.SetCodeByHand(1, true);
    s.list.SetCodeByHand(3, true);  // the same name again: one entry
    const std::vector<RememberedCode> codes = HandCodes(s.list);
    // There are two entries, 螺丝 and 扳手, and the second is stored trimmed.
    QCOMPARE(codes.size(), size_t(2));
    QCOMPARE(codes[1].name, QStringLiteral("扳手"));
    const RememberOutcome outcome = RememberCodes(s.db, codes);
    // 螺丝 is already in the library with kTool, so it counts as updated; 扳手 is new, so it counts as
    // added.
    QCOMPARE(outcome.updated, 1);
    QCOMPARE(outcome.added, 1);

    // The list is emptied first, so the next lines start without the codes given above.
    s.list.SetLineCount(0);
    s.Lines({"螺丝|∅", "扳手|∅", "垫片|∅"});
    QCOMPARE(AssignCodes(s.db, s.home.Path(), s.list), 2);
    QCOMPARE(s.list.Text(0, kTaxCode), kScrew);
    QCOMPARE(s.list.Text(1, kTaxCode), kTool);
    QVERIFY(s.list.IsBlank(2, kTaxCode));  // 垫片's code was never given by hand
  }

  void OutcomeCountsWhatIsLeft() {
    Setup s;
    s.Library({"螺丝|0.13|" + kScrew});
    // 螺丝 and the line "螺丝|  " with a blank code are assigned. 垫片, which is not in the library, and
    // the nameless line count as without a code. 扳手 keeps its visible code 777 and is counted in
    // neither.
    s.Lines({"螺丝|∅", "垫片|∅", "   |∅", "扳手|777", "螺丝|  "});
    AttachCatalogue(s.db, s.home.Path());
    const AssignOutcome outcome = AssignCodesFromLibrary(s.db, s.list, AssignOptions{});
    QCOMPARE(outcome.assigned, 2);
    QCOMPARE(outcome.without_code, 2);  // 垫片 and the line without a name
    QVERIFY(outcome.loose_lines.isEmpty());
  }

  void LibraryCandidatesForALineWithoutCode() {
    Setup s;
    s.Library({"打印机|0.13|" + kTool, "复印纸|0.13|" + kHeading, "A4复印纸|0.13|" + kTool,
               "A4 复印纸（70g）|0.13|" + kScrew + "|70g", "A4复印纸|∅|9999999999999999999",
               "A4复印纸|0.13|" + kTool});
    // The search text " Ａ４复印纸 " normalises to a4复印纸. The results show the following: the two A4复印纸
    // rows with kTool are listed once; the (70g) row, whose spec is 70g, counts as the same name;
    // the row with a NULL SL is absent; and 复印纸 is offered as well, even though its code is a
    // heading.
    const std::vector<LibraryCandidate> found =
        FindLibraryCandidates(s.db, QStringLiteral(" Ａ４复印纸 "), QString(), 10);
    QStringList got;
    for (const LibraryCandidate& c : found) {
      got << c.name + u'|' + c.code + u'|' + QString::number(c.same_name);
    }
    // Same names first, each code once; then the contained name; never the printer.
    QCOMPARE(got, (QStringList{"A4复印纸|" + kTool + "|1", "A4 复印纸（70g）|" + kScrew + "|1",
                               "复印纸|" + kHeading + "|0"}));
    // The last argument caps the number of candidates returned.
    QCOMPARE(FindLibraryCandidates(s.db, QStringLiteral("A4复印纸"), QString(), 1).size(),
             size_t(1));
    // 纸 is contained in several library names, but no library name is contained in 纸, so nothing
    // is found.
    QVERIFY(FindLibraryCandidates(s.db, QStringLiteral("纸"), QString(), 10).empty());
  }

  void ManyLinesAgainstOneLibrary() {
    Setup s;
    s.Library({"螺丝|0.13|" + kScrew, "扳手|0.13|" + kTool, "扳手|0.13|" + kScrew});
    s.Lines({"螺丝|∅", "扳手|∅", "垫片|∅", "螺丝|∅", "扳手|777"});
    // 扳手 has two library rows, and the first stored one gives kTool. Both 螺丝 lines are filled, 777
    // is kept and 垫片 finds nothing, which makes 3.
    QCOMPARE(AssignCodes(s.db, s.home.Path(), s.list), 3);
    QCOMPARE(s.Codes(), (QStringList{kScrew + "|钢铁制紧固件", kTool + "|专用手工具", "|旧名称",
                                     kScrew + "|钢铁制紧固件", "777|旧名称"}));
  }

  // Nothing to fill: the library is not even read, as a line-by-line query
  // would not have been run.
  void ListWithoutGapsReadsNoLibrary() {
    Setup s;
    s.Lines({"螺丝|123", "   |∅"});
    QCOMPARE(AssignCodes(s.db, s.home.Path(), s.list), 0);
    // The goods tables were never created in this test. The table is still missing afterwards,
    // which shows that AssignCodes returned without touching the library.
    QVERIFY(!TableExists(s.db, QStringLiteral("qyspbm")));
  }

  void DatabaseErrorsLeaveTheLinesUnchanged_data() {
    QTest::addColumn<bool>("with_library");
    QTest::addColumn<bool>("with_catalogue");
    QTest::addColumn<QString>("error");
    // The SQLite error text appears inside the brackets at the end of the message.
    QTest::newRow("no library table")
        << false << true
        << QStringLiteral(
               "数据库文件 custom.dll 中缺少所需的表或列，文件可能不是本程序的数据库或已损坏（no "
               "such table: qyspbm）");
    QTest::newRow("no catalogue") << true << false << "找不到数据库文件 data.dll，请重新安装本程序";
  }
  void DatabaseErrorsLeaveTheLinesUnchanged() {
    QFETCH(bool, with_library);
    QFETCH(bool, with_catalogue);
    QFETCH(QString, error);
    Setup s;
    if (with_library) s.Library({"螺丝|0.13|" + kScrew});
    // Setup's home comes with data.dll; removing it leaves no catalogue to attach.
    if (!with_catalogue) QFile::remove(s.home.File(QStringLiteral("data.dll")));
    s.Lines({"螺丝|∅"});
    try {
      AssignCodes(s.db, s.home.Path(), s.list);
      QFAIL("expected a database error");
    } catch (const DbError& e) {
      QCOMPARE(e.Message(), error);
    }
    // Even when the assignment throws, the line keeps its old values and the bulk update has been
    // ended.
    QCOMPARE(s.Codes(), QStringList{"|旧名称"});
    QVERIFY(!s.list.InBulkUpdate());
  }

  void LibraryCheck() {
    Setup s;
    // Before the goods tables exist there is no library, and the check reports that.
    QVERIFY(!GoodsLibraryExists(s.db));
    EnsureGoodsTables(s.db);
    QVERIFY(GoodsLibraryExists(s.db));
    QCOMPARE(NoGoodsLibraryMessage(), QStringLiteral("请先导入自定义商品，再执行自动赋码！"));
  }

  void ProgramFolderWithAQuoteStillAttaches() {
    TestHome home(false);
    // The folder name contains an apostrophe, and data.dll must still be attached from a path that
    // includes it.
    const QString folder = home.File(QStringLiteral("it's/"));
    QVERIFY(QDir().mkpath(folder));
    // This home is built with false, and the catalogue is copied into the quoted folder from the
    // build's bin folder.
    QVERIFY(QFile::copy(BuildBinDir() + QStringLiteral("data.dll"), folder + "data.dll"));
    Connection db(folder + "custom.dll");
    EnsureGoodsTables(db);
    InsertGoods(db, QStringLiteral("qyspbm"), {LibraryRow("螺丝|0.13|" + kScrew)});
    SalesList list;
    list.SetLineCount(1);
    list.SetValue(0, kGoodsName, QStringLiteral("螺丝"));
    QCOMPARE(AssignCodes(db, folder, list), 1);
    // The catalogue's code name can only come from data.dll attached from the quoted folder.
    QCOMPARE(list.Text(0, kTaxCodeName), QStringLiteral("钢铁制紧固件"));
  }
};

QTEST_GUILESS_MAIN(CodeAssignmentTest)
#include "tst_codeassignment.moc"
