/*
 * Checks a sales list and its invoice header before an invoicing file is written, and produces
 * findings at three levels, each tied to a row and a field. CheckInvoice builds one Checker whose
 * Run checks the header, then every line up to the first blank goods name, then the lines left
 * out, then the invoice as a whole, and finally orders the findings by row. Two targets are
 * handled, chosen by options_.shudian: the Kp file with GBK byte limits and the 数电 workbook with
 * character limits. Across lines the Checker carries the previous line for the discount rule, a
 * net total for the limit check, and a cache of catalogue facts per code.
 */
#include "invoice/Check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/Codec.h"
#include "base/Decimal.h"
#include "base/Error.h"
#include "base/Number.h"
#include "base/Text.h"
#include "invoice/ShudianWorkbook.h"
#include "store/Catalogue.h"

namespace tolvane {

namespace {

using Level = Finding::Level;

// The 31 characters a credit code uses, with I, O, S, V and Z left out; a character's index is its
// value in the check sum.
const QString kCreditCharset = QStringLiteral("0123456789ABCDEFGHJKLMNPQRTUWXY");

QString Yuan(Amount a) { return a.ToDisplayText(); }

QString PercentText(double rate) { return RatesText({rate}); }

// Rates come from parsed text, so they are compared with a tolerance rather than exactly.
bool SameRate(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The rates a small-scale taxpayer issues at: the 征收率 3 %, reduced 1 %, 5 %
// for some services, and 0.
constexpr double kLevyRates[] = {0, 0.01, 0.03, 0.05};

// From this many lines on, the check reads the catalogue tables at once
// rather than querying them code by code.
constexpr int kLinesForWholeCatalogue = 1000;

// Holds references to its inputs, so it must not outlive them; a run fills findings_ once and
// hands them out by move.
class Checker {
 public:
  Checker(const SalesList& list, const InvoiceHeader& header, const CheckOptions& options,
          CatalogueLookup* catalogue)
      : list_(list), header_(header), options_(options), catalogue_(catalogue) {}

  std::vector<Finding> Run() {
    CheckHeader();
    int written = 0;
    while (written < list_.LineCount() && !list_.IsBlank(written, kGoodsName)) ++written;
    // For a long list the catalogue is told to expect many lookups before the first one is made.
    if (catalogue_ && written >= kLinesForWholeCatalogue) catalogue_->ExpectMany();
    for (int i = 0; i < written; ++i) CheckLine(i);
    CheckUnwrittenTail(written);
    CheckInvoiceAsWhole(written);
    // The sort is stable, so findings of one row keep the order in which the checks added them;
    // row 0, which holds header and invoice-wide findings, comes first.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.row < b.row; });
    return std::move(findings_);
  }

 private:
  void Add(int row, int field, Level level, const QString& text) {
    findings_.push_back(Finding{row, field, level, text});
  }

  // A text's length in GBK bytes against the format's limit; a character GBK
  // cannot hold stops the writer, so it is an error too.
  void CheckLength(int row, int field, const QString& text, int limit, const QString& name) {
    QString bad;
    // length is -1 when a character cannot be held, and bad then names that character, so each
    // text gets at most one finding.
    const int length = gbk_.Length(text, &bad);
    if (length < 0) {
      Add(row, field, Level::kError,
          QStringLiteral("%1中的字符“%2”无法以GBK编码写入开票文件，请改用其他字符").arg(name, bad));
    } else if (length > limit) {
      Add(row, field, Level::kError,
          QStringLiteral("%1长%2字节，超过开票软件允许的%3字节，请缩短")
              .arg(name)
              .arg(length)
              .arg(limit));
    }
  }

  void CheckHeader() {
    // A blank buyer name is an error for the 数电 workbook and only a warning for the Kp file.
    if (IsBlank(header_.BuyerName)) {
      Add(0, kHeaderBuyerName, options_.shudian ? Level::kError : Level::kWarning,
          QStringLiteral("购货单位名称为空，请填写购货单位"));
    }
    // The 数电 branch returns early, so the GBK byte limits below are never applied to it.
    if (options_.shudian) {
      CheckShudianHeader();
      CheckRemark();
      CheckTaxNumber();
      return;
    }
    CheckLength(0, kHeaderBuyerName, header_.BuyerName, 100, QStringLiteral("购货单位名称"));
    CheckLength(0, kHeaderBankAccount, header_.BankAccount, 100, QStringLiteral("开户行及账号"));
    CheckLength(0, kHeaderAddressPhone, header_.AddressPhone, 100, QStringLiteral("地址、电话"));
    CheckLength(0, kHeaderReviewer, header_.Reviewer, 8, QStringLiteral("复核人"));
    CheckLength(0, kHeaderPayee, header_.Payee, 8, QStringLiteral("收款人"));
    CheckLength(0, kHeaderCodeVersion, header_.CodeVersion, 20, QStringLiteral("商品编码版本"));
    CheckRemark();
    CheckTaxNumber();
  }

  void CheckRemark() {
    if (!options_.shudian) {
      CheckLength(0, kHeaderRemark, header_.Remark, kKpRemarkBytes, QStringLiteral("备注"));
      return;
    }
    // Counts code points, so a character outside the BMP counts once, not as two UTF-16 units.
    const int length = int(header_.Remark.toUcs4().size());
    if (length > kShudianRemarkCharacters) {
      Add(0, kHeaderRemark, Level::kError,
          QStringLiteral("备注有%1个字符，超过数电导入表允许的%2个字符，请缩短")
              .arg(length)
              .arg(kShudianRemarkCharacters));
    }
  }

  void CheckTaxNumber() {
    const QString& number = header_.TaxNumber;
    // An empty number is an error only for a special invoice; otherwise it is left alone here.
    if (number.isEmpty()) {
      if (options_.special_invoice) {
        Add(0, kHeaderTaxNumber, Level::kError,
            QStringLiteral("开具专票必须填写购货单位的纳税人识别号"));
      }
      return;
    }
    // Lowercase letters get a pass of their own so they receive the more specific message rather
    // than the general one below; each pass reports at most one finding and ends the check.
    for (const QChar c : number) {
      if (c >= u'a' && c <= u'z') {
        Add(0, kHeaderTaxNumber, Level::kError,
            QStringLiteral("纳税人识别号含小写字母，开票软件不接受，请改为大写字母"));
        return;
      }
    }
    for (const QChar c : number) {
      if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))) {
        Add(0, kHeaderTaxNumber, Level::kError,
            QStringLiteral("纳税人识别号只能由大写字母和数字组成，请删去其中的“%1”").arg(c));
        return;
      }
    }
    const int length = int(number.size());
    if (length == 18) {
      // A null character back means one of the first 17 characters is outside kCreditCharset,
      // which is how I, O, S, V and Z are caught.
      const QChar expected = CreditCodeCheckCharacter(number.left(17));
      if (expected.isNull()) {
        Add(0, kHeaderTaxNumber, Level::kWarning,
            QStringLiteral("纳税人识别号的前17位含有统一社会信用代码不使用的字母（I、O、S、V、"
                           "Z），请核对"));
      } else if (expected != number.at(17)) {
        Add(0, kHeaderTaxNumber, Level::kWarning,
            QStringLiteral("纳税人识别号的校验位应为“%1”而不是“%2”，请核对号码")
                .arg(expected)
                .arg(number.at(17)));
      }
    } else if (length == 15 || length == 17 || length == 20) {
      Add(0, kHeaderTaxNumber, Level::kNote,
          QStringLiteral("纳税人识别号为%1位（旧式号码），请确认购货单位仍在使用").arg(length));
    } else {
      Add(0, kHeaderTaxNumber, Level::kWarning,
          QStringLiteral("纳税人识别号为%1位，通常应为18位，请核对").arg(length));
    }
  }

