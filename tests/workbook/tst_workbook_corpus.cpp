// The first reader against real workbooks from other spreadsheet libraries'
// test suites, with reference readings made by other readers (see the
// corpus README): the same cell texts wherever a reference exists, and on
// every file a result or a WorkbookError, never a crash, hang or runaway memory.
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QtTest>
#include <cmath>

#include "base/Number.h"
#include "common/SheetText.h"
#include "common/TestHome.h"
#include "saleslist/workbook/Workbook.h"

using namespace tolvane;

namespace {

QString CorpusDir() { return tolvane::test::SharedDir() + QStringLiteral("corpus/spreadsheets/"); }

// Files whose reference reading we hold to be wrong, with the reason.
const QHash<QString, QString>& WrongReferences() {
  static const QHash<QString, QString> files = {
      // The reference keeps the escape _x000D_ as text: openpyxl 3.0.9 does
      // not decode _xHHHH_ escapes (README: "openpyxl leaves _x000D_
      // undecoded"). Excel shows a carriage return there, and so do we.
      {QStringLiteral("calamine__has_x000D_.xlsx"), QStringLiteral("_x000D_ left undecoded")},
      {QStringLiteral("roo__x000D.xlsx"), QStringLiteral("_x000D_ left undecoded")},
      {QStringLiteral("sheetjs__crlf.xlsx"), QStringLiteral("_x000D_ left undecoded")},
      // A1 holds the number 1.0E12 in a date format. openpyxl, failing to
      // make a date of it, wrote "#VALUE!"; the cell holds 1000000000000.
      {QStringLiteral("edr__Test_git_issue_14_InvalidOADate.xlsx"),
       QStringLiteral("a number beyond the date range read as #VALUE!")},
  };
  return files;
}

struct ManifestRow {
  QString file;
  QString expected;  // readable, encrypted, malformed, unsupported-format
  bool has_reference;
};

QList<ManifestRow> Manifest() {
  QList<ManifestRow> rows;
  QFile file(CorpusDir() + QStringLiteral("MANIFEST.tsv"));
  if (!file.open(QIODevice::ReadOnly)) return rows;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines.at(i).split('\t');
    if (fields.size() < 9) continue;
    rows.push_back({QString::fromUtf8(fields.at(0)), QString::fromUtf8(fields.at(7)),
                    fields.at(8).startsWith("yes")});
  }
  return rows;
}

QString Unescape(QStringView text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == u'\\' && i + 1 < text.size()) {
      const QChar c = text.at(++i);
      out.append(c == u't'   ? QChar(u'\t')
                 : c == u'r' ? QChar(u'\r')
                 : c == u'n' ? QChar(u'\n')
                             : c);
    } else {
      out.append(text.at(i));
    }
  }
  return out;
}

// Numbers are written differently (Python's "%.15g" against our 15-digit
// text) and dates come rounded to milliseconds: numbers compare by value.
bool SameText(const QString& ours, const QString& reference) {
  if (ours == reference) return true;
  const auto a = TryParseNumber(ours);
  const auto b = TryParseNumber(reference);
  if (!a || !b || ours.trimmed() != ours || reference.trimmed() != reference) return false;
  return std::fabs(*a - *b) <= 1e-8 + 1e-13 * std::fabs(*b);
}

qint64 PeakMemoryKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return 0;
}

}  // namespace

class TestWorkbookCorpus : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void referenceReadings_data();
  void referenceReadings();
  void everyFile_data();
  void everyFile();
  void halvesReadAsOne_data() { everyFile_data(); }
  void halvesReadAsOne();
  void cleanupTestCase();

 private:
  qint64 memory_at_start_ = 0;
  qint64 slowest_ms_ = 0;
  QString slowest_;
};

void TestWorkbookCorpus::initTestCase() {
  if (!QFile::exists(CorpusDir() + QStringLiteral("MANIFEST.tsv"))) {
    QSKIP("the spreadsheet corpus is not there");
  }
  memory_at_start_ = PeakMemoryKb();
}

void TestWorkbookCorpus::referenceReadings_data() {
  QTest::addColumn<QString>("file");
  for (const ManifestRow& row : Manifest()) {
    if (row.expected != u"readable" || !row.has_reference) continue;
    if (WrongReferences().contains(row.file)) continue;
    QTest::newRow(qPrintable(row.file)) << row.file;
  }
}

