// The check before writing: one problem per case on an otherwise clean list.
#include <QtTest>
#include <algorithm>

#include "common/TestHome.h"
#include "invoice/Check.h"
#include "store/Catalogue.h"
#include "store/Database.h"

using namespace tolvane;
using tolvane::test::TestHome;
using Level = Finding::Level;

// Registers Finding::Level with the meta-type system so it can be a QTest data column and be read
// back by QFETCH in OneProblem.
Q_DECLARE_METATYPE(Finding::Level)

namespace {

// A clean list of two lines: a priced good and a service without quantity.
void FillClean(SalesList& list) {
  // Empty entries in the tables below are skipped, so those fields stay unset rather than holding
  // empty strings. The amounts are set afterwards.
  list.SetLineCount(2);
  // Entries follow the order of `fields` below: name, spec, unit, quantity, unit price, amount,
  // rate, code.
  const QStringList desk = {"木椅", "", "把", "2", "50", "", "0.13", "1050201010000000000"};
  const QStringList service = {"信息系统服务费", "", "", "", "", "", "0.06", "3040203"};
  for (int i = 0; i < 2; ++i) {
    const QStringList& line = i == 0 ? desk : service;
    list.SetValue(i, kSeq, i + 1);
    const int fields[] = {kGoodsName, kSpec,   kUnit,    kQuantity,
                          kUnitPrice, kAmount, kTaxRate, kTaxCode};
    for (int j = 0; j < 8; ++j) {
      if (!line[j].isEmpty()) list.SetValue(i, fields[j], line[j]);
    }
  }
  // 2 × 50 = 100 makes the first line's arithmetic exact. The service line has no quantity or
  // price, only its amount of 500.
  list.SetValue(0, kAmount, QStringLiteral("100"));
  list.SetValue(1, kAmount, QStringLiteral("500"));
}

// Every case starts from this header and changes single fields with "h:Field=value".
InvoiceHeader CleanHeader() {
  InvoiceHeader h;
  h.BuyerName = QStringLiteral("东岭商贸有限公司");
  h.TaxNumber = QStringLiteral("91350100M000100Y43");
  h.Reviewer = QStringLiteral("张三");
  h.Payee = QStringLiteral("李四");
  h.CodeVersion = QStringLiteral("32.0");
  return h;
}

// Changes written as "line:field=value" (line from 0; "line:+" appends a copy
// of that line), "h:Field=value" for the header, "o:flag" for an option.
void Apply(const QStringList& changes, SalesList& list, InvoiceHeader& header,
           CheckOptions& options) {
  for (const QString& change : changes) {
    // The parse relies on QString::left returning the whole string for a negative count. "o:small"
    // has no '=', so eq is -1, key becomes "small" and value stays a null QString.
    const qsizetype colon = change.indexOf(u':');
    const QString where = change.left(colon);
    const QString what = change.mid(colon + 1);
    const qsizetype eq = what.indexOf(u'=');
    const QString key = what.left(eq);
    const QString value = eq < 0 ? QString() : what.mid(eq + 1);
    // Unknown option keys are ignored without notice. "small" sets a header field rather than an
    // option, and "limit" passes value.toInt() to Amount::FromYuan.
    if (where == QLatin1String("o")) {
      if (key == QLatin1String("shudian")) options.shudian = true;
      if (key == QLatin1String("special")) options.special_invoice = true;
      if (key == QLatin1String("policy")) options.use_policy_columns = true;
      if (key == QLatin1String("limit")) options.limit = Amount::FromYuan(value.toInt());
      if (key == QLatin1String("split")) options.split.by_limit = true;
      if (key == QLatin1String("cap")) options.split.max_lines = value.toInt();
      if (key == QLatin1String("small")) header.small_taxpayer = true;
    } else if (where == QLatin1String("h")) {
      if (key == QLatin1String("BuyerName")) header.BuyerName = value;
      if (key == QLatin1String("TaxNumber")) header.TaxNumber = value;
      if (key == QLatin1String("BankAccount")) header.BankAccount = value;
      if (key == QLatin1String("AddressPhone")) header.AddressPhone = value;
      if (key == QLatin1String("Payee")) header.Payee = value;
      if (key == QLatin1String("Reviewer")) header.Reviewer = value;
      if (key == QLatin1String("CodeVersion")) header.CodeVersion = value;
    } else if (key == QLatin1String("+")) {
      // Appends copies of a line until the list has `value` lines.
      const int from = where.toInt();
      const int count = value.toInt();
      const int start = list.LineCount();
      list.SetLineCount(count);
      for (int i = start; i < count; ++i) {
        for (int f = 0; f < kFieldCount; ++f) list.SetValue(i, f, list.GetValue(from, f));
      }
    } else {
      // The field is a raw number, so cases write the enum's value directly; for example,
      // "0:8=..." sets the column the cases read back as kTaxCode.
      const int line = where.toInt();
      const int field = key.toInt();
      // Writing past the end grows the list: "2:1=折扣" makes a third line whose other fields are
      // unset.
      if (line >= list.LineCount()) list.SetLineCount(line + 1);
      // "~" stores an empty QVariant and clears the field, while "3:8=" stores an empty string.
      // EveryProblemListedSortedByRow uses both.
      list.SetValue(line, field, value == QLatin1String("~") ? QVariant() : QVariant(value));
    }
  }
}

// Gives one line per finding as row/field/level/text, used here only as a failure message.
QString Describe(const std::vector<Finding>& findings) {
  QStringList out;
  for (const Finding& f : findings) {
    out << QStringLiteral("%1/%2/%3/%4").arg(f.row).arg(f.field).arg(LevelName(f.level), f.text);
  }
  return out.join(u'\n');
}

}  // namespace