  // The catalogue's facts of a code (19 digits), once per code; nothing when
  // the catalogue cannot be read (then said once).
  const CodeFacts* FactsOf(const QString& code) {
    // Once the catalogue is unreadable, every later code returns null without another finding, so
    // the error is reported once.
    if (catalogue_unreadable_) return nullptr;
    if (!catalogue_) {
      CatalogueUnreadable(QString());
      return nullptr;
    }
    // Keyed by the code's value: 19 digits fit in 64 bits, and a long list
    // with thousands of distinct codes then costs no string hashing.
    uint64_t key = 0;
    // CheckCode lets only digits through, and 19 digits are at most 9999999999999999999, which is
    // below 2^64; for example "123" gives the key 123.
    for (const QChar c : code) key = key * 10 + (c.unicode() - u'0');
    auto it = facts_.find(key);
    if (it == facts_.end()) {
      try {
        // A lookup that throws caches nothing and marks the catalogue unreadable, which ends
        // lookups for the rest of the run.
        it = facts_.emplace(key, catalogue_->Facts(code)).first;
      } catch (const Error& e) {
        CatalogueUnreadable(e.Message());
        return nullptr;
      }
    }
    return &it->second;
  }

  void CatalogueUnreadable(const QString& reason) {
    catalogue_unreadable_ = true;
    // Unchecked codes may be 汇总项 or unknown, which the invoicing software
    // refuses: writing needs the user's explicit override.
    QString text = QStringLiteral("编码库缺失，无法核对编码");
    if (!reason.isEmpty()) text += QStringLiteral("（%1）").arg(reason);
    // Row 0 and field -1 place the finding on the invoice as a whole.
    Add(0, -1, Level::kError, text);
  }

