// The invoice preview: its pages, its printed texts, the PDF's text, the
// command line against convert, and the window's dialog.
#include <xlsxwriter.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/InvoicePreviewDialog.h"
#include "app/SellerDialog.h"
#include "app/TmainForm.h"
#include "base/Codec.h"
#include "common/CliSupport.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "invoice/PolicyMark.h"
#include "preview/InvoicePainter.h"
#include "preview/PreviewPages.h"
#include "workflow/AppSettings.h"
#include "workflow/ShortNames.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// A file that cannot be opened gives an empty array, so checks such as startsWith then fail
// instead of stopping the test.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `text` without blanks: the PDF's text comes back with its own spacing
// ("总　计" as "总 计", "共 3 页" as "共3页").
QString Squeezed(QString text) {
  // Blanks are spaces, tabs and the ideographic space U+3000.
  static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{3000}]"));
  text.remove(blanks);
  return text;
}

// The PDF's text, one entry per page, lines as laid out, without blanks
// (pdftotext of poppler-utils).
QStringList PdfPages(const QString& path) {
  QProcess p;
  // -layout keeps the page's line arrangement, and "-" sends the UTF-8 text to standard output
  // instead of to a file.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                        QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  // Waits up to 60 seconds. On failure it returns an empty list, so the page-count comparisons
  // fail with the warning alongside.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    qWarning("pdftotext failed or is missing (poppler-utils; scripts/install-deps installs it)");
    return {};
  }
  // pdftotext separates pages with form feeds. The feed after the last page leaves an empty entry,
  // which is removed next.
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  for (QString& page : pages) page = Squeezed(page);
  return pages;
}

// Whether the page shows `text` (blanks aside).
bool Shows(const QString& page, const QString& text) { return page.contains(Squeezed(text)); }

// A line of `net` and `tax` cents at 13 % under `code`.
InvoiceLine Line(const QString& name, qint64 net_cents, qint64 tax_cents, int row,
                 const QString& code = QStringLiteral("1050201010000000000")) {
  // Quantity is 1, so the net unit price is the net itself in yuan with two decimals (10000 cents
  // gives "100.00"). The rate is 0.13 whatever tax is passed.
  InvoiceLine l;
  l.name = name;
  l.source_row = row;
  // Rows count from 2, so the list line index is the row minus 2.
  l.list_line = row - 2;
  l.code = code;
  l.unit = QStringLiteral("件");
  l.quantity = QStringLiteral("1");
  l.net_unit_price = QString::number(double(net_cents) / 100, 'f', 2);
  l.rate = QStringLiteral("0.13");
  l.rate_value = 0.13;
  // Ticks are taken as cents times 100 here and in the rest of this file. Gross is net plus tax,
  // and amount equals gross.
  l.net = Amount::FromTicks(net_cents * 100);
  l.tax = Amount::FromTicks(tax_cents * 100);
  l.gross = l.net + l.tax;
  l.amount = l.gross;
  return l;
}

// Fills every header field so the PDF checks can find each one.
InvoiceHeader Buyer() {
  InvoiceHeader h;
  h.BuyerName = QStringLiteral("东岭商贸有限公司");
  h.TaxNumber = QStringLiteral("91330000MA00000007");
  h.AddressPhone = QStringLiteral("东岭市人民路1号 555-0100");
  h.BankAccount = QStringLiteral("东岭银行人民路支行 1200-0001");
  h.Reviewer = QStringLiteral("张三");
  h.Payee = QStringLiteral("李四");
  h.Remark = QStringLiteral("合同号HT-2026-001");
  return h;
}

// Gives the seller and a single short name, 家具, for the desk code. Lines under that code print as
// "*家具*name", and other codes print their bare name.
PreviewOptions Options(PreviewLayout layout = PreviewLayout::kTaxControl) {
  PreviewOptions o;
  o.layout = layout;
  o.seller = {QStringLiteral("西山办公家具有限公司"), QStringLiteral("91330100MA2B3C4D5E"),
              QStringLiteral("西山市工业路8号 0571-5550123"),
              QStringLiteral("西山银行工业路支行 6222-0000-1111")};
  o.short_names = {{QStringLiteral("1050201010000000000"), QStringLiteral("家具")}};
  return o;
}

// An invoice of `count` lines of 100.00 + 13.00 each.
Invoice InvoiceOf(int count) {
  // Rows start at 2, and names run 货品1号, 货品2号, ….
  Invoice inv;
  inv.header = Buyer();
  for (int i = 0; i < count; ++i) {
    inv.lines.push_back(Line(QStringLiteral("货品%1号").arg(i + 1), 10000, 1300, i + 2));
  }
  return inv;
}

