// The workbook readers on small files made to show one case each
// (tests/data/workbook/make_fixtures.py writes them).
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <random>

#include <gsf/gsf.h>
#include <sys/resource.h>

#include "common/SheetText.h"
#include "common/TestHome.h"
#include "saleslist/workbook/Container.h"
#include "saleslist/workbook/Workbook.h"
#include "saleslist/workbook/XlsxReader.h"
#include "saleslist/workbook/XmlScanner.h"

using namespace tolvane;
using tolvane::test::BuildBinDir;
using tolvane::test::HalvesReading;
using tolvane::test::ReadBothWays;
using tolvane::test::TestDataDir;

namespace {

// The per-cell character limit the readers enforce. Hostile rows go one past it, and accepted rows
// reach it exactly.
constexpr int kMaxCellCharsForTest = 32767;

// Fixtures lie in the workbook folder of the test data.
QString Fixture(const QString& name) { return TestDataDir() + QStringLiteral("workbook/") + name; }

// "C7" as row 6, column 2.
std::pair<int, int> Address(const QString& ref) {
  // Letters give the column in base 26 counting from 1, digits give the row from 1, and both are
  // made zero-based. "C7" gives column 3 and row 7, so {6, 2}; "AB2" gives 1*26+2 = 28, so {1,
  // 27}. Only upper-case letters give the right columns.
  int col = 0;
  int i = 0;
  while (i < ref.size() && ref.at(i).isLetter()) col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
  return {ref.mid(i).toInt() - 1, col - 1};
}

// Returns the WorkbookError's message, or an empty string when the read throws nothing; other
// exceptions pass through.
QString ReadError(const std::function<void()>& read) {
  try {
    read();
  } catch (const WorkbookError& e) {
    return e.Message();
  }
  return QString();
}

// The SpreadsheetML main namespace, given as the default namespace of each part written here.
const QByteArray kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook of one sheet, written here so that files of many megabytes of
// XML need no fixture: deflate makes them a few kilobytes.
struct Parts {
  QByteArray sheet_data;      // what goes inside <sheetData>
  QByteArray strings;         // what goes inside <sst>; no shared strings part when empty
  QByteArray workbook_extra;  // inside <workbook>, after <sheets>
};

// Writes a minimal package. The root relationships point to xl/workbook.xml, whose relationships
// name sheet1.xml as rId1 and sharedStrings.xml as rId2; rId2 is listed even when the strings part
// is left out. Returns the path, or an empty string when the file cannot be created.
QString WriteWorkbook(const QString& folder, const QString& name, const Parts& parts) {
  // gsf must be initialised before any of its objects are made.
  tolvane::wb::InitGsf();
  const QString path = folder + u'/' + name;
  std::vector<std::pair<const char*, QByteArray>> files;
  files.push_back({"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
                   "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                   "Target=\"xl/workbook.xml\"/></Relationships>"});
  files.push_back({"xl/workbook.xml",
                   "<workbook xmlns=\"" + kMainNs +
                       "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                       "</sheets>" +
                       parts.workbook_extra + "</workbook>"});
  files.push_back({"xl/_rels/workbook.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
                   "openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                   "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                   "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"});
  files.push_back({"xl/worksheets/sheet1.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<worksheet xmlns=\"" +
                       kMainNs + "\"><sheetData>" + parts.sheet_data + "</sheetData></worksheet>"});
  if (!parts.strings.isEmpty()) {
    files.push_back(
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + kMainNs + "\">" + parts.strings + "</sst>"});
  }
  GError* error = nullptr;
  GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
  if (!sink) return QString();
  GsfOutfile* zip = gsf_outfile_zip_new(sink, &error);
  for (const auto& [part, bytes] : files) {
    // Each part is deflated, so megabytes of repeated bytes take only a few kilobytes in the file.
    GsfOutput* child = gsf_outfile_new_child_full(zip, part, FALSE, "compression-level",
                                                  GSF_ZIP_DEFLATED, nullptr);
    gsf_output_write(child, size_t(bytes.size()), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(child);
    g_object_unref(child);
  }
  // The zip is closed before its sink, since closing it writes the archive's directory into the
  // sink.
  gsf_output_close(GSF_OUTPUT(zip));
  g_object_unref(zip);
  gsf_output_close(sink);
  g_object_unref(sink);
  return path;
}

// Nested("n", 2, "7") gives "<n><n>7</n></n>".
QByteArray Nested(const QByteArray& name, int depth, const QByteArray& inside = QByteArray()) {
  return QByteArray("<" + name + ">").repeated(depth) + inside +
         QByteArray("</" + name + ">").repeated(depth);
}

// The highest resident memory since the last reset, and the reset.
qint64 PeakMemoryKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // A line such as "VmHWM:   5120 kB" gives 5120. Returns -1 when the file or the line is
    // missing.
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}
bool ResetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  // Writing "5" to clear_refs resets VmHWM to the current resident size. Returns true only when
  // that one byte was written.
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Either name of the LibreOffice launcher on the PATH counts.
bool HaveOffice() {
  return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
         !QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty();
}

// Rows first to last, each with a shared string, a number and an inline string.
QByteArray SheetRows(int first, int last, bool numbered = true, const QByteArray& prefix = {}) {
  // SheetRows(4, 4) gives one row r="4": A4 is shared string 1 (4 % 3), B4 the number 4.25, C4 the
  // inline string 行4. Indexes stay within 0 to 2 and never reach the empty string at 3. Without
  // numbers, neither rows nor cells carry r; prefix goes before every element name.
  QByteArray rows;
  for (int r = first; r <= last; ++r) {
    const QByteArray n = QByteArray::number(r);
    const auto at = [&](const char* col) {
      return numbered ? QByteArray(" r=\"") + col + n + "\"" : QByteArray();
    };
    rows += "<" + prefix + "row" + (numbered ? " r=\"" + n + "\"" : QByteArray()) + ">";
    rows += "<" + prefix + "c" + at("A") + " t=\"s\"><" + prefix + "v>" +
            QByteArray::number(r % 3) + "</" + prefix + "v></" + prefix + "c>";
    rows += "<" + prefix + "c" + at("B") + "><" + prefix + "v>" + n + ".25</" + prefix + "v></" +
            prefix + "c>";
    rows += "<" + prefix + "c" + at("C") + " t=\"inlineStr\"><" + prefix + "is><" + prefix +
            "t>行" + n + "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
    rows += "</" + prefix + "row>";
  }
  return rows;
}

// Three strings and an empty one (index 3).
const QByteArray kStrings =
    "<sst><si><t>甲</t></si><si><t>乙</t></si><si><t>丙</t></si><si><t/></si></sst>";

// Blanks between the rows, so many that wherever the reader guesses the
// middle of the part, it guesses inside them: the first row tag after the
// guess is then the first one after the blanks.
QByteArray Blanks(const QByteArray& around) { return QByteArray(20 * around.size() + 4096, ' '); }
}  // namespace