  void CheckLine(int i) {
    const int row = i + 2;
    CheckControlCharacters(i, row);
    if (options_.shudian) {
      CheckShudianTexts(i, row);
    } else {
      CheckKpTexts(i, row);
    }
    // The order matters: rate, amount and code feed the later checks, and a nullopt or empty
    // result makes them skip what depends on it.
    const std::optional<double> rate = CheckRate(i, row);
    const std::optional<Amount> amount = CheckAmount(i, row);
    CheckQuantityAndPrice(i, row, amount);
    const QString code = CheckCode(i, row, rate);
    if (rate) CheckPolicyColumns(i, row, *rate);
    CheckDiscount(row, amount, rate, code);
    // Remembered so that a list of only negative lines can be judged by its amount without the
    // sign.
    if (amount && *amount > Amount()) any_positive_ = true;
    if (amount && rate) {
      const PriceMode mode = list_.GetPriceMode();
      // A non-finite tax leaves the line out of the net total.
      const double tax = TaxAmount(amount->ToDouble(), *rate, mode);
      if (std::isfinite(tax)) {
        const Amount t = Amount::FromDouble(tax);
        // For tax-inclusive prices the net is the amount less its tax, rounded to cents; otherwise
        // the amount itself is the net.
        net_total_ += mode == PriceMode::TaxInclusive ? (*amount - t).RoundedToCents()
                                                      : amount->RoundedToCents();
      }
    }
  }

  // The Kp file's limits, in GBK bytes.
  void CheckKpTexts(int i, int row) {
    CheckLength(row, kGoodsName, list_.TextRef(i, kGoodsName), 100, QStringLiteral("商品名称"));
    CheckLength(row, kSpec, list_.TextRef(i, kSpec), 40, QStringLiteral("规格型号"));
    const QString& unit = list_.TextRef(i, kUnit);
    CheckLength(row, kUnit, unit, 32, QStringLiteral("计量单位"));
    QString bad;
    // The length is measured again here to tell the software's narrower line check apart from the
    // file limit.
    const int unit_length = gbk_.Length(unit, &bad);
    // Above 32 bytes CheckLength has already given an error, and -1 fails this test, so only 23 to
    // 32 bytes add a warning; for example 30 bytes warns and 33 bytes is an error.
    if (unit_length > 22 && unit_length <= 32) {
      Add(row, kUnit, Level::kWarning,
          QStringLiteral("计量单位长%1字节，开票软件的行检查只允许22字节，请缩短")
              .arg(unit_length));
    }
    CheckLength(row, kOwnCode, list_.TextRef(i, kOwnCode), 20, QStringLiteral("企业自编码"));
  }

  // A line break or tab inside a cell (Alt+Enter) is written as one space.
  void CheckControlCharacters(int i, int row) {
    // Each affected field gets its own warning; the own code is passed over for 数电.
    for (const int field : {int(kGoodsName), int(kSpec), int(kUnit), int(kOwnCode)}) {
      // The 数电 workbook has no column for the own code.
      if (field == kOwnCode && options_.shudian) continue;
      if (!HasControlCharacters(list_.TextRef(i, field))) continue;
      Add(row, field, Level::kWarning,
          QStringLiteral("%1中有换行符、制表符等控制字符，文件中每处改写为一个空格；"
                         "如需其他写法，请在表中改正")
              .arg(FieldName(field, list_.GetPriceMode())));
    }
  }

  // The 数电 workbook is UTF-8: its limits are the template's, in characters,
  // and any character is fine.
  void CheckShudianLength(int row, int field, const QString& text, int limit, const QString& name) {
    // Characters as the workbook counts them, not GBK bytes.
    const qsizetype length = ShudianCharacterCount(text);
    if (length > limit) {
      Add(row, field, Level::kError,
          QStringLiteral("%1有%2个字符，超过数电导入表允许的%3个字符，请缩短")
              .arg(name)
              .arg(length)
              .arg(limit));
    }
  }

  void CheckShudianHeader() {
    using L = ShudianLimits;
    // Header texts are trimmed before counting, so surrounding spaces cost no length.
    CheckShudianLength(0, kHeaderBuyerName, Trim(header_.BuyerName), L::kBuyerName,
                       QStringLiteral("购货单位名称"));
    CheckShudianLength(0, kHeaderTaxNumber, Trim(header_.TaxNumber), L::kBuyerTaxId,
                       QStringLiteral("纳税人识别号"));
    // Address and phone share one header field but go to two workbook columns. Each part is
    // checked against its own limit, and both are reported on that one field; the bank account is
    // split the same way.
    const SplitField address = SplitAddressPhone(header_.AddressPhone);
    CheckShudianLength(0, kHeaderAddressPhone, address.head, L::kBuyerAddress,
                       QStringLiteral("购买方地址"));
    CheckShudianLength(0, kHeaderAddressPhone, address.tail, L::kBuyerPhone,
                       QStringLiteral("购买方电话"));
    const SplitField bank = SplitBankAccount(header_.BankAccount);
    CheckShudianLength(0, kHeaderBankAccount, bank.head, L::kBuyerBank,
                       QStringLiteral("购买方开户银行"));
    CheckShudianLength(0, kHeaderBankAccount, bank.tail, L::kBuyerAccount,
                       QStringLiteral("购买方银行账号"));
    CheckShudianLength(0, kHeaderReviewer, Trim(header_.Reviewer), L::kReviewer,
                       QStringLiteral("复核人"));
    CheckShudianLength(0, kHeaderPayee, Trim(header_.Payee), L::kPayee, QStringLiteral("收款人"));
    // Only for an ordinary invoice: a special invoice without a number already has an error from
    // CheckTaxNumber.
    if (!options_.special_invoice && IsBlank(header_.TaxNumber) &&
        LooksLikeEnterprise(header_.BuyerName)) {
      Add(0, kHeaderTaxNumber, Level::kWarning,
          QStringLiteral("购货单位是企业，开具普票也须填写其纳税人识别号，请补填"));
    }
  }

