// Searching the tax catalogue: ranking on a few real rows of both code
// tables, the loose ranking on the whole catalogue, and tolvane-cli's search.
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "common/RunCli.h"
#include "common/TestHome.h"
#include "store/Catalogue.h"
#include "store/CatalogueBuilder.h"
#include "store/CatalogueSearch.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::CliResult;
using tolvane::test::RunCli;
using tolvane::test::TestDataDir;
using tolvane::test::TestHome;

namespace {

// Real rows of 32.0, of the 2026 list and of the multirate list, built into a
// data.dll of their own.
struct SmallCatalogue {
  // dir is declared before path, so it is already constructed when path's initializer calls
  // filePath. Members are initialized in declaration order.
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("data.dll"));
  // The catalogue is built from three CSVs into the temporary directory, and it is removed
  // together with the SmallCatalogue.
  SmallCatalogue() {
    const QString data = TestDataDir() + QStringLiteral("store/");
    BuildCatalogue(CatalogueSources{data + QStringLiteral("search-32.0.csv"),
                                    data + QStringLiteral("search-2026.csv"),
                                    data + QStringLiteral("search-multirate.csv")},
                   path);
  }
  // The returned search is used after the Connection has gone out of scope. Load must therefore
  // read everything it needs before returning.
  CatalogueSearch Load() {
    Connection c(path);
    return CatalogueSearch::Load(c);
  }
};

// These labels are the second word of each "code kind" string in the expected lists. "?" is
// returned only for a value outside the enumeration.
const char* KindName(MatchKind kind) {
  switch (kind) {
    case MatchKind::kCodePrefix:
      return "code";
    case MatchKind::kCodeNear:
      return "near";
    case MatchKind::kName:
      return "name";
    case MatchKind::kShortName:
      return "short";
    case MatchKind::kKeyword:
      return "keyword";
    case MatchKind::kDescription:
      return "description";
    case MatchKind::kLoose:
      return "loose";
  }
  return "?";
}

// "code kind" per hit, best first.
QStringList Ranked(const std::vector<SearchHit>& hits) {
  QStringList out;
  for (const SearchHit& h : hits) out << h.entry->code + u' ' + QLatin1String(KindName(h.kind));
  return out;
}

}  // namespace

class CatalogueSearchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void RankingOnRealRows_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("keyword hit beats a description hit with a lower code")
        << "咖啡粉"
        << QStringList{"1030307070000000000 keyword", "1030307060000000000 description"};
    QTest::newRow("code prefix, in code order")
        << "1030307"
        << QStringList{"1030307000000000000 code", "1030307060000000000 code",
                       "1030307070000000000 code"};
    QTest::newRow("name: the one starting with the word, then the shortest")
        << "饮料"
        << QStringList{"1030300000000000000 name", "1030307000000000000 name",
                       "1030307060000000000 name", "1030307070000000000 name"};
    QTest::newRow("short name, the shorter name first")
        << "纸制品" << QStringList{"1060103020000000000 short", "1060102010000000000 short"};
    QTest::newRow("a code of the 2026 list only, by its name")
        << "流量" << QStringList{"3030103000000000000 name"};
    QTest::newRow("a renamed code, by its 2026 name")
        << "有价证券" << QStringList{"3060401000000000000 name"};
    // 饮料 alone would match all four by name. With 咖啡粉 added, the result equals 咖啡粉's, both in
    // members and in kinds.
    QTest::newRow("every word must match; the weakest decides")
        << "饮料 咖啡粉"
        << QStringList{"1030307070000000000 keyword", "1030307060000000000 description"};
    // The trailing space is trimmed, and the full-width digits fold to 1030307.
    QTest::newRow("full-width digits are a code prefix too")
        << "１０３０３０７ "
        << QStringList{"1030307000000000000 code", "1030307060000000000 code",
                       "1030307070000000000 code"};
    // Only spaces count as an empty query and give no hits.
    QTest::newRow("nothing typed") << "  " << QStringList{};
  }
  void RankingOnRealRows() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    SmallCatalogue small;
    const CatalogueSearch search = small.Load();
    // The limit of 50 is above the size of the small catalogue, so the whole ranking is compared.
    QCOMPARE(Ranked(search.Find(query, 50)), expected);
  }

  void TypedTextIsFolded_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folded");
    // FoldWidthAndCase maps full-width forms to their ASCII counterparts and lowers case. Chinese
    // characters and the 、 mark are kept.
    QTest::newRow("full-width letters and case") << "Ａ４ｐａｐｅｒ PET"
                                                 << "a4paper pet";
    QTest::newRow("full-width brackets and the ideographic space") << "纸（Ａ４）\u3000"
                                                                   << "纸(a4) ";
    QTest::newRow("Chinese unchanged") << "复印纸、打印纸"
                                       << "复印纸、打印纸";
  }
  void TypedTextIsFolded() {
    QFETCH(QString, typed);
    QFETCH(QString, folded);
    QCOMPARE(FoldWidthAndCase(typed), folded);
  }

  void ResultsCarryWhatThePickerShows() {
    SmallCatalogue small;
    const CatalogueSearch search = small.Load();
    QCOMPARE(search.Size(), 12);  // 10 of 32.0, 2 of the 2026 list only
    // A heading is listed but cannot be picked, and it carries the 汇总项 note.
    const CatalogueEntry* heading = search.Entry(QStringLiteral("1030300000000000000"));
    QVERIFY(heading);
    QVERIFY(!heading->Pickable());
    QCOMPARE(heading->Notes(), QStringList{"汇总项"});
    // This is a 32.0 code that the 2026 list lacks. It stays pickable but is flagged 可能已停用.
    const CatalogueEntry* gone = search.Entry(QStringLiteral("3049900000000000000"));
    QVERIFY(gone && gone->Pickable());
    QCOMPARE(gone->Notes(), QStringList{"可能已停用"});
    const CatalogueEntry* sprouts = search.Entry(QStringLiteral("1010112140000000000"));
    QVERIFY(sprouts);
    // RatesText joins several rates with 、.
    QCOMPARE(RatesText(sprouts->rates), QStringLiteral("13%、9%"));
    // A code only in the 2026 list has no rates, and its note asks for a rate to be chosen.
    const CatalogueEntry* data_plan = search.Entry(QStringLiteral("3030103000000000000"));
    QVERIFY(data_plan && data_plan->Pickable());
    QVERIFY(data_plan->rates.isEmpty());
    QCOMPARE(data_plan->Notes(), QStringList{"新编码，税率自定"});
    // name keeps the 32.0 wording while the 2026 wording sits in the note. The search still finds
    // it by the 2026 name, as the "有价证券" row shows.
    const CatalogueEntry* shares = search.Entry(QStringLiteral("3060401000000000000"));
    QVERIFY(shares);
    QCOMPARE(shares->name, QStringLiteral("股票转让"));
    QCOMPARE(shares->Notes(), QStringList{"新名称：有价证券转让"});
    // The limit caps the hit count even when more codes match "1".
    QCOMPARE(search.Find(QStringLiteral("1"), 3).size(), size_t(3));
  }

  // When nothing matches as text, the codes sharing the most characters come first.
  void LooseQueryFindsTheFamily_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("family");
    QTest::newRow("printing paper: paper") << "打印纸"
                                           << "10601";
    QTest::newRow("mobile data fee: telecom") << "手机流量费"
                                              << "30301";
    QTest::newRow("coffee powder drink: soft drinks") << "速溶咖啡饮品"
                                                      << "1030307";
  }
  void LooseQueryFindsTheFamily() {
    QFETCH(QString, query);
    QFETCH(QString, family);
    // Loose ranking is checked on the full catalogue from the build directory rather than on the
    // small one.
    Connection c(BuildBinDir() + QStringLiteral("data.dll"));
    const CatalogueSearch search = CatalogueSearch::Load(c);
    const std::vector<SearchHit> hits = search.Find(query, 10);
    QVERIFY(!hits.empty());
    QCOMPARE(hits.front().kind, MatchKind::kLoose);
    QVERIFY2(hits.front().entry->code.startsWith(family), qPrintable(Ranked(hits).join(u',')));
    QVERIFY(hits.front().entry->Pickable());
  }

  void WholeCatalogueIsLoadedOnce() {
    Connection c(BuildBinDir() + QStringLiteral("data.dll"));
    const CatalogueSearch search = CatalogueSearch::Load(c);
    QCOMPARE(search.Size(), 4236 + 2037);
    // A heading's whole code finds the heading, flagged, and what is under it.
    const std::vector<SearchHit> hits = search.Find(QStringLiteral("1060000000000000000"), 5);
    QCOMPARE(hits.size(), size_t(5));
    QCOMPARE(hits.front().entry->code, QStringLiteral("1060000000000000000"));
    QVERIFY(!hits.front().entry->Pickable());
    for (const SearchHit& h : hits) QVERIFY(h.entry->code.startsWith(u"106"));
  }

  // A code-like query never lists codes that merely share some digits: the
  // nearest heading and its codes come first, the brand lists of the 2026
  // list only when typed that deep or named.
  void CodeLikeQueryFindsTheNearestHeading_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("first");  // "code kind" of the first hits
    QTest::addColumn<QString>("family");     // every hit starts with it
    QTest::newRow("unknown code under 印刷品")
        << "1060201080000000000"
        << QStringList{"1060201000000000000 near", "1060201010000000000 near",
                       "1060201010100000000 near"}
        << "106";
    QTest::newRow("unknown code typed short")
        << "106020108" << QStringList{"1060201000000000000 near"} << "106";
    QTest::newRow("an even count of levels is not cut short")
        << "1100000000000000000" << QStringList{"1100000000000000000 code"} << "110";
    QTest::newRow("cigarettes by code: the classification, not the brands")
        << "1030402"
        << QStringList{"1030402000000000000 code", "1030402010000000000 code",
                       "1030402020000000000 code", "1030402030000000000 code"}
        << "1030402";
    QTest::newRow("a brand's whole code finds it")
        << "1030402040101010101" << QStringList{"1030402040101010101 code"}
        << "1030402040101010101";
    QTest::newRow("a brand by its name")
        << "烟魁1919" << QStringList{"1030402040101010101 name"} << "1030402";
  }
  void CodeLikeQueryFindsTheNearestHeading() {
    QFETCH(QString, query);
    QFETCH(QStringList, first);
    QFETCH(QString, family);
    // The static local loads the whole catalogue once, on the first data row. Later rows reuse it.
    static const CatalogueSearch search = [] {
      Connection c(BuildBinDir() + QStringLiteral("data.dll"));
      return CatalogueSearch::Load(c);
    }();
    const std::vector<SearchHit> hits = search.Find(query, 200);
    const QStringList ranked = Ranked(hits);
    // This check runs before mid, so a short result fails with the list printed instead of a
    // confusing comparison.
    QVERIFY2(ranked.size() >= first.size(), qPrintable(ranked.join(u',')));
    QCOMPARE(ranked.mid(0, first.size()), first);
    for (const SearchHit& h : hits) {
      QVERIFY2(h.entry->code.startsWith(family), qPrintable(h.entry->code));
    }
    // A digit query shorter than 16 characters never brings up product-level entries. The 19-digit
    // brand code and "烟魁1919", which begins with a letter, are exempt from this check.
    if (query.front().isDigit() && query.size() < 16) {
      for (const SearchHit& h : hits) QVERIFY2(!h.entry->ProductLevel(), qPrintable(h.entry->code));
    }
  }

  // For any code that is not in the catalogue: every hit shares at least two
  // levels with it, no hit shares fewer levels than one after it, and brand
  // codes come up only for a code as deep as theirs.
  void UnknownCodesRankBySharedLevels() {
    Connection c(BuildBinDir() + QStringLiteral("data.dll"));
    const CatalogueSearch search = CatalogueSearch::Load(c);
    // Shared whole levels, counted independently of the search: digit pairs after the first.
    const auto shared_levels = [](const QString& a, const QString& b) {
      if (a.at(0) != b.at(0)) return 0;
      int levels = 1;
      for (int k = 1; k + 1 < 19 && a.mid(k, 2) == b.mid(k, 2); k += 2) ++levels;
      return levels;
    };
    // The fixed seed makes every run try the same codes.
    QRandomGenerator random(24);
    std::vector<SearchHit> all;
    // Collects every entry whose code starts with 1 to 6 through code-prefix searches, using a
    // limit far above the catalogue's size.
    for (const char* first : {"1", "2", "3", "4", "5", "6"}) {
      const std::vector<SearchHit> hits = search.Find(QLatin1String(first), 100000);
      all.insert(all.end(), hits.begin(), hits.end());
    }
    int tried = 0;
    // Only codes absent from the catalogue count toward the 300. Codes that happen to exist are
    // skipped.
    while (tried < 300) {
      // A real code with one level changed to a number no code uses there.
      QString code = all[random.bounded(int(all.size()))].entry->code;
      // level is an odd index from 1 to 17, the start of one of the nine digit pairs. That pair is
      // replaced with a number from 90 to 99. For example, level 3 with 95 turns
      // 1060201010000000000 into 1069501010000000000.
      const int level = 1 + 2 * random.bounded(9);
      code.replace(level, 2, QStringLiteral("%1").arg(90 + random.bounded(10)));
      if (search.Entry(code)) continue;
      ++tried;
      const std::vector<SearchHit> hits = search.Find(code, 50);
      QString significant = code;
      while (significant.endsWith(u'0')) significant.chop(1);
      const bool brand_depth = significant.size() > 15;
      // Starting at 99, above the most levels two codes can share (10), lets the first hit pass
      // the ordering check.
      int previous = 99;
      for (const SearchHit& h : hits) {
        const int shared = shared_levels(h.entry->code, code);
        QVERIFY2(shared >= 2 && shared <= previous,
                 qPrintable(code + u' ' + Ranked(hits).join(u',')));
        QVERIFY2(brand_depth || !h.entry->ProductLevel(), qPrintable(code + u' ' + h.entry->code));
        previous = shared;
      }
    }
  }

  // tolvane-cli speaks Chinese: --help lists every command, and a command
  // given wrong arguments shows its own usage; option names stay as typed.
  void CliUsageIsChineseAndPerCommand_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("start");  // of stdout when it succeeds, else of stderr
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "用法：tolvane-cli 命令";
    QTest::newRow("nothing") << QStringList{} << 2 << "用法：tolvane-cli 命令";
    QTest::newRow("unknown command") << QStringList{"print"} << 2 << "未知命令 print";
    QTest::newRow("convert --help")
        << QStringList{"convert", "--help"} << 0 << "用法：tolvane-cli convert WORKBOOK";
    QTest::newRow("convert without a workbook")
        << QStringList{"convert"} << 2 << "用法：tolvane-cli convert WORKBOOK";
    QTest::newRow("check without a workbook")
        << QStringList{"check"} << 2 << "用法：tolvane-cli check WORKBOOK";
    QTest::newRow("goods without a verb")
        << QStringList{"goods"} << 2 << "用法：tolvane-cli goods import FILE";
    QTest::newRow("catalogue without a verb")
        << QStringList{"catalogue"} << 2 << "用法：tolvane-cli catalogue lookup CODE";
    QTest::newRow("sheet without a workbook")
        << QStringList{"sheet"} << 2 << "用法：tolvane-cli sheet WORKBOOK";
  }
  void CliUsageIsChineseAndPerCommand() {
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, start);
    const CliResult r = RunCli(args);
    QCOMPARE(r.exit_code, exit_code);
    // Success text is read from stdout, and failure text from stderr.
    const QString text = exit_code == 0 ? r.out : r.err;
    QVERIFY2(text.startsWith(start), qPrintable(text));
    // No form of the English word "usage" may appear, in any case.
    QVERIFY2(!text.contains(QStringLiteral("usage"), Qt::CaseInsensitive), qPrintable(text));
    if (args.value(0) == QStringLiteral("--help") || args.isEmpty()) {
      // Each of the six commands must appear as "tolvane-cli <command> " in the general help.
      for (const char* command : {"convert", "check", "goods", "customers", "catalogue", "sheet"}) {
        QVERIFY2(text.contains(QStringLiteral("tolvane-cli ") + QLatin1String(command) + u' '),
                 command);
      }
      // What an option does is said, next to its name.
      QVERIFY(text.contains(QRegularExpression(QStringLiteral("--assign-codes +按自定义商品库"))));
    }
  }

  void CliPrintsOneLinePerCode_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out");
    // One line per hit with six tab-separated fields: code, name, rates, a fourth field, keywords,
    // and note. Empty fields stay as adjacent tabs.
    QTest::newRow("best first, limited")
        << QStringList{"咖啡粉", "--limit", "2"} << 0
        << "1030307070000000000\t固体饮料\t13%\t软饮料\t固体饮料、果汁粉、豆粉\t\n"
           "1030307060000000000\t咖啡饮料\t13%\t软饮料\t咖啡、咖啡饮料\t\n";
    QTest::newRow("several words") << QStringList{"手机", "流量", "--limit", "1"} << 0
                                   << "3030103000000000000\t手机流量服务\t\t\t\t新编码，税率自定\n";
    QTest::newRow("several rates") << QStringList{"1010112140000000000"} << 0
                                   << "1010112140000000000\t绿豆芽等芽苗菜\t13%、9%\t蔬菜\t芽苗菜、"
                                      "绿豆芽、绿豆芽幼芽\t\n";
    QTest::newRow("a 32.0 code missing from the 2026 list")
        << QStringList{"其他现代服务", "--limit", "1"} << 0
        << "3049900000000000000\t其他现代服务\t6%\t现代服务\t\t可能已停用\n";
    // No match gives exit code 1 and no output. The rows below give exit code 2 for bad arguments,
    // also with nothing on stdout.
    QTest::newRow("no match") << QStringList{"☃"} << 1 << "";
    QTest::newRow("limit not a number") << QStringList{"纸", "--limit", "x"} << 2 << "";
    QTest::newRow("limit 0") << QStringList{"纸", "--limit", "0"} << 2 << "";
    QTest::newRow("no words") << QStringList{} << 2 << "";
  }
  void CliPrintsOneLinePerCode() {
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, out);
    TestHome home;
    const CliResult r =
        RunCli(QStringList{"catalogue", "search"} + args + QStringList{"--home", home.Path()});
    QCOMPARE(r.out, out);
    QCOMPARE(r.exit_code, exit_code);
    // stderr is empty exactly when the exit code is 0.
    QCOMPARE(r.err.isEmpty(), exit_code == 0);
  }
};

// The test has no GUI, so it uses the GUI-less main.
QTEST_GUILESS_MAIN(CatalogueSearchTest)
#include "tst_cataloguesearch.moc"