// The tests run in declaration order. The slots after the two read-ahead ones are defined below
// the class.
class TestWorkbook : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Reading ahead on a thread hands over the same bytes in the same order, and
  // a source that fails does so at the reader, after the bytes before it.
  void readAheadKeepsBytesAndErrors_data() {
    // 256 * 1024 is the read-ahead block, so the rows end on a block end, just past one and well
    // past several.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fails");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("one byte") << 1 << false;
    QTest::newRow("exactly a block") << 256 * 1024 << false;
    QTest::newRow("many blocks and a bit") << 5 * 256 * 1024 + 7 << false;
    QTest::newRow("fails at once") << 0 << true;
    QTest::newRow("fails after blocks") << 3 * 256 * 1024 + 11 << true;
  }
  void readAheadKeepsBytesAndErrors() {
    QFETCH(int, size);
    QFETCH(bool, fails);
    // Bytes 0, 1, 2, ... in pieces of odd sizes, then the end or an error.
    class Counting : public wb::ByteSource {
     public:
      Counting(qsizetype size, bool fails) : size_(size), fails_(fails) {}
      qsizetype Read(char* out, qsizetype max) override {
        // At the end, the source throws for failing rows and returns 0 otherwise, so an error
        // comes only after all size bytes.
        if (done_ == size_) {
          if (fails_) throw WorkbookError(QStringLiteral("damaged"));
          return 0;
        }
        // Pieces are at most 70001 bytes, a size that matches neither the block nor the caller's
        // buffer.
        const qsizetype n = std::min({max, size_ - done_, qsizetype(70001)});
        // Byte i is i % 251. Since 251 does not divide the block size, a block that is lost,
        // repeated or swapped shows as a wrong byte.
        for (qsizetype i = 0; i < n; ++i) out[i] = char((done_ + i) % 251);
        done_ += n;
        return n;
      }

     private:
      qsizetype size_;
      bool fails_;
      qsizetype done_ = 0;
    } source(size, fails);
    wb::ReadAheadSource ahead(source);
    QByteArray got;
    QString error;
    try {
      // An odd buffer size, so the caller's reads cut across the source's pieces and the blocks.
      char buffer[4099];
      while (const qsizetype n = ahead.Read(buffer, sizeof buffer)) got.append(buffer, n);
    } catch (const WorkbookError& e) {
      error = e.Message();
    }
    // Every byte before the failure arrives before the error is thrown.
    QCOMPARE(got.size(), qsizetype(size));
    for (qsizetype i = 0; i < got.size(); ++i) {
      // Stops at the first wrong byte instead of comparing arrays that can hold more than a
      // megabyte.
      if (got[i] != char(i % 251)) QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
    }
    QCOMPARE(error, fails ? QStringLiteral("damaged") : QString());
  }

  // A reader that stops early (a damaged sheet) ends the thread, which may be
  // waiting for room, without reading the rest.
  void readAheadStopsWithItsReader() {
    class Endless : public wb::ByteSource {
     public:
      qsizetype Read(char* out, qsizetype max) override {
        // Every read fills the whole request, so the source never ends by itself.
        std::memset(out, 'x', size_t(max));
        reads_.fetch_add(1);
        return max;
      }
      std::atomic<int> reads_{0};
    } source;
    {
      // Destroying ahead at the end of this block must end its thread, even while that thread
      // waits for the reader to make room.
      wb::ReadAheadSource ahead(source);
      char buffer[16];
      QCOMPARE(ahead.Read(buffer, sizeof buffer), qsizetype(16));
    }
    const int reads = source.reads_.load();
    // Fewer than 16 reads of the source in all show that the thread stopped rather than reading
    // on. reads_ is atomic because that thread counts it.
    QVERIFY2(reads < 16, qPrintable(QString::number(reads)));
  }

  // Each case is defined below and reads its own fixtures.
  void cellText_data();
  void cellText();
  void extent_data();
  void extent();
  void formatDecidesNotExtension_data();
  void formatDecidesNotExtension();
  void unreadable_data();
  void unreadable();
  void sheetDataStorage();
  void scannedText_data();
  void scannedText();
  void blockBoundaries_data();
  void blockBoundaries();
  void hostileStructure_data();
  void hostileStructure();
  void hugeCellCostsNoMemory();
  void halvesReadAsOne_data();
  void halvesReadAsOne();
  void halvesOfRandomSheets();
  void halvesOfAPackage();
  void hostileNotHandedToFallback_data();
  void hostileNotHandedToFallback();
  void firstRowWithoutText_data();
  void firstRowWithoutText();
  void cliSheet_data();
  void cliSheet();
  void cliOutOfMemory();
  void fallback_data();
  void fallback();
  void fallbackWithoutOffice();
  void fallbackRefusesForeignFiles();
  void signalEndsTheFallback_data();
  void signalEndsTheFallback();
};

void TestWorkbook::cellText_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("cell");
  QTest::addColumn<QString>("text");
  // Row names read "file cell", such as "cell-types.xlsx D1".
  const auto row = [](const char* file, const char* cell, const QString& text) {
    QTest::addRow("%s %s", file, cell)
        << QString::fromLatin1(file) << QString::fromLatin1(cell) << text;
  };
  // Row 3 shows how numbers become text: up to 15 significant digits, with E notation for large
  // and small values, as in 1.23456789012346E17 and 1E-7.
  const char* x = "cell-types.xlsx";
  row(x, "A1", QStringLiteral("名称"));
  row(x, "B1", QStringLiteral("Rich text"));    // runs joined
  row(x, "C1", QStringLiteral("東京"));         // phonetic run left out
  row(x, "D1", QStringLiteral("a\rb\tc"));      // _xHHHH_ decoded
  row(x, "E1", QStringLiteral("_x000D_"));      // _x005F_ escapes the escape
  row(x, "F1", QString());                      // empty shared string
  row(x, "G1", QStringLiteral(" lead 和尾"));   // spaces kept
  row(x, "A2", QStringLiteral("内联文本"));     // inline string, runs, no phonetic
  row(x, "B2", QStringLiteral("公式文本"));     // cached text result
  row(x, "C2", QStringLiteral("3"));            // cached number result
  row(x, "D2", QStringLiteral("TRUE"));         // cached boolean result
  row(x, "E2", QStringLiteral("#DIV/0!"));      // cached error result
  row(x, "F2", QString());                      // formula without a cached value
  row(x, "G2", QStringLiteral("FALSE"));        // boolean constant
  row(x, "H2", QStringLiteral("line\nbreak"));  // escape in a cached text result
  row(x, "I2", QStringLiteral("in\tline"));     // escape in an inline string
  row(x, "A3", QStringLiteral("1234.567"));
  row(x, "B3", QStringLiteral("0.13"));         // formatted as 13.00 %
  row(x, "C3", QStringLiteral("1.050201E18"));  // a 19-digit code typed as number
  row(x, "D3", QStringLiteral("1E-7"));
  row(x, "E3", QStringLiteral("44197"));                // ISO date as its serial
  row(x, "F3", QStringLiteral("1.23456789012346E17"));  // 15 significant digits
  row(x, "G3", QStringLiteral("0.3"));                  // binary noise rounded away
  row(x, "H3", QStringLiteral("-42"));
  row(x, "I3", QStringLiteral("44197.5"));
  row(x, "A5", QString());   // formatting only
  row(x, "Z99", QString());  // beyond the sheet

  // A cell without r takes the next column in its row; a row without r takes the next row.
  const char* n = "no-references.xlsx";
  row(n, "A1", QStringLiteral("a"));
  row(n, "B1", QStringLiteral("1"));  // a cell without r follows the previous one
  row(n, "B3", QStringLiteral("2"));
  row(n, "C3", QStringLiteral("3"));
  row(n, "A4", QStringLiteral("4"));  // a row without r follows the previous row

  // Where a cell comes twice, the later one decides, even when it holds no value.
  const char* o = "out-of-order.xlsx";
  row(o, "A1", QStringLiteral("1"));
  row(o, "B1", QStringLiteral("first"));
  row(o, "C1", QStringLiteral("5"));
  row(o, "B2", QStringLiteral("new"));  // the later of two cells counts
  row(o, "C2", QString());              // ... also when it only carries formatting
  row(o, "A3", QStringLiteral("3"));

  row("giant-dimension.xlsx", "A1", QStringLiteral("top"));
  // Address gives {1048575, 16382} here, since X, F, C give 24*676 + 6*26 + 3 = 16383.
  row("giant-dimension.xlsx", "XFC1048576", QStringLiteral("7"));
  row("backslash-names.xlsx", "A1", QStringLiteral("反斜杠"));
  row("backslash-names.xlsx", "B1", QStringLiteral("2.5"));
  // The first sheet in workbook order that is neither a chart sheet nor a
  // macro sheet, wherever its part lies.
  row("sheet-order.xlsx", "A1", QStringLiteral("第一个工作表"));

  // The BIFF8 fixture holds one cell for each record type named in the comments.
  const char* b = "biff8-types.xls";
  row(b, "A1", QStringLiteral("品名"));
  row(b, "B1", QStringLiteral("Rich text"));
  row(b, "C1", QStringLiteral("東京"));
  // Strings of the SST that go on in CONTINUE records, switching between
  // 8-bit and 16-bit characters there.
  row(b, "D1", QStringLiteral("abcdefghij中文后缀"));
  row(b, "E1", QStringLiteral("税收分类编码xyzxyzxyz"));
  row(b, "F1", QString());
  row(b, "G1", QStringLiteral("last string ends the table"));
  row(b, "H1", QStringLiteral("标签Label"));  // LABEL
  row(b, "A2", QStringLiteral("1234.567"));   // NUMBER
  row(b, "B2", QStringLiteral("0.13"));       // RK, hundredths
  row(b, "C2", QStringLiteral("-7"));         // RK, integer
  row(b, "D2", QStringLiteral("2.5"));        // RK, shortened double
  row(b, "E2", QStringLiteral("1.050201E18"));
  row(b, "A3", QStringLiteral("1"));  // MULRK
  row(b, "B3", QStringLiteral("12.34"));
  row(b, "C3", QStringLiteral("1000000"));
  row(b, "D3", QStringLiteral("0.5"));
  row(b, "A4", QStringLiteral("TRUE"));  // BOOLERR
  row(b, "B4", QStringLiteral("#DIV/0!"));
  row(b, "C4", QStringLiteral("#N/A"));
  row(b, "A5", QStringLiteral("3"));         // FORMULA, number
  row(b, "B5", QStringLiteral("公式文本"));  // FORMULA, then SHRFMLA, then STRING
  row(b, "C5", QStringLiteral("TRUE"));
  row(b, "D5", QStringLiteral("#DIV/0!"));
  row(b, "E5", QString());                                                  // empty text result
  row(b, "F5", QString(30, u'x') + QStringLiteral("长文本").repeated(10));  // STRING + CONTINUE
  row(b, "G5", QString());  // its STRING record never came
  row(b, "A7", QString());  // BLANK

  // A BIFF5 file whose text is in code page 936, which must be decoded to Unicode.
  const char* g = "biff5-gbk.xls";
  row(g, "A1", QStringLiteral("货物名称"));  // LABEL in code page 936
  row(g, "B1", QStringLiteral("Spec"));
  row(g, "A2", QStringLiteral("0.13"));
  row(g, "B2", QStringLiteral("100"));
  row(g, "C2", QStringLiteral("计算结果"));  // the cached result, not what the formula gives now
}