  void CheckShudianTexts(int i, int row) {
    using L = ShudianLimits;
    CheckShudianLength(row, kGoodsName, Trim(list_.TextRef(i, kGoodsName)), L::kItemName,
                       QStringLiteral("商品名称"));
    CheckShudianLength(row, kSpec, Trim(list_.TextRef(i, kSpec)), L::kSpec,
                       QStringLiteral("规格型号"));
    CheckShudianLength(row, kUnit, Trim(list_.TextRef(i, kUnit)), L::kUnit,
                       QStringLiteral("计量单位"));
    const QString quantity = Trim(list_.TextRef(i, kQuantity));
    const QString price = Trim(list_.TextRef(i, kUnitPrice));
    for (const auto& [field, text, limit, name] :
         {std::tuple{int(kQuantity), quantity, L::kQuantity, QStringLiteral("数量")},
          std::tuple{int(kUnitPrice), price, L::kPrice, QStringLiteral("单价")}}) {
      // Too many decimals is reported in place of the length check, so each of the two fields gets
      // at most one finding.
      if (DecimalPlaces(text) > L::kDecimals) {
        Add(row, field, Level::kError,
            QStringLiteral("%1“%2”有%3位小数，数电导入表最多允许13位，请改正")
                .arg(name, text)
                .arg(DecimalPlaces(text)));
      } else {
        CheckShudianLength(row, field, text, limit, name);
      }
    }
    // The rate and the amount as the workbook writes them.
    if (const auto rate = TryParseNumber(list_.TextRef(i, kTaxRate))) {
      CheckShudianLength(row, kTaxRate, NumberToText(*rate), L::kRate, QStringLiteral("税率"));
    }
    if (const auto amount = list_.AmountOf(i)) {
      CheckShudianLength(row, kAmount, amount->ToDisplayText(), L::kAmount, QStringLiteral("金额"));
    }
  }

  std::optional<double> CheckRate(int i, int row) {
    const QString& text = list_.TextRef(i, kTaxRate);
    const std::optional<double> rate = TryParseNumber(text);
    // A rate that cannot be used returns nullopt, so the code, policy, discount and total checks
    // that need a rate skip it for this line.
    if (!rate) {
      Add(row, kTaxRate, Level::kError,
          text.isEmpty() ? QStringLiteral("未填写税率，请填写如0.13的小数")
                         : QStringLiteral("税率“%1”不是数字，请填写如0.13的小数").arg(text));
      return std::nullopt;
    }
    // The range is [0, 1): a rate typed as a percent, such as 13, is an error with the hint to
    // write 0.13.
    if (*rate < 0 || *rate >= 1) {
      Add(row, kTaxRate, Level::kError,
          QStringLiteral("税率%1不在0到1之间；税率应写成小数，如13%写作0.13").arg(text));
      return std::nullopt;
    }
    // Example: for a small-scale taxpayer 0.03 passes and 0.13 warns.
    if (header_.small_taxpayer && std::none_of(std::begin(kLevyRates), std::end(kLevyRates),
                                               [&](double r) { return SameRate(r, *rate); })) {
      Add(row, kTaxRate, Level::kWarning,
          QStringLiteral("税率%1不是小规模纳税人的征收率（3%、1%、5%）或0，请核对税率")
              .arg(PercentText(*rate)));
    }
    // A zero rate fails only on a 数电 special invoice; for the Kp file it passes here.
    if (*rate == 0 && options_.shudian && options_.special_invoice) {
      Add(row, kTaxRate, Level::kError,
          QStringLiteral("专票不能开具0税率的商品，请改开普票或核对税率"));
    }
    return rate;
  }

  std::optional<Amount> CheckAmount(int i, int row) {
    const std::optional<Amount> amount = list_.AmountOf(i);
    if (!amount) {
      Add(row, kAmount, Level::kError, QStringLiteral("未填写金额，请填写"));
      return std::nullopt;
    }
    // A zero amount is treated like a missing one, so it neither counts toward the totals nor can
    // be the line a discount follows.
    if (*amount == Amount()) {
      Add(row, kAmount, Level::kError,
          QStringLiteral("金额为0，开票软件不接受，请填写金额或删去此行"));
      return std::nullopt;
    }
    return amount;
  }

