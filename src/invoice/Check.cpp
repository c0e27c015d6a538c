#include "invoice/Check.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/Codec.h"
#include "base/Error.h"
#include "base/Number.h"
#include "base/Text.h"
#include "store/Catalogue.h"

namespace tolvane {

namespace {

using Level = Finding::Level;

const QString kCreditCharset = QStringLiteral("0123456789ABCDEFGHJKLMNPQRTUWXY");

// A decimal number held exactly: value = mantissa * 10^-scale.
struct Decimal {
  __int128 mantissa = 0;
  int scale = 0;
};

// The exact value of a plain decimal text; nothing for other text or for more
// digits than the arithmetic check can hold exactly.
std::optional<Decimal> ParseDecimal(const QString& text) {
  const QString t = Trim(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  Decimal d;
  int digits = 0;
  bool seen_point = false;
  bool any_digit = false;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == u'.' && !seen_point) {
      seen_point = true;
    } else if (c.isDigit() && c.unicode() < 128) {
      any_digit = true;
      if (d.mantissa == 0 && c == u'0') {
        if (seen_point) ++d.scale;
        continue;
      }
      if (++digits > 30) return std::nullopt;
      d.mantissa = d.mantissa * 10 + (c.unicode() - u'0');
      if (seen_point) ++d.scale;
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  if (i < t.size()) {
    if (t[i] != u'e' && t[i] != u'E') return std::nullopt;
    bool ok = false;
    const int exponent = t.mid(i + 1).toInt(&ok);
    if (!ok || exponent > 20 || exponent < -20) return std::nullopt;
    d.scale -= exponent;
  }
  while (d.scale < 0) {
    if (++digits > 30) return std::nullopt;
    d.mantissa *= 10;
    ++d.scale;
  }
  if (negative) d.mantissa = -d.mantissa;
  return d;
}

// quantity * price rounded to whole cents, halves away from zero, in 1/10000
// yuan; nothing when the product cannot be held exactly.
std::optional<Amount> ProductInCents(const Decimal& q, const Decimal& p) {
  const int scale = q.scale + p.scale;
  if (scale > 36) return std::nullopt;
  const __int128 limit = __int128(1) << 100;
  const __int128 qm = q.mantissa < 0 ? -q.mantissa : q.mantissa;
  const __int128 pm = p.mantissa < 0 ? -p.mantissa : p.mantissa;
  if (qm != 0 && pm > limit / qm) return std::nullopt;
  __int128 product = qm * pm;
  const bool negative = (q.mantissa < 0) != (p.mantissa < 0);
  __int128 cents;
  if (scale <= 2) {
    cents = product;
    for (int s = scale; s < 2; ++s) cents *= 10;
  } else {
    __int128 divisor = 1;
    for (int s = 2; s < scale; ++s) divisor *= 10;
    cents = product / divisor;
    if ((product % divisor) * 2 >= divisor) ++cents;
  }
  if (cents > (__int128(1) << 60)) return std::nullopt;
  const int64_t ticks = int64_t(cents) * 100;
  return Amount::FromTicks(negative ? -ticks : ticks);
}

QString Yuan(Amount a) { return a.ToDisplayText(); }

QString PercentText(double rate) { return RatesText({rate}); }

bool SameRate(double a, double b) { return std::fabs(a - b) < 1e-9; }

// From this many lines on, the check reads the catalogue tables at once
// rather than querying them code by code.
constexpr int kLinesForWholeCatalogue = 1000;

class Checker {
 public:
  Checker(const SalesList& list, const InvoiceHeader& header, const CheckOptions& options,
          CatalogueLookup* catalogue)
      : list_(list), header_(header), options_(options), catalogue_(catalogue) {}

  std::vector<Finding> Run() {
    CheckHeader();
    int written = 0;
    while (written < list_.LineCount() && !list_.IsBlank(written, kGoodsName)) ++written;
    if (catalogue_ && written >= kLinesForWholeCatalogue) catalogue_->ExpectMany();
    for (int i = 0; i < written; ++i) CheckLine(i);
    CheckUnwrittenTail(written);
    CheckInvoiceAsWhole(written);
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
    if (IsBlank(header_.BuyerName)) {
      Add(0, kHeaderBuyerName, options_.shudian ? Level::kError : Level::kWarning,
          QStringLiteral("购货单位名称为空，请填写购货单位"));
    }
    CheckLength(0, kHeaderBuyerName, header_.BuyerName, 100, QStringLiteral("购货单位名称"));
    CheckLength(0, kHeaderBankAccount, header_.BankAccount, 100, QStringLiteral("开户行及账号"));
    CheckLength(0, kHeaderAddressPhone, header_.AddressPhone, 100, QStringLiteral("地址、电话"));
    CheckLength(0, kHeaderReviewer, header_.Reviewer, 8, QStringLiteral("复核人"));
    CheckLength(0, kHeaderPayee, header_.Payee, 8, QStringLiteral("收款人"));
    CheckLength(0, kHeaderCodeVersion, header_.CodeVersion, 20, QStringLiteral("商品编码版本"));
    CheckTaxNumber();
  }

  void CheckTaxNumber() {
    const QString& number = header_.TaxNumber;
    if (number.isEmpty()) {
      if (options_.special_invoice) {
        Add(0, kHeaderTaxNumber, Level::kError,
            QStringLiteral("开具专票必须填写购货单位的纳税人识别号"));
      }
      return;
    }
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

  // The catalogue's facts of a code, once per code; nothing when the
  // catalogue cannot be read (then said once).
  const CodeFacts* FactsOf(const QString& code) {
    if (catalogue_unreadable_) return nullptr;
    if (!catalogue_) {
      CatalogueUnreadable(QString());
      return nullptr;
    }
    auto it = facts_.find(code);
    if (it == facts_.end()) {
      try {
        it = facts_.emplace(code, catalogue_->Facts(code)).first;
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
    Add(0, -1, Level::kError, text);
  }

  void CheckLine(int i) {
    const int row = i + 2;
    CheckLength(row, kGoodsName, list_.TextRef(i, kGoodsName), 100, QStringLiteral("商品名称"));
    CheckLength(row, kSpec, list_.TextRef(i, kSpec), 40, QStringLiteral("规格型号"));
    const QString& unit = list_.TextRef(i, kUnit);
    CheckLength(row, kUnit, unit, 32, QStringLiteral("计量单位"));
    QString bad;
    const int unit_length = gbk_.Length(unit, &bad);
    if (unit_length > 22 && unit_length <= 32) {
      Add(row, kUnit, Level::kWarning,
          QStringLiteral("计量单位长%1字节，开票软件的行检查只允许22字节，请缩短")
              .arg(unit_length));
    }
    CheckLength(row, kOwnCode, list_.TextRef(i, kOwnCode), 20, QStringLiteral("企业自编码"));

    const std::optional<double> rate = CheckRate(i, row);
    const std::optional<Amount> amount = CheckAmount(i, row);
    CheckQuantityAndPrice(i, row, amount);
    const QString code = CheckCode(i, row, rate);
    if (rate) CheckPolicyColumns(i, row, *rate);
    CheckDiscount(row, amount, rate, code);
    if (amount && rate) {
      const PriceMode mode = list_.GetPriceMode();
      const double tax = TaxAmount(amount->ToDouble(), *rate, mode);
      if (std::isfinite(tax)) {
        const Amount t = Amount::FromDouble(tax);
        net_total_ += mode == PriceMode::TaxInclusive ? (*amount - t).RoundedToCents()
                                                      : amount->RoundedToCents();
      }
    }
  }

  std::optional<double> CheckRate(int i, int row) {
    const QString& text = list_.TextRef(i, kTaxRate);
    const std::optional<double> rate = TryParseNumber(text);
    if (!rate) {
      Add(row, kTaxRate, Level::kError,
          text.isEmpty() ? QStringLiteral("未填写税率，请填写如0.13的小数")
                         : QStringLiteral("税率“%1”不是数字，请填写如0.13的小数").arg(text));
      return std::nullopt;
    }
    if (*rate < 0 || *rate >= 1) {
      Add(row, kTaxRate, Level::kError,
          QStringLiteral("税率%1不在0到1之间；税率应写成小数，如13%写作0.13").arg(text));
      return std::nullopt;
    }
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
    std::optional<double> q;
    std::optional<double> p;
    if (!quantity.isEmpty()) {
      q = TryParseNumber(quantity);
      if (!q) {
        Add(row, kQuantity, Level::kError,
            QStringLiteral("数量“%1”不是数字，请改正").arg(quantity));
      }
    }
    if (!price.isEmpty()) {
      p = TryParseNumber(price);
      if (!p) {
        Add(row, kUnitPrice, Level::kError, QStringLiteral("单价“%1”不是数字，请改正").arg(price));
      } else if (*p < 0) {
        Add(row, kUnitPrice, Level::kError,
            QStringLiteral("单价为负数，开票软件不接受；折扣请用紧跟商品行的负数金额行表示"));
        p.reset();
      }
    }
    // The file carries quantity and price only when both are given.
    if (!q || !p) return;
    if (*q == 0) {
      Add(row, kQuantity, Level::kError,
          QStringLiteral("数量为0但填有单价，请填写数量，或清空数量和单价"));
      return;
    }
    if (!amount) return;
    Amount product;
    const auto qd = ParseDecimal(quantity);
    const auto pd = ParseDecimal(price);
    std::optional<Amount> exact;
    if (qd && pd) exact = ProductInCents(*qd, *pd);
    if (exact) {
      product = *exact;
    } else {
      // Beyond 30 digits the long double product is as close as the texts allow.
      const long double value = ParseNumberLong(quantity) * ParseNumberLong(price);
      if (!std::isfinite(value) || std::fabs(value) > 1e14L) {
        Add(row, kAmount, Level::kError,
            QStringLiteral("数量×单价超出开票软件能处理的范围，请核对数量和单价"));
        return;
      }
      product = Amount::FromTicks(int64_t(std::llround(value * 100)) * 100);
    }
    const Amount difference = product > *amount ? product - *amount : *amount - product;
    if (difference > Amount::FromTicks(100)) {
      Add(row, kAmount, Level::kError,
          QStringLiteral("数量×单价为%1，与金额%2相差%3，超过0.01，开票软件将拒绝；请核对数量、"
                         "单价和金额")
              .arg(Yuan(product), Yuan(*amount), Yuan(difference)));
    }
  }

  // The code as the file carries it (19 digits), or empty when there is none.
  QString CheckCode(int i, int row, std::optional<double> rate) {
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
    if (code.size() > 19) {
      Add(row, kTaxCode, Level::kWarning,
          QStringLiteral("税收分类编码有%1位，超过19位；文件只写入前19位，请核对")
              .arg(code.size()));
    }
    const QString written = CodeOf19Digits(code);
    const CodeFacts* facts = FactsOf(written);
    if (!facts) return written;
    if (!facts->Known()) {
      Add(row, kTaxCode, Level::kWarning,
          QStringLiteral("税收分类编码%1不在编码库中，请核对；若开票软件的编码表较新，可忽略此项")
              .arg(written));
      return written;
    }
    if (facts->heading) {
      Add(row, kTaxCode, Level::kError,
          QStringLiteral("税收分类编码%1（%2）是汇总项，不能用于开票，请选用其下的具体编码")
              .arg(written, facts->name));
      return written;
    }
    if (rate && !facts->rates.isEmpty() &&
        std::none_of(facts->rates.cbegin(), facts->rates.cend(),
                     [&](double r) { return SameRate(r, *rate); })) {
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
    const bool zero_rate = rate == 0;

    if (!deduction.isEmpty() && TryParseNumber(deduction).value_or(1) != 0) {
      Add(row, kDeduction, Level::kWarning,
          QStringLiteral("表中填有差额税计算扣除额%1，但文件写入0，发票不按差额征税开具；"
                         "差额征税发票请在开票软件中开具")
              .arg(deduction));
    }
    if (!options_.use_policy_columns) {
      const QString hint = QStringLiteral("；如需按表中填写开具，请开启“按表中优惠政策列开具”");
      if (!flag.isEmpty() && flag != QLatin1String("0")) {
        Add(row, kPolicyFlag, Level::kWarning,
            QStringLiteral("表中是否使用优惠政策为“%1”，但文件写入0（不使用），发票将带不同的标识")
                    .arg(flag) +
                hint);
      }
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
    if (!flag.isEmpty() && flag != QLatin1String("0") && flag != QLatin1String("1")) {
      Add(row, kPolicyFlag, Level::kError,
          QStringLiteral("是否使用优惠政策只能为0或1，表中为“%1”，请改正").arg(flag));
    }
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
    const int note_length = gbk_.Length(note, &bad);
    if (note_length < 0) {
      Add(row, kPolicyNote, Level::kError,
          QStringLiteral("优惠政策说明中的字符“%1”无法以GBK编码写入开票文件，请改用其他字符")
              .arg(bad));
    } else if (note_length > 50) {
      Add(row, kPolicyNote, Level::kError,
          QStringLiteral("优惠政策说明长%1字节，超过50字节，请缩短").arg(note_length));
    }
    if (flag == QLatin1String("1") && IsBlank(note)) {
      Add(row, kPolicyNote, Level::kWarning,
          QStringLiteral("使用优惠政策时应填写优惠政策说明（如“免税”），请补填"));
    }
  }

  void CheckDiscount(int row, std::optional<Amount> amount, std::optional<double> rate,
                     const QString& code) {
    if (amount && *amount < Amount()) {
      const bool follows_goods = previous_.valid && previous_.amount > Amount();
      if (!follows_goods || !rate || !previous_.rate || !SameRate(*rate, *previous_.rate) ||
          code.isEmpty() || code != previous_.code) {
        Add(row, kAmount, Level::kError,
            QStringLiteral(
                "负数金额行（折扣行）必须紧跟在同一编码、同一税率的商品行之后；请把它移到"
                "被折扣的商品行下面，或改正编码、税率"));
      } else if (-*amount > previous_.amount) {
        Add(row, kAmount, Level::kError,
            QStringLiteral("折扣金额%1超过被折扣商品行（第%2行）的金额%3，请改正")
                .arg(Yuan(-*amount))
                .arg(previous_.row)
                .arg(Yuan(previous_.amount)));
      }
    }
    previous_.valid = amount.has_value();
    previous_.row = row;
    previous_.amount = amount.value_or(Amount());
    previous_.rate = rate;
    previous_.code = code;
  }

  // Lines after the first blank goods name are not written; a list that goes
  // on after it has most likely lost a name.
  void CheckUnwrittenTail(int written) {
    int left_out = 0;
    for (int i = written + 1; i < list_.LineCount(); ++i) {
      if (!list_.IsBlank(i, kGoodsName) || list_.AmountOf(i)) ++left_out;
    }
    if (written < list_.LineCount() && (left_out > 0 || list_.AmountOf(written))) {
      Add(written + 2, kGoodsName, Level::kWarning,
          QStringLiteral("商品名称为空：从此行起的%1行不会写入开票文件；如需开具，请补填商品名称")
              .arg(list_.LineCount() - written));
    }
  }

  void CheckInvoiceAsWhole(int written) {
    if (written == 0) {
      Add(0, -1, Level::kError,
          QStringLiteral("没有可开具的商品行（第一行的商品名称为空），请检查销货清单"));
      return;
    }
    if (options_.limit > Amount() && net_total_ > options_.limit && !options_.split.by_limit) {
      Add(0, -1, Level::kWarning,
          QStringLiteral("不含税金额合计%1超过开票限额%2。开票软件将拒绝超限额发票；"
                         "可开启超限额拆分")
              .arg(Yuan(net_total_), Yuan(options_.limit)));
    }
    const int cap = options_.split.max_lines;
    // Split invoices and the 数电 platform have no 销货清单 of eight lines.
    if (written > 8 && (cap == 0 || cap > 8) && !options_.shudian && !options_.split.by_limit) {
      Add(0, -1, Level::kNote,
          QStringLiteral("发票有%1行商品，超过8行，开票软件将以销货清单方式开具").arg(written));
    }
  }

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
  TextMap<CodeFacts> facts_;
  GbkMeter gbk_;  // lengths in GBK bytes, -1 with the first character it cannot hold
  Previous previous_;
  Amount net_total_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckInvoice(const SalesList& list, const InvoiceHeader& header,
                                  const CheckOptions& options, CatalogueLookup* catalogue) {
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
    default:
      return field >= 0 && field < kFieldCount ? SalesList::CaptionFor(field, mode) : QString();
  }
}

QString PlaceName(const Finding& finding) {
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