void TestWorkbook::cellText() {
  QFETCH(QString, file);
  QFETCH(QString, cell);
  QFETCH(QString, text);
  const SheetData sheet = ReadFirstSheet(Fixture(file));
  // Address is zero-based, and a cell that is not stored reads as an empty string.
  const auto [row, col] = Address(cell);
  QCOMPARE(sheet.Cell(row, col), text);
}

// rows and columns give the sheet's extent; stored counts only the cells that hold text.
void TestWorkbook::extent_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("stored");
  // Formatting-only cells (K6 here, BLANK/MULBLANK in the .xls) count for
  // the extent; a row element without cells does not.
  QTest::newRow("xlsx formatted cells") << "cell-types.xlsx" << 6 << 11 << 23;
  // In no-references, A4 gives 4 rows and C3 gives 3 columns; A1, B1, B3, C3 and A4 are the 5
  // stored cells.
  QTest::newRow("xlsx without references") << "no-references.xlsx" << 4 << 3 << 5;
  // In out-of-order, C2 was emptied by its later copy, leaving A1, B1, C1, B2 and A3.
  QTest::newRow("xlsx out of order") << "out-of-order.xlsx" << 3 << 3 << 5;
  // All of Excel's grid at the cost of two cells.
  QTest::newRow("xlsx giant extent") << "giant-dimension.xlsx" << 1048576 << 16384 << 2;
  QTest::newRow("xlsx backslashes") << "backslash-names.xlsx" << 1 << 2 << 2;
  QTest::newRow("xlsx sheet order") << "sheet-order.xlsx" << 1 << 1 << 1;
  // DIMENSION claims 65536 x 256: only the cells count.
  QTest::newRow("biff8") << "biff8-types.xls" << 7 << 10 << 24;
  QTest::newRow("biff8 plain") << "biff8-plain.xls" << 3 << 3 << 7;
  QTest::newRow("biff5") << "biff5-gbk.xls" << 2 << 3 << 5;
}

void TestWorkbook::extent() {
  QFETCH(QString, file);
  QFETCH(int, rows);
  QFETCH(int, columns);
  QFETCH(int, stored);
  const SheetData sheet = ReadFirstSheet(Fixture(file));
  QCOMPARE(sheet.RowCount(), rows);
  QCOMPARE(sheet.ColumnCount(), columns);
  QCOMPARE(sheet.CellCount(), stored);
}

void TestWorkbook::formatDecidesNotExtension_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("as");
  QTest::newRow("xls named .xlsx") << "biff8-plain.xls"
                                   << "renamed.xlsx";
  QTest::newRow("xlsx named .xls") << "no-references.xlsx"
                                   << "renamed.xls";
  QTest::newRow("xlsx without extension") << "cell-types.xlsx"
                                          << "renamed";
}

// The reader must choose the format by content: a copy under another name reads the same as the
// fixture.
void TestWorkbook::formatDecidesNotExtension() {
  QFETCH(QString, file);
  QFETCH(QString, as);
  QTemporaryDir dir;
  const QString copy = dir.filePath(as);
  QVERIFY(QFile::copy(Fixture(file), copy));
  const SheetData original = ReadFirstSheet(Fixture(file));
  const SheetData renamed = ReadFirstSheet(copy);
  // The counts are checked first, so any cell the renamed copy adds fails here.
  QCOMPARE(renamed.RowCount(), original.RowCount());
  QCOMPARE(renamed.ColumnCount(), original.ColumnCount());
  QCOMPARE(renamed.CellCount(), original.CellCount());
  QVERIFY(original.CellCount() > 0);
  // Each stored cell of the original must read the same in the copy.
  original.ForEachCell([&](int row, int col, QStringView text) {
    QCOMPARE(renamed.Cell(row, col), text.toString());
  });
}

void TestWorkbook::unreadable_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("reason");
  // The three reasons shared by several rows: damaged, encrypted, and not an Excel workbook.
  const QString damaged = QStringLiteral("文件不完整或已损坏");
  const QString encrypted = QStringLiteral("文件已加密");
  const QString foreign = QStringLiteral("不是Excel工作簿");
  QTest::newRow("xlsx cut short") << "truncated.xlsx" << damaged;
  QTest::newRow("xlsx sheet part cut short") << "cut-sheet-part.xlsx" << damaged;
  QTest::newRow("xlsx string index out of range") << "bad-string-index.xlsx" << damaged;
  QTest::newRow("zip without a workbook") << "zip-not-workbook.xlsx" << foreign;
  QTest::newRow("encrypted package") << "encrypted-package.xlsx" << encrypted;
  QTest::newRow("xls with FILEPASS") << "biff8-filepass.xls" << encrypted;
  QTest::newRow("xls compound file cut short") << "truncated.xls" << damaged;
  QTest::newRow("xls stream ending inside a record") << "cut-record.xls" << damaged;
  QTest::newRow("xls error code that is none") << "bad-error-code.xls" << damaged;
  QTest::newRow("compound file of another kind") << "word-document.xls" << foreign;
  QTest::newRow("text file") << "text-file.xls" << foreign;
  QTest::newRow("Excel 4.0") << "excel4.xls" << QStringLiteral("Excel 4.0");
  QTest::newRow("missing file") << "no-such-file.xlsx" << QStringLiteral("无法打开文件");
}

void TestWorkbook::unreadable() {
  QFETCH(QString, file);
  QFETCH(QString, reason);
  const QString message = ReadError([&] { ReadFirstSheet(Fixture(file)); });
  // The message must give the reason and name the file.
  QVERIFY2(message.contains(reason), qPrintable(message));
  QVERIFY2(message.contains(file), qPrintable(message));
}