  void CheckQuantityAndPrice(int i, int row, std::optional<Amount> amount) {
    const QString& quantity = list_.TextRef(i, kQuantity);
    const QString& price = list_.TextRef(i, kUnitPrice);
    std::optional<Decimal> q;
    std::optional<Decimal> p;
    if (!quantity.isEmpty()) {
      q = Decimal::Parse(quantity);
      if (!q) {
        Add(row, kQuantity, Level::kError,
            QStringLiteral("数量“%1”不是数字，请改正").arg(quantity));
      }
    }
    if (!price.isEmpty()) {
      p = Decimal::Parse(price);
      if (!p) {
        Add(row, kUnitPrice, Level::kError, QStringLiteral("单价“%1”不是数字，请改正").arg(price));
      } else if (p->Sign() < 0) {
        Add(row, kUnitPrice, Level::kError,
            QStringLiteral("单价为负数，开票软件不接受；折扣请用紧跟商品行的负数金额行表示"));
        // Cleared so the product check below does not run on a negative price.
        p.reset();
      }
    }
    // The file carries quantity and price only when both are given.
    if (!q || !p) return;
    // Checked before the amount, so a zero quantity is reported even when the amount is unusable.
    if (q->IsZero()) {
      Add(row, kQuantity, Level::kError,
          QStringLiteral("数量为0但填有单价，请填写数量，或清空数量和单价"));
      return;
    }
    if (!amount) return;
    // The amount as the file writes it, in whole cents.
    const Amount written = amount->RoundedToCents();
    // The product is compared against the amount rounded to cents, as the file writes it, so a
    // stored 99.996 is compared as 100.00; nullopt means the product could not be computed.
    const std::optional<ProductComparison> product = CompareProduct(*q, *p, written);
    if (!product) {
      Add(row, kAmount, Level::kError,
          QStringLiteral("数量×单价超出开票软件能处理的范围，请核对数量和单价"));
      return;
    }
    if (!product->within_cent) {
      Add(row, kAmount, Level::kError,
          QStringLiteral("数量×单价为%1，与金额%2相差%3，超过0.01，开票软件将拒绝；请核对数量、"
                         "单价和金额")
              .arg(product->ProductText(), Yuan(written), product->DifferenceText()));
    }
  }

  // The code as the file carries it (19 digits), or empty when there is none.
  QString CheckCode(int i, int row, std::optional<double> rate) {
    // Returns empty for a missing or non-digit code, which also makes CheckDiscount treat the line
    // as having no code.
    if (list_.IsBlank(i, kTaxCode)) {
      Add(row, kTaxCode, Level::kError,
          QStringLiteral("未填写税收分类编码，请填写，或用“自动赋码”从商品库填入"));
      return {};
    }
    const QString code = Trim(list_.TextRef(i, kTaxCode));
    for (const QChar c : code) {
      if (c < u'0' || c > u'9') {
        Add(row, kTaxCode, Level::kError,
            QStringLiteral("税收分类编码“%1”含有非数字字符，请改为19位数字编码").arg(code));
        return {};
      }
    }
    // A code longer than 19 digits is only a warning; shorter codes get no finding here.
    if (code.size() > 19) {
      Add(row, kTaxCode, Level::kWarning,
          QStringLiteral("税收分类编码有%1位，超过19位；文件只写入前19位，请核对")
              .arg(code.size()));
    }
    // A code of any other length goes through CodeOf19Digits, and that result is both looked up
    // and returned.
    const QString written = code.size() == 19 ? code : CodeOf19Digits(code);
    const CodeFacts* facts = FactsOf(written);
    // Without catalogue facts the code is still returned, so the discount rule can compare it.
    if (!facts) return written;
    if (!facts->Known()) {
      Add(row, kTaxCode, Level::kWarning,
          QStringLiteral("税收分类编码%1不在编码库中，请核对；若开票软件的编码表较新，可忽略此项")
              .arg(written));
      return written;
    }
    // A heading code ends the checks, so its rates are never compared.
    if (facts->heading) {
      Add(row, kTaxCode, Level::kError,
          QStringLiteral("税收分类编码%1（%2）是汇总项，不能用于开票，请选用其下的具体编码")
              .arg(written, facts->name));
      return written;
    }
    // A small-scale taxpayer issues at the 征收率, whatever the code's rate.
    if (rate && !header_.small_taxpayer && !facts->rates.isEmpty() &&
        std::none_of(facts->rates.cbegin(), facts->rates.cend(),
                     [&](double r) { return SameRate(r, *rate); })) {
      // Reached only with a usable rate, a taxpayer that is not small-scale, and a catalogue entry
      // that lists at least one rate.
      Add(row, kTaxRate, Level::kWarning,
          QStringLiteral("税率%1与编码%2（%3）适用的税率%4不符，请核对税率或编码")
              .arg(PercentText(*rate), written, facts->name, RatesText(facts->rates)));
    }
    if (facts->AbsentFrom2026()) {
      Add(row, kTaxCode, Level::kNote,
          QStringLiteral("税收分类编码%1（%2）不在2026年版编码表中，开票软件更新编码表后可能需要"
                         "改用新编码")
              .arg(written, facts->name));
    }
    return written;
  }

