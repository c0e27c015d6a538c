#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

#include "base/Amount.h"

namespace tolvane {

enum class PriceMode { TaxInclusive, TaxExclusive };

// Field positions of a sales line; other parts address fields by these numbers.
enum SalesField : int {
  kSeq = 0,
  kGoodsName = 1,
  kSpec = 2,
  kUnit = 3,
  kQuantity = 4,
  kUnitPrice = 5,
  kAmount = 6,
  kTaxRate = 7,
  kTaxCode = 8,
  kTaxCodeName = 9,
  kOwnCode = 10,
  kPolicyFlag = 11,
  kZeroRateFlag = 12,
  kPolicyNote = 13,
  kDeduction = 14,
  kFieldCount = 15,
};

// One goods line. An unset optional is an empty cell; a text cell may also
// hold empty text.
struct SalesLine {
  std::optional<int> seq;
  std::optional<Amount> amount;
  std::array<std::optional<QString>, kFieldCount> text;  // unused at kSeq and kAmount
  // The code was typed, pasted or picked by the user, not assigned from the
  // goods library: such codes may be remembered in the library.
  bool code_by_hand = false;
};

// The invoice being prepared: its lines, price mode, limit and the totals of
// the last import. Views observe it through its signals.
class SalesList : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLimitCount = 5;

  explicit SalesList(QObject* parent = nullptr);

  int LineCount() const { return int(lines_.size()); }
  // A smaller n drops lines from the end; a larger n appends empty lines.
  void SetLineCount(int n);

  // Empty cell: an invalid QVariant. Seq is an int, Amount a tolvane::Amount,
  // every other field a QString.
  QVariant GetValue(int line, int field) const;
  // A text field stores text (a number becomes its 15-digit text); Amount takes
  // an Amount, a number (rounded to 0.0001) or a numeric text. An invalid
  // QVariant empties the cell. Throws NumberError when a value does not fit.
  void SetValue(int line, int field, const QVariant& value);

  // What SetValue does with a text, an Amount or an int, without the QVariant:
  // the import fills every cell through these.
  void SetText(int line, int field, QString text);
  void SetAmount(int line, Amount amount);
  void SetSeq(int line, int seq);

  // Cell text: empty for an empty cell; Amount as its plain number text.
  QString Text(int line, int field) const;
  // The text of a text field (not kSeq or kAmount) without a copy: a reader
  // on another thread then never touches the string's shared count.
  const QString& TextRef(int line, int field) const;
  bool IsEmptyCell(int line, int field) const;
  // Empty cell, or text that is empty once trimmed.
  bool IsBlank(int line, int field) const;
  std::optional<Amount> AmountOf(int line) const;
  bool CodeByHand(int line) const;
  void SetCodeByHand(int line, bool by_hand);
  const SalesLine& Line(int line) const { return lines_.at(size_t(line)); }

  // Bulk updates nest; while one is open no per-cell notification is sent and
  // views are not redrawn; the last EndBulkUpdate redraws once.
  void BeginBulkUpdate();
  void EndBulkUpdate();
  bool InBulkUpdate() const { return bulk_depth_ > 0; }

  PriceMode GetPriceMode() const { return price_mode_; }
  void SetPriceMode(PriceMode mode);
  // Captions of the columns for the current price mode.
  QString Caption(int field) const;
  static QString CaptionFor(int field, PriceMode mode);

  // The chosen item of Combo_KPXE, -1 when none.
  int LimitIndex() const { return limit_index_; }
  void SetLimitIndex(int index) { limit_index_ = index; }
  qint64 LimitAmount() const;  // yuan, 0 when no item is chosen
  QString LimitText() const;   // the limit's name ("十万"), empty when none
  static QString LimitName(int index);

  // The totals of the last import; none before one or after a refused one.
  struct Totals {
    Amount gross, net, tax;
  };
  void SetTotals(Amount gross, Amount net, Amount tax);
  void ClearTotals();
  const std::optional<Totals>& ImportedTotals() const { return totals_; }

  // Takes the lines of another list (one filled away from any view) in one
  // reset; `other` is left empty.
  void AdoptLines(SalesList& other);

 Q_SIGNALS:
  // A single cell changed outside any bulk update.
  void CellChanged(int line, int field);
  void BulkUpdateStarted();
  // The lines changed wholesale (the end of a bulk update, or SetLineCount outside one).
  void LinesReset();
  void PriceModeChanged();
  void TotalsChanged();

 private:
  std::vector<SalesLine> lines_;
  PriceMode price_mode_ = PriceMode::TaxInclusive;
  int limit_index_ = 2;
  int bulk_depth_ = 0;
  std::optional<Totals> totals_;
};

// Holds a bulk update open for a scope, so that it ends on every way out.
class BulkUpdate {
 public:
  explicit BulkUpdate(SalesList& list) : list_(list) { list_.BeginBulkUpdate(); }
  ~BulkUpdate() { list_.EndBulkUpdate(); }
  BulkUpdate(const BulkUpdate&) = delete;
  BulkUpdate& operator=(const BulkUpdate&) = delete;

 private:
  SalesList& list_;
};

// Derived values of one line from its amount A and rate r. Only the tax is
// rounded. The inclusive tax divides by (1 + r) first: a rate of -1 there gives
// a non-finite result, which callers refuse.
struct LineAmounts {
  double tax = 0;
  double net = 0;
  double gross = 0;
};
LineAmounts DeriveAmounts(double amount, double rate, PriceMode mode);
double TaxAmount(double amount, double rate, PriceMode mode);

}  // namespace tolvane