void TestWorkbook::sheetDataStorage() {
  // The import's own tests build sheets by hand: the storage must behave as
  // a plain map whatever the order of the cells.
  SheetData sheet;
  sheet.SetCell(5, 2, QStringLiteral("c"));
  sheet.SetCell(0, 0, QStringLiteral("a"));
  sheet.SetCell(5, 0, QStringLiteral("b"));
  sheet.SetCell(0, 0, QStringLiteral("A"));  // replaced
  sheet.SetCell(3, 7, QString());            // widens the extent, stores nothing
  // The extent grows to the largest indexes set. Row 5 gives 6 rows, and column 7, though its cell
  // is empty, gives 8 columns.
  QCOMPARE(sheet.RowCount(), 6);
  QCOMPARE(sheet.ColumnCount(), 8);
  // Only three cells hold text: the replaced cell counts once and the empty one not at all.
  QCOMPARE(sheet.CellCount(), 3);
  QCOMPARE(sheet.Cell(0, 0), QStringLiteral("A"));
  QCOMPARE(sheet.Cell(5, 0), QStringLiteral("b"));
  QCOMPARE(sheet.Cell(5, 1), QString());
  // A negative index reads as empty rather than failing.
  QCOMPARE(sheet.Cell(-1, 0), QString());
  QStringList seen;
  sheet.ForEachCell([&](int row, int col, QStringView text) {
    seen << QStringLiteral("%1,%2=%3").arg(row).arg(col).arg(text);
  });
  // ForEachCell goes row by row and column by column, whatever order the cells were set in.
  QCOMPARE(seen, QStringList({"0,0=A", "5,0=b", "5,2=c"}));
  sheet.SetCell(5, 0, QString());  // emptied
  QCOMPARE(sheet.Cell(5, 0), QString());
  // Setting a cell to empty removes it, so three stored cells become two.
  QCOMPARE(sheet.CellCount(), 2);
  sheet.SetExtent(2, 2);
  QCOMPARE(sheet.RowCount(), 2);
  // SetExtent changes only the reported extent; the cell at row 5 stays readable.
  QCOMPARE(sheet.Cell(5, 2), QStringLiteral("c"));
}

// Each row puts one cell's XML into row 1. When strings is not empty, it becomes the body of the
// shared strings part.
void TestWorkbook::scannedText_data() {
  QTest::addColumn<QByteArray>("cell");  // the XML of cell A1
  QTest::addColumn<QByteArray>("strings");
  QTest::addColumn<QString>("text");
  const QByteArray none;
  const QString long_text = QString(kMaxCellCharsForTest, u'长');
  QTest::newRow("entities") << QByteArray(
                                   "<c r=\"A1\" t=\"str\"><v>&lt;a&gt; &amp; &quot;&apos;"
                                   "&#20013;&#x6587;&#x1F600;</v></c>")
                            << none << QStringLiteral("<a> & \"'中文😀");
  // Raw \r\n and \r become \n, as XML line ends do, while the reference &#13; keeps its \r.
  QTest::newRow("line ends") << QByteArray("<c r=\"A1\" t=\"str\"><v>a\r\nb\rc&#13;d</v></c>")
                             << none << QStringLiteral("a\nb\nc\rd");
  // CDATA is taken as written, and comments are dropped.
  QTest::newRow("CDATA and comments")
      << QByteArray("<c r=\"A1\" t=\"str\"><v>a<!-- x --><![CDATA[<b>&amp;]]>c</v></c>") << none
      << QStringLiteral("a<b>&amp;c");
  // The text of any element inside v counts; the formula f does not.
  QTest::newRow("text below child elements of v")
      << QByteArray("<c r=\"A1\"><v>1<x>2</x>3</v><f>4</f></c>") << none << QStringLiteral("123");
  QTest::newRow("prefixed names") << QByteArray("<x:c r=\"A1\" t=\"inlineStr\" xmlns:x=\"" +
                                                kMainNs + "\"><x:is><x:t>p</x:t></x:is></x:c>")
                                  << none << QStringLiteral("p");
  // B1 is self-closing and holds nothing. A1 names index " 1 " with its spaces trimmed; that
  // string's runs "o" and "ne" join, and the phonetic run is left out.
  QTest::newRow("self-closing cell, then a value")
      << QByteArray("<c r=\"B1\"/><c r=\"A1\" t=\"s\"><v> 1 </v></c>")
      << QByteArray(
             "<si><t>zero</t></si><si><r><t>o</t></r><rPh><t>ruby</t></rPh><r><t>ne</t></r>"
             "</si>")
      << QStringLiteral("one");
  // _x000D_ is \r and _x005F_ is an underscore, so "_x005F_x0041_" stays the literal text _x0041_.
  QTest::newRow("escapes in a shared string")
      << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>")
      << QByteArray("<si><t xml:space=\"preserve\">a_x000D_b_x005F_x0041_</t></si>")
      << QStringLiteral("a\rb_x0041_");
  QTest::newRow("number written as such")
      << QByteArray("<c r=\"A1\"><v>-1234.5</v></c>") << none << QStringLiteral("-1234.5");
  // A number read in E notation is written out plainly: 1.50E2 gives 150.
  QTest::newRow("number in another notation")
      << QByteArray("<c r=\"A1\"><v>1.50E2</v></c>") << none << QStringLiteral("150");
  // 0.000001 switches to E notation, while 0.00001 in the loop below is kept as written.
  QTest::newRow("small number") << QByteArray("<c r=\"A1\"><v>0.000001</v></c>") << none
                                << QStringLiteral("1E-6");
  // Where a number's text stops being kept as it stands.
  for (const auto& [v, text] :
       std::vector<std::pair<const char*, const char*>>{{"0.00001", "0.00001"},
                                                        {"-0", "0"},
                                                        {"0.10", "0.1"},
                                                        {"007", "7"},
                                                        {"123456789012345", "123456789012345"},
                                                        {"1234567890123456", "1.23456789012346E15"},
                                                        {"0.1234567890123456", "0.123456789012346"},
                                                        {"1.", "1"}}) {
    // Sign and zero forms are normalised: -0, 0.10, 007 and "1." give 0, 0.1, 7 and 1. Past 15
    // significant digits the value is rounded, so 1234567890123456 gives 1.23456789012346E15.
    QTest::newRow(qPrintable(QStringLiteral("number %1").arg(QLatin1StringView(v))))
        << QByteArray("<c r=\"A1\"><v>") + v + "</v></c>" << none << QString::fromLatin1(text);
  }
  // Single quotes and spaces around the equals sign are accepted, as in any XML.
  QTest::newRow("attributes in single quotes, spaces around =")
      << QByteArray("<c t = 'str' r='A1'><v>q</v></c>") << none << QStringLiteral("q");
  // At the limits, not past them: still read whole.
  QTest::newRow("cell of 32767 characters")
      << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><t>" + long_text.toUtf8() + "</t></is></c>")
      << none << long_text;
  // 32767 escapes of 7 bytes each decode to 32767 characters, so the limit applies after decoding.
  QTest::newRow("32767 characters spelled as escapes")
      << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>")
      << QByteArray("<si><t>" + QByteArray("_x0041_").repeated(kMaxCellCharsForTest) + "</t></si>")
      << QString(kMaxCellCharsForTest, u'A');
  // 200 levels stay below the 256 levels allowed.
  QTest::newRow("nested 200 deep inside v")
      << QByteArray("<c r=\"A1\"><v>" + Nested("n", 200, "7") + "</v></c>") << none
      << QStringLiteral("7");
}

void TestWorkbook::scannedText() {
  QFETCH(QByteArray, cell);
  QFETCH(QByteArray, strings);
  QFETCH(QString, text);
  QTemporaryDir dir;
  const QString path = WriteWorkbook(dir.path(), QStringLiteral("t.xlsx"),
                                     {"<row r=\"1\">" + cell + "</row>", strings, {}});
  SheetData sheet;
  // Any error fails the row with its message.
  const QString message = ReadError([&] { sheet = ReadFirstSheet(path); });
  QVERIFY2(message.isEmpty(), qPrintable(message));
  QCOMPARE(sheet.Cell(0, 0), text);
}

void TestWorkbook::blockBoundaries_data() {
  // The scanner reads the part in blocks of 256 KiB: an entity, a line end,
  // a tag or a multi-byte character cut by a block's end must read the same.
  QTest::addColumn<int>("shift");
  for (int shift = -12; shift <= 12; ++shift) {
    QTest::newRow(qPrintable(QString::number(shift))) << shift;
  }
}