  void CheckPolicyColumns(int i, int row, double rate) {
    const QString flag = Trim(list_.TextRef(i, kPolicyFlag));
    const QString zero_flag = Trim(list_.TextRef(i, kZeroRateFlag));
    const QString& note = list_.TextRef(i, kPolicyNote);
    const QString deduction = Trim(list_.TextRef(i, kDeduction));
    // Exact comparison is fine here because CheckRate parsed the text, so "0" and "0.00" both
    // count as zero.
    const bool zero_rate = rate == 0;

    // 数电 has its own rules, and the Kp rules below are skipped.
    if (options_.shudian) {
      CheckShudianPolicy(row, rate, flag, zero_flag, note, deduction);
      return;
    }
    // A deduction that is not a number counts as nonzero through value_or(1), so it is warned
    // about as well.
    if (!deduction.isEmpty() && TryParseNumber(deduction).value_or(1) != 0) {
      Add(row, kDeduction, Level::kWarning,
          QStringLiteral("表中填有差额税计算扣除额%1，但文件写入0，发票不按差额征税开具；"
                         "差额征税发票请在开票软件中开具")
              .arg(deduction));
    }
    // Without the policy columns the file writes fixed values, and each column that differs from
    // them gets a warning with the hint.
    if (!options_.use_policy_columns) {
      const QString hint = QStringLiteral("；如需按表中填写开具，请开启“按表中优惠政策列开具”");
      if (!flag.isEmpty() && flag != QLatin1String("0")) {
        Add(row, kPolicyFlag, Level::kWarning,
            QStringLiteral("表中是否使用优惠政策为“%1”，但文件写入0（不使用），发票将带不同的标识")
                    .arg(flag) +
                hint);
      }
      // The file writes "1" for a zero rate and nothing otherwise; for example, rate 0 with "1" in
      // the sheet gives no warning, while "3" warns.
      const QString written = zero_rate ? QStringLiteral("1") : QString();
      if (!zero_flag.isEmpty() && zero_flag != written) {
        Add(row, kZeroRateFlag, Level::kWarning,
            QStringLiteral("表中零税率标识为“%1”，但文件写入“%2”，发票将带不同的零税率标识")
                    .arg(zero_flag, written) +
                hint);
      }
      if (!IsBlank(note)) {
        Add(row, kPolicyNote, Level::kWarning,
            QStringLiteral("表中填有优惠政策说明，但文件不写入") + hint);
      }
      return;
    }
    // With the columns in use, their values are validated rather than compared.
    if (!flag.isEmpty() && flag != QLatin1String("0") && flag != QLatin1String("1")) {
      Add(row, kPolicyFlag, Level::kError,
          QStringLiteral("是否使用优惠政策只能为0或1，表中为“%1”，请改正").arg(flag));
    }
    // Valid means empty or a single digit from 0 to 3.
    const bool valid_zero_flag =
        zero_flag.isEmpty() ||
        (zero_flag.size() == 1 && QStringLiteral("0123").contains(zero_flag));
    if (!valid_zero_flag) {
      Add(row, kZeroRateFlag, Level::kError,
          QStringLiteral("零税率标识只能为空或0、1、2、3，表中为“%1”，请改正").arg(zero_flag));
    } else if (!zero_flag.isEmpty() && !zero_rate) {
      Add(row, kZeroRateFlag, Level::kWarning,
          QStringLiteral("零税率标识只用于税率为0的商品行，请清空此标识或核对税率"));
    }
    QString bad;
    // Works like CheckLength, but with a 50-byte limit and its own messages.
    const int note_length = gbk_.Length(note, &bad);
    if (note_length < 0) {
      Add(row, kPolicyNote, Level::kError,
          QStringLiteral("优惠政策说明中的字符“%1”无法以GBK编码写入开票文件，请改用其他字符")
              .arg(bad));
    } else if (note_length > 50) {
      Add(row, kPolicyNote, Level::kError,
          QStringLiteral("优惠政策说明长%1字节，超过50字节，请缩短").arg(note_length));
    }
    // Flag 1 with a blank note is only a warning.
    if (flag == QLatin1String("1") && IsBlank(note)) {
      Add(row, kPolicyNote, Level::kWarning,
          QStringLiteral("使用优惠政策时应填写优惠政策说明（如“免税”），请补填"));
    }
  }

