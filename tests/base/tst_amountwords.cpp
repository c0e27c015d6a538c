#include <QtTest>
#include <algorithm>
#include <optional>
#include <random>

#include "base/AmountWords.h"

using namespace tolvane;

namespace {

Amount Cents(qint64 cents) { return Amount::FromTicks(cents * 100); }

// Reads capital numerals back to cents, independently of how they were
// written: digits set a pending number, 拾佰仟 place it inside the section,
// 万 scales the section, 亿 scales everything before it. Nothing for text that
// breaks the grammar (two digits in a row, a place without a digit, an unknown
// character).
std::optional<qint64> ParseWords(const QString& words) {
  static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
  qint64 sign = 1;
  qint64 total = 0, section = 0, yuan = 0, jiao = 0, fen = 0;
  qint64 number = -1;  // the digit read and not yet placed; -1: none
  for (const QChar c : words) {
    const qsizetype d = digits.indexOf(c);
    if (c == u'负') {
      sign = -1;
    } else if (d == 0) {
      if (number >= 0) return std::nullopt;  // a zero right after a digit is never written
    } else if (d > 0) {
      if (number >= 0) return std::nullopt;
      number = d;
    } else if (c == u'拾' || c == u'佰' || c == u'仟') {
      if (number < 0) return std::nullopt;
      section += number * (c == u'拾' ? 10 : c == u'佰' ? 100 : 1000);
      number = -1;
    } else if (c == u'万') {
      if (section + std::max<qint64>(number, 0) == 0) return std::nullopt;  // 万 of nothing
      section = (section + std::max<qint64>(number, 0)) * 10000;
      number = -1;
    } else if (c == u'亿') {
      if (total + section + std::max<qint64>(number, 0) == 0) return std::nullopt;
      total = (total + section + std::max<qint64>(number, 0)) * 100000000;
      section = 0;
      number = -1;
    } else if (c == u'圆') {
      yuan = total + section + std::max<qint64>(number, 0);
      total = section = 0;
      number = -1;
    } else if (c == u'角') {
      if (number < 0) return std::nullopt;
      jiao = number;
      number = -1;
    } else if (c == u'分') {
      if (number < 0) return std::nullopt;
      fen = number;
      number = -1;
    } else if (c != u'整') {
      return std::nullopt;
    }
  }
  if (number >= 0 || total != 0 || section != 0) return std::nullopt;
  return sign * (yuan * 100 + jiao * 10 + fen);
}

// How many runs of zeros lie strictly between two nonzero digits of `yuan`:
// each one is written as one 零.
int InnerZeroRuns(quint64 yuan) {
  const QString text = QString::number(yuan);
  int runs = 0;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text[i] == u'0' && text[i - 1] != u'0') {
      qsizetype j = i;
      while (j < text.size() && text[j] == u'0') ++j;
      if (j < text.size()) ++runs;
    }
  }
  return runs;
}

}  // namespace

class AmountWordsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void Words_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("words");
    // The worked examples of the rules for filling in bills.
    QTest::newRow("1,409.50") << 140950LL << "壹仟肆佰零玖圆伍角";
    QTest::newRow("6,007.14") << 600714LL << "陆仟零柒圆壹角肆分";
    QTest::newRow("107,000.53") << 10700053LL << "壹拾万零柒仟圆伍角叁分";
    QTest::newRow("16,409.02") << 1640902LL << "壹万陆仟肆佰零玖圆零贰分";
    QTest::newRow("325.04") << 32504LL << "叁佰贰拾伍圆零肆分";
    QTest::newRow("1,680.32") << 168032LL << "壹仟陆佰捌拾圆叁角贰分";
    // Whole yuan, 拾 with its digit, zeros at the end.
    QTest::newRow("1.00") << 100LL << "壹圆整";
    QTest::newRow("10.00") << 1000LL << "壹拾圆整";
    QTest::newRow("15.00") << 1500LL << "壹拾伍圆整";
    QTest::newRow("1,010.00") << 101000LL << "壹仟零壹拾圆整";
    QTest::newRow("1,000.01") << 100001LL << "壹仟圆零壹分";
    QTest::newRow("20,000.10") << 2000010LL << "贰万圆壹角";
    // 万 and 亿 boundaries.
    QTest::newRow("10,000.00") << 1000000LL << "壹万圆整";
    QTest::newRow("10,001.00") << 1000100LL << "壹万零壹圆整";
    QTest::newRow("1,000,000.00") << 100000000LL << "壹佰万圆整";
    QTest::newRow("2,000,500.00") << 200050000LL << "贰佰万零伍佰圆整";
    QTest::newRow("100,000,000.00") << 10000000000LL << "壹亿圆整";
    QTest::newRow("100,010,000.00") << 10001000000LL << "壹亿零壹万圆整";
    QTest::newRow("100,000,001.00") << 10000000100LL << "壹亿零壹圆整";
    QTest::newRow("110,000,000.00") << 11000000000LL << "壹亿壹仟万圆整";
    QTest::newRow("100,100,000.05") << 10010000005LL << "壹亿零壹拾万圆零伍分";
    QTest::newRow("123,456,789,012.34")
        << 12345678901234LL << "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰圆叁角肆分";
    QTest::newRow("万亿") << 100000000000000LL << "壹万亿圆整";
    QTest::newRow("万零壹亿") << 100010000000000LL << "壹万零壹亿圆整";
    QTest::newRow("百万亿零伍") << 10000000000000500LL << "壹佰万亿零伍圆整";
    QTest::newRow("largest")
        << 89999999999999999LL
        << "捌佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分";
    // Below one yuan: no 圆.
    QTest::newRow("0.05") << 5LL << "伍分";
    QTest::newRow("0.50") << 50LL << "伍角";
    QTest::newRow("0.07") << 7LL << "柒分";
    QTest::newRow("0.57") << 57LL << "伍角柒分";
    QTest::newRow("zero") << 0LL << "零圆整";
    // Negatives.
    QTest::newRow("-1,409.50") << -140950LL << "负壹仟肆佰零玖圆伍角";
    QTest::newRow("-0.05") << -5LL << "负伍分";
    QTest::newRow("-100,010,000.00") << -10001000000LL << "负壹亿零壹万圆整";
  }
  void Words() {
    QFETCH(qint64, cents);
    QFETCH(QString, words);
    QCOMPARE(AmountInWords(Cents(cents)), words);
  }

  // Sub-cent values are rounded to cents first, halves away from zero; a
  // negative that rounds to zero has no 负.
  void RoundsToCentsFirst_data() {
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QString>("words");
    QTest::newRow("0.0049") << 49LL << "零圆整";
    QTest::newRow("0.0050") << 50LL << "壹分";
    QTest::newRow("-0.0049") << -49LL << "零圆整";
    QTest::newRow("-0.0050") << -50LL << "负壹分";
    QTest::newRow("9.9950") << 99950LL << "壹拾圆整";
  }
  void RoundsToCentsFirst() {
    QFETCH(qint64, ticks);
    QFETCH(QString, words);
    QCOMPARE(AmountInWords(Amount::FromTicks(ticks)), words);
  }

  // For random amounts with many zeros: the words read back to the amount,
  // one 零 per inner run of zeros, 零 never doubled or before a unit, 整
  // exactly when there are no 角 and 分.
  void ReadsBackToTheAmount() {
    std::mt19937_64 random(20261213);
    for (int n = 0; n < 20000; ++n) {
      const int length = int(random() % 17);  // up to 14 yuan digits and 2 decimals
      qint64 cents = 0;
      for (int i = 0; i < length; ++i) {
        const bool zero = random() % 2 == 0;
        cents = cents * 10 + (zero ? 0 : qint64(1 + random() % 9));
      }
      if (random() % 3 == 0) cents = -cents;
      const QString words = AmountInWords(Cents(cents));
      const auto back = ParseWords(words);
      QVERIFY2(back && *back == cents, qPrintable(QStringLiteral("%1 → %2").arg(cents).arg(words)));

      const quint64 magnitude = quint64(cents < 0 ? -cents : cents);
      const quint64 yuan = magnitude / 100;
      const int jiao = int(magnitude / 10 % 10), fen = int(magnitude % 10);
      const QString yuan_words = words.left(qMax<qsizetype>(0, words.indexOf(u'圆')));
      if (yuan > 0) {
        QVERIFY2(yuan_words.count(u'零') == InnerZeroRuns(yuan), qPrintable(words));
      }
      QVERIFY2(!words.contains(QStringLiteral("零零")), qPrintable(words));
      for (const QString unit : {"零万", "零亿", "零圆", "零角", "零分", "零整", "负零"}) {
        if (cents != 0) QVERIFY2(!words.contains(unit), qPrintable(words));
      }
      QCOMPARE(words.endsWith(u'整'), jiao == 0 && fen == 0);
      // 零 after 圆 exactly when 角 is zero and 分 is not.
      QCOMPARE(words.contains(QStringLiteral("圆零")), yuan > 0 && jiao == 0 && fen != 0);
      QCOMPARE(words.startsWith(u'负'), cents < 0);
    }
  }
};

QTEST_APPLESS_MAIN(AmountWordsTest)
#include "tst_amountwords.moc"