// Most cases go through Check, which rebuilds the clean list each time, so no case sees another's
// changes.
class CheckTest : public QObject {
  Q_OBJECT

 public:
  // home_ is declared before catalogue_connection_, so it is built first and can give the data.dll
  // path when the connection is made. Reordering the two members would break that.
  CheckTest() : catalogue_connection_(home_.File(QStringLiteral("data.dll"))) {}

 private:
  // Changes are applied in order, so a later change can overwrite or clear what an earlier one
  // set. A null catalogue makes CheckInvoice add its catalogue error, as
  // UnreadableCatalogueGivesOneError shows.
  std::vector<Finding> Check(const QStringList& changes, CatalogueLookup* catalogue) {
    SalesList list;
    FillClean(list);
    InvoiceHeader header = CleanHeader();
    CheckOptions options;
    Apply(changes, list, header, options);
    return CheckInvoice(list, header, options, catalogue);
  }

  TestHome home_;
  Connection catalogue_connection_;

 private Q_SLOTS:
  void CleanListHasNoErrorOrWarning_data() {
    QTest::addColumn<QStringList>("options");
    // Default options, which the rows call the Kp format.
    QTest::newRow("Kp") << QStringList();
    QTest::newRow("数电 普票") << QStringList{"o:shudian"};
    QTest::newRow("数电 专票") << QStringList{"o:shudian", "o:special"};
    QTest::newRow("Kp under the limit") << QStringList{"o:limit=1000"};
    QTest::newRow("policy columns on") << QStringList{"o:policy"};
    QTest::newRow("数电 policy columns on") << QStringList{"o:shudian", "o:policy"};
    // The flood case: 1 % and 3 % against codes the catalogue gives 13 % and 6 %.
    QTest::newRow("小规模纳税人") << QStringList{"o:small", "0:7=0.03", "1:7=0.01"};
    // With the small option, 0.05 and a zero rate on the code used by the zero-rate cases are both
    // accepted.
    QTest::newRow("小规模纳税人, 5 % and 0")
        << QStringList{"o:small", "0:7=0.05", "1:8=1030402040101010486", "1:7=0"};
  }
  void CleanListHasNoErrorOrWarning() {
    QFETCH(QStringList, options);
    CatalogueLookup catalogue(catalogue_connection_);
    const auto findings = Check(options, &catalogue);
    // Requires no finding at all, notes included, not just no errors.
    QVERIFY2(findings.empty(), qPrintable(Describe(findings)));
  }