  // The 数电 workbook carries the line's marks as 是否使用优惠政策 and
  // 优惠政策类型; what it cannot carry is an error, what it leaves out of the
  // sheet a warning.
  void CheckShudianPolicy(int row, double rate, const QString& flag, const QString& zero_flag,
                          const QString& note, const QString& deduction) {
    // The 数电 workbook cannot carry a deduction at all, so this is an error where the Kp branch
    // only warns.
    if (!deduction.isEmpty() && TryParseNumber(deduction).value_or(1) != 0) {
      Add(row, kDeduction, Level::kError,
          QStringLiteral("表中填有差额税计算扣除额%1，数电批量开票不支持差额开具；请删去扣除额，"
                         "或在电子发票服务平台逐张开具")
              .arg(deduction));
    }
    const PolicyMark mark =
        DecidePolicyMark(rate, flag, zero_flag, note, options_.use_policy_columns);
    const ShudianPolicyCells cells = ShudianPolicyOf(mark, rate);
    if (!cells.problem.isEmpty()) {
      // The finding goes to the zero-rate flag when the mark carries one, else to the flag when it
      // is neither 0 nor 1, else to the note; only this one problem is reported.
      const int field =
          !mark.zero_rate_flag.isEmpty() ? int(kZeroRateFlag)
          : mark.policy_flag != QLatin1String("0") && mark.policy_flag != QLatin1String("1")
              ? int(kPolicyFlag)
              : int(kPolicyNote);
      Add(row, field, Level::kError, cells.problem + QStringLiteral("，请改正"));
      return;
    }
    // With the columns in use, the mark decides what is written, so nothing is left to warn about.
    if (options_.use_policy_columns) return;
    const QString hint = QStringLiteral("；如需按表中填写开具，请开启“按表中优惠政策列开具”");
    const QString yes = QStringLiteral("是");
    // A flag is warned about only when the cells do not mark the policy as used with 是.
    if (!flag.isEmpty() && flag != QLatin1String("0") && cells.used != yes) {
      Add(row, kPolicyFlag, Level::kWarning,
          QStringLiteral("表中是否使用优惠政策为“%1”，但数电导入表不填写优惠政策").arg(flag) +
              hint);
    }
    if (!zero_flag.isEmpty() && zero_flag != mark.zero_rate_flag) {
      Add(row, kZeroRateFlag, Level::kWarning,
          QStringLiteral("表中零税率标识为“%1”，但数电导入表%2")
                  .arg(zero_flag, cells.type.isEmpty()
                                      ? QStringLiteral("不填写零税率标识")
                                      : QStringLiteral("按“%1”开具").arg(cells.type)) +
              hint);
    }
    if (!IsBlank(note) && Trim(note) != cells.type) {
      Add(row, kPolicyNote, Level::kWarning,
          QStringLiteral("表中填有优惠政策说明，但数电导入表不写入") + hint);
    }
  }

  void CheckDiscount(int row, std::optional<Amount> amount, std::optional<double> rate,
                     const QString& code) {
    // A discount line must follow a positive goods line with the same usable rate and the same
    // nonempty code. A second discount after a discount fails, because previous_ then holds the
    // negative line.
    if (amount && *amount < Amount()) {
      const bool follows_goods = previous_.valid && previous_.amount > Amount();
      if (!follows_goods || !rate || !previous_.rate || !SameRate(*rate, *previous_.rate) ||
          code.isEmpty() || code != previous_.code) {
        Add(row, kAmount, Level::kError,
            QStringLiteral(
                "负数金额行（折扣行）必须紧跟在同一编码、同一税率的商品行之后；请把它移到"
                "被折扣的商品行下面，或改正编码、税率"));
      } else if (-*amount > previous_.amount) {
        // Example: a goods line of 100.00 followed by -120.00 is an error, while -30.00 passes.
        Add(row, kAmount, Level::kError,
            QStringLiteral("折扣金额%1超过被折扣商品行（第%2行）的金额%3，请改正")
                .arg(Yuan(-*amount))
                .arg(previous_.row)
                .arg(Yuan(previous_.amount)));
      }
    }
    // previous_ is overwritten on every line, including lines with errors; a line without a usable
    // amount cannot be the line a discount follows.
    previous_.valid = amount.has_value();
    previous_.row = row;
    previous_.amount = amount.value_or(Amount());
    previous_.rate = rate;
    previous_.code = code;
  }

  // Lines after the first blank goods name are not written; a list that goes
  // on after it has most likely lost a name.
  void CheckUnwrittenTail(int written) {
    // Counting starts at written + 1 because line written is the blank-name line itself; a later
    // line counts when it has a name or an amount.
    int left_out = 0;
    for (int i = written + 1; i < list_.LineCount(); ++i) {
      if (!list_.IsBlank(i, kGoodsName) || list_.AmountOf(i)) ++left_out;
    }
    // Example: 10 lines with index 6 blank and index 8 named give written = 6 and a warning on row
    // 8 that covers 4 lines.
    if (written < list_.LineCount() && (left_out > 0 || list_.AmountOf(written))) {
      Add(written + 2, kGoodsName, Level::kWarning,
          QStringLiteral("商品名称为空：从此行起的%1行不会写入开票文件；如需开具，请补填商品名称")
              .arg(list_.LineCount() - written));
    }
  }

