/*
 * Checks the base layer: trimming, number parsing and formatting, exact decimals and the quantity
 * × price check, fixed-point amounts, the GBK and GB18030 codecs, INI settings files, Chinese
 * wording of system and engine errors, atomic file replacement, column letters and path parts.
 * Most slots pair a *_data table with a body that fetches one row at a time, and the random slots
 * use fixed seeds so each run sees the same inputs. File tests work in a temporary folder and
 * force failures in four ways: a WriteFault passed in, a child process with a file size limit, a
 * child that drops root, or a small tmpfs filled to the brim. After each failure they check that
 * the old file is unchanged byte for byte and that no temporary file is left.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/Amount.h"
#include "base/AtomicFile.h"
#include "base/Codec.h"
#include "base/ColumnLetters.h"
#include "base/Decimal.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "base/Number.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "common/FileFaults.h"

using namespace tolvane;
using tolvane::test::InChildWithFileSizeLimit;
using tolvane::test::SmallTmpfs;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file never equals the nonempty
// contents the tests expect.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the open succeeds and the whole array was written; a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hidden and system entries are listed so that leftover dot-named temporary files show up, and
// sorting by name keeps list comparisons independent of directory order.
QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// New contents larger than any limit a test sets, and unlike the old ones.
QByteArray NewContents() {
  QByteArray bytes;
  for (int i = 0; i < 2000; ++i) bytes += "line " + QByteArray::number(i) + "\r\n";
  return bytes;
}

}  // namespace

class BaseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Trim drops ASCII blanks and control characters but keeps U+3000 at either end; IsBlank is true
  // only for text that trims to nothing, so a lone ideographic space is not blank.
  void TrimKeepsIdeographicSpace_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<bool>("blank");
    QTest::newRow("plain") << " abc\t"
                           << "abc" << false;
    QTest::newRow("controls") << QString("\x01\x1f x \r\n") << "x" << false;
    QTest::newRow("ideographic space stays")
        << QString::fromUtf8("\u3000名\u3000") << QString::fromUtf8("\u3000名\u3000") << false;
    QTest::newRow("only ideographic space is not blank")
        << QString::fromUtf8("\u3000") << QString::fromUtf8("\u3000") << false;
    QTest::newRow("spaces only") << "   "
                                 << "" << true;
    QTest::newRow("empty") << ""
                           << "" << true;
  }
  void TrimKeepsIdeographicSpace() {
    QFETCH(QString, input);
    QFETCH(QString, trimmed);
    QFETCH(bool, blank);
    QCOMPARE(Trim(input), trimmed);
    QCOMPARE(IsBlank(input), blank);
  }

  // ParseNumber accepts blanks around the number, an optional sign, digits with an optional point
  // on either side and an optional exponent with digits; everything else in the rows is refused.
  void ParseNumberAcceptsPlainDecimalOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "113" << true << 113.0;
    QTest::newRow("blanks and sign") << "  -1.5  " << true << -1.5;
    QTest::newRow("plus") << "+0.13" << true << 0.13;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1.2E3" << true << 1200.0;
    QTest::newRow("negative exponent") << "13e-2" << true << 0.13;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("grouping") << "1,200" << false << 0.0;
    QTest::newRow("percent") << "13%" << false << 0.0;
    QTest::newRow("currency") << QString::fromUtf8("¥5") << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
    // 1e400 is beyond the range of a double, so it is refused rather than read as infinity.
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << false << 0.0;
  }
  void ParseNumberAcceptsPlainDecimalOnly() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    if (ok) {
      QCOMPARE(ParseNumber(text), value);
      return;
    }
    // A refused text raises NumberError, whose message quotes the text as given, e.g.
    // “1,200”不是有效的数字.
    try {
      ParseNumber(text);
      QFAIL("no error raised");
    } catch (const NumberError& e) {
      QCOMPARE(e.Message(), QStringLiteral("“%1”不是有效的数字").arg(text));
    }
  }

  // A quantity or price is read once, as the number parser accepts it, to
  // 15 significant digits (halves away from zero), and held exactly.
  void DecimalReadsTheCellText_data() {
    // digits is the significant-digit budget passed to Decimal::Parse; the expected value is the
    // canonical text ToText gives.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("value");  // empty: refused
    QTest::newRow("integer") << "579700" << 15 << "579700";
    QTest::newRow("trailing zeros dropped") << "12.50" << 15 << "12.5";
    QTest::newRow("blanks, sign, leading point") << "  -.345 " << 15 << "-0.345";
    QTest::newRow("exponent") << "1.5E3" << 15 << "1500";
    QTest::newRow("small exponent") << "25e-6" << 15 << "0.000025";
    // Zeros after the point do not count, so the 15 digits run from the 1; the 16th digit, 6,
    // rounds the 15th up, ending in 346.
    QTest::newRow("leading zeros do not count")
        << "0.000123456789012345678" << 15 << "0.000123456789012346";
    QTest::newRow("16 digits round half away from zero")
        << "1234567890.123455" << 15 << "1234567890.12346";
    // All 15 kept digits are 9 and the next one rounds up, so the carry gives 10, a value with
    // fewer digits.
    QTest::newRow("carry into a new digit") << "9.9999999999999999" << 15 << "10";
    QTest::newRow("negative half away") << "-0.1234567890123455" << 15 << "-0.123456789012346";
    QTest::newRow("18 digits of a unit price")
        << "29.4955752212389381" << 18 << "29.4955752212389381";
    // Negative zero has no sign in the text.
    QTest::newRow("zero") << "-0.000" << 15 << "0";
    QTest::newRow("point alone") << "." << 15 << "0";
    QTest::newRow("empty") << "" << 15 << "";
    QTest::newRow("grouping") << "1,200" << 15 << "";
    QTest::newRow("bare exponent") << "1e" << 15 << "";
    QTest::newRow("text after") << "2件" << 15 << "";
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << 15 << "";
    QTest::newRow("beyond a double") << "1e400" << 15 << "";
  }
  void DecimalReadsTheCellText() {
    QFETCH(QString, text);
    QFETCH(int, digits);
    QFETCH(QString, value);
    const std::optional<Decimal> d = Decimal::Parse(text, digits);
    QCOMPARE(d.has_value(), !value.isEmpty());
    // The number parser accepts the same texts.
    QCOMPARE(TryParseNumber(text).has_value(), d.has_value());
    if (!d) return;
    QCOMPARE(d->ToText(), value);
    // Equal values are equal however written; the long double is the text's.
    QCOMPARE(*Decimal::Parse(d->ToText(), digits), *d);
    QCOMPARE(d->ToLongDouble(), std::strtold(value.toLatin1().constData(), nullptr));
  }

  // The long double of any value is the one reading its text gives: halves
  // of the last bit, many digits and large exponents included.
  void DecimalLongDoubleIsTheTexts() {
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 200000; ++i) {
      // The significand is drawn below 10^18 and then divided by 10 once for each digit short of
      // 18, so it has at most `digits` digits; with digits = 3 it is divided 15 times.
      const int digits = 1 + int(random() % 18);
      int64_t significand = int64_t(random() % 1000000000000000000ULL);
      for (int d = digits; d < 18; ++d) significand /= 10;
      if (random() % 2) significand = -significand;
      // The exponent runs from −40 to 40, so the text looks like "-12345E-7".
      const int exponent = int(random() % 81) - 40;
      const QString text = QStringLiteral("%1E%2").arg(significand).arg(exponent);
      const std::optional<Decimal> d = Decimal::Parse(text, Decimal::kMaxDigits);
      QVERIFY2(d.has_value(), qPrintable(text));
      const long double expected = std::strtold(text.toLatin1().constData(), nullptr);
      // Stops at the first mismatch and reports its text.
      if (d->ToLongDouble() != expected) QFAIL(qPrintable(text));
    }
  }

  // |quantity × price − amount| <= 0.01, exactly at its edge, also where the
  // product has more digits than a long double holds.
  void CompareProductIsExact_data() {
    // within tells whether |quantity × price − amount| <= 0.01; difference is the expected start
    // of DifferenceText.
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("within");
    QTest::addColumn<QString>("difference");
    // 28985 × 0.345 = 9999.825, which is 0.095 from 9999.73 and so beyond a cent; the next row is
    // exactly 0.01 from 9999.815, so the bound is inclusive.
    QTest::newRow("the issue's last part") << "28985"
                                           << "0.345"
                                           << "9999.73" << false << "0.095";
    QTest::newRow("one cent off") << "28985"
                                  << "0.345"
                                  << "9999.815" << true << "0.01";
    QTest::newRow("a half cent off") << "1"
                                     << "2.675"
                                     << "2.69" << false << "0.015";
    // 3 × 29.4955752212389381 = 88.4867256637168143, which is 0.0132743… below 88.50.
    QTest::newRow("net unit price of 含税 33.33") << "3"
                                                  << "29.4955752212389381"
                                                  << "88.50" << false << "0.013274";
    // The price has 18 significant digits, so the difference lands just under a cent in its last
    // digits here and just over it in the next row.
    QTest::newRow("just within by 1e-18") << "1"
                                          << "100.009999999999999"
                                          << "100" << true << "0.01";
    QTest::newRow("just beyond by 1e-17") << "1"
                                          << "100.01000000000001"
                                          << "100" << false << "0.01";
    // 0.333333333333333 × 30.0300000000000003 comes to about 10.00999999999999, just under a cent
    // above 10.00.
    QTest::newRow("truncated product just within") << "0.333333333333333"
                                                   << "30.0300000000000003"
                                                   << "10.00" << true << "0.01";
    // −2 × 500 is exactly −1000, so signs are kept and the difference is zero.
    QTest::newRow("negative quantity of a return") << "-2"
                                                   << "500"
                                                   << "-1000" << true << "0.00";
  }
  void CompareProductIsExact() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(bool, within);
    QFETCH(QString, difference);
    // The quantity uses the default digit budget, the price 18 digits, and the amount goes through
    // Amount::FromDouble.
    const auto result = CompareProduct(*Decimal::Parse(quantity), *Decimal::Parse(price, 18),
                                       Amount::FromDouble(amount.toDouble()));
    QVERIFY(result);
    QCOMPARE(result->within_cent, within);
    // Only the start is compared, since the text may go on with more digits, such as 0.013274… for
    // the 含税 row.
    QVERIFY2(result->DifferenceText().startsWith(difference), qPrintable(result->DifferenceText()));
  }

  // NumberToText keeps 15 significant digits and writes plain decimals for magnitudes from 0.00001
  // up to just below 1E15, and E notation with no plus sign or leading zeros outside that range.
  void NumberToTextHasFifteenDigits_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("rate") << 0.130 << "0.13";
    QTest::newRow("fraction") << 1234.567 << "1234.567";
    QTest::newRow("integer") << 100.0 << "100";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative") << -3.5 << "-3.5";
    // 0.1 + 0.2 is 0.30000000000000004 as a double, and rounding to 15 digits prints 0.3.
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("large") << 1e20 << "1E20";
    QTest::newRow("19 digit code") << 1050201000000000000.0 << "1.050201E18";
    QTest::newRow("15 digits fixed") << 123456789012345.0 << "123456789012345";
    QTest::newRow("16 digits") << 1234567890123456.0 << "1.23456789012346E15";
    QTest::newRow("small fixed") << 0.00001 << "0.00001";
    QTest::newRow("tiny") << 0.000001 << "1E-6";
    // Rounding to 15 digits carries this up to 1E-5, and the notation is chosen after rounding, so
    // it prints as a plain 0.00001.
    QTest::newRow("rounds up to the smallest fixed") << 9.9999999999999991e-06 << "0.00001";
    QTest::newRow("rounds up, negative") << -9.9999999999999991e-06 << "-0.00001";
    // With 15 nines this value rounds to itself, stays below 1E-5 and is written in E notation.
    QTest::newRow("just below the smallest fixed") << 9.99999999999999e-06 << "9.99999999999999E-6";
    QTest::newRow("rounds up to 1E15") << 999999999999999.9 << "1E15";
  }

  // The inputs the number fuzzer found faults with: a number's text reads
  // back as the same text.
  void FuzzRegressionsOfNumbersHold() {
    // TOLVANE_SOURCE_DIR is a compile-time path, and the folder must hold inputs so that a wrong
    // path fails instead of passing with no rows.
    const QDir dir(QStringLiteral(TOLVANE_SOURCE_DIR "/fuzz/regressions/fuzz_number"));
    const QStringList names = dir.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    // Each input is parsed, written, parsed and written again, and the second text must equal the
    // first.
    for (const QString& name : names) {
      const QString text = QString::fromUtf8(ReadAll(dir.filePath(name)));
      const auto parsed = TryParseNumber(text);
      QVERIFY2(parsed.has_value(), qPrintable(name));
      const QString written = NumberToText(*parsed);
      const auto again = TryParseNumber(written);
      QVERIFY2(again.has_value(), qPrintable(written));
      QCOMPARE(NumberToText(*again), written);
    }
  }
  void NumberToTextHasFifteenDigits() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberToText(value), text);
  }

  // RoundToDecimals rounds halves away from zero by the shortest decimal form of the double, so
  // 2.675, whose binary value lies just below that decimal, still gives 2.68.
  void RoundToDecimalsFollowsTheDecimalValue_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.675") << 2.675 << 2.68;
    QTest::newRow("-2.675") << -2.675 << -2.68;
    QTest::newRow("0.125") << 0.125 << 0.13;
    QTest::newRow("1.005") << 1.005 << 1.01;
    QTest::newRow("0.285") << 0.285 << 0.29;
    QTest::newRow("0.004") << 0.004 << 0.0;
    QTest::newRow("-0.004") << -0.004 << 0.0;
    QTest::newRow("whole") << 12.0 << 12.0;
    QTest::newRow("carry") << 9.995 << 10.0;
    // 272 / 1.13 × 0.13 is about 31.292 and rounds to 31.29.
    QTest::newRow("inclusive tax of 272") << 272.0 / 1.13 * 0.13 << 31.29;
  }
  void RoundToDecimalsFollowsTheDecimalValue() {
    QFETCH(double, x);
    QFETCH(double, rounded);
    QCOMPARE(RoundToDecimals(x, 2), rounded);
  }

  // The integer rounding must give what reading the rounded decimal text back
  // gives, bit for bit, for short decimals and for arbitrary doubles alike.
  void RoundingInIntegersMatchesTheDecimalText() {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0, 1);
    // memcmp compares the bits, so the sign of a zero and the exact double both matter, which ==
    // would not check.
    auto check = [](double x) {
      for (int decimals = 0; decimals <= 6; ++decimals) {
        // The reference rounds the decimal digits of x as text and reads the result back with
        // strtod.
        const QByteArray text = RoundDecimalText(ToDecimalDigits(x), decimals).toLatin1();
        const double expected = std::strtod(text.constData(), nullptr);
        const double actual = RoundToDecimals(x, decimals);
        if (std::memcmp(&expected, &actual, sizeof actual) != 0) {
          QFAIL(qPrintable(QStringLiteral("%1 to %2 decimals: %3, not %4")
                               .arg(x, 0, 'g', 17)
                               .arg(decimals)
                               .arg(actual, 0, 'g', 17)
                               .arg(QString::fromLatin1(text))));
        }
      }
      // For values below 9e14 the Amount ticks must equal the 4-decimal text without its point:
      // 1.00005 rounds to "1.0001", which gives 10001.
      if (std::fabs(x) < 9e14) {
        QString ticks = RoundDecimalText(ToDecimalDigits(x), 4);
        ticks.remove(u'.');
        QCOMPARE(Amount::FromDouble(x).Ticks(), ticks.toLongLong());
      }
    };
    // Covers both zeros, halves, values just below a half, subnormals, huge values and both sides
    // of 9e14.
    for (double x : {0.0, -0.0, 0.5, 0.05, 0.005, 0.0049999999999999, 1e-300, 5e-324, 1e300,
                     8.99999999999999e14, 9e15, 123456789012345.6, 2.675, 1.005, 9.995}) {
      check(x);
    }
    for (int i = 0; i < 20000; ++i) {
      // The magnitude is spread evenly in its exponent from 1e-15 to 1e15, then scaled by a
      // uniform factor.
      const double magnitude = std::pow(10.0, unit(random) * 30 - 15);
      check((random() & 1 ? -1 : 1) * magnitude * unit(random));
      // Whole cents below one million yuan, half cents, thousandths plus a half thousandth, and a
      // 13% share of a tax-inclusive price.
      const auto cents = qint64(random() % 100000000);
      check(double(cents) / 100);
      check((double(cents) + 0.5) / 100);
      check(double(cents) / 1000 + 0.0005);
      check(double(cents) / 100 / 1.13 * 0.13);
    }
  }

  // FormatMoney writes two decimals with halves away from zero and no digit grouping, and a
  // negative that rounds to 0.00 drops its sign.
  void FormatMoneyHasTwoDecimals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("half") << 0.5 << "0.50";
    QTest::newRow("negative") << -3.0 << "-3.00";
    QTest::newRow("halves away") << 2.675 << "2.68";
    QTest::newRow("negative halves away") << -0.005 << "-0.01";
    QTest::newRow("no grouping") << 1234567.891 << "1234567.89";
    QTest::newRow("negative rounds to zero") << -0.001 << "0.00";
  }
  void FormatMoneyHasTwoDecimals() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatMoney(value), text);
  }

  // An Amount holds ten-thousandths of a yuan as ticks: 1234.5 becomes 12345000, and the display
  // rounds to cents.
  void AmountIsFixedPoint_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1234.5") << 1234.5 << qint64(12345000) << "1234.50";
    QTest::newRow("-3") << -3.0 << qint64(-30000) << "-3.00";
    // 1.00005 rounds half away to 10001 ticks but shows as 1.00.
    QTest::newRow("rounded to 4 places") << 1.00005 << qint64(10001) << "1.00";
    QTest::newRow("1234.567 shows 1234.57") << 1234.567 << qint64(12345670) << "1234.57";
    QTest::newRow("zero") << 0.0 << qint64(0) << "0.00";
    QTest::newRow("negative half cent") << -0.005 << qint64(-50) << "-0.01";
  }
  void AmountIsFixedPoint() {
    QFETCH(double, value);
    QFETCH(qint64, ticks);
    QFETCH(QString, shown);
    const Amount a = Amount::FromDouble(value);
    QCOMPARE(a.Ticks(), ticks);
    QCOMPARE(a.ToDisplayText(), shown);
  }

  void AmountRefusesWhatDoesNotFit() {
    // Values too large for the ticks, and infinity, raise NumberError instead of wrapping.
    QVERIFY_THROWS_EXCEPTION(NumberError, Amount::FromDouble(1e300));
    QVERIFY_THROWS_EXCEPTION(NumberError,
                             Amount::FromDouble(std::numeric_limits<double>::infinity()));
  }

  void AmountSumsAreExact() {
    // Ten thousand lines of 0.01: a double sum drifts, whole ticks do not.
    Amount sum;
    for (int i = 0; i < 10000; ++i) sum += Amount::FromTicks(100);
    QCOMPARE(sum, Amount::FromYuan(100));
    QCOMPARE(sum - Amount::FromTicks(1), Amount::FromTicks(999999));
    QVERIFY(Amount::FromTicks(1) > Amount());
    // RoundedToCents rounds halves away from zero: −150 ticks (−0.015) becomes −200, while 149
    // becomes 100.
    QCOMPARE(Amount::FromTicks(-150).RoundedToCents(), Amount::FromTicks(-200));
    QCOMPARE(Amount::FromTicks(149).RoundedToCents(), Amount::FromTicks(100));
    // CheckedAdd gives no value when 8e14 plus 8e14 does not fit, in either sign; a sum that
    // cancels gives zero.
    const Amount big = Amount::FromDouble(8e14);
    QVERIFY(!Amount::CheckedAdd(big, big));
    QVERIFY(!Amount::CheckedAdd(-big, -big));
    QCOMPARE(*Amount::CheckedAdd(big, -big), Amount());
  }

  void GbkEncodingReportsTheBadCharacter() {
    // bad_position stays empty when every character can be encoded.
    const GbkResult ok = EncodeGbk(QString::fromUtf8("办公桌 A&B"));
    QVERIFY(!ok.bad_position);
    QCOMPARE(ok.bytes, QByteArray("\xb0\xec\xb9\xab\xd7\xc0 A&B"));
    // The position counts UTF-16 units: 螺 is 0 and 丝 is 1, so the emoji is at 2, and bad_character
    // holds its whole surrogate pair.
    const GbkResult bad = EncodeGbk(QString::fromUtf8("螺丝😀钉"));
    QVERIFY(bad.bad_position);
    QCOMPARE(*bad.bad_position, qsizetype(2));
    QCOMPARE(bad.bad_character, QString::fromUtf8("😀"));
  }

  // The meter adds up characters it has seen once; it must agree with
  // encoding the whole text, bad characters included, on first and later use.
  void GbkMeterAgreesWithEncoding_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii with controls") << QStringLiteral("A&B <1>\t\r\n");
    QTest::newRow("chinese and ascii") << QString::fromUtf8("办公桌 A&B（加厚型）");
    QTest::newRow("symbols") << QString::fromUtf8("€·™×°");
    QTest::newRow("outside the basic plane") << QString::fromUtf8("螺丝😀钉");
    QTest::newRow("ideograph outside gbk") << QString::fromUtf8("𠀀路径");
    QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
    QTest::newRow("private use") << QString(QChar(0xE000));
    QTest::newRow("korean") << QString::fromUtf8("한국어");
  }
  void GbkMeterAgreesWithEncoding() {
    QFETCH(QString, text);
    const GbkResult whole = EncodeGbk(text);
    GbkMeter meter;
    // The first pass fills the meter's memory of characters and the second reads from it; both
    // must give the byte count of a full EncodeGbk, or −1 with the same bad character.
    for (int pass = 0; pass < 2; ++pass) {
      QString bad;
      const int length = meter.Length(text, &bad);
      if (whole.bad_position) {
        QCOMPARE(length, -1);
        QCOMPARE(bad, whole.bad_character);
      } else {
        QCOMPARE(length, int(whole.bytes.size()));
      }
    }
  }

  void Gb18030DecodingNeverHoldsBytesBack() {
    QCOMPARE(DecodeGb18030(QByteArray("\xd6\xd0\xce\xc4")), QString::fromUtf8("中文"));
    // A truncated last character must not vanish.
    const QString truncated = DecodeGb18030(QByteArray("\xd6\xd0\xce"));
    QCOMPARE(truncated.size(), 2);
    QCOMPARE(truncated.at(0), QChar(0x4E2D));
    // A character outside GBK survives the GB18030 round trip.
    const QString rare = QString::fromUtf8("𠀀路径");
    // GB18030 encodes characters that GBK lacks, so this text comes back unchanged.
    QCOMPARE(DecodeGb18030(EncodeGb18030(rare)), rare);
  }

  void IniFileFollowsProfileRules() {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is GB18030 with CRLF line ends, a leading comment, a trailing-blank value and
    // sections in mixed case.
    f.write(
        EncodeGb18030(QString::fromUtf8("; note\r\n[files]\r\nread=D:\\单据\\a.xlsx  "
                                        "\r\n[Other]\r\nKeep=1\r\n[FPSetup]\r\nKPXE=3\r\n")));
    f.close();
    IniFile ini = IniFile::Load(path);
    // Section and key names match without regard to case, and the value keeps its trailing blanks.
    QCOMPARE(ini.Value("FILES", "Read").value_or("?"), QString::fromUtf8("D:\\单据\\a.xlsx  "));
    QCOMPARE(ini.Value("fpsetup", "kpxe").value_or("?"), QString("3"));
    QVERIFY(!ini.Value("FPSetup", "FHR"));
    ini.SetValue("FPSetup", "FHR", QString::fromUtf8("复核人甲"));
    ini.SetValue("Files", "READ", "E:\\b.xls");
    ini.SetValue("New", "K", "");
    ini.Save(path);
    const IniFile again = IniFile::Load(path);
    QCOMPARE(again.Value("Files", "Read").value_or("?"), QString("E:\\b.xls"));
    QCOMPARE(again.Value("Other", "Keep").value_or("?"), QString("1"));
    QCOMPARE(again.Value("FPSetup", "FHR").value_or("?"), QString::fromUtf8("复核人甲"));
    QCOMPARE(again.Value("New", "K").value_or("?"), QString(""));
    // The save keeps the comment and the section header as first written ([files]), although
    // SetValue used "Files".
    QVERIFY(again.ToBytes().startsWith("; note\r\n[files]\r\n"));
  }

  // Values are cut to 2047 bytes of GBK: 3000 ASCII characters keep 2047, and 1500 two-byte
  // characters keep 1023 (2046 bytes), since a 1024th would need bytes 2047 and 2048.
  void IniValueIsCutAt2047Bytes() {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    IniFile ini;
    ini.SetValue("S", "ascii", QString(3000, u'a'));
    ini.SetValue("S", "chinese", QString(1500, QChar(0x4E2D)));  // two bytes each in GBK
    ini.Save(path);
    const IniFile again = IniFile::Load(path);
    QCOMPARE(again.Value("S", "ascii")->size(), 2047);
    QCOMPARE(again.Value("S", "chinese")->size(), 1023);
  }

  // The system's and the engine's texts reach the user as a Chinese sentence,
  // with the raw text kept in brackets as a detail.
  void SystemErrorsAreSaidInChinese_data() {
    // SystemErrorText gives a Chinese sentence followed by the raw qt_error_string in full-width
    // brackets; codes it does not know get 系统错误.
    QTest::addColumn<int>("error_code");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("read-only file system") << EROFS << "文件系统为只读";
    QTest::newRow("no such file") << ENOENT << "文件或文件夹不存在";
    QTest::newRow("permission denied") << EACCES << "没有权限";
    QTest::newRow("disk full") << ENOSPC << "磁盘空间不足";
    QTest::newRow("a folder") << EISDIR << "该路径是一个文件夹";
    QTest::newRow("file too large") << EFBIG << "文件太大";
    QTest::newRow("anything else") << ENOTTY << "系统错误";
  }
  void SystemErrorsAreSaidInChinese() {
    QFETCH(int, error_code);
    QFETCH(QString, chinese);
    const QString raw = qt_error_string(error_code);
    const QString text = SystemErrorText(error_code);
    QVERIFY2(text.startsWith(chinese), qPrintable(text));
    QVERIFY2(text.endsWith(u'（' + raw + u'）'), qPrintable(text));
    // The same sentence when only the text is known (Qt's errorString).
    if (error_code != ENOTTY) QCOMPARE(DescribeSystemText(raw), text);
  }
  void EngineTextsAreSaidInChinese_data() {
    QTest::addColumn<QString>("raw");
    // Texts with no known match pass through unchanged, as the already Chinese row shows.
    QTest::addColumn<QString>("chinese");  // empty: passed on as it is
    QTest::newRow("read-only database") << "attempt to write a readonly database"
                                        << "只读";
    QTest::newRow("locked") << "database is locked"
                            << "正被其他程序使用";
    QTest::newRow("missing table") << "no such table: khxx"
                                   << "缺少所需的表";
    QTest::newRow("not a database") << "file is not a database"
                                    << "不是数据库文件";
    QTest::newRow("out of memory") << "std::bad_alloc"
                                   << "内存不足";
    QTest::newRow("already Chinese") << "找不到数据库文件 data.dll"
                                     << "";
  }
  void EngineTextsAreSaidInChinese() {
    QFETCH(QString, raw);
    QFETCH(QString, chinese);
    const QString text = DescribeSystemText(raw);
    if (chinese.isEmpty()) {
      QCOMPARE(text, raw);
      return;
    }
    QVERIFY2(text.contains(chinese), qPrintable(text));
    QVERIFY2(text.endsWith(u'（' + raw + u'）'), qPrintable(text));
  }

  // A cell that is no number says what is wrong with it.
  void NumberTextHints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::newRow("digit grouping") << "1,200"
                                    << "请去掉千位分隔符";
    QTest::newRow("grouping with decimals") << "12,345,678.5"
                                            << "请去掉千位分隔符";
    QTest::newRow("decimal comma") << "1,5"
                                   << "小数点请用“.”，不要用逗号";
    QTest::newRow("percent") << "13%"
                             << "请写成小数，如0.13";
    QTest::newRow("currency") << "￥100"
                              << "请去掉货币符号和单位";
    QTest::newRow("yuan") << "100元"
                          << "请去掉货币符号和单位";
    QTest::newRow("full-width digits") << "１２０"
                                       << "请使用半角数字";
    QTest::newRow("blank inside") << "1 200"
                                  << "请去掉数字中间的空格";
    QTest::newRow("empty") << ""
                           << "单元格为空";
    QTest::newRow("too large") << "1e400"
                               << "数值超出可计算的范围";
    QTest::newRow("two points") << "1.2.3"
                                << "请填写数字";
    QTest::newRow("words") << "abc"
                           << "请填写数字";
  }
  void NumberTextHints() {
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QVERIFY(!TryParseNumber(text));
    QCOMPARE(NumberTextHint(text), hint);
    // NotANumberText is the same quoted sentence ParseNumber's error carries.
    QCOMPARE(NotANumberText(text), QStringLiteral("“%1”不是有效的数字").arg(text));
  }

  void IniSaveFailureNamesTheFile() {
    const QString path = "/nonexistent-folder/x.ini";
    try {
      IniFile().Save(path);
      QFAIL("no error raised");
    } catch (const Error& e) {
      // The message names the file first, then on a new line the settings-save failure with the
      // system's reason.
      QCOMPARE(e.Message(), QStringLiteral("无法写入文件 %1").arg(path) +
                                QStringLiteral("\n设置文件保存失败：文件或文件夹不存在（%1）")
                                    .arg(qt_error_string(ENOENT)));
    }
  }

  // A failure at any step leaves the old file byte for byte, removes the new
  // one, and gives the system's reason. "limit" is a real file size limit in a
  // child process; the other rows fail one step through the test seam.
  void ReplaceFailureKeepsTheOldFile_data() {
    // step is an int in the table and is cast back to WriteFault::Step; the limit row does not use
    // it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("error_code");
    QTest::newRow("file size limit cuts the write") << "limit" << 0 << EFBIG;
    QTest::newRow("disk full after 100 bytes") << "seam" << int(WriteFault::Step::kWrite) << ENOSPC;
    QTest::newRow("sync to disk fails") << "seam" << int(WriteFault::Step::kSync) << EIO;
    QTest::newRow("rename fails") << "seam" << int(WriteFault::Step::kRename) << EXDEV;
  }
  void ReplaceFailureKeepsTheOldFile() {
    QFETCH(QString, how);
    QFETCH(int, step);
    QFETCH(int, error_code);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    QVERIFY(WriteFile(path, "earlier invoice"));
    std::optional<QString> reason;
    if (how == "limit") {
      // The child runs with a 100-byte file size limit and hands its string back; "<success>"
      // turns an unexpected success into a mismatch with the expected reason.
      const auto answer = InChildWithFileSizeLimit(100, [&] {
        return ReplaceFileAtomically(path, NewContents()).value_or(QStringLiteral("<success>"));
      });
      QVERIFY(answer);
      reason = *answer;
    } else {
      // The fault makes one step fail with error_code, 100 bytes into the write.
      const WriteFault fault{WriteFault::Step(step), 100, error_code};
      reason = ReplaceFileAtomically(path, NewContents(), &fault);
    }
    QVERIFY(reason);
    // The reason is the system's sentence for that code, the old contents remain, and only out.xml
    // is left, so the temporary file is gone.
    QCOMPARE(*reason, SystemErrorText(error_code));
    QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
    QCOMPARE(FilesIn(dir.path()), QStringList{"out.xml"});
  }

  void ReplaceOnAFullDiskKeepsTheOldFile() {
    SmallTmpfs disk;
    // Mounting needs privileges the run may lack, in which case the test is skipped.
    if (!disk.IsMounted()) QSKIP("a tmpfs cannot be mounted here");
    const QString path = disk.FilePath("out.xml");
    QVERIFY(WriteFile(path, "earlier invoice"));
    QVERIFY(disk.FillUp());
    const auto reason = ReplaceFileAtomically(path, NewContents());
    QVERIFY(reason);
    QCOMPARE(*reason, SystemErrorText(ENOSPC));
    QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
    // "filler" is the file FillUp leaves; nothing else but the old file is there.
    QCOMPARE(FilesIn(QFileInfo(path).path()), (QStringList{"filler", "out.xml"}));
  }

  void ReplaceKeepsPermissionsAndFollowsLinks() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QVERIFY(WriteFile(path, "old"));
    // The mode is set to 0640 first, so the check below shows that the replacement kept the old
    // mode.
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0640) == 0);
    QVERIFY(!ReplaceFileAtomically(path, "new"));
    QCOMPARE(ReadAll(path), QByteArray("new"));
    struct stat st {};
    QVERIFY(stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);

    // Through a link: the file it points at changes, the link stays a link.
    const QString link = dir.filePath("link.ini");
    QVERIFY(QFile::link(path, link));
    // Replacing through the link writes the file it points at and leaves the link itself a link.
    QVERIFY(!ReplaceFileAtomically(link, "through the link"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(path), QByteArray("through the link"));

    // A new file in a folder that exists.
    QVERIFY(!ReplaceFileAtomically(dir.filePath("new.xml"), "fresh"));
    QCOMPARE(ReadAll(dir.filePath("new.xml")), QByteArray("fresh"));
    QCOMPARE(FilesIn(dir.path()), (QStringList{"link.ini", "new.xml", "settings.ini"}));
  }

  // A device, a pipe, a folder or a link that leads nowhere is never replaced
  // by a regular file.
  void ReplaceRefusesWhatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("device node") << "device";
    QTest::newRow("dangling link") << "dangling link";
  }
  void ReplaceRefusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("target");
    const QByteArray native = QFile::encodeName(path);
    if (kind == "folder") QVERIFY(QDir().mkdir(path));
    if (kind == "pipe") QVERIFY(mkfifo(native.constData(), 0600) == 0);
    // Making a device node needs privileges, so this row is skipped where mknod fails.
    if (kind == "device" && mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
      QSKIP("device nodes cannot be made here");
    }
    if (kind == "dangling link") QVERIFY(QFile::link(dir.filePath("nowhere"), path));
    struct stat before {};
    // lstat looks at the entry itself, not at what a link points to, so the check below covers the
    // link too.
    QVERIFY(lstat(native.constData(), &before) == 0);

    const auto reason = ReplaceFileAtomically(path, "bytes");
    QVERIFY(reason);
    QVERIFY2(reason->contains(kind == "dangling link" ? QStringLiteral("链接")
                                                      : QStringLiteral("不是普通文件")),
             qPrintable(*reason));
    struct stat after {};
    QVERIFY(lstat(native.constData(), &after) == 0);
    // Same mode and inode means the entry was not replaced; FilesIn lists no folders, hence 0 for
    // that row, and the link's target is never created.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(FilesIn(dir.path()).size(), kind == "folder" ? 0 : 1);
    QVERIFY(!QFile::exists(dir.filePath("nowhere")));
  }

  // A file the user may not write stays as it is, although its folder would
  // allow replacing it. Root may write anything, so the child runs as nobody.
  void ReplaceLeavesAReadOnlyFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    QVERIFY(WriteFile(path, "earlier invoice"));
    // The file is read-only while the folder allows writing, so only the file's own permission can
    // stop the replacement.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    const auto answer = test::InChild([&] {
      // Root may write anything, so the child gives up root; "<still root>" fails the comparison
      // if setuid does not work.
      if (geteuid() == 0 && setuid(65534) != 0) return QStringLiteral("<still root>");
      return ReplaceFileAtomically(path, NewContents()).value_or(QStringLiteral("<replaced>"));
    });
    QVERIFY(answer);
    QCOMPARE(*answer, SystemErrorText(EACCES));
    QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
    QCOMPARE(FilesIn(dir.path()), QStringList{"out.xml"});
  }

  // Temporary files of our own naming left by a stopped run more than a day
  // ago go with the next write to that folder; fresh ones (a write under way
  // in another program) and other hidden files stay.
  void StaleTemporaryFilesGoWithTheNextWrite() {
    QTemporaryDir dir;
    // Writes the file, then sets its modification time `hours_old` hours back.
    const auto make = [&](const char* name, int hours_old) {
      const QString path = dir.filePath(QString::fromLatin1(name));
      QVERIFY(WriteFile(path, "half a file"));
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600LL * hours_old),
                            QFileDevice::FileModificationTime));
    };
    make(".out.xml.1a2b3c4d.tmp", 30);  // stale, ours: goes
    make(".list.xlsx.ff.tmp", 48);      // stale, ours: goes
    make(".out.xml.5e6f.tmp", 2);       // fresh: stays
    make(".editor.tmp", 48);            // not our naming: stays
    make(".out.xml.notahex.tmp", 48);   // not our naming: stays
    make("plain.1a2b.tmp", 48);         // not hidden: stays
    // This write to the folder is what removes the stale temporary files.
    QVERIFY(!ReplaceFileAtomically(dir.filePath("out.xml"), NewContents()));
    QCOMPARE(FilesIn(dir.path()),
             (QStringList{".editor.tmp", ".out.xml.5e6f.tmp", ".out.xml.notahex.tmp", "out.xml",
                          "plain.1a2b.tmp"}));
  }

  // A producer that throws: the error goes on, the old file stays, and no
  // temporary file is left.
  void ThrowingProducerLeavesNoTemporaryFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    QVERIFY(WriteFile(path, "earlier invoice"));
    // The producer writes a chunk and then throws; the Error must reach the caller unchanged.
    QVERIFY_THROWS_EXCEPTION(Error, ReplaceFileAtomically(path, [](const FileChunkWriter& write) {
                               write(NewContents());
                               throw Error(QStringLiteral("stopped"));
                               return true;
                             }));
    QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
    QCOMPARE(FilesIn(dir.path()), QStringList{"out.xml"});
  }

  // A file size limit in a process that does not ignore SIGXFSZ (as a real
  // one does not): the write fails with EFBIG instead of ending the process,
  // and the temporary file goes.
  void FileSizeLimitWithoutIgnoringTheSignal() {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    QVERIFY(WriteFile(path, "earlier invoice"));
    const auto answer = test::InChild([&] {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      return ReplaceFileAtomically(path, NewContents()).value_or(QStringLiteral("<replaced>"));
    });
    // No value means the child did not return normally.
    QVERIFY2(answer.has_value(), "the child was ended by a signal");
    QCOMPARE(*answer, SystemErrorText(EFBIG));
    QCOMPARE(ReadAll(path), QByteArray("earlier invoice"));
    QCOMPARE(FilesIn(dir.path()), QStringList{"out.xml"});
  }

  // The settings file under a real write failure: the error names the file,
  // carries the system's reason, and the old file is whole.
  void IniSaveFailureKeepsTheOldFile_data() {
    QTest::addColumn<bool>("full_disk");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full disk") << true;
  }
  void IniSaveFailureKeepsTheOldFile() {
    QFETCH(bool, full_disk);
    QTemporaryDir dir;
    SmallTmpfs disk;
    if (full_disk && !disk.IsMounted()) QSKIP("a tmpfs cannot be mounted here");
    // The full-disk row writes on the tmpfs; the other one writes in a temporary folder under a
    // child's size limit.
    const QString path = full_disk ? disk.FilePath("tolvane.ini") : dir.filePath("tolvane.ini");
    const QByteArray old = "[FPSetup]\r\nFHR=old\r\n";
    QVERIFY(WriteFile(path, old));
    IniFile ini = IniFile::Load(path);
    // The 1500-byte value goes past the 100-byte limit, and also past the space left on the filled
    // disk.
    ini.SetValue("FPSetup", "FHR", QString(1500, u'x'));
    // Turns a thrown Error into its message so both rows compare one string; "<saved>" marks an
    // unexpected success.
    auto save = [&]() -> QString {
      try {
        ini.Save(path);
        return QStringLiteral("<saved>");
      } catch (const Error& e) {
        return e.Message();
      }
    };
    QString message;
    if (full_disk) {
      QVERIFY(disk.FillUp());
      message = save();
    } else {
      const auto answer = InChildWithFileSizeLimit(100, save);
      QVERIFY(answer);
      message = *answer;
    }
    const int error_code = full_disk ? ENOSPC : EFBIG;
    QCOMPARE(message,
             QStringLiteral("无法写入文件 %1").arg(path) +
                 QStringLiteral("\n设置文件保存失败：%1").arg(SystemErrorText(error_code)));
    QCOMPARE(ReadAll(path), old);
  }

  // Columns count from 0 in bijective base 26: 25 is Z, 26 is AA, 701 is ZZ, 702 is AAA and 16383
  // is XFD.
  void ColumnLettersNameSpreadsheetColumns_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    QTest::newRow("first") << 0 << "A";
    QTest::newRow("last single") << 25 << "Z";
    QTest::newRow("first double") << 26 << "AA";
    QTest::newRow("AZ to BA") << 52 << "BA";
    QTest::newRow("last double") << 701 << "ZZ";
    QTest::newRow("first triple") << 702 << "AAA";
    QTest::newRow("last of a sheet") << 16383 << "XFD";
  }
  void ColumnLettersNameSpreadsheetColumns() {
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(ColumnLetters(column), letters);
  }

  // Read back as a bijective base-26 numeral, the letters give the column again.
  void ColumnLettersReadBackToTheColumn() {
    for (int column = 0; column < 20000; ++column) {
      const QString letters = ColumnLetters(column);
      int value = 0;
      for (const QChar c : letters) {
        QVERIFY2(c >= u'A' && c <= u'Z', qPrintable(letters));
        // A is 1 and Z is 26, so "AA" gives 1 × 26 + 1 = 27, and 27 − 1 is column 26.
        value = value * 26 + (c.unicode() - u'A' + 1);
      }
      QCOMPARE(value - 1, column);
    }
  }

  // FolderPart keeps the trailing separator of either kind, or a bare drive such as "D:";
  // ReplaceExtension changes only the last extension of the file name, adds one if there is none,
  // and ignores dots in folders.
  void PathParts_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("xml");
    QTest::newRow("windows") << QString::fromUtf8("D:\\单据\\2019年3月.xlsx")
                             << QString::fromUtf8("D:\\单据\\")
                             << QString::fromUtf8("2019年3月.xml");
    QTest::newRow("no extension") << "C:\\data\\list"
                                  << "C:\\data\\"
                                  << "list.xml";
    QTest::newRow("dots in folder")
        << QString::fromUtf8("C:\\资料.2024\\清单.xls") << QString::fromUtf8("C:\\资料.2024\\")
        << QString::fromUtf8("清单.xml");
    QTest::newRow("unix") << "/home/u/a.b.xlsx"
                          << "/home/u/"
                          << "a.b.xml";
    QTest::newRow("drive only") << "D:x.xls"
                                << "D:"
                                << "x.xml";
    QTest::newRow("bare") << "name"
                          << ""
                          << "name.xml";
  }
  void PathParts() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, xml);
    QCOMPARE(FolderPart(path), folder);
    QCOMPARE(ReplaceExtension(FileNamePart(path), ".xml"), xml);
  }
};

// Runs with a QCoreApplication and no widgets.
QTEST_GUILESS_MAIN(BaseTest)
#include "tst_base.moc"
