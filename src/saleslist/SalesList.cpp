/*
 * Keeps the invoice's goods lines as optional cells, with the price mode, the limit choice and the
 * totals of the last import, and tells views of changes through Qt signals. Each setter checks the
 * line and field range, stores the cell, then sends CellChanged, but only when no bulk update is
 * open. Between BeginBulkUpdate and the matching last EndBulkUpdate the per-cell signals stop, and
 * one LinesReset tells views to redraw. The free functions at the end work out a line's tax, net
 * and gross from its amount, its rate and the price mode.
 */
#include "saleslist/SalesList.h"

#include <cmath>

#include "base/Number.h"
#include "base/Text.h"

namespace tolvane {

namespace {
// Limits in yuan, looked up by limit_index_; kLimitNames holds their names in the same order, so
// the default index 2 gives 100000 and "十万".
constexpr qint64 kLimits[SalesList::kLimitCount] = {1000, 10000, 100000, 1000000, 10000000};
const char16_t* const kLimitNames[SalesList::kLimitCount] = {u"一千", u"一万", u"十万", u"百万",
                                                             u"千万"};
}  // namespace

SalesList::SalesList(QObject* parent) : QObject(parent) {}

// A negative count is taken as 0, and an unchanged count returns without a signal; resize keeps
// the lines already there and appends empty ones.
void SalesList::SetLineCount(int n) {
  if (n < 0) n = 0;
  if (n == LineCount()) return;
  lines_.resize(size_t(n));
  if (!InBulkUpdate()) Q_EMIT LinesReset();
}

void SalesList::AdoptLines(SalesList& other) {
  // The clear makes sure `other` ends up empty after the move, as the header promises.
  lines_ = std::move(other.lines_);
  other.lines_.clear();
  if (!InBulkUpdate()) Q_EMIT LinesReset();
}

QVariant SalesList::GetValue(int line, int field) const {
  // An index out of range returns the same invalid QVariant as an empty cell, so callers can't
  // tell the two apart.
  if (line < 0 || line >= LineCount() || field < 0 || field >= kFieldCount) return {};
  const SalesLine& l = lines_[size_t(line)];
  if (field == kSeq) return l.seq ? QVariant(*l.seq) : QVariant();
  if (field == kAmount) return l.amount ? QVariant::fromValue(*l.amount) : QVariant();
  return l.text[size_t(field)] ? QVariant(*l.text[size_t(field)]) : QVariant();
}

void SalesList::SetValue(int line, int field, const QVariant& value) {
  if (line < 0 || line >= LineCount() || field < 0 || field >= kFieldCount) return;
  SalesLine& l = lines_[size_t(line)];
  if (field == kSeq) {
    l.seq = value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
  } else if (field == kAmount) {
    if (!value.isValid()) {
      l.amount.reset();
    } else if (value.canConvert<Amount>() && value.metaType() == QMetaType::fromType<Amount>()) {
      l.amount = value.value<Amount>();
    } else if (value.metaType().id() == QMetaType::QString) {
      l.amount = Amount::FromDouble(ParseNumber(value.toString()));
    } else {
      l.amount = Amount::FromDouble(value.toDouble());
    }
  } else {
    auto& cell = l.text[size_t(field)];
    if (!value.isValid()) {
      cell.reset();
    } else if (value.metaType().id() == QMetaType::Double) {
      cell = NumberToText(value.toDouble());
    } else {
      cell = value.toString();
    }
  }
  // Inside a bulk update no signal is sent here; the last EndBulkUpdate sends one LinesReset
  // instead.
  if (!InBulkUpdate()) Q_EMIT CellChanged(line, field);
}

void SalesList::SetText(int line, int field, QString text) {
  if (line < 0 || line >= LineCount() || field < 0 || field >= kFieldCount) return;
  // Seq and amount aren't stored as text, so their text is parsed through SetValue the way a typed
  // value would be.
  if (field == kSeq || field == kAmount) {
    SetValue(line, field, text);
    return;
  }
  lines_[size_t(line)].text[size_t(field)] = std::move(text);
  if (!InBulkUpdate()) Q_EMIT CellChanged(line, field);
}

void SalesList::SetAmount(int line, Amount amount) {
  if (line < 0 || line >= LineCount()) return;
  lines_[size_t(line)].amount = amount;
  if (!InBulkUpdate()) Q_EMIT CellChanged(line, kAmount);
}

void SalesList::SetSeq(int line, int seq) {
  if (line < 0 || line >= LineCount()) return;
  lines_[size_t(line)].seq = seq;
  if (!InBulkUpdate()) Q_EMIT CellChanged(line, kSeq);
}

QString SalesList::Text(int line, int field) const {
  if (line < 0 || line >= LineCount()) return {};
  const SalesLine& l = lines_[size_t(line)];
  if (field == kSeq) return l.seq ? QString::number(*l.seq) : QString();
  // The amount is shown by turning it into a double and then into NumberToText's text.
  if (field == kAmount) return l.amount ? NumberToText(l.amount->ToDouble()) : QString();
  if (field < 0 || field >= kFieldCount) return {};
  return l.text[size_t(field)].value_or(QString());
}

const QString& SalesList::TextRef(int line, int field) const {
  // Bad indexes and non-text fields get a reference to this static empty string. Otherwise the
  // reference points at the stored string and lasts only until that cell or the line vector
  // changes.
  static const QString kEmpty;
  if (line < 0 || line >= LineCount() || field < 0 || field >= kFieldCount || field == kSeq ||
      field == kAmount) {
    return kEmpty;
  }
  const auto& cell = lines_[size_t(line)].text[size_t(field)];
  return cell ? *cell : kEmpty;
}

bool SalesList::IsEmptyCell(int line, int field) const {
  if (line < 0 || line >= LineCount() || field < 0 || field >= kFieldCount) return true;
  const SalesLine& l = lines_[size_t(line)];
  if (field == kSeq) return !l.seq;
  if (field == kAmount) return !l.amount;
  return !l.text[size_t(field)];
}

bool SalesList::IsBlank(int line, int field) const {
  if (IsEmptyCell(line, field)) return true;
  if (field == kSeq || field == kAmount) return false;
  // A filled seq or amount is never blank. Text cells are checked with the namespace's free
  // IsBlank, which the qualified name picks over this member.
  return tolvane::IsBlank(*lines_[size_t(line)].text[size_t(field)]);
}

std::optional<Amount> SalesList::AmountOf(int line) const {
  if (line < 0 || line >= LineCount()) return std::nullopt;
  return lines_[size_t(line)].amount;
}

bool SalesList::CodeByHand(int line) const {
  return line >= 0 && line < LineCount() && lines_[size_t(line)].code_by_hand;
}

void SalesList::SetCodeByHand(int line, bool by_hand) {
  if (line >= 0 && line < LineCount()) lines_[size_t(line)].code_by_hand = by_hand;
}

void SalesList::BeginBulkUpdate() {
  // The post-increment means only the step from 0 to 1 sends BulkUpdateStarted; nested calls just
  // count.
  if (bulk_depth_++ == 0) Q_EMIT BulkUpdateStarted();
}

void SalesList::EndBulkUpdate() {
  // An unmatched End is ignored, so the depth never goes below zero.
  if (bulk_depth_ == 0) return;
  if (--bulk_depth_ == 0) Q_EMIT LinesReset();
}

void SalesList::SetPriceMode(PriceMode mode) {
  // PriceModeChanged is sent even when the mode is the same as before.
  price_mode_ = mode;
  Q_EMIT PriceModeChanged();
}

QString SalesList::CaptionFor(int field, PriceMode mode) {
  const bool inclusive = mode == PriceMode::TaxInclusive;
  switch (field) {
    case kSeq:
      return QStringLiteral("序号");
    case kGoodsName:
      return QStringLiteral("商品名称");
    case kSpec:
      return QStringLiteral("规格型号");
    case kUnit:
      return QStringLiteral("计量单位");
    case kQuantity:
      return QStringLiteral("数量");
    case kUnitPrice:
      return inclusive ? QStringLiteral("单价(含税)") : QStringLiteral("单价(不含税)");
    case kAmount:
      return inclusive ? QStringLiteral("金额(含税)") : QStringLiteral("金额(不含税)");
    case kTaxRate:
      return QStringLiteral("税率");
    case kTaxCode:
      return QStringLiteral("税收分类编码");
    case kTaxCodeName:
      return QStringLiteral("税收分类名称");
    case kOwnCode:
      return QStringLiteral("企业自编码");
    case kPolicyFlag:
      return QStringLiteral("是否使用优惠政策");
    case kZeroRateFlag:
      return QStringLiteral("零税率标识");
    case kPolicyNote:
      return QStringLiteral("优惠政策说明");
    case kDeduction:
      return QStringLiteral("差额税计算扣除额");
    default:
      return {};
  }
}

QString SalesList::Caption(int field) const { return CaptionFor(field, price_mode_); }

qint64 SalesList::LimitAmount() const {
  // An index outside 0 to 4, such as -1 for no item, gives 0, which means no limit.
  if (limit_index_ < 0 || limit_index_ >= kLimitCount) return 0;
  return kLimits[limit_index_];
}

QString SalesList::LimitName(int index) {
  if (index < 0 || index >= kLimitCount) return {};
  return QString::fromUtf16(kLimitNames[index]);
}

QString SalesList::LimitText() const { return LimitName(limit_index_); }

void SalesList::SetTotals(Amount gross, Amount net, Amount tax) {
  totals_ = Totals{gross, net, tax};
  Q_EMIT TotalsChanged();
}

void SalesList::ClearTotals() {
  totals_.reset();
  Q_EMIT TotalsChanged();
}

double TaxAmount(double amount, double rate, PriceMode mode) {
  // Inclusive: an amount of 113 at rate 0.13 gives a base of 100 and a tax of 13.00. Exclusive:
  // 100 × 0.13 gives the same 13.00.
  if (mode == PriceMode::TaxInclusive) {
    const double base = amount / (1 + rate);
    return RoundToDecimals(base * rate, 2);
  }
  return RoundToDecimals(amount * rate, 2);
}

LineAmounts DeriveAmounts(double amount, double rate, PriceMode mode) {
  LineAmounts a;
  a.tax = TaxAmount(amount, rate, mode);
  // Inclusive 113 at 0.13 gives net 100 and gross 113. Exclusive 100 gives net 100 and gross 113.
  // Net and gross aren't rounded again.
  if (mode == PriceMode::TaxInclusive) {
    a.net = amount - a.tax;
    a.gross = amount;
  } else {
    a.net = amount;
    a.gross = amount + a.tax;
  }
  return a;
}

}  // namespace tolvane