  void CheckInvoiceAsWhole(int written) {
    // With no line written, the other invoice-wide checks mean nothing, so only this error is
    // given.
    if (written == 0) {
      Add(0, -1, Level::kError,
          QStringLiteral("没有可开具的商品行（第一行的商品名称为空），请检查销货清单"));
      return;
    }
    // A list of returns alone is limited by its amount without the sign.
    const Amount total = any_positive_ ? net_total_ : -net_total_;
    // A limit of zero or less turns the check off, as does splitting by limit.
    if (options_.limit > Amount() && total > options_.limit && !options_.split.by_limit) {
      Add(0, -1, Level::kWarning,
          QStringLiteral("不含税金额合计%1超过开票限额%2。开票软件将拒绝超限额发票；"
                         "可开启超限额拆分")
              .arg(Yuan(net_total_), Yuan(options_.limit)));
    }
    // Example: 12 lines with max_lines 0 give the note; with max_lines 8 no note is given, since
    // each split invoice then stays within eight lines.
    const int cap = options_.split.max_lines;
    // Split invoices and the 数电 platform have no 销货清单 of eight lines.
    if (written > 8 && (cap == 0 || cap > 8) && !options_.shudian && !options_.split.by_limit) {
      Add(0, -1, Level::kNote,
          QStringLiteral("发票有%1行商品，超过8行，开票软件将以销货清单方式开具").arg(written));
    }
  }

  // The line before the current one, as the discount rule needs it.
  struct Previous {
    bool valid = false;
    int row = 0;
    Amount amount;
    std::optional<double> rate;
    QString code;
  };

  const SalesList& list_;
  const InvoiceHeader& header_;
  const CheckOptions& options_;
  CatalogueLookup* catalogue_;
  bool catalogue_unreadable_ = false;
  // Facts keyed by the code's numeric value, filled by FactsOf.
  std::unordered_map<uint64_t, CodeFacts> facts_;
  GbkMeter gbk_;  // lengths in GBK bytes, -1 with the first character it cannot hold
  Previous previous_;
  // Sum of net amounts in cents over the lines that had both a usable amount and a usable rate.
  Amount net_total_;
  bool any_positive_ = false;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckInvoice(const SalesList& list, const InvoiceHeader& header,
                                  const CheckOptions& options, CatalogueLookup* catalogue) {
  // A new Checker is built per call, so no line state or cached facts carry from one check to the
  // next.
  return Checker(list, header, options, catalogue).Run();
}

QString LevelName(Finding::Level level) {
  switch (level) {
    case Level::kError:
      return QStringLiteral("错误");
    case Level::kWarning:
      return QStringLiteral("警告");
    case Level::kNote:
      return QStringLiteral("提示");
  }
  // Reached only for a value outside the three levels.
  return {};
}

QString FieldName(int field, PriceMode mode) {
  switch (field) {
    case kHeaderBuyerName:
      return QStringLiteral("购货单位名称");
    case kHeaderTaxNumber:
      return QStringLiteral("纳税人识别号");
    case kHeaderBankAccount:
      return QStringLiteral("开户行及账号");
    case kHeaderAddressPhone:
      return QStringLiteral("地址、电话");
    case kHeaderReviewer:
      return QStringLiteral("复核人");
    case kHeaderPayee:
      return QStringLiteral("收款人");
    case kHeaderCodeVersion:
      return QStringLiteral("商品编码版本");
    case kHeaderRemark:
      return QStringLiteral("备注");
    default:
      // Line fields in range take the list's caption, which depends on the price mode; any other
      // value gives an empty name.
      return field >= 0 && field < kFieldCount ? SalesList::CaptionFor(field, mode) : QString();
  }
}

QString PlaceName(const Finding& finding) {
  // Lines are named by their row; findings on row 0 are named by their field, and the fields from
  // kHeaderBuyerName through kHeaderAddressPhone count as the buyer's.
  if (finding.row > 0) return QStringLiteral("第%1行").arg(finding.row);
  if (finding.field >= kHeaderBuyerName && finding.field <= kHeaderAddressPhone) {
    return QStringLiteral("购货单位");
  }
  return QStringLiteral("发票");
}

bool HasLevel(const std::vector<Finding>& findings, Finding::Level level) {
  return CountLevel(findings, level) > 0;
}

int CountLevel(const std::vector<Finding>& findings, Finding::Level level) {
  return int(std::count_if(findings.cbegin(), findings.cend(),
                           [level](const Finding& f) { return f.level == level; }));
}

// Returns null for a wrong length or for a character outside kCreditCharset. Each character's
// value is weighted by a power of 3 modulo 31 (1, 3, 9, 27, 19, 26, ...), and the check character
// is the one that brings the sum to a multiple of 31. For example, a sum of 36 leaves 5, which
// gives index 26, T.
QChar CreditCodeCheckCharacter(const QString& first17) {
  if (first17.size() != 17) return {};
  int sum = 0;
  int weight = 1;  // 3^(i-1) mod 31
  for (const QChar c : first17) {
    const qsizetype value = kCreditCharset.indexOf(c);
    if (value < 0) return {};
    sum += int(value) * weight;
    weight = weight * 3 % 31;
  }
  return kCreditCharset.at((31 - sum % 31) % 31);
}

}  // namespace tolvane