void TestWorkbook::blockBoundaries() {
  QFETCH(int, shift);
  const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" +
                          kMainNs + "\"><sheetData><row r=\"1\"><c r=\"A1\"><f>";
  const QByteArray before = "</f><v>1</v></c><c r=\"B1\" t=\"str\"><v>";
  const int block = 256 * 1024;
  // The local head equals the bytes before sheetData plus the first cell's start tags, so the text
  // after `before` starts at byte block + shift. A shift of -6 puts the block end between \r and
  // \n, -8 puts it inside 中, and positive shifts put it inside the tags before the text.
  const int pad = block - int(head.size() + before.size()) + shift;
  Parts parts;
  // The padding sits inside a formula, which is not read as the value, so A1 still gives 1.
  parts.sheet_data = "<row r=\"1\"><c r=\"A1\"><f>" + QByteArray(pad, 'x') + before +
                     "&amp;\r\n中&#x6587;</v></c></row>";
  QTemporaryDir dir;
  const QString path = WriteWorkbook(dir.path(), QStringLiteral("b.xlsx"), parts);
  SheetData sheet;
  const QString message = ReadError([&] { sheet = ReadFirstSheet(path); });
  QVERIFY2(message.isEmpty(), qPrintable(message));
  // &amp; decodes to &, \r\n to \n, and &#x6587; to 文.
  QCOMPARE(sheet.Cell(0, 1), QStringLiteral("&\n中文"));
  QCOMPARE(sheet.Cell(0, 0), QStringLiteral("1"));
}

void TestWorkbook::hostileStructure_data() {
  QTest::addColumn<QByteArray>("sheetData");
  QTest::addColumn<QByteArray>("strings");
  QTest::addColumn<QByteArray>("workbookExtra");
  QTest::addColumn<QString>("reason");
  const QByteArray none;
  // The two reasons: nesting deeper than 256 levels, and more than 32767 characters.
  const QString deep = QStringLiteral("嵌套超过256层");
  const QString long_cell = QStringLiteral("超过32767个字符");
  // Nesting once overflowed the stack while a value's text was collected,
  // and nesting anywhere cost memory by the level.
  QTest::newRow("nesting inside a value")
      << QByteArray("<row r=\"1\"><c r=\"A1\"><v>" + Nested("v", 100000) + "</v></c></row>") << none
      << none << deep;
  QTest::newRow("nesting inside a shared string")
      << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")
      << QByteArray("<si><t>" + Nested("t", 100000) + "</t></si>") << none << deep;
  // A million levels of x directly in sheetData, not inside any cell.
  QTest::newRow("nesting in the sheet data") << Nested("x", 1000000) << none << none << deep;
  QTest::newRow("nesting in the workbook part")
      << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") << none << Nested("x", 100000)
      << deep;
  // The workbook part is read token by token with each token held whole:
  // a huge attribute or text there was a bomb of memory and time.
  const QByteArray huge(1 << 20, 'a');
  QTest::newRow("attribute beyond the cell limit in the workbook part")
      << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") << none
      << QByteArray("<definedNames><definedName name=\"" + huge + "\"/></definedNames>")
      << long_cell;
  // Each of the 70000 attributes is small, but their decoded text together passes the limit.
  QTest::newRow("attributes of one tag beyond the cell limit together")
      << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") << none <<
      [] {
        QByteArray tag = "<x";
        for (int i = 0; i < 70000; ++i) tag += " a" + QByteArray::number(i) + "=\"&lt;\"";
        return tag + "/>";
      }()
      << long_cell;
  QTest::newRow("text beyond the cell limit in the workbook part")
      << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") << none
      << QByteArray("<definedNames><definedName name=\"n\">" + huge +
                    "</definedName></definedNames>")
      << long_cell;
  // 32768 digits, one past the limit.
  QTest::newRow("value one past the cell limit")
      << QByteArray("<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(kMaxCellCharsForTest + 1, '9') +
                    "</v></c></row>")
      << none << none << long_cell;
  // Two runs of 32767 and 1 characters: the runs of one string count together.
  QTest::newRow("shared string one past the cell limit")
      << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")
      << QByteArray("<si><r><t>" + QByteArray(kMaxCellCharsForTest, 'a') +
                    "</t></r><r><t>b</t></r></si>")
      << none << long_cell;
  // 32768 three-byte characters.
  QTest::newRow("inline string one past the cell limit")
      << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                    QString(kMaxCellCharsForTest + 1, u'长').toUtf8() + "</t></is></c></row>")
      << none << none << long_cell;
}

void TestWorkbook::hostileStructure() {
  QFETCH(QByteArray, sheetData);
  QFETCH(QByteArray, strings);
  QFETCH(QByteArray, workbookExtra);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  const QString path = WriteWorkbook(dir.path(), QStringLiteral("hostile.xlsx"),
                                     {sheetData, strings, workbookExtra});
  QString message;
  try {
    // A hostile part must raise HostileWorkbookError. Any other WorkbookError fails the row, and
    // no error at all leaves message empty, which fails the checks below.
    ReadFirstSheet(path);
  } catch (const HostileWorkbookError& e) {
    message = e.Message();
  } catch (const WorkbookError& e) {
    QFAIL(qPrintable(QStringLiteral("refused, but not as hostile: ") + e.Message()));
  }
  QVERIFY2(message.contains(reason), qPrintable(message));
  // The message must call the file damaged and name it, as other refusals do.
  QVERIFY2(message.contains(QStringLiteral("已损坏")), qPrintable(message));
  QVERIFY2(message.contains(QStringLiteral("hostile.xlsx")), qPrintable(message));
}