  // One problem per case; the case names the one finding of its level or above.
  void OneProblem_data() {
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("text");
    const Level E = Level::kError;
    const Level W = Level::kWarning;
    const Level N = Level::kNote;

    // Codes
    QTest::newRow("code with a non-digit")
        << QStringList{"0:8=夹"} << 2 << int(kTaxCode) << E << "含有非数字字符";
    QTest::newRow("code blank") << QStringList{"1:8=  "} << 3 << int(kTaxCode) << E
                                << "未填写税收分类编码";
    // The clean 19-digit code with one more digit is only a warning.
    QTest::newRow("code longer than 19 digits")
        << QStringList{"0:8=10502010100000000001"} << 2 << int(kTaxCode) << W << "超过19位";
    QTest::newRow("category heading")
        << QStringList{"0:8=1050201"} << 2 << int(kTaxCode) << E << "是汇总项";
    QTest::newRow("unknown code") << QStringList{"0:8=1999999990000000000"} << 2 << int(kTaxCode)
                                  << W << "不在编码库中";
    // Going by the expected text, the desk code takes 13 %, so 0.06 is warned with that rate
    // named.
    QTest::newRow("rate not the code's")
        << QStringList{"0:7=0.06"} << 2 << int(kTaxRate) << W << "适用的税率13%";
    QTest::newRow("second rate of a multirate code is fine, a third is not")
        << QStringList{"0:8=1010112140000000000", "0:7=0.06"} << 2 << int(kTaxRate) << W
        << "13%、9%";
    QTest::newRow("zero rate on a 数电 专票")
        << QStringList{"o:shudian", "o:special", "1:8=1030402040101010486", "1:7=0"} << 3
        << int(kTaxRate) << E << "专票不能开具0税率";
    QTest::newRow("32.0 code absent from the 2026 list")
        << QStringList{"0:8=1020206010000000000"} << 2 << int(kTaxCode) << N
        << "不在2026年版编码表中";
    // Numbers
    QTest::newRow("quantity times price off by more than a cent")
        << QStringList{"0:6=100.02"} << 2 << int(kAmount) << E << "相差0.02";
    QTest::newRow("zero amount") << QStringList{"1:6=0"} << 3 << int(kAmount) << E << "金额为0";
    QTest::newRow("negative unit price")
        << QStringList{"0:5=-50"} << 2 << int(kUnitPrice) << E << "单价为负数";
    QTest::newRow("zero quantity with a price")
        << QStringList{"0:4=0"} << 2 << int(kQuantity) << E << "数量为0";
    QTest::newRow("rate not a number")
        << QStringList{"1:7=6%"} << 3 << int(kTaxRate) << E << "不是数字";
    QTest::newRow("rate written as a percentage")
        << QStringList{"0:7=13"} << 2 << int(kTaxRate) << E << "不在0到1之间";
    QTest::newRow("quantity not a number")
        << QStringList{"0:4=两"} << 2 << int(kQuantity) << E << "数量“两”不是数字";
    // Discounts
    QTest::newRow("negative line not after its goods line")
        << QStringList{"2:1=折扣", "2:6=-10", "2:7=0.13", "2:8=1050201010000000000"} << 4
        << int(kAmount) << E << "紧跟在同一编码";
    QTest::newRow("discount with another code than its goods line")
        << QStringList{"2:1=折扣", "2:6=-10", "2:7=0.06", "2:8=1050201010000000000"} << 4
        << int(kAmount) << E << "紧跟在同一编码";
    QTest::newRow("discount larger than its line")
        << QStringList{"1:6=-120", "1:7=0.13", "1:8=1050201010000000000", "1:1=折扣"} << 3
        << int(kAmount) << E << "超过被折扣商品行";
    // Lengths
    QTest::newRow("goods name over 100 bytes")
        << QStringList{"0:1=" + QString(51, u'椅')} << 2 << int(kGoodsName) << E << "102字节";
    // Kp lengths count GBK bytes, two per 汉字: 51 椅 make 102 bytes against 100, and 41 ASCII
    // letters make 41 against 40.
    QTest::newRow("规格型号 over 40 bytes")
        << QStringList{"0:2=" + QString(41, u'x')} << 2 << int(kSpec) << E << "40字节";
    // 17 个 make 34 bytes, an error over 32, while 12 个 make 24 bytes, only a warning over 22.
    QTest::newRow("unit over 32 bytes")
        << QStringList{"0:3=" + QString(17, u'个')} << 2 << int(kUnit) << E << "32字节";
    QTest::newRow("unit over 22 bytes")
        << QStringList{"0:3=" + QString(12, u'个')} << 2 << int(kUnit) << W << "22字节";
    QTest::newRow("own code over 20 bytes")
        << QStringList{"0:10=" + QString(21, u'A')} << 2 << int(kOwnCode) << E << "20字节";
    // The emoji has no GBK encoding, so it is refused before any byte count.
    QTest::newRow("character outside GBK")
        << QStringList{"1:1=服务😀"} << 3 << int(kGoodsName) << E << "无法以GBK编码写入";
    // Header findings report row 0 and a header field id; 51 东 make 102 bytes.
    QTest::newRow("buyer name over 100 bytes") << QStringList{"h:BuyerName=" + QString(51, u'东')}
                                               << 0 << int(kHeaderBuyerName) << E << "100字节";
    QTest::newRow("bank account over 100 bytes")
        << QStringList{"h:BankAccount=" + QString(101, u'1')} << 0 << int(kHeaderBankAccount) << E
        << "100字节";
    // Five 汉字 make 10 GBK bytes against a limit of 8.
    QTest::newRow("reviewer over 8 bytes")
        << QStringList{"h:Reviewer=欧阳一二三"} << 0 << int(kHeaderReviewer) << E << "8字节";
    QTest::newRow("code version over 20 bytes") << QStringList{"h:CodeVersion=" + QString(21, u'3')}
                                                << 0 << int(kHeaderCodeVersion) << E << "20字节";
    // Buyer
    QTest::newRow("tax number in lower case") << QStringList{"h:TaxNumber=91350100m000100y43"} << 0
                                              << int(kHeaderTaxNumber) << E << "小写字母";
    QTest::newRow("tax number with a blank") << QStringList{"h:TaxNumber=91350100M000100Y4 3"} << 0
                                             << int(kHeaderTaxNumber) << E << "大写字母和数字";
    // Only the last character differs from the clean number, whose check character the expected
    // text gives as 3. A wrong check character is a warning, not an error.
    QTest::newRow("wrong check character") << QStringList{"h:TaxNumber=91350100M000100Y44"} << 0
                                           << int(kHeaderTaxNumber) << W << "校验位应为“3”";
    QTest::newRow("older 15-character number")
        << QStringList{"h:TaxNumber=350100123456789"} << 0 << int(kHeaderTaxNumber) << N << "15位";
    QTest::newRow("number of another length")
        << QStringList{"h:TaxNumber=3501001234"} << 0 << int(kHeaderTaxNumber) << W << "10位";
    QTest::newRow("empty buyer, Kp")
        << QStringList{"h:BuyerName="} << 0 << int(kHeaderBuyerName) << W << "购货单位名称为空";
    // The same empty buyer name is a warning in Kp and an error in 数电.
    QTest::newRow("empty buyer, 数电") << QStringList{"o:shudian", "h:BuyerName="} << 0
                                       << int(kHeaderBuyerName) << E << "购货单位名称为空";
    QTest::newRow("专票 without a tax number")
        << QStringList{"o:shudian", "o:special", "h:TaxNumber="} << 0 << int(kHeaderTaxNumber) << E
        << "纳税人识别号";
    // The invoice
    QTest::newRow("over the limit without splitting")
        << QStringList{"o:limit=500"} << 0 << -1 << W
        << "开票软件将拒绝超限额发票；可开启超限额拆分";
    // Invoice-wide findings carry field -1. The limit case above sets 500 against clean amounts
    // that add to 600. Nine lines earn only a note, and a note threshold in OneProblem counts
    // every finding, so nothing else may appear.
    QTest::newRow("more than 8 lines") << QStringList{"1:+=9"} << 0 << -1 << N << "超过8行";
    QTest::newRow("lines after a blank name are left out")
        << QStringList{"1:+=4", "2:1=~"} << 4 << int(kGoodsName) << W << "从此行起的2行";
    // Policy columns
    QTest::newRow("zero-rate mark differs from the file's")
        << QStringList{"1:8=1030402040101010486", "1:7=0", "1:12=3"} << 3 << int(kZeroRateFlag) << W
        << "零税率标识为“3”";
    // Without "o:policy", a filled flag, mark or deduction is only warned as not carried. With it,
    // bad values in those columns become errors.
    QTest::newRow("policy flag the file does not carry")
        << QStringList{"1:11=1"} << 3 << int(kPolicyFlag) << W << "按表中优惠政策列开具";
    QTest::newRow("deduction the file does not carry")
        << QStringList{"1:14=100"} << 3 << int(kDeduction) << W << "差额";
    QTest::newRow("policy columns on: flag not 0 or 1")
        << QStringList{"o:policy", "1:11=2"} << 3 << int(kPolicyFlag) << E << "只能为0或1";
    QTest::newRow("policy columns on: zero-rate mark out of range")
        << QStringList{"o:policy", "1:8=1030402040101010486", "1:7=0", "1:12=4"} << 3
        << int(kZeroRateFlag) << E << "0、1、2、3";
    // 26 免 make 52 GBK bytes against 50.
    QTest::newRow("policy columns on: note over 50 bytes")
        << QStringList{"o:policy", "1:11=1", "1:13=" + QString(26, u'免')} << 3 << int(kPolicyNote)
        << E << "50字节";
    // The 数电 workbook: characters against the template's limits
    QTest::newRow("数电: name over 100 characters")
        << QStringList{"o:shudian", "0:1=" + QString(101, u'椅')} << 2 << int(kGoodsName) << E
        << "101个字符";
    // 数电 counts characters, not bytes: 23 个 exceed 22.
    QTest::newRow("数电: unit over 22 characters")
        << QStringList{"o:shudian", "0:3=" + QString(23, u'个')} << 2 << int(kUnit) << E
        << "22个字符";
    // 17 characters exceed 16, whereas five 汉字 already broke Kp's 8 bytes.
    QTest::newRow("数电: reviewer over 16 characters")
        << QStringList{"o:shudian", "h:Reviewer=" + QString(17, u'张')} << 0 << int(kHeaderReviewer)
        << E << "16个字符";
    // The expected count of 51 is the digits alone, so the address before them is not counted
    // against the phone.
    QTest::newRow("数电: phone over 50 characters")
        << QStringList{"o:shudian", "h:AddressPhone=人民路1号 " + QString(51, u'8')} << 0
        << int(kHeaderAddressPhone) << E << "购买方电话有51个字符";
    // Fourteen decimals are refused. ShudianCountsCharactersNotBytes shows that thirteen pass.
    QTest::newRow("数电: quantity with 14 decimals")
        << QStringList{"o:shudian", "0:4=2.00000000000000", "0:6=100"} << 2 << int(kQuantity) << E
        << "有14位小数";
    QTest::newRow("数电: price with 14 decimals")
        << QStringList{"o:shudian", "0:5=50.00000000000001"} << 2 << int(kUnitPrice) << E
        << "有14位小数";
    QTest::newRow("数电: rate of more than 8 characters")
        << QStringList{"o:shudian", "0:7=0.130000001"} << 2 << int(kTaxRate) << E << "8个字符";
    QTest::newRow("数电: 普票 to a company without tax number")
        << QStringList{"o:shudian", "h:TaxNumber="} << 0 << int(kHeaderTaxNumber) << W
        << "购货单位是企业";
    // A buyer name ending in 厂 is also taken for a company, like the clean header's name.
    QTest::newRow("数电: 普票 to a 厂 without tax number")
        << QStringList{"o:shudian", "h:TaxNumber=", "h:BuyerName=东岭五金厂"} << 0
        << int(kHeaderTaxNumber) << W << "购货单位是企业";
    // Kp only warns on a deduction it does not carry (row above), but 数电 refuses it.
    QTest::newRow("数电: deduction is refused")
        << QStringList{"o:shudian", "1:14=100"} << 3 << int(kDeduction) << E << "不支持差额开具";
    // The zero-rate mark in the 数电 workbook
    QTest::newRow("数电: zero-rate mark the workbook does not write")
        << QStringList{"o:shudian", "1:8=1030402040101010486", "1:7=0", "1:12=3"} << 3
        << int(kZeroRateFlag) << W << "按“免税”开具";
    QTest::newRow("数电 policy columns: 出口零税 cannot be carried")
        << QStringList{"o:shudian", "o:policy", "1:8=1030402040101010486", "1:7=0", "1:12=0"} << 3
        << int(kZeroRateFlag) << E << "出口零税";
    QTest::newRow("数电 policy columns: policy type not in the template's list")
        << QStringList{"o:shudian", "o:policy", "1:11=1", "1:13=减半征收"} << 3 << int(kPolicyNote)
        << E << "不是数电导入表的优惠政策类型";
    QTest::newRow("数电 policy columns: zero-rate mark on a taxed line")
        << QStringList{"o:shudian", "o:policy", "1:12=1"} << 3 << int(kZeroRateFlag) << E
        << "税率不为0";
    // Control characters
    QTest::newRow("line break in a goods name")
        << QStringList{"0:1=木\n椅"} << 2 << int(kGoodsName) << W << "控制字符";
    // The own-code field holds a line break but draws no warning in 数电. The one expected warning
    // is for the tab in the unit.
    QTest::newRow("数电: own code is not written, so no warning")
        << QStringList{"o:shudian", "0:10=A\nB", "0:3=\t把"} << 2 << int(kUnit) << W << "控制字符";
    QTest::newRow("数电: tab in a unit")
        << QStringList{"o:shudian", "0:3=\t把"} << 2 << int(kUnit) << W << "控制字符";
    QTest::newRow("CR LF in a 规格型号")
        << QStringList{"1:2=A\r\nB"} << 3 << int(kSpec) << W << "控制字符";
    // 小规模纳税人
    QTest::newRow("小规模纳税人: a rate that is no levy rate")
        << QStringList{"o:small", "0:7=0.06", "1:7=0.03"} << 2 << int(kTaxRate) << W
        << "小规模纳税人的征收率";
    // Even 0.13, the code's own rate, warns once the small option is on.
    QTest::newRow("小规模纳税人: the code's own rate is no levy rate")
        << QStringList{"o:small", "0:7=0.13", "1:7=0.03"} << 2 << int(kTaxRate) << W
        << "小规模纳税人的征收率";
  }
  // The 销货清单 note is about one Kp invoice of more than eight lines: a
  // split list or a 数电 workbook never gets one.
  void EightLineNoteOnlyForOneKpInvoice_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("note");
    QTest::newRow("one Kp invoice") << QStringList{} << true;
    QTest::newRow("split by the limit") << QStringList{"o:split"} << false;
    QTest::newRow("at most 8 lines each") << QStringList{"o:cap=8"} << false;
    QTest::newRow("数电") << QStringList{"o:shudian"} << false;
  }
  void EightLineNoteOnlyForOneKpInvoice() {
    QFETCH(QStringList, options);
    QFETCH(bool, note);
    CatalogueLookup catalogue(catalogue_connection_);
    // Nine lines plus each row's options. Only whether any finding's text mentions 超过8行 is
    // checked.
    const auto findings = Check(QStringList{"1:+=9"} + options, &catalogue);
    const bool noted = std::any_of(findings.cbegin(), findings.cend(), [](const Finding& f) {
      return f.text.contains(QStringLiteral("超过8行"));
    });
    QVERIFY2(noted == note, qPrintable(Describe(findings)));
  }

  // The expected level acts as a threshold. Findings whose level is <= it are kept, which the
  // comment above calls its level or above, and exactly one must remain. Side findings below that
  // level therefore do not fail a case.
  void OneProblem() {
    QFETCH(QStringList, changes);
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(Level, level);
    QFETCH(QString, text);
    CatalogueLookup catalogue(catalogue_connection_);
    const auto findings = Check(changes, &catalogue);
    std::vector<Finding> relevant;
    for (const Finding& f : findings) {
      if (f.level <= level) relevant.push_back(f);
    }
    QVERIFY2(relevant.size() == 1, qPrintable(Describe(findings)));
    QCOMPARE(relevant[0].row, row);
    QCOMPARE(relevant[0].field, field);
    // Levels are compared through LevelName so that a mismatch prints readable names.
    QCOMPARE(LevelName(relevant[0].level), LevelName(level));
    // The expected text is a fragment, not the whole message.
    QVERIFY2(relevant[0].text.contains(text), qPrintable(relevant[0].text));
  }

  // What the Kp file cannot take in GBK bytes the 数电 workbook takes in characters.
  void ShudianCountsCharactersNotBytes_data() {
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("kp_error");
    QTest::newRow("䶮 outside GBK") << QStringList{"0:1=刘䶮"} << "无法以GBK编码写入";
    QTest::newRow("𠮷 outside the BMP") << QStringList{"1:1=𠮷野家"} << "无法以GBK编码写入";
    // 60 汉字 make 120 GBK bytes, over Kp's 100, but only 60 characters for 数电.
    QTest::newRow("60-汉字 name") << QStringList{"0:1=" + QString(60, u'椅')} << "120字节";
    // 100 characters outside the BMP take 200 UTF-16 units. 数电 accepts them only if they are
    // counted as 100 characters against its 100-character limit.
    QTest::newRow("100 characters outside the BMP")
        << QStringList{"0:1=" + QString::fromUcs4(U"\U00020BB7").repeated(100)}
        << "无法以GBK编码写入";
    QTest::newRow("5-汉字 reviewer") << QStringList{"h:Reviewer=欧阳一二三"} << "8字节";
    // An empty kp_error skips the Kp checks. This row only shows that 数电 accepts thirteen
    // decimals, one fewer than the refused fourteen.
    QTest::newRow("13 decimals") << QStringList{"0:4=2.0000000000000", "0:5=50.0000000000001"}
                                 << "";
  }
  void ShudianCountsCharactersNotBytes() {
    QFETCH(QStringList, changes);
    QFETCH(QString, kp_error);
    CatalogueLookup catalogue(catalogue_connection_);
    const auto kp = Check(changes, &catalogue);
    if (!kp_error.isEmpty()) {
      // Kp must refuse with an error whose text holds the expected fragment.
      QVERIFY2(HasLevel(kp, Level::kError), qPrintable(Describe(kp)));
      QVERIFY2(Describe(kp).contains(kp_error), qPrintable(Describe(kp)));
    }
    // The same changes under 数电 must give no error and no warning; notes are allowed.
    const auto shudian = Check(QStringList{"o:shudian"} + changes, &catalogue);
    QVERIFY2(CountLevel(shudian, Level::kError) == 0 && CountLevel(shudian, Level::kWarning) == 0,
             qPrintable(Describe(shudian)));
  }

  // Every missing code is listed, by row, not just the first.
  void EveryProblemListedSortedByRow() {
    SalesList list;
    FillClean(list);
    InvoiceHeader header = CleanHeader();
    header.TaxNumber = QStringLiteral("91350100M000100Y44");  // a header finding, row 0
    CheckOptions options;
    Apply({"1:+=6", "1:8=~", "3:8=", "5:8=abc"}, list, header, options);
    CatalogueLookup catalogue(catalogue_connection_);
    const auto findings = CheckInvoice(list, header, options, &catalogue);
    QStringList places;
    for (const Finding& f : findings) places << PlaceName(f) + u' ' + LevelName(f.level);
    QCOMPARE(places, QStringList({"购货单位 警告", "第3行 错误", "第5行 错误", "第7行 错误"}));
    QVERIFY(HasLevel(findings, Level::kError));
    // Three errors, because the header's wrong check character is only a warning.
    QCOMPARE(CountLevel(findings, Level::kError), 3);
  }

  // A catalogue that cannot be read leaves out the code rules and says so
  // once, as an error in either format: a code that nobody checked must not
  // reach a file without the user's override. Everything else is still found.
  void UnreadableCatalogueGivesOneError_data() {
    QTest::addColumn<bool>("no_catalogue_at_all");
    QTest::addColumn<bool>("shudian");
    QTest::newRow("missing data.dll, Kp file") << false << false;
    QTest::newRow("missing data.dll, 数电") << false << true;
    QTest::newRow("no catalogue given, Kp file") << true << false;
    QTest::newRow("no catalogue given, 数电") << true << true;
  }
  void UnreadableCatalogueGivesOneError() {
    QFETCH(bool, no_catalogue_at_all);
    QFETCH(bool, shudian);
    TestHome empty(false);
    // The catalogue is opened on data.dll in an empty home, which the row names call missing.
    Connection missing(empty.File(QStringLiteral("data.dll")));
    CatalogueLookup catalogue(missing);
    SalesList list;
    FillClean(list);
    InvoiceHeader header = CleanHeader();
    CheckOptions options;
    options.shudian = shudian;
    Apply({"0:8=1050201", "1:8=1999999990000000000", "1:6=0"}, list, header, options);
    const auto findings =
        CheckInvoice(list, header, options, no_catalogue_at_all ? nullptr : &catalogue);
    // Exactly two findings, in row order, in either format and whether the catalogue is unreadable
    // or null.
    QCOMPARE(findings.size(), size_t(2));
    QCOMPARE(findings[0].row, 0);
    QCOMPARE(findings[0].level, Level::kError);
    QVERIFY2(findings[0].text.startsWith(QStringLiteral("编码库缺失，无法核对编码")),
             qPrintable(findings[0].text));
    QCOMPARE(findings[1].row, 3);
    QCOMPARE(findings[1].field, int(kAmount));
  }

  // The arithmetic rule is exact at its edge: one cent passes, a little more does not.
  void ArithmeticTolerance_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("refused");
    // 3 × 33.3333 = 99.9999, only 0.0001 from 100.
    QTest::newRow("exact") << "3"
                           << "33.3333"
                           << "100" << false;
    QTest::newRow("one cent off") << "2"
                                  << "50"
                                  << "100.01" << false;
    // The rule holds on the exact product: 100.00002 is 0.01002 from 99.99.
    QTest::newRow("just over a cent") << "2"
                                      << "50.00001"
                                      << "99.99" << true;
    // 2.69 − 2.675 = 0.015 is refused, while 2.68 is 0.005 off and passes.
    QTest::newRow("a half cent over is refused") << "1"
                                                 << "2.675"
                                                 << "2.69" << true;
    QTest::newRow("a half cent under the cent passes") << "1"
                                                       << "2.675"
                                                       << "2.68" << false;
    // The file writes the amount in whole cents: 100.0101 is written 100.01.
    QTest::newRow("amount compared as written") << "2"
                                                << "50"
                                                << "100.0101" << false;
    // 1E2 reads as 100, and 100 × 1.5 = 150.
    QTest::newRow("exponent quantity") << "1E2"
                                       << "1.5"
                                       << "150" << false;
    // 0.333333333333333333 × 300 = 99.9999999999999999, far within a cent of 100.00.
    QTest::newRow("many decimals") << "0.333333333333333333"
                                   << "300"
                                   << "100.00" << false;
  }
  void ArithmeticTolerance() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(bool, refused);
    // The catalogue is null, so the findings also hold the catalogue error. Only a finding on row
    // 2's amount field counts.
    const auto findings = Check({"0:4=" + quantity, "0:5=" + price, "0:6=" + amount}, nullptr);
    bool found = false;
    for (const Finding& f : findings) found |= f.row == 2 && f.field == kAmount;
    QVERIFY2(found == refused, qPrintable(Describe(findings)));
  }

  void CreditCodeCheckCharacter_data() {
    QTest::addColumn<QString>("first17");
    QTest::addColumn<QString>("check");
    QTest::newRow("documented example") << "91350100M000100Y4"
                                        << "3";
    QTest::newRow("letter check character") << "91330000MA0000000"
                                            << "7";
    QTest::newRow("I is not in the charset") << "9135010IM000100Y4"
                                             << "";
    // An empty expected value stands for the null QChar returned when no check character can be
    // computed: an I, which the row name says is outside the charset, or 16 characters instead of
    // 17.
    QTest::newRow("too short") << "91350100M000100Y"
                               << "";
  }
  void CreditCodeCheckCharacter() {
    QFETCH(QString, first17);
    QFETCH(QString, check);
    const QChar c = tolvane::CreditCodeCheckCharacter(first17);
    // A null QChar is mapped to an empty string so it compares equal to the empty expected value.
    QCOMPARE(c.isNull() ? QString() : QString(c), check);
  }
};

// Runs with a non-GUI application. The moc include is needed because the Q_OBJECT class is defined
// in this .cpp.
QTEST_GUILESS_MAIN(CheckTest)
#include "tst_check.moc"