// Lines of pages, in order, with the invoice each belongs to.
std::vector<std::pair<int, int>> LinesDrawn(const std::vector<PreviewPage>& pages) {
  // Expands each page's run (first_line, line_count) into (invoice, line) pairs. Comparing the
  // pairs with the expected sequence shows that no line is skipped, repeated or out of order.
  std::vector<std::pair<int, int>> drawn;
  for (const PreviewPage& p : pages) {
    for (int i = 0; i < p.line_count; ++i) drawn.emplace_back(p.invoice, p.first_line + i);
  }
  return drawn;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // An empty text means the preview fonts are usable. Otherwise the message fails the whole
    // suite before anything is drawn.
    QVERIFY2(PreviewFontProblem().isEmpty(), qPrintable(PreviewFontProblem()));
  }

  // Every line is drawn once, in order; the paper invoice holds 8 lines and
  // sends more to 销货清单 pages of 20; 数电 pages hold 17, the last (with the
  // totals) 11 and at least one.
  void PagesHoldEveryLineOnce() {
    // Every size from 0 to 90 lines is tried in both layouts. A 2-line invoice goes first, so page
    // numbers must also run on across invoices.
    for (const PreviewLayout layout : {PreviewLayout::kTaxControl, PreviewLayout::kShudian}) {
      for (int n = 0; n <= 90; ++n) {
        const std::vector<Invoice> invoices = {InvoiceOf(2), InvoiceOf(n)};
        const std::vector<PreviewPage> pages = LayOutPages(invoices, Options(layout));
        std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}};
        for (int i = 0; i < n; ++i) expected.emplace_back(1, i);
        const QByteArray where =
            QStringLiteral("layout %1, %2 lines").arg(int(layout)).arg(n).toUtf8();
        QVERIFY2(LinesDrawn(pages) == expected, where.constData());
        for (size_t s = 0; s < pages.size(); ++s) {
          const PreviewPage& p = pages[s];
          // sheet counts pages across all invoices from 1, while number and count are checked
          // against each other.
          QCOMPARE(p.sheet, int(s) + 1);
          QCOMPARE(p.sheets, int(pages.size()));
          QVERIFY2(p.number >= 1 && p.number <= p.count, where.constData());
          if (layout == PreviewLayout::kTaxControl) {
            const bool list = p.kind == PreviewPage::Kind::kList;
            // List pages are never empty. An invoice page may hold no lines when they all went to
            // the list.
            if (list) QVERIFY2(p.line_count >= 1 && p.line_count <= kListLineRows, where);
            if (!list) QVERIFY2(p.line_count <= kInvoiceLineRows, where.constData());
          } else {
            QCOMPARE(p.kind, PreviewPage::Kind::kInvoice);
            // The last 数电 page holds fewer lines because the totals take room.
            QVERIFY2(p.line_count <= (p.Last() ? kShudianLastLineRows : kShudianLineRows), where);
            // An empty invoice still gets a page with no lines. Otherwise every page carries at
            // least one line, so the last page never holds the totals alone.
            if (n > 0 || p.invoice == 0) QVERIFY2(p.line_count >= 1, where.constData());
          }
        }
        if (layout == PreviewLayout::kTaxControl) {
          // One invoice page each; the list pages follow theirs.
          const auto invoice_pages = std::count_if(
              pages.begin(), pages.end(),
              [](const PreviewPage& p) { return p.kind == PreviewPage::Kind::kInvoice; });
          QCOMPARE(int(invoice_pages), 2);
          QCOMPARE(pages[1].kind, PreviewPage::Kind::kInvoice);
          // Lines go to the list only when they exceed the invoice page's rows.
          QCOMPARE(pages[1].lines_on_list, n > kInvoiceLineRows);
          // Ceiling division: with kListLineRows at 20, n = 25 gives (25 + 19) / 20 = 2 list
          // pages, so 4 pages in all.
          const int list_pages = n > kInvoiceLineRows ? (n + kListLineRows - 1) / kListLineRows : 0;
          QCOMPARE(int(pages.size()), 2 + list_pages);
        }
      }
    }
  }

  // input is split on "|". For name it is code|name. For price it is the raw text. For rate and
  // tax it is rate|whether the sheet's mark counts (1 or 0)|zero-rate flag.
  void PrintedTexts_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("printed");
    QTest::newRow("short name") << "name"
                                << "1050201010000000000|办公桌"
                                << "*家具*办公桌";
    QTest::newRow("no short name") << "name"
                                   << "3040203000000000000|技术服务费"
                                   << "技术服务费";
    // A name that already carries the prefix is not prefixed again.
    QTest::newRow("own prefix kept") << "name"
                                     << "1050201010000000000|*家具*办公桌"
                                     << "*家具*办公桌";
    QTest::newRow("no code") << "name"
                             << "|办公桌"
                             << "办公桌";
    // Prices are rounded to eight decimals and trailing zeros dropped: 120.35398230 prints as
    // 120.3539823.
    QTest::newRow("price rounded") << "price"
                                   << "120.353982300884956"
                                   << "120.3539823";
    // Rounding can carry into the integer part: 0.999999999 becomes 1.00000000, printed "1".
    QTest::newRow("price carries") << "price"
                                   << "0.999999999"
                                   << "1";
    QTest::newRow("price half up") << "price"
                                   << "79.2035398230088496"
                                   << "79.20353982";
    // A 5 in the ninth decimal rounds away from zero: -12.345678905 gives -12.34567891.
    QTest::newRow("price negative") << "price"
                                    << "-12.345678905"
                                    << "-12.34567891";
    QTest::newRow("price whole") << "price"
                                 << "5"
                                 << "5";
    // A text with an exponent, and an empty one, are printed unchanged.
    QTest::newRow("price exponent") << "price"
                                    << "1.5E-7"
                                    << "1.5E-7";
    QTest::newRow("no price") << "price"
                              << ""
                              << "";
    QTest::newRow("13%") << "rate"
                         << "0.13|0|"
                         << "13%";
    QTest::newRow("1.5%") << "rate"
                          << "0.015|0|"
                          << "1.5%";
    // With the sheet's mark not counted, a zero rate prints 免税 whatever its flag is.
    QTest::newRow("zero: 免税 by default") << "rate"
                                           << "0|0|3"
                                           << "免税";
    // When the sheet's mark counts, flag 3 gives 0%, flag 2 gives 不征税 and a blank flag 免税.
    QTest::newRow("zero, sheet's mark 3") << "rate"
                                          << "0|1|3"
                                          << "0%";
    QTest::newRow("zero, sheet's mark 2") << "rate"
                                          << "0|1|2"
                                          << "不征税";
    QTest::newRow("zero, blank mark") << "rate"
                                      << "0|1|"
                                      << "免税";
    // The tax of a 免税 line prints as ***, while a 0% line prints 0.00.
    QTest::newRow("tax of 免税") << "tax"
                                 << "0|0|"
                                 << "***";
    QTest::newRow("tax of 0%") << "tax"
                               << "0|1|0"
                               << "0.00";
    QTest::newRow("tax of 13%") << "tax"
                                << "0.13|0|"
                                << "13.00";
  }
  void PrintedTexts() {
    QFETCH(QString, what);
    QFETCH(QString, input);
    QFETCH(QString, printed);
    InvoiceLine line = Line(QStringLiteral("办公桌"), 10000, 1300, 2);
    const QStringList parts = input.split(u'|');
    if (what == u"name") {
      line.code = parts[0];
      line.name = parts[1];
      QCOMPARE(PrintedItemName(line, Options()), printed);
    } else if (what == u"price") {
      line.net_unit_price = input;
      QCOMPARE(PrintedUnitPrice(line), printed);
    } else {
      // Sets up a line as the building step would: a zero rate clears the tax to a default Amount,
      // and the policy mark is decided from the rate, the flag and whether the sheet's mark
      // counts.
      line.rate_value = parts[0].toDouble();
      line.zero_rate = line.rate_value == 0;
      if (line.zero_rate) line.tax = Amount();
      line.zero_rate_flag = parts[2];
      line.policy = DecidePolicyMark(line.rate_value, QString(), line.zero_rate_flag, QString(),
                                     parts[1] == u"1");
      // Rate and tax cases share the same setup and differ only in the printing function.
      QCOMPARE(what == u"rate" ? PrintedRate(line) : PrintedTax(line), printed);
    }
  }

  // The PDF carries the buyer, the seller, every total with its words, the
  // remark and the mark on every page; over 8 lines, 详见销货清单 and the
  // list with 小计 on each page and 总计 on the last.
  void PdfShowsEveryBlock() {
    QTemporaryDir dir;
    std::vector<Invoice> invoices;
    Invoice small;
    small.header = Buyer();
    // Totals: net 1203.54 + 2830.19 = 4033.73, tax 156.46 + 169.81 = 326.27, gross 4360.00, shown
    // in words as 肆仟叁佰陆拾圆整.
    small.lines = {Line(QStringLiteral("办公桌"), 120354, 15646, 2),
                   Line(QStringLiteral("技术服务费"), 283019, 16981, 3,
                        QStringLiteral("3040203000000000000"))};
    // The merge note names the line by its position on the invoice (2) and the spreadsheet rows it
    // came from (3, 7, 9).
    small.lines[1].merged_source_rows = {3, 7, 9};
    invoices.push_back(small);
    // 25 lines exceed the invoice's 8, so the invoice page refers to the list, and the list takes
    // 20 + 5 lines.
    invoices.push_back(InvoiceOf(25));  // 2,500.00 + 325.00
    const QString path = dir.filePath(QStringLiteral("preview.pdf"));
    const InvoiceFileOutcome written = WriteInvoicesPdf(invoices, Options(), path);
    QCOMPARE(int(written.kind), int(InvoiceFileOutcome::Kind::kWritten));
    QCOMPARE(written.invoices, 2);
    const QStringList pages = PdfPages(path);
    QCOMPARE(pages.size(), 4);  // the invoice, the invoice with the list, two list pages
    for (const QString& page : pages) {
      // The draft mark, the buyer and the seller are repeated on every page, list pages included.
      QVERIFY(Shows(page, DraftMark()));
      QVERIFY(Shows(page, QStringLiteral("东岭商贸有限公司")));
      QVERIFY(Shows(page, QStringLiteral("西山办公家具有限公司")));
    }
    const QString& first = pages[0];
    for (const char* text :
         {"增值税普通发票", "91330000MA00000007", "东岭市人民路1号 555-0100",
          "东岭银行人民路支行 1200-0001", "91330100MA2B3C4D5E", "西山市工业路8号 0571-5550123",
          "西山银行工业路支行 6222-0000-1111", "*家具*办公桌", "技术服务费", "¥4033.73", "¥326.27",
          "¥4360.00", "肆仟叁佰陆拾圆整", "合同号HT-2026-001", "李四", "张三",
          "第2行由Excel第3、7、9行合并"}) {
      QVERIFY2(Shows(first, QString::fromUtf8(text)), text);
    }
    // Two lines fit on the invoice, so it must not refer to a list.
    QVERIFY(!Shows(first, QStringLiteral("详见销货清单")));
    const QString& second = pages[1];
    for (const char* text :
         {"（详见销货清单）", "¥2500.00", "¥325.00", "¥2825.00", "贰仟捌佰贰拾伍圆整"}) {
      QVERIFY2(Shows(second, QString::fromUtf8(text)), text);
    }
    // With the lines on the list, the invoice page itself names none of them.
    QVERIFY(!Shows(second, QStringLiteral("货品1号")));
    // List pages: 20 lines then 5; 小计 of each, 总计 on the last only.
    QVERIFY(Shows(pages[2], QStringLiteral("销售货物或者提供应税劳务、服务清单")));
    QVERIFY(Shows(pages[2], QStringLiteral("*家具*货品20号")));
    QVERIFY(!Shows(pages[2], QStringLiteral("货品21号")));
    // The first list page's 小计 is 20 × 100.00 and 20 × 13.00.
    QVERIFY(Shows(pages[2], QStringLiteral("¥2000.00")));
    QVERIFY(Shows(pages[2], QStringLiteral("¥260.00")));
    QVERIFY(!Shows(pages[2], QStringLiteral("总　计")));
    QVERIFY(Shows(pages[3], QStringLiteral("*家具*货品25号")));
    // The second list page's 小计 for its 5 lines is 500.00.
    QVERIFY(Shows(pages[3], QStringLiteral("¥500.00")));
    QVERIFY(Shows(pages[3], QStringLiteral("总　计")));
    QVERIFY(Shows(pages[3], QStringLiteral("¥2500.00")));
    // "共 2 页" counts the list's own pages, not the document's.
    QVERIFY(Shows(pages[3], QStringLiteral("共 2 页")));
  }

  // 数电: 电子发票, every line on the invoice's own pages, the totals on the last.
  void ShudianPdfContinuesTheLines() {
    QTemporaryDir dir;
    std::vector<Invoice> invoices = {InvoiceOf(30)};
    // Only net and tax are negated. Totals become 29 × 100 − 100 = 2800.00 net and 29 × 13 − 13 =
    // 364.00 tax, 3164.00 in all.
    invoices[0].lines[29].net = -invoices[0].lines[29].net;  // a discount: -100.00
    invoices[0].lines[29].tax = -invoices[0].lines[29].tax;
    PreviewOptions options = Options(PreviewLayout::kShudian);
    options.invoice_type = ShudianInvoiceType::kSpecial;
    const QString path = dir.filePath(QStringLiteral("shudian.pdf"));
    QCOMPARE(int(WriteInvoicesPdf(invoices, options, path).kind),
             int(InvoiceFileOutcome::Kind::kWritten));
    const QStringList pages = PdfPages(path);
    // 30 lines need three pages, since two pages hold at most kShudianLineRows +
    // kShudianLastLineRows.
    QCOMPARE(pages.size(), 3);
    int shown = 0;
    for (int p = 0; p < pages.size(); ++p) {
      QVERIFY(Shows(pages[p], QStringLiteral("电子发票（增值税专用发票）")));
      QVERIFY(Shows(pages[p], DraftMark()));
      QVERIFY(!Shows(pages[p], QStringLiteral("销货清单")));
      // Pages are numbered within the invoice, with an ideographic space between the two parts.
      QVERIFY(Shows(pages[p], QStringLiteral("共 3 页　第 %1 页").arg(p + 1)));
      // The counts over all pages must add up to 30, so every line is drawn once.
      shown += int(pages[p].count(QRegularExpression(QStringLiteral("货品\\d+号"))));
      // 2,800.00 + 364.00 net of the discount.
      QCOMPARE(Shows(pages[p], QStringLiteral("¥3164.00")), p == 2);
      QCOMPARE(Shows(pages[p], QStringLiteral("叁仟壹佰陆拾肆圆整")), p == 2);
    }
    QCOMPARE(shown, 30);
    QVERIFY(Shows(pages[2], QStringLiteral("-100.00")));
    QVERIFY(Shows(pages[2], QStringLiteral("¥2800.00")));
  }

  // The PDF replaces a file as a whole; a target that cannot be written is
  // reported and left alone; nothing to draw is refused.
  void PdfWriteIsWholeOrNothing() {
    QTemporaryDir dir;
    const std::vector<Invoice> invoices = {InvoiceOf(3)};
    const QString path = dir.filePath(QStringLiteral("old.pdf"));
    // A file already at the target path must be replaced whole, not appended to.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    QCOMPARE(int(WriteInvoicesPdf(invoices, Options(), path).kind),
             int(InvoiceFileOutcome::Kind::kWritten));
    // The file starts with the PDF header and ends with its end marker, so only the new document
    // is in it.
    QVERIFY(ReadAll(path).startsWith("%PDF-"));
    QVERIFY(ReadAll(path).trimmed().endsWith("%%EOF"));

    // A folder named like a PDF cannot be written. The failure message names it, the folder stays,
    // and no other file is left behind in the directory.
    const QString folder = dir.filePath(QStringLiteral("a folder.pdf"));
    QVERIFY(QDir().mkdir(folder));
    const InvoiceFileOutcome refused = WriteInvoicesPdf(invoices, Options(), folder);
    QCOMPARE(int(refused.kind), int(InvoiceFileOutcome::Kind::kWriteFailed));
    QVERIFY(refused.message.contains(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.pdf")});

    // An empty invoice list is refused, and the PDF written earlier stays as it was.
    const InvoiceFileOutcome nothing = WriteInvoicesPdf({}, Options(), path);
    QCOMPARE(int(nothing.kind), int(InvoiceFileOutcome::Kind::kRefused));
    QVERIFY(ReadAll(path).startsWith("%PDF-"));
  }

  // The catalogue's short names: a code of ssflbm by its own JC, a code of
  // the later list only by its nearest parent's.
  void ShortNamesFromTheCatalogue() {
    // TestHome provides the data.dll catalogue that the short names are read from.
    TestHome home;
    Invoice inv;
    // The codes cover four cases: two with a short name of their own, one found only through a
    // parent, and an empty code.
    inv.lines = {Line(QStringLiteral("a"), 1, 0, 2, QStringLiteral("1050201010000000000")),
                 Line(QStringLiteral("b"), 1, 0, 3, QStringLiteral("1060102010000000000")),
                 Line(QStringLiteral("c"), 1, 0, 4, QStringLiteral("1030402040101010101")),
                 Line(QStringLiteral("d"), 1, 0, 5, QString())};
    const auto names = CatalogueShortNames(home.File(QStringLiteral("data.dll")), {inv});
    QCOMPARE(names.at(QStringLiteral("1050201010000000000")), QStringLiteral("家具"));
    QCOMPARE(names.at(QStringLiteral("1060102010000000000")), QStringLiteral("纸制品"));
    QVERIFY(!names.at(QStringLiteral("1030402040101010101")).isEmpty());
    // An empty code gets no entry at all.
    QCOMPARE(names.count(QString()), size_t(0));
    // Parents come nearest first, each with one more non-zero two-digit group cleared:
    // 10502010100… gives 10502010000…, then 10502000…, 10500000…, 10000000….
    QCOMPARE(ParentCodes(QStringLiteral("1050201010000000000")),
             (std::vector<QString>{
                 QStringLiteral("1050201000000000000"), QStringLiteral("1050200000000000000"),
                 QStringLiteral("1050000000000000000"), QStringLiteral("1000000000000000000")}));
    // No catalogue: names print without the prefix.
    QVERIFY(CatalogueShortNames(home.File(QStringLiteral("missing.dll")), {inv}).empty());
  }

  // The seller is kept in the settings file; a file that never had it stays
  // without it.
  void SellerSettingsRoundTrip() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tolvane.ini"));
    SettingsToSave values;
    values.code_version = QStringLiteral("30.0");
    // A first save without seller values must write no XFMC key.
    SaveSettings(ini, values);
    QVERIFY(!ReadAll(ini).contains("XFMC"));
    values.seller_name = QStringLiteral("西山办公家具有限公司");
    values.seller_tax_number = QStringLiteral("91330100MA2B3C4D5E");
    values.seller_address_phone = QStringLiteral("西山市工业路8号 0571-5550123");
    values.seller_bank_account = QStringLiteral("西山银行工业路支行 6222-0000-1111");
    SaveSettings(ini, values);
    // The seller's four fields come back exactly as they were saved.
    const AppSettings loaded = LoadSettings(ini, QString());
    QCOMPARE(loaded.seller_name, values.seller_name);
    QCOMPARE(loaded.seller_tax_number, values.seller_tax_number);
    QCOMPARE(loaded.seller_address_phone, values.seller_address_phone);
    QCOMPARE(loaded.seller_bank_account, values.seller_bank_account);
    // Cleared: the key stays, empty.
    values.seller_name.clear();
    SaveSettings(ini, values);
    // Saving a cleared name loads back as empty, not as the earlier value.
    QVERIFY(LoadSettings(ini, QString()).seller_name.isEmpty());
  }

  // preview draws exactly the invoices convert writes: the same split, the
  // same lines and totals; the seller goes into the PDF and nowhere else.
  void CliDrawsWhatConvertWrites_data() {
    // Each row's options are added to both the convert and the preview commands, so both split the
    // list the same way.
    QTest::addColumn<QStringList>("split");
    QTest::newRow("one invoice") << QStringList{};
    QTest::newRow("three lines each") << QStringList{"--max-lines", "3"};
    QTest::newRow("by the limit") << QStringList{"--split", "--limit-index", "0"};
  }
  void CliDrawsWhatConvertWrites() {
    QFETCH(QStringList, split);
    TestHome home;
    const QString workbook = home.File(QStringLiteral("清单.xlsx"));
    QList<QStringList> rows;
    // Seven desk lines with prices 100 + 37i and amounts twice that, matching a quantity of 2.
    // Different amounts let every split be checked by its totals.
    for (int i = 0; i < 7; ++i) {
      rows.append({QStringLiteral("办公桌%1").arg(i), "DK", "张", "#2",
                   QStringLiteral("#%1").arg(100 + 37 * i),
                   QStringLiteral("#%1").arg(2 * (100 + 37 * i)), "#0.13", "1050201010000000000",
                   ""});
    }
    test::WriteWorkbook(workbook, rows);
    QFile ini(home.File(QStringLiteral("tolvane.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The seller's name comes from the GBK-encoded settings file, while the tax number comes from
    // the preview command line.
    ini.write(EncodeGbk(QStringLiteral("[FPSetup]\r\nXFMC=西山办公家具有限公司\r\n")).bytes);
    ini.close();
    const QStringList common =
        QStringList{"--home", home.Path(), "--buyer-name", "东岭商贸有限公司"} + split;
    const QString xml = home.File(QStringLiteral("out.xml"));
    const auto converted = test::RunCli(QStringList{"convert", workbook, "-o", xml} + common);
    QCOMPARE(converted.exit_code, 0);
    const QString pdf = home.File(QStringLiteral("out.pdf"));
    const auto previewed = test::RunCli(QStringList{"preview", workbook, "--pdf", pdf,
                                                    "--seller-tax-number", "91330100MA2B3C4D5E"} +
                                        common);
    QVERIFY2(previewed.exit_code == 0, qPrintable(previewed.err));
    QVERIFY(previewed.out.contains(QStringLiteral("PDF已生成")));

    const QString file = DecodeGb18030(ReadAll(xml));
    // The seller must not reach convert's XML.
    QVERIFY(!file.contains(QStringLiteral("西山")));
    const QStringList pages = PdfPages(pdf);
    // One page per invoice here (no invoice has more than 8 lines).
    const QStringList bills = file.split(QStringLiteral("<Fp>")).mid(1);
    QCOMPARE(pages.size(), bills.size());
    static const QRegularExpression name(QStringLiteral("<Spmc>(.*)</Spmc>"));
    static const QRegularExpression net(QStringLiteral("<Je>(.*)</Je>"));
    static const QRegularExpression tax(QStringLiteral("<Se>(.*)</Se>"));
    for (int i = 0; i < bills.size(); ++i) {
      qint64 net_cents = 0, tax_cents = 0;
      // Amounts are summed in whole cents with qRound64, so the floating-point parsing cannot
      // drift from the printed totals.
      for (auto m = net.globalMatch(bills[i]); m.hasNext();) {
        net_cents += qRound64(m.next().captured(1).toDouble() * 100);
      }
      for (auto m = tax.globalMatch(bills[i]); m.hasNext();) {
        tax_cents += qRound64(m.next().captured(1).toDouble() * 100);
      }
      const auto yuan = [](qint64 cents) { return Amount::FromTicks(cents * 100); };
      const QString& page = pages[i];
      QVERIFY(Shows(page, PrintedYuan(yuan(net_cents))));
      QVERIFY(Shows(page, PrintedYuan(yuan(tax_cents))));
      QVERIFY(Shows(page, PrintedYuan(yuan(net_cents + tax_cents))));
      int lines = 0;
      // Every <Spmc> name of the invoice must be on its page with the short-name prefix.
      for (auto m = name.globalMatch(bills[i]); m.hasNext(); ++lines) {
        QVERIFY(Shows(page, QStringLiteral("*家具*") + m.next().captured(1)));
      }
      // All names start with 办公桌, so this count equals the number of lines drawn. The page
      // therefore holds exactly the invoice's lines.
      QCOMPARE(int(page.count(QStringLiteral("*家具*办公桌"))), lines);
      QVERIFY(Shows(page, QStringLiteral("西山办公家具有限公司")));
      QVERIFY(Shows(page, QStringLiteral("91330100MA2B3C4D5E")));
      QVERIFY(Shows(page, QStringLiteral("东岭商贸有限公司")));
    }
  }

  // What convert would refuse is not drawn either; a PDF option is required.
  void CliRefusesWhatConvertRefuses() {
    TestHome home;
    const QString workbook = home.File(QStringLiteral("清单.xlsx"));
    // The tax code is empty, which convert refuses, so preview must refuse too.
    test::WriteWorkbook(workbook, {{"办公桌", "", "张", "#1", "#100", "#100", "#0.13", "", ""}});
    const QString pdf = home.File(QStringLiteral("out.pdf"));
    const auto refused = test::RunCli({"preview", workbook, "--pdf", pdf, "--home", home.Path()});
    // A refusal exits with 1 and writes no PDF.
    QCOMPARE(refused.exit_code, 1);
    QVERIFY(!QFile::exists(pdf));
    const auto usage = test::RunCli({"preview", workbook, "--home", home.Path()});
    // Leaving out --pdf is a usage error: exit 2, with the option named on stderr.
    QCOMPARE(usage.exit_code, 2);
    QVERIFY(usage.err.contains(QStringLiteral("--pdf")));
    // convert takes no seller: it never reaches the file.
    QCOMPARE(
        test::RunCli({"convert", workbook, "--seller-name", "x", "--home", home.Path()}).exit_code,
        2);
  }

  // The window's 预览: the drawing page by page, 保存为PDF through the
  // interaction, 打印 into the printer the question set up; the seller from
  // 销售方信息….
  void WindowPreviewSavesAndPrints() {
    ScriptedInteraction ui;
    TestHome home;
    TmainForm form(ui, AppPaths::Resolve(home.Path(), QString()));
    // The handler runs when the seller dialog opens. The padded name must come back trimmed, as
    // the hook checks below.
    form.Dialogs().On<SellerDialog>([](SellerDialog& d) {
      Find<QLineEdit>(d, "Edit_XFMC")->setText(QStringLiteral(" 西山办公家具有限公司 "));
      d.accept();
    });
    Find<QPushButton>(form, "btn_XFXX")->click();
    // The proposed save name is derived from this workbook name ("三月-预览.pdf").
    Find<QLineEdit>(form, "edReadFilename")->setText(QStringLiteral("/data/单据/三月.xlsx"));
    Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QStringLiteral("东岭商贸有限公司"));
    SalesList& list = form.List();
    // 12 lines of 113.00 give 1356.00 in all. 12 lines exceed the invoice's 8, so one list page
    // follows.
    list.BeginBulkUpdate();
    list.SetLineCount(12);
    for (int i = 0; i < 12; ++i) {
      list.SetValue(i, kSeq, i + 1);
      list.SetValue(i, kGoodsName, QStringLiteral("办公桌%1").arg(i));
      list.SetValue(i, kAmount, QStringLiteral("113.00"));
      list.SetValue(i, kTaxRate, QStringLiteral("0.13"));
      list.SetValue(i, kTaxCode, QStringLiteral("1050201010000000000"));
    }
    list.EndBulkUpdate();
    Find<QComboBox>(form, "Combo_FPLX")->setCurrentIndex(1);
    QTemporaryDir out;
    const QString saved = out.filePath(QStringLiteral("预览.pdf"));
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    int pages = 0;
    QString proposed;
    // The hook is handed the dialog while ShowInvoicePreview has it open, so every check and click
    // below happens inside that call.
    form.SetPreviewHook([&](QDialog& d) {
      auto& dialog = static_cast<InvoicePreviewDialog&>(d);
      pages = int(dialog.Pages().size());
      QCOMPARE(dialog.Tree()->topLevelItemCount(), 1);
      QCOMPARE(dialog.Options().seller.name, QStringLiteral("西山办公家具有限公司"));
      QCOMPARE(dialog.Options().invoice_type, ShudianInvoiceType::kSpecial);
      // On the first page "previous" is disabled. After one "next", page index 1 is the last, so
      // "next" is disabled too.
      QVERIFY(!Find<QPushButton>(dialog, "preview_previous")->isEnabled());
      Find<QPushButton>(dialog, "preview_next")->click();
      QCOMPARE(dialog.CurrentPage(), 1);
      QVERIFY(!Find<QPushButton>(dialog, "preview_next")->isEnabled());
      QVERIFY(!dialog.grab().isNull());
      // The save answer is queued before the PDF button is clicked, because the button asks for
      // it.
      ui.AnswerSaveFile(saved);
      Find<QPushButton>(dialog, "preview_pdf")->click();
      // Printing goes into a PDF file, so its pages can be read back with pdftotext.
      dialog.SetPrinterQuestion([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
      });
      Find<QPushButton>(dialog, "preview_print")->click();
      // 数电: the same lines continued on a second page, no list.
      Find<QComboBox>(dialog, "preview_layout")->setCurrentIndex(1);
      QCOMPARE(int(dialog.Pages().size()), 2);
      for (const PreviewPage& page : dialog.Pages())
        QCOMPARE(page.kind, PreviewPage::Kind::kInvoice);
      // Keeps the name proposed by the last save-file question.
      for (const auto& call : ui.Calls()) {
        if (call.kind == u"SaveFile") proposed = call.proposed_name;
      }
    });
    form.ShowInvoicePreview();
    // pages was taken before the layout switch: the invoice and its list page.
    QCOMPARE(pages, 2);  // the invoice and one list page
    QVERIFY2(proposed.contains(QStringLiteral("三月-预览.pdf")), qPrintable(proposed));
    QVERIFY(ui.Texts(QStringLiteral("Information")).value(0).contains(QStringLiteral("PDF已生成")));
    const QStringList text = PdfPages(saved);
    QCOMPARE(text.size(), 2);
    QVERIFY(Shows(text[0], QStringLiteral("增值税专用发票")));
    QVERIFY(Shows(text[0], QStringLiteral("西山办公家具有限公司")));
    QVERIFY(Shows(text[0], QStringLiteral("（详见销货清单）")));
    QVERIFY(Shows(text[0], QStringLiteral("¥1356.00")));
    QVERIFY(Shows(text[1], QStringLiteral("*家具*办公桌11")));
    // The print ran before the layout switch, so it also has the invoice and its list page.
    QCOMPARE(PdfPages(printed).size(), 2);
    QVERIFY(Shows(PdfPages(printed)[0], QStringLiteral("壹仟叁佰伍拾陆圆整")));
  }
};

QTEST_MAIN(PreviewTest)
#include "tst_preview.moc"