void TestWorkbook::hugeCellCostsNoMemory() {
  // 64 MB of digits in one value: refused after reading a few hundred
  // kilobytes of it, not after holding it in memory.
  QTemporaryDir dir;
  const QString path = WriteWorkbook(
      dir.path(), QStringLiteral("huge.xlsx"),
      {"<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(64 << 20, '7') + "</v></c></row>", {}, {}});
  // The peak is reset after the file is written, so building it does not count.
  if (!ResetPeakMemory()) QSKIP("the peak memory cannot be reset here");
  const qint64 before = PeakMemoryKb();
  const QString message = ReadError([&] { ReadFirstSheet(path); });
  const qint64 grown = PeakMemoryKb() - before;
  QVERIFY2(message.contains(QStringLiteral("超过32767个字符")), qPrintable(message));
  // The peak may grow by less than 32 MiB, while a copy of the whole value would need at least 64
  // MiB.
  QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
}

// A large sheet part is parsed in two halves at once; where the second half
// starts is a guess. Wherever the guess is wrong, or the halves cannot be put
// together as they are, the cells (or the error) are exactly those of a
// reading in one piece.
void TestWorkbook::halvesReadAsOne_data() {
  QTest::addColumn<QByteArray>("sheet");
  QTest::addColumn<bool>("joined");
  // joined means the two halves were put together as they were; error means the reading fails.
  QTest::addColumn<bool>("error");
  const QByteArray head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + kMainNs + "\"><sheetData>";
  const QByteArray tail = "</sheetData></worksheet>";
  const QByteArray first = SheetRows(1, 20);
  const auto sheet = [&](const QByteArray& second,
                         const QByteArray& end = "</sheetData></worksheet>") {
    // The blanks are twenty times the rows' size plus 4096 bytes, so they dwarf the rows around
    // them.
    return head + first + Blanks(first + second) + second + end;
  };
  // Plain numbered rows, so the halves join.
  QTest::newRow("rows") << sheet(SheetRows(21, 40)) << true << false;
  QTest::newRow("a byte order mark before")
      << "\xEF\xBB\xBF" + sheet(SheetRows(21, 40)) << true << false;
  QTest::newRow("an empty shared string in the half")
      << sheet(SheetRows(21, 30) + "<row r=\"31\"><c r=\"A31\" t=\"s\"><v>3</v></c></row>" +
               SheetRows(32, 40))
      << true << false;
  QTest::newRow("the first row of the half empty")
      << sheet("<row r=\"21\"/>" + SheetRows(22, 40)) << true << false;
  QTest::newRow("a cell of the half widens the extent")
      << sheet(SheetRows(21, 40) + "<row r=\"41\"><c r=\"Z41\" s=\"1\"/></row>") << true << false;
  // The row tag in the comment is not a row. The halves are not joined here, yet the cells still
  // match a reading in one piece.
  QTest::newRow("a row tag in a comment")
      << sheet("<!-- <row r=\"7\"> " + QByteArray(300, 'x') + " -->" + SheetRows(21, 40)) << false
      << false;
  QTest::newRow("a row tag in a CDATA section")
      << head + first + "<row r=\"21\"><c r=\"A21\" t=\"inlineStr\"><is><t><![CDATA[" +
             QByteArray(30000, ' ') + "<row r=\"5\">]]></t></is></c></row>" + SheetRows(22, 30) +
             tail
      << false << false;
  // Rows without numbers are not joined, though their cells still match.
  QTest::newRow("rows without their numbers") << sheet(SheetRows(21, 40, false)) << false << false;
  QTest::newRow("rows without their numbers after rows without cells")
      << head + "<row r=\"5\"/>" + Blanks(first) + SheetRows(21, 40, false) + tail << false
      << false;
  QTest::newRow("a whole row in a comment")
      << sheet("<!-- <row r=\"21\"><c r=\"A21\"><v>5</v></c></row> -->" + SheetRows(22, 40))
      << false << false;
  // The half goes back to row 3 and changes a cell that the first half set.
  QTest::newRow("the half goes back and empties a cell")
      << sheet("<row r=\"3\"><c r=\"A3\" s=\"1\"/></row>" + SheetRows(30, 40)) << false << false;
  QTest::newRow("the half goes back and replaces a cell")
      << sheet("<row r=\"3\"><c r=\"B3\"><v>9</v></c></row>" + SheetRows(30, 40)) << false << false;
  QTest::newRow("rows inside another element")
      << sheet("<x>" + SheetRows(21, 40) + "</x>") << false << false;
  const QByteArray prefixed_first = SheetRows(1, 20, true, "x:");
  const QByteArray prefixed_second = SheetRows(21, 40, true, "x:");
  QTest::newRow("prefixed names") << "<x:worksheet xmlns:x=\"" + kMainNs + "\"><x:sheetData>" +
                                         prefixed_first + Blanks(prefixed_first + prefixed_second) +
                                         prefixed_second + "</x:sheetData></x:worksheet>"
                                  << false << false;
  // An end tag under another prefix makes both readings fail alike.
  QTest::newRow("sheetData closed under another prefix")
      << sheet(SheetRows(21, 40), "</y:sheetData></worksheet>") << false << true;
  QTest::newRow("the part ends inside the rows")
      << sheet(SheetRows(21, 40), QByteArray()) << false << true;
  QTest::newRow("a damaged cell in the half")
      << sheet(SheetRows(21, 30) + "<row r=\"31\"><c r=\"A0\"><v>1</v></c></row>" +
               SheetRows(32, 40))
      << false << true;
  QTest::newRow("a shared string the part does not have, in the half")
      << sheet(SheetRows(21, 30) + "<row r=\"31\"><c r=\"A31\" t=\"s\"><v>4</v></c></row>") << false
      << true;
  QTest::newRow("a damaged cell before the half")
      << head + SheetRows(1, 5) + "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>x</v></c></row>" +
             Blanks(first) + SheetRows(21, 40) + tail
      << false << true;
  // The same text in another encoding: the guess counts its bytes, the
  // parser what they decode to.
  QStringEncoder gbk("GBK");
  // In GBK, 行 takes two bytes instead of three, so byte counts and decoded text part ways.
  const QByteArray gbk_sheet = gbk.encode(QString::fromUtf8(sheet(SheetRows(21, 40))));
  QVERIFY(!gbk.hasError());
  QTest::newRow("a part in GBK") << QByteArray(gbk_sheet).replace("encoding=\"UTF-8\"",
                                                                  "encoding=\"GBK\"")
                                 << false << false;
  // Bytes that UTF-8 reads too, as another text: "\xC3\xA9" is "é" there.
  const QByteArray ascii_first = QByteArray(first).replace("行", "r");
  const QByteArray latin_second =
      "<row r=\"21\"><c r=\"A21\" t=\"inlineStr\"><is><t>\xC3\xA9</t></is></c></row>";
  QTest::newRow("a part in ISO-8859-1")
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + kMainNs +
             "\"><sheetData>" + ascii_first + Blanks(ascii_first + latin_second) + latin_second +
             tail
      << false << false;
}

void TestWorkbook::halvesReadAsOne() {
  QFETCH(QByteArray, sheet);
  QFETCH(bool, joined);
  QFETCH(bool, error);
  // ReadBothWays reads once in one piece and once in halves, and gives each result as text. A
  // failed reading's text starts with "error: ".
  const HalvesReading reading =
      ReadBothWays([&] { return wb::ReadSheetParts(kStrings, sheet, QStringLiteral("t.xlsx")); });
  QCOMPARE(reading.halves, reading.whole);
  QCOMPARE(reading.whole.startsWith(QStringLiteral("error: ")), error);
  QCOMPARE(reading.joined, joined);
}

// Sheets made at random of rows in and out of order, with and without their
// numbers, empty cells, comments and CDATA sections holding row tags, and now
// and then a damaged cell: read in two halves, each is what it is read in one.
void TestWorkbook::halvesOfRandomSheets() {
  // A fixed seed, so each run builds the same 400 sheets and a failing round can be found again by
  // its number.
  std::mt19937 random(1213);
  // pick(n) gives 0 to n - 1.
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  int joined = 0;
  int failed = 0;
  for (int round = 0; round < 400; ++round) {
    QByteArray rows;
    int row = 0;
    const int count = 5 + pick(60);
    for (int i = 0; i < count; ++i) {
      // Mostly the next row, now and then skipping up to two. One row in 25 jumps to any row from
      // 1 to row + 3, often backwards.
      row = pick(25) == 0 ? 1 + pick(row + 3) : row + 1 + (pick(4) == 0 ? pick(3) : 0);
      // One row in 20 goes without r.
      const bool numbered = pick(20) != 0;
      rows += numbered ? "<row r=\"" + QByteArray::number(row) + "\">" : QByteArray("<row>");
      const int cells = pick(5);
      int col = -1;
      for (int c = 0; c < cells; ++c) {
        // Columns mostly move on by one or two. One cell in 15 jumps to a column from 0 to 5,
        // possibly backwards.
        col = pick(15) == 0 ? pick(6) : col + 1 + pick(2);
        // One cell in 8 goes without r.
        const QByteArray ref = pick(8) == 0 ? QByteArray()
                                            : " r=\"" + QByteArray(1, char('A' + col)) +
                                                  QByteArray::number(row) + "\"";
        // There are seven kinds: 0 is formatting only, 1 a shared string 0 to 3 (3 is the empty
        // one), and 2 an inline CDATA holding a row tag. 3 is a number such as 12345e-2, and the
        // other three are plain integers.
        switch (pick(7)) {
          case 0:
            rows += "<c" + ref + " s=\"1\"/>";
            break;
          case 1:
            rows += "<c" + ref + " t=\"s\"><v>" + QByteArray::number(pick(4)) + "</v></c>";
            break;
          case 2:
            rows += "<c" + ref + " t=\"inlineStr\"><is><t><![CDATA[<row r=\"" +
                    QByteArray::number(pick(50)) + "\">]]></t></is></c>";
            break;
          case 3:
            rows += "<c" + ref + "><v>" + QByteArray::number(pick(100000)) + "e-2</v></c>";
            break;
          default:
            rows += "<c" + ref + "><v>" + QByteArray::number(pick(1000)) + "</v></c>";
            break;
        }
      }
      rows += "</row>";
      if (pick(15) == 0) rows += "<!-- <row r=\"" + QByteArray::number(pick(40)) + "\"> -->";
      // A row numbered 0 damages the sheet, in about one row in 200.
      if (pick(200) == 0) rows += "<row r=\"0\"/>";  // damaged
      // Up to 399 newlines between rows move where the halves fall.
      if (pick(3) == 0) rows += QByteArray(pick(400), '\n');
    }
    const QByteArray sheet =
        "<worksheet xmlns=\"" + kMainNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
    const HalvesReading reading =
        ReadBothWays([&] { return wb::ReadSheetParts(kStrings, sheet, QStringLiteral("t.xlsx")); });
    // Prints the sheet together with both readings.
    if (reading.halves != reading.whole) {
      QFAIL(qPrintable(QStringLiteral("round %1:\n%2\nin one piece:\n%3\nin two halves:\n%4")
                           .arg(round)
                           .arg(QString::fromUtf8(sheet), reading.whole, reading.halves)));
    }
    joined += reading.joined;
    failed += reading.whole.startsWith(QStringLiteral("error: "));
  }
  // Both kinds of sheet came up often enough to mean something.
  QVERIFY2(joined >= 40, qPrintable(QString::number(joined)));
  QVERIFY2(failed >= 10, qPrintable(QString::number(failed)));
}

// From a package, the second half reads the part from a package of its own.
void TestWorkbook::halvesOfAPackage() {
  QTemporaryDir dir;
  const QByteArray first = SheetRows(1, 300);
  const QByteArray second = SheetRows(301, 600);
  // Blanks between row 300 and row 301 hold the guessed middle of the 600 rows.
  const QString path = WriteWorkbook(dir.path(), QStringLiteral("halves.xlsx"),
                                     {first + Blanks(first + second) + second,
                                      "<si><t>甲</t></si><si><t>乙</t></si><si><t>丙</t></si>",
                                      {}});
  const HalvesReading reading = ReadBothWays([&] { return ReadFirstSheet(path); });
  QCOMPARE(reading.halves, reading.whole);
  QVERIFY(reading.joined);
  // Row 600 is row 599 zero-based and column C is 2, so this shows the second half's last cell
  // arrived.
  QVERIFY(reading.whole.contains(QStringLiteral("\n599,2=行600")));
}

void TestWorkbook::hostileNotHandedToFallback_data() {
  QTest::addColumn<bool>("hostile");
  QTest::addColumn<QByteArray>("workbook_extra");
  QTest::newRow("hostile: refused by both") << true << QByteArray();
  QTest::newRow("attribute bomb in the workbook part: refused by both")
      << true
      << QByteArray("<definedNames><definedName name=\"" + QByteArray(1 << 20, 'a') +
                    "\"/></definedNames>");
  QTest::newRow("damaged: the fallback still tries") << false << QByteArray();
}

void TestWorkbook::hostileNotHandedToFallback() {
  QFETCH(bool, hostile);
  QFETCH(QByteArray, workbook_extra);
  QTemporaryDir dir;
  // The hostile rows build a part nested 100000 deep, or one with a 1 MiB attribute. The damaged
  // row uses cut-sheet-part.xlsx.
  const QString path =
      !hostile ? Fixture(QStringLiteral("cut-sheet-part.xlsx"))
      : workbook_extra.isEmpty()
          ? WriteWorkbook(dir.path(), QStringLiteral("deep.xlsx"), {Nested("x", 100000), {}, {}})
          : WriteWorkbook(dir.path(), QStringLiteral("bomb.xlsx"),
                          {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", {}, workbook_extra});
  const QString first = ReadError([&] { ReadFirstSheet(path); });
  // The reader must refuse each file.
  QVERIFY(!first.isEmpty());
  // Without LibreOffice on the PATH a fallback that tries says it is missing.
  QTemporaryDir empty;
  const QByteArray old_path = qgetenv("PATH");
  // With an empty folder as PATH, a fallback that looks for LibreOffice cannot find it.
  qputenv("PATH", empty.path().toLocal8Bit());
  const QString second = ReadError([&] { ReadWithOffice(path); });
  qputenv("PATH", old_path);
  if (hostile) {
    // Getting the same message as the reader shows the fallback refused before looking for
    // LibreOffice.
    QCOMPARE(second, first);
  } else {
    // The damaged file is handed on and fails only for want of LibreOffice.
    QVERIFY2(second.contains(QStringLiteral("没有安装LibreOffice")), qPrintable(second));
  }
}

void TestWorkbook::firstRowWithoutText_data() {
  QTest::addColumn<QStringList>("cells");  // "B4=x"
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("firstWithout");
  // A stray cell at the sheet's last row: the extent says a million rows,
  // the rows that can give lines are the three before the gap.
  QTest::newRow("stray cell at the last row")
      << QStringList{"A1=h", "A2=a", "F3=1", "A4=c", "A1048576=x"} << 13 << 1048576 << 4;
  // N is column 14, past the 13 taken, so the row of N3 (index 2) counts as without text.
  QTest::newRow("gap filled only beyond the columns taken")
      << QStringList{"A1=h", "A2=a", "N3=beyond", "A4=c"} << 13 << 4 << 2;
  // Every row after the first has text, so the result is the row count, 3.
  QTest::newRow("no gap") << QStringList{"A1=h", "M2=a", "C3=b"} << 13 << 3 << 3;
  QTest::newRow("empty sheet") << QStringList{} << 13 << 0 << 0;
}

void TestWorkbook::firstRowWithoutText() {
  QFETCH(QStringList, cells);
  QFETCH(int, columns);
  QFETCH(int, rows);
  QFETCH(int, firstWithout);
  QTemporaryDir dir;
  QByteArray xml;
  for (const QString& cell : cells) {
    const QString ref = cell.section(u'=', 0, 0);
    // Each "ref=text" becomes an inline-string cell placed by its r alone, written straight into
    // sheetData without row elements.
    xml += "<c r=\"" + ref.toUtf8() + "\" t=\"inlineStr\"><is><t>" +
           cell.section(u'=', 1).toUtf8() + "</t></is></c>";
  }
  const QString path = WriteWorkbook(dir.path(), QStringLiteral("stray.xlsx"), {xml, {}, {}});
  const SheetData sheet = ReadFirstSheet(path);
  QCOMPARE(sheet.RowCount(), rows);
  // No cell is empty, so every one is stored.
  QCOMPARE(sheet.CellCount(), qsizetype(cells.size()));
  QCOMPARE(sheet.FirstRowWithoutText(1, columns), firstWithout);
}

void TestWorkbook::cliSheet_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("stdoutLines");
  QTest::addColumn<QString>("stderrText");
  // Output lines are tab-separated: the extent comes first, then the cells. \r, \t and \n are
  // written as backslash escapes, as D1 and H2 show.
  QTest::newRow("cells") << "cell-types.xlsx" << 0
                         << QStringList{"rows\t6",       "columns\t11",      "A1\t名称",
                                        "D1\ta\\rb\\tc", "H2\tline\\nbreak", "C3\t1.050201E18"}
                         << QString();
  // An encrypted .xls gives exit code 2, nothing on standard output, and the reason on standard
  // error.
  QTest::newRow("error") << "biff8-filepass.xls" << 2 << QStringList()
                         << QStringLiteral("文件已加密");
}

void TestWorkbook::cliSheet() {
  QFETCH(QString, file);
  QFETCH(int, exitCode);
  QFETCH(QStringList, stdoutLines);
  QFETCH(QString, stderrText);
  QProcess cli;
  cli.start(BuildBinDir() + QStringLiteral("tolvane-cli"),
            {QStringLiteral("sheet"), Fixture(file)});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), exitCode);
  const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n');
  // Each expected line must appear; other lines may be present too.
  for (const QString& line : stdoutLines) QVERIFY2(lines.contains(line), qPrintable(line));
  // Empty output splits into a single empty string.
  if (stdoutLines.isEmpty()) QCOMPARE(lines, QStringList{QString()});
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  QVERIFY2(stderrText.isEmpty() ? err.isEmpty() : err.contains(stderrText), qPrintable(err));
}

void TestWorkbook::cliOutOfMemory() {
#if defined(__SANITIZE_ADDRESS__)
  QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
  // A workbook that needs more memory than the process may have: a message
  // and an exit code, not an abort.
  const QString big = tolvane::test::SharedDir() +
                      QStringLiteral("corpus/spreadsheets/sheetjs__large_strings.xlsx");
  if (!QFile::exists(big)) QSKIP("the spreadsheet corpus is not there");
  QProcess cli;
  cli.setChildProcessModifier([] {
    // 100 << 20 bytes (100 MiB) of address space, set in the child process only, before the
    // program runs.
    const rlimit limit{100 << 20, 100 << 20};
    setrlimit(RLIMIT_AS, &limit);
  });
  cli.start(BuildBinDir() + QStringLiteral("tolvane-cli"), {QStringLiteral("sheet"), big});
  QVERIFY(cli.waitForFinished(60000));
  // The program must exit normally with code 2 and an out-of-memory message, not crash.
  QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
  QCOMPARE(cli.exitCode(), 2);
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  QVERIFY2(err.contains(QStringLiteral("内存不足")), qPrintable(err));
}

void TestWorkbook::fallback_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("columns");
  QTest::addColumn<QStringList>("cells");  // "B4=1234.567"
  // The .xls: its first and only sheet, A1:C3.
  QTest::newRow("xls") << "biff8-plain.xls" << 3 << 3
                       << QStringList{"A1=品名", "C1=金额", "A2=1234.567",
                                      "B2=0.13", "C2=3",    "A3=第三行"};
  // The .xlsx: the active (second) sheet; its used range B3:D5 is 3 x 3,
  // and cells are still addressed from A1.
  QTest::newRow("xlsx active sheet")
      << "fallback-active.xlsx" << 3 << 3
      << QStringList{"A1=", "B3=品名", "B4=1234.567", "C4=0.13", "D5=3"};
}