void TestWorkbookCorpus::referenceReadings() {
  QFETCH(QString, file);
  SheetData sheet;
  try {
    sheet = ReadFirstSheet(CorpusDir() + file);
  } catch (const WorkbookError& e) {
    QFAIL(qPrintable(e.Message()));
  }
  QFile reference(CorpusDir() + QStringLiteral("reference/") + file + QStringLiteral(".tsv"));
  QVERIFY(reference.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(reference.readAll()).split(u'\n');
  int compared = 0;
  QHash<quint64, bool> in_reference;
  for (int row = 0; row < lines.size(); ++row) {
    const QStringList fields = lines.at(row).split(u'\t');
    for (int col = 0; col < fields.size(); ++col) {
      const QString expected = Unescape(fields.at(col));
      if (expected.isEmpty()) continue;
      in_reference.insert((quint64(row) << 32) | quint32(col), true);
      const QString ours = sheet.Cell(row, col);
      if (!SameText(ours, expected)) {
        QFAIL(qPrintable(QStringLiteral("row %1, column %2: read \"%3\", reference \"%4\"")
                             .arg(row + 1)
                             .arg(col + 1)
                             .arg(ours, expected)));
      }
      ++compared;
    }
  }
  // Nothing read where the reference has nothing.
  QString extra;
  sheet.ForEachCell([&](int row, int col, QStringView text) {
    if (extra.isEmpty() && !in_reference.contains((quint64(row) << 32) | quint32(col))) {
      extra = QStringLiteral("row %1, column %2: \"%3\"").arg(row + 1).arg(col + 1).arg(text);
    }
  });
  QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("not in the reference: ") + extra));
  QCOMPARE(qsizetype(compared), sheet.CellCount());
}

void TestWorkbookCorpus::everyFile_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("expected");
  for (const ManifestRow& row : Manifest())
    QTest::newRow(qPrintable(row.file)) << row.file << row.expected;
}

void TestWorkbookCorpus::everyFile() {
  QFETCH(QString, file);
  QFETCH(QString, expected);
  QElapsedTimer timer;
  timer.start();
  QString error;
  qsizetype cells = 0;
  try {
    const SheetData sheet = ReadFirstSheet(CorpusDir() + file);
    cells = sheet.CellCount();
    // The extent holds every stored cell.
    sheet.ForEachCell([&](int row, int col, QStringView) {
      QVERIFY(row < sheet.RowCount() && col < sheet.ColumnCount());
    });
  } catch (const WorkbookError& e) {
    error = e.Message();
    QVERIFY(!error.isEmpty());
  }
  if (timer.elapsed() > slowest_ms_) {
    slowest_ms_ = timer.elapsed();
    slowest_ = file;
  }
  // Encrypted files and formats the first reader does not read are refused,
  // never read as something else.
  if (expected == u"encrypted") {
    QVERIFY2(error.contains(QStringLiteral("已加密")) || error.contains(QStringLiteral(".ods")),
             qPrintable(error.isEmpty() ? QStringLiteral("read %1 cells").arg(cells) : error));
  } else if (expected == u"unsupported-format") {
    QVERIFY2(!error.isEmpty(), qPrintable(QStringLiteral("read %1 cells").arg(cells)));
  }
}

// Every sheet part, however small, parsed in two halves at once where it
// can be: the same cells, or the same error, as in one piece.
void TestWorkbookCorpus::halvesReadAsOne() {
  QFETCH(QString, file);
  const test::HalvesReading reading =
      test::ReadBothWays([&] { return ReadFirstSheet(CorpusDir() + file); });
  QCOMPARE(reading.halves, reading.whole);
}

void TestWorkbookCorpus::cleanupTestCase() {
  qInfo("slowest file: %s, %lld ms", qPrintable(slowest_), slowest_ms_);
  // A file that makes the reader allocate by what it claims instead of what
  // it holds shows here: the whole corpus is 17 MB, and its largest sheet
  // part unpacks to 57 MB.
  const qint64 grown = PeakMemoryKb() - memory_at_start_;
  qInfo("peak memory grew by %lld KiB", grown);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine and pads every block;
  // there it reports any absurd allocation itself.
#else
  QVERIFY2(grown < 1024 * 1024, qPrintable(QString::number(grown)));
#endif
}

QTEST_GUILESS_MAIN(TestWorkbookCorpus)
#include "tst_workbook_corpus.moc"
