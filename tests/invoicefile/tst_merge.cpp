// 合并相同商品行: which lines merge, which never do, and the figures after it.
#include <QRandomGenerator>
#include <QtTest>
#include <map>

#include "invoice/Invoice.h"
#include "invoice/Merge.h"
#include "saleslist/SalesList.h"

using namespace tolvane;

namespace {

// name, spec, unit, quantity, unit price, amount, rate, code; "~" an empty cell.
constexpr int kFields[] = {kGoodsName, kSpec,   kUnit,    kQuantity,
                           kUnitPrice, kAmount, kTaxRate, kTaxCode};

// Sets the price mode and line count first, then writes each line's sequence number as i + 1 and
// its eight cells in kFields order. A "~" cell is skipped and stays unset, so each inner list
// needs at least eight entries.
void Fill(SalesList& list, const QList<QStringList>& lines, PriceMode mode) {
  list.SetPriceMode(mode);
  list.SetLineCount(int(lines.size()));
  for (int i = 0; i < int(lines.size()); ++i) {
    list.SetValue(i, kSeq, i + 1);
    for (int j = 0; j < int(std::size(kFields)); ++j) {
      const QString& cell = lines.at(i).at(j);
      if (cell != u"~") list.SetValue(i, kFields[j], cell);
    }
  }
}

// BuildInvoiceLines returns either the lines or something else when it refuses the list. A refusal
// comes back as an empty vector, so the callers' size comparisons fail rather than crash.
std::vector<InvoiceLine> LinesOf(const QList<QStringList>& lines, PriceMode mode) {
  SalesList list;
  Fill(list, lines, mode);
  InvoiceLinesResult built = BuildInvoiceLines(list);
  if (!std::holds_alternative<std::vector<InvoiceLine>>(built)) return {};
  return std::get<std::vector<InvoiceLine>>(built);
}

// One line as the test shows it: "row:quantity:amount[+rows merged]".
QString Shown(const InvoiceLine& l) {
  // A line without a quantity shows as "row::amount" (e.g. "3::500.00"), so a missing quantity
  // stays visible in the expected strings.
  QString text =
      QStringLiteral("%1:%2:%3").arg(l.source_row).arg(l.quantity, l.amount.ToDisplayText());
  // Merged rows are appended in the order they are stored, so the expected strings also fix their
  // order.
  for (int row : l.merged_source_rows) text += QStringLiteral("+%1").arg(row);
  return text;
}

const QString kDesk = QStringLiteral("1050201010000000000");
const QString kService = QStringLiteral("1030402040101010486");

}  // namespace

class MergeTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The first line of a list shows as row 2, the next as row 3, and so on. Each case lists the
  // lines as built and, after merging, what remains.
  void WhatMerges_data() {
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::addColumn<QStringList>("expected");
    const QStringList desk = {"办公桌", "DK", "张", "2", "136", "272", "0.13", kDesk};
    // Copies the desk line and replaces one cell, indexed as in kFields: 1 spec, 2 unit, 3
    // quantity, 4 price, 6 rate, 7 code.
    auto with = [&](int field, const QString& value) {
      QStringList l = desk;
      l[field] = value;
      return l;
    };
    // replaceInStrings changes only the amount cell, since no other cell holds "272". Quantities 2
    // + 3 give 5 and amounts 272 + 408 give 680, with row 3 folded into row 2.
    QTest::newRow("two alike") << QList<QStringList>{desk,
                                                     with(3, "3").replaceInStrings("272", "408")}
                               << QStringList{"2:5:680.00+3"};
    // Identical lines merge even when they are not adjacent: rows 2, 4 and 5 give 2+2+2 = 6 and 3
    // × 272 = 816. The merged line keeps the first one's place, ahead of the service line.
    QTest::newRow("three, another between")
        << QList<QStringList>{desk,
                              {"服务", "~", "~", "~", "~", "500", "0.06", kService},
                              desk,
                              desk}
        << QStringList{"2:6:816.00+4+5", "3::500.00"};
    // Any difference in price, spec, unit, rate or code keeps the two lines apart with their own
    // figures.
    QTest::newRow("other price") << QList<QStringList>{desk, with(4, "135")}
                                 << QStringList{"2:2:272.00", "3:2:272.00"};
    QTest::newRow("other spec") << QList<QStringList>{desk, with(1, "DK-2")}
                                << QStringList{"2:2:272.00", "3:2:272.00"};
    QTest::newRow("other unit") << QList<QStringList>{desk, with(2, "台")}
                                << QStringList{"2:2:272.00", "3:2:272.00"};
    QTest::newRow("other rate") << QList<QStringList>{desk, with(6, "0.09")}
                                << QStringList{"2:2:272.00", "3:2:272.00"};
    QTest::newRow("other code") << QList<QStringList>{desk, with(7, "1050201020000000000")}
                                << QStringList{"2:2:272.00", "3:2:272.00"};
    // A line followed by a discount (a negative amount) never merges. The later identical row 4
    // also stays apart, since row 2 cannot take it.
    QTest::newRow("first followed by a discount")
        << QList<QStringList>{desk, {"办公桌", "~", "~", "~", "~", "-22.5", "0.13", kDesk}, desk}
        << QStringList{"2:2:272.00", "3::-22.50", "4:2:272.00"};
    // Here only row 3 is followed by the discount, and it stays apart from row 2 as well.
    QTest::newRow("later followed by a discount")
        << QList<QStringList>{desk, desk, {"办公桌", "~", "~", "~", "~", "-22.5", "0.13", kDesk}}
        << QStringList{"2:2:272.00", "3:2:272.00", "4::-22.50"};
    // A quantity on one line and none on the other is a difference, so the lines stay apart.
    QTest::newRow("quantity on one only")
        << QList<QStringList>{desk, with(3, "~")} << QStringList{"2:2:272.00", "3::272.00"};
    // Two lines without quantities do merge. The quantity stays empty and the amounts add: 272 +
    // 272 = 544.
    QTest::newRow("no quantities")
        << QList<QStringList>{with(3, "~"), with(3, "~")} << QStringList{"2::544.00+3"};
    // Decimal quantities are added as exact text: 0.1 + 0.2 + 1.70 gives "2", with the trailing
    // zeros dropped.
    QTest::newRow("decimal quantities")
        << QList<QStringList>{with(3, "0.1"), with(3, "0.2"), with(3, "1.70")}
        << QStringList{"2:2:816.00+3+4"};
  }
  // Building must keep one line per list line, so any change in count afterwards comes from
  // MergeIdenticalLines alone. It works in place on the vector.
  void WhatMerges() {
    QFETCH(QList<QStringList>, lines);
    QFETCH(QStringList, expected);
    std::vector<InvoiceLine> built = LinesOf(lines, PriceMode::TaxInclusive);
    QCOMPARE(int(built.size()), int(lines.size()));
    MergeIdenticalLines(built, PriceMode::TaxInclusive);
    QStringList shown;
    for (const InvoiceLine& l : built) shown << Shown(l);
    QCOMPARE(shown, expected);
  }

  // For random lists: every row ends up in exactly one line, the amounts add
  // up as before, a merged line's figures are those of one spreadsheet line
  // with its quantity and amount, and lines next to discounts are untouched.
  void Properties() {
    // A fixed seed makes all 300 rounds the same on every run, so a failing list can be found
    // again.
    QRandomGenerator random(20261213);
    const QStringList names = {"办公桌", "椅子", "服务"};
    const QStringList prices = {"136", "45.5"};
    const QStringList rates = {"0.13", "0.06", "0"};
    for (int round = 0; round < 300; ++round) {
      const PriceMode mode = random.bounded(2) ? PriceMode::TaxInclusive : PriceMode::TaxExclusive;
      QList<QStringList> lines;
      // One to twelve lines per list.
      const int count = 1 + int(random.bounded(12));
      for (int i = 0; i < count; ++i) {
        // About one amount in six is negative (a discount below 50). The others are up to 4999
        // with a fractional part.
        const QString amount =
            random.bounded(6) == 0
                ? QStringLiteral("-%1.%2").arg(random.bounded(50)).arg(random.bounded(10))
                : QStringLiteral("%1.%2").arg(random.bounded(5000)).arg(random.bounded(100));
        // The code is always the same and the spec always blank, so lines differ only by name,
        // whether they have a quantity, price and rate. That makes merges frequent. A quantity is
        // present three times in four, from 1 to 9.
        lines << QStringList{names[random.bounded(3)],
                             "~",
                             "个",
                             random.bounded(4) ? QString::number(1 + random.bounded(9)) : "~",
                             prices[random.bounded(2)],
                             amount,
                             rates[random.bounded(3)],
                             kDesk};
      }
      const std::vector<InvoiceLine> before = LinesOf(lines, mode);
      QCOMPARE(int(before.size()), count);
      // The merge runs on a copy, so before keeps the unmerged lines for the comparisons below.
      std::vector<InvoiceLine> after = before;
      MergeIdenticalLines(after, mode);

      Amount amounts_before, amounts_after;
      for (const InvoiceLine& l : before) amounts_before += l.amount;
      // Counts how often each spreadsheet row appears across all lines, whether as the line's own
      // row or as a merged one.
      std::map<int, int> seen;
      for (const InvoiceLine& l : after) {
        amounts_after += l.amount;
        ++seen[l.source_row];
        for (int row : l.merged_source_rows) ++seen[row];
        if (l.merged_source_rows.empty()) continue;
        // The same line written once in the spreadsheet gives the same figures.
        const QStringList& source = lines[l.source_row - 2];
        QStringList alone = source;
        // Rebuilds the merged line as one spreadsheet line carrying the merged quantity and
        // amount. Its tax, net and gross must match exactly, so the merge must derive them from
        // the totals as a single line would.
        alone[3] = l.quantity.isEmpty() ? QStringLiteral("~") : l.quantity;
        alone[5] = l.amount.ToDisplayText();
        const std::vector<InvoiceLine> single = LinesOf({alone}, mode);
        QCOMPARE(int(single.size()), 1);
        QCOMPARE(l.tax, single[0].tax);
        QCOMPARE(l.net, single[0].net);
        QCOMPARE(l.gross, single[0].gross);
      }
      // Merging neither loses nor adds any amount.
      QCOMPARE(amounts_after, amounts_before);
      // Every row appears, and no row appears twice.
      QCOMPARE(int(seen.size()), count);
      for (const auto& [row, times] : seen) QCOMPARE(times, 1);
      for (size_t i = 0; i < before.size(); ++i) {
        // A default Amount serves as zero. A line is checked when it is a discount itself or the
        // next line is one.
        const bool discount_next = i + 1 < before.size() && before[i + 1].amount < Amount();
        if (!discount_next && before[i].amount >= Amount()) continue;
        // Untouched: still a line of its own, with its own figures.
        const auto it = std::find_if(after.begin(), after.end(), [&](const InvoiceLine& l) {
          return l.source_row == before[i].source_row;
        });
        QVERIFY(it != after.end());
        QVERIFY(it->merged_source_rows.empty());
        QCOMPARE(it->amount, before[i].amount);
      }
    }
  }

  // A sum is compared as text. An input AddDecimalTexts refuses (an exponent, an empty text, a
  // non-number) returns no value, which the test turns into an empty string. So an expected ""
  // means a refusal.
  void AddsDecimalTextsExactly_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("sum");
    QTest::newRow("tenths") << "0.1"
                            << "0.2"
                            << "0.3";
    // Trailing zeros are dropped from the sum: 1.50 + 2.50 gives "4", not "4.00".
    QTest::newRow("trailing zeros") << "1.50"
                                    << "2.50"
                                    << "4";
    QTest::newRow("negative") << "-3"
                              << "1.25"
                              << "-1.75";
    QTest::newRow("below one") << "-0.5"
                               << "0.25"
                               << "-0.25";
    // A 15-digit sum is still exact: 99999999999999.9 + 0.1 gives 100000000000000, with no
    // rounding.
    QTest::newRow("15 digits") << "99999999999999.9"
                               << "0.1"
                               << "100000000000000";
    QTest::newRow("exponent") << "1E3"
                              << "1"
                              << "";
    QTest::newRow("empty") << ""
                           << "1"
                           << "";
    QTest::newRow("text") << "二"
                          << "1"
                          << "";
  }
  void AddsDecimalTextsExactly() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, sum);
    const std::optional<QString> got = AddDecimalTexts(a, b);
    // value_or maps a refusal to an empty QString, matching the empty expected sums.
    QCOMPARE(got.value_or(QString()), sum);
  }
};

QTEST_MAIN(MergeTest)
#include "tst_merge.moc"