void TestWorkbook::fallback() {
  if (!HaveOffice()) QSKIP("LibreOffice is not installed");
  QFETCH(QString, file);
  QFETCH(int, rows);
  QFETCH(int, columns);
  QFETCH(QStringList, cells);
  // The conversion's temporary folder and profile go away afterwards.
  QTemporaryDir temp;
  const QByteArray old_tmp = qgetenv("TMPDIR");
  // TMPDIR sends the conversion's temporary files into temp, and it is restored after the read.
  qputenv("TMPDIR", temp.path().toLocal8Bit());
  SheetData sheet;
  const QString message = ReadError([&] { sheet = ReadWithOffice(Fixture(file)); });
  qputenv("TMPDIR", old_tmp);
  QVERIFY2(message.isEmpty(), qPrintable(message));
  // Nothing the conversion made is left behind.
  QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  QCOMPARE(sheet.RowCount(), rows);
  QCOMPARE(sheet.ColumnCount(), columns);
  for (const QString& expected : cells) {
    const QString ref = expected.section(u'=', 0, 0);
    const auto [row, col] = Address(ref);
    // Comparing "ref=text" strings puts the reference into any failure message.
    QCOMPARE(ref + u'=' + sheet.Cell(row, col), expected);
  }
}

void TestWorkbook::fallbackWithoutOffice() {
  QTemporaryDir empty;
  const QByteArray old_path = qgetenv("PATH");
  qputenv("PATH", empty.path().toLocal8Bit());
  const QString message = ReadError([] { ReadWithOffice(Fixture("biff8-plain.xls")); });
  qputenv("PATH", old_path);
  // The message says LibreOffice is not installed and names the file.
  QVERIFY2(message.contains(QStringLiteral("没有安装LibreOffice")), qPrintable(message));
  QVERIFY2(message.contains(QStringLiteral("biff8-plain.xls")), qPrintable(message));
}

void TestWorkbook::fallbackRefusesForeignFiles() {
  // Left to guess, LibreOffice opens any bytes as text; the fallback names
  // the format, so what is no workbook is refused before LibreOffice runs.
  const QString message = ReadError([] { ReadWithOffice(Fixture("text-file.xls")); });
  QVERIFY2(message.contains(QStringLiteral("不是Excel工作簿")), qPrintable(message));
}

// QTEST_GUILESS_MAIN starts a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"

// A stand-in for LibreOffice that never finishes: it starts a helper, as the
// real one starts soffice.bin, writes both process ids and waits.
static const char kHangingOffice[] = R"(#!/bin/sh
sleep 600 &
echo "$$ $!" > "$TOLVANE_TEST_PIDS.tmp"
mv "$TOLVANE_TEST_PIDS.tmp" "$TOLVANE_TEST_PIDS"
wait
)";

void TestWorkbook::signalEndsTheFallback_data() {
  QTest::addColumn<int>("signal");
  QTest::addColumn<QString>("command");
  // Three signals are tried with "sheet --fallback" and one with "convert".
  QTest::newRow("sheet, SIGINT") << int(SIGINT) << "sheet";
  QTest::newRow("sheet, SIGTERM") << int(SIGTERM) << "sheet";
  QTest::newRow("sheet, SIGHUP") << int(SIGHUP) << "sheet";
  QTest::newRow("convert, SIGTERM") << int(SIGTERM) << "convert";
}

// tolvane-cli stopped by a signal while LibreOffice converts: LibreOffice and
// what it started end too, the temporary profile folder goes, and the program
// ends by that signal.
void TestWorkbook::signalEndsTheFallback() {
  QFETCH(int, signal);
  QFETCH(QString, command);
  // bin receives the script as "soffice" and goes first on the PATH, so the fallback runs it.
  QTemporaryDir bin;
  QTemporaryDir temp;
  QTemporaryDir home;
  // The convert command needs data.dll in the folder given by --home.
  QFile::copy(BuildBinDir() + QStringLiteral("data.dll"),
              home.filePath(QStringLiteral("data.dll")));
  {
    QFile office(bin.filePath(QStringLiteral("soffice")));
    QVERIFY(office.open(QIODevice::WriteOnly));
    office.write(kHangingOffice);
    // Only the owner may run the script.
    office.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const QString pids = temp.filePath(QStringLiteral("pids"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PATH"), bin.path() + u':' + env.value(QStringLiteral("PATH")));
  env.insert(QStringLiteral("TMPDIR"), temp.path());
  // The script writes both ids to this file through a .tmp file and a rename, so the file never
  // appears half written.
  env.insert(QStringLiteral("TOLVANE_TEST_PIDS"), pids);
  QProcess cli;
  cli.setProcessEnvironment(env);
  // The reader refuses this damaged fixture, so the CLI turns to LibreOffice.
  const QString workbook = Fixture(QStringLiteral("cut-sheet-part.xlsx"));
  cli.start(BuildBinDir() + QStringLiteral("tolvane-cli"),
            command == u"sheet" ? QStringList{"sheet", workbook, "--fallback"}
                                : QStringList{"convert", workbook, "-o", temp.filePath("out.xml"),
                                              "--home", home.path()});
  QVERIFY(cli.waitForStarted());
  QDeadlineTimer started(30000);
  // Waits up to 30 s for the ids, and stops early if the CLI exits.
  while (!QFile::exists(pids) && !started.hasExpired() && cli.state() == QProcess::Running) {
    QThread::msleep(20);
  }
  QVERIFY2(QFile::exists(pids), qPrintable(cli.readAllStandardError()));
  QFile list(pids);
  QVERIFY(list.open(QIODevice::ReadOnly));
  // The shell's process id and its helper's.
  const QList<QByteArray> ids = list.readAll().trimmed().split(' ');
  QCOMPARE(ids.size(), 2);
  // While LibreOffice runs, there is exactly one tolvane-office-* folder in TMPDIR.
  QCOMPARE(QDir(temp.path()).entryList({"tolvane-office-*"}, QDir::Dirs).size(), 1);

  ::kill(pid_t(cli.processId()), signal);
  QVERIFY(cli.waitForFinished(15000));
  // CrashExit is how QProcess reports an end by signal.
  QCOMPARE(cli.exitStatus(), QProcess::CrashExit);  // ended by the signal
  // The stand-in and its helper are gone (a killed process may take a moment).
  QDeadlineTimer gone(5000);
  const auto alive = [&] {
    for (const QByteArray& id : ids) {
      // A zombie waiting for its new parent counts as ended.
      QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(id)));
      // A process whose stat file cannot be opened has ended.
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      // The state letter follows the ") " after the command name. The last ')' is used, since the
      // name itself may contain one.
      const qsizetype close = line.lastIndexOf(')');
      if (close > 0 && line.mid(close + 2, 1) != "Z") return true;
    }
    return false;
  };
  while (alive() && !gone.hasExpired()) QThread::msleep(20);
  // Both processes get SIGKILL whatever happened before, so neither outlives the test.
  for (const QByteArray& id : ids) ::kill(pid_t(id.toLongLong()), SIGKILL);  // never left behind
  QVERIFY(!alive());
  // The temporary profile folder is gone.
  QCOMPARE(QDir(temp.path()).entryList({"tolvane-office-*"}, QDir::Dirs), QStringList());
}
