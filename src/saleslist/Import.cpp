#include "saleslist/Import.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ColumnLetters.h"
#include "base/Number.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "store/Catalogue.h"
#include "store/Database.h"

namespace tolvane {

namespace {

// The template's columns: A to M; F is the amount and G the rate.
constexpr int kLastColumn = 13;
constexpr int kMinColumns = 6;
constexpr int kAmountColumn = 6;
constexpr int kRateColumn = 7;
constexpr int kEventsEvery = 10;

const QString kLineBreak = QStringLiteral("\n");

// 6 as "6列(F列)": spreadsheets name their columns by letter.
QString ColumnText(int column) {
  return QStringLiteral("%1列(%2列)").arg(column).arg(ColumnLetters(column - 1));
}

QString AmountError(int row, const QString& reason) {
  return QStringLiteral("Excel表的第%1行，第%2是金额，应该为数字！请参照模板填写。【%3】")
      .arg(row)
      .arg(ColumnText(kAmountColumn))
      .arg(reason);
}

QString RateError(int row, const QString& reason) {
  return QStringLiteral("Excel表的第%1行，第%2是税率，应该为数字！请参照模板填写。【%3】")
      .arg(row)
      .arg(ColumnText(kRateColumn))
      .arg(reason);
}

QString FormatError(int row, int column) {
  return QStringLiteral("Excel表的第%1行，第%2数据格式错误，请参照模板填写。")
      .arg(row)
      .arg(ColumnText(column));
}

// The row of the header when a title stands above it: row 1 does not name
// the amount column, a row below it does. 0 when row 1 is the header or no
// header is found (the rows are then read as they are).
int HeaderBelowTitle(const SheetData& sheet) {
  const auto names_amount = [&sheet](int row) {
    return Trim(sheet.Cell(row - 1, kAmountColumn - 1)).startsWith(QStringLiteral("金额"));
  };
  if (names_amount(1)) return 0;
  constexpr int kRowsSearched = 10;
  for (int row = 2; row <= std::min(sheet.RowCount(), kRowsSearched); ++row) {
    if (names_amount(row)) return row;
  }
  return 0;
}

// The cell's text without characters <= 32 at either end (Trim's rule), made
// once from the sheet's storage.
QString TrimmedText(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  return text.sliced(begin, end - begin).toString();
}

// "“1,200”不是有效的数字：请去掉千位分隔符": the value and what to mend.
QString NotANumberReason(const QString& text) {
  return NotANumberText(text) + u'：' + NumberTextHint(text);
}

// A sheet full of bad cells must not make a message box the size of the
// sheet: the first ones are listed, the rest counted.
constexpr int kListedErrors = 20;

// What one row means for the fill: it ends the list (a blank goods name), it
// has bad cells (the import is then refused, but the rows after it are still
// read so that every bad cell is listed at once), or it adds its amounts.
struct RowOutcome {
  enum class Stop : quint8 { kNone, kErrors, kBlankName, kOutOfRange };
  Stop stop = Stop::kNone;
  QStringList errors;   // kErrors: the row's bad cells, one text each
  int error_count = 0;  // kErrors: how many, also when the texts were dropped
  Amount gross;         // kNone: the line's amounts
  Amount net;
  Amount tax;
};

// The totals of the good rows so far, in row order, and the bad cells.
struct FillState {
  QStringList errors;  // the first kListedErrors texts
  int error_count = 0;
  int error_row = 0;
  Amount gross;
  Amount net;
  Amount tax;

  // Adds a row's amounts to the totals, or its bad cells to the list; false
  // when the row ends the list instead (End then cuts it).
  bool Add(int row, const RowOutcome& outcome) {
    if (outcome.stop == RowOutcome::Stop::kBlankName) return false;
    if (outcome.stop == RowOutcome::Stop::kErrors) {
      AddErrors(row, outcome.errors, outcome.error_count);
      return true;
    }
    const auto new_gross = Amount::CheckedAdd(gross, outcome.gross);
    const auto new_net = Amount::CheckedAdd(net, outcome.net);
    const auto new_tax = Amount::CheckedAdd(tax, outcome.tax);
    if (outcome.stop == RowOutcome::Stop::kOutOfRange || !new_gross || !new_net || !new_tax) {
      AddErrors(row, {AmountError(row, QStringLiteral("金额或税额超出可计算的范围"))}, 1);
      return true;
    }
    gross = *new_gross;
    net = *new_net;
    tax = *new_tax;
    return true;
  }

  void AddErrors(int row, const QStringList& texts, int count) {
    if (error_row == 0) error_row = row;
    for (const QString& text : texts) {
      if (errors.size() < kListedErrors) errors << text;
    }
    error_count += count;
  }

  // Ends the list before row `row`, whose goods name is blank.
  static void End(SalesList& list, int row) { list.SetLineCount(row - 2); }

  // Every bad cell in one text, a line each; empty when none.
  QString ErrorText() const {
    if (error_count == 0) return {};
    QString text = errors.join(kLineBreak);
    if (error_count > errors.size()) {
      text += kLineBreak + QStringLiteral("……另有%1处错误未列出（共%2处）。")
                               .arg(error_count - errors.size())
                               .arg(error_count);
    }
    text += kLineBreak + kLineBreak +
            QStringLiteral("销货清单未导入，表格保持导入前的内容。请改正以上单元格后重新导入。");
    return text;
  }
};

// Fills the lines row by row, with the caches of one import.
class RowFill {
 public:
  RowFill(SalesList& list, SheetSource source, int columns, CatalogueLookup* catalogue)
      : list_(list),
        round_amounts_(source == SheetSource::FirstReader),
        columns_(columns),
        mode_(list.GetPriceMode()),
        catalogue_(catalogue) {}

  // The cells of one spreadsheet row, by column from 0; absent cells empty.
  using RowCells = std::array<QStringView, kLastColumn>;

  // Processes spreadsheet row `row` (from 2) into line row - 2: its cells and
  // code name, and what it means for the fill. Depends on no other row, so
  // two parts of a sheet may be filled at once.
  RowOutcome Row(int row, const RowCells& cells);

 private:
  void Cell(int row, int line, int column, QString text);
  void NameCode(int line);
  // The catalogue's name of a trimmed code, looked up once per code.
  std::optional<QString>* KnownName(const QString& key);
  // The line's own amounts; false when its tax leaves the range of an amount
  // (a rate of -1 with tax included, or huge numbers).
  bool LineAmounts(Amount amount, double rate, RowOutcome& out) const;

  SalesList& list_;
  const bool round_amounts_;
  const int columns_;
  const PriceMode mode_;
  CatalogueLookup* catalogue_;
  bool catalogue_failed_ = false;
  // A list repeats its codes; the catalogue does not change during a fill.
  // A code of 19 digits, as nearly every list writes them, is kept by its
  // value, so that thousands of distinct codes cost no string hashing.
  std::unordered_map<uint64_t, std::optional<QString>> names_19_;
  TextMap<std::optional<QString>> names_;
  // A list repeats a handful of rate texts: each is read and written back
  // once. Bounded, so that a sheet of odd rates does not grow it without end.
  struct Rate {
    std::optional<double> number;
    QString text;  // NumberToText(*number)
  };
  const Rate& RateOf(const QString& text);
  static constexpr qsizetype kMaxRates = 256;
  TextMap<Rate> rates_;
  Rate odd_rate_;

  QStringList row_errors_;
  Amount amount_;
  double rate_ = 0;
};

RowOutcome RowFill::Row(int row, const RowCells& cells) {
  const int line = row - 2;
  amount_ = Amount();
  rate_ = 0;
  row_errors_.clear();
  list_.SetSeq(line, row - 1);
  for (int column = 1; column <= columns_; ++column) {
    Cell(row, line, column, TrimmedText(cells[size_t(column - 1)]));
  }
  NameCode(line);
  RowOutcome out;
  if (!row_errors_.isEmpty()) {
    out.stop = RowOutcome::Stop::kErrors;
    out.errors = row_errors_;
    out.error_count = int(row_errors_.size());
  } else if (list_.IsBlank(line, kGoodsName)) {
    out.stop = RowOutcome::Stop::kBlankName;
  } else if (!LineAmounts(amount_, rate_, out)) {
    out.stop = RowOutcome::Stop::kOutOfRange;
  }
  return out;
}

void RowFill::Cell(int row, int line, int column, QString text) {
  try {
    if (column == kAmountColumn) {
      const std::optional<double> number = TryParseNumber(text);
      if (!number) {
        row_errors_ << AmountError(row, NotANumberReason(text));
        return;
      }
      const double x = round_amounts_ ? RoundToDecimals(*number, 2) : *number;
      const Amount amount = Amount::FromDouble(x);
      list_.SetAmount(line, amount);
      if (x == 0) {
        row_errors_ << AmountError(row, QStringLiteral("金额不该为0"));
      } else {
        amount_ = amount;
      }
    } else if (column == kRateColumn) {
      const Rate& rate = RateOf(text);
      const std::optional<double> number = rate.number;
      if (!number) {
        row_errors_ << RateError(row, NotANumberReason(text));
        return;
      }
      // The cell holds the number's text, as a number given to SetValue would.
      list_.SetText(line, kTaxRate, rate.text);
      rate_ = *number;
      // Tax included, a rate of -1 divides by zero: refuse the row as it stands.
      if (rate_ == -1 && mode_ == PriceMode::TaxInclusive) {
        row_errors_ << RateError(row, QStringLiteral("税率不该为-1"));
      }
    } else {
      list_.SetText(line, column < kTaxCode + 1 ? column : column + 1, std::move(text));
    }
  } catch (const std::exception&) {
    // The value does not fit its cell (an amount beyond the fixed-point range).
    row_errors_ << FormatError(row, column);
  }
}

const RowFill::Rate& RowFill::RateOf(const QString& text) {
  if (const auto known = rates_.find(text); known != rates_.end()) return known->second;
  Rate rate;
  rate.number = TryParseNumber(text);
  if (rate.number) rate.text = NumberToText(*rate.number);
  if (rates_.size() >= kMaxRates) {
    odd_rate_ = std::move(rate);
    return odd_rate_;
  }
  return rates_.emplace(text, std::move(rate)).first->second;
}

void RowFill::NameCode(int line) {
  if (!catalogue_ || catalogue_failed_) return;
  if (list_.IsEmptyCell(line, kTaxCode)) return;
  const QString& code = *list_.Line(line).text[size_t(kTaxCode)];
  if (code.isEmpty()) return;
  const QString key = Trim(code);
  try {
    std::optional<QString>* known = KnownName(key);
    if (known->has_value()) list_.SetText(line, kTaxCodeName, **known);
  } catch (const std::exception&) {
    // A missing or unreadable catalogue leaves the names blank. It fails the
    // same way on every row, so it is not asked again in this import.
    catalogue_failed_ = true;
  }
}

std::optional<QString>* RowFill::KnownName(const QString& key) {
  const auto look_up = [&] {
    std::optional<QString> name = catalogue_->NameOf(key);
    // A short code is written padded to 19 digits, and the check names it
    // so: the grid does the same.
    if (!name && IsShortDigitCode(key)) name = catalogue_->NameOf(CodeOf19Digits(key));
    return name;
  };
  uint64_t value = 0;
  bool digits = key.size() == 19;
  for (qsizetype i = 0; digits && i < key.size(); ++i) {
    const char16_t c = key[i].unicode();
    digits = c >= u'0' && c <= u'9';
    value = value * 10 + (c - u'0');
  }
  if (digits) {
    auto known = names_19_.find(value);
    if (known == names_19_.end()) known = names_19_.emplace(value, look_up()).first;
    return &known->second;
  }
  auto known = names_.find(key);
  if (known == names_.end()) known = names_.emplace(key, look_up()).first;
  return &known->second;
}

bool RowFill::LineAmounts(Amount amount, double rate, RowOutcome& out) const {
  const double row_tax = TaxAmount(amount.ToDouble(), rate, mode_);
  if (!std::isfinite(row_tax) || std::fabs(row_tax) >= 9e14) return false;
  // The tax keeps its rule (double arithmetic, rounded through 15 digits);
  // everything added up from here is exact.
  const Amount line_tax = Amount::FromDouble(row_tax);
  const bool inclusive = mode_ == PriceMode::TaxInclusive;
  const std::optional<Amount> other = Amount::CheckedAdd(amount, inclusive ? -line_tax : line_tax);
  if (!other) return false;
  out.net = inclusive ? *other : amount;
  out.gross = inclusive ? amount : *other;
  out.tax = line_tax;
  return true;
}

// Calls `row_fn(row, cells)` for the spreadsheet rows first to last (from 1)
// in order, a row without cells with none, until it returns false. The cells
// come in storage order instead of a search per cell.
template <class RowFn>
void ForEachRow(const SheetData& sheet, int columns, int first, int last, RowFn&& row_fn) {
  int next_row = first;  // the next spreadsheet row to fill
  bool stopped = false;
  RowFill::RowCells cells{};
  const RowFill::RowCells no_cells{};
  const auto fill_row = [&](int row, const RowFill::RowCells& row_cells) {
    if (!row_fn(row, row_cells)) stopped = true;
  };
  int cells_row = 0;  // the spreadsheet row `cells` holds, 0 for none
  const auto flush = [&]() {
    while (!stopped && next_row <= last && next_row < cells_row) fill_row(next_row++, no_cells);
    if (!stopped && cells_row == next_row && next_row <= last) fill_row(next_row++, cells);
    cells = {};
  };
  sheet.ForEachCellInRows(first - 1, last - 1, [&](int row, int col, QStringView text) {
    if (stopped || col >= columns) return;
    if (row + 1 != cells_row) {
      if (cells_row) flush();
      if (stopped) return;
      cells_row = row + 1;
    }
    cells[size_t(col)] = text;
  });
  if (cells_row) flush();
  while (!stopped && next_row <= last) fill_row(next_row++, no_cells);
}

// Long lists are filled by two threads, each from its own half of the rows;
// below this many rows the second thread costs more than it saves.
constexpr int kRowsForTwoThreads = 4096;

}  // namespace

SalesSheet ReadSalesSheet(const QString& path, const CancelFlag* cancel) {
  try {
    return {ReadFirstSheet(path), SheetSource::FirstReader};
  } catch (const std::exception&) {
    // Whatever the first reader cannot read, the fallback tries; only its
    // own error is shown.
  }
  if (cancel && cancel->load()) throw Cancelled();
  return {ReadWithOffice(path, cancel), SheetSource::Fallback};
}

ImportOutcome ImportSalesSheet(SalesList& list, const SheetData& sheet, SheetSource source,
                               const ImportLimit& limit, CatalogueLookup* catalogue,
                               const ImportProgress& progress, const CancelFlag* cancel) {
  ImportOutcome outcome;
  const int rows = sheet.RowCount();
  int columns = sheet.ColumnCount();
  if (rows < 2) {
    outcome.warning = QStringLiteral("开票清单的Excel表不满两行，无数据!");
    return outcome;
  }
  if (columns > kLastColumn) columns = kLastColumn;
  if (columns < kMinColumns) {
    outcome.warning = source == SheetSource::FirstReader
                          ? QStringLiteral("开票清单的Excel表数据有问题，列数不满6列!")
                          : QStringLiteral("开票清单的Excel表有问题，列数不满6列!");
    return outcome;
  }

  // A merged title above the header would otherwise give one number error per
  // header cell.
  if (const int header = HeaderBelowTitle(sheet)) {
    outcome.warning = QStringLiteral(
                          "开票清单Excel表的第1行不是表头（表头在第%1行）。请删除表头上方的标题行，"
                          "使表头位于第1行，再导入。")
                          .arg(header);
    return outcome;
  }

  RowFill fill(list, source, columns, catalogue);
  FillState state;
  list.SetLineCount(0);
  {
    BulkUpdate bulk(list);
    // The fill stops at the first row without text, so no more lines than the
    // rows before it are needed, whatever row the sheet's last cell claims.
    const int lines = std::min(rows - 1, sheet.FirstRowWithoutText(1, columns));
    list.SetLineCount(lines);
    // The first row without text is the last line (its empty amount and rate
    // are bad cells when the sheet's extent reaches it); nothing after it is read.
    const int last = std::min(rows, lines + 1);
    // The second half goes to a thread of its own with its own catalogue
    // connection; its outcomes are applied in order once the first half has
    // run through. Rows it fills past a stop in the first half are cut off
    // with the lines, as if never filled.
    bool two = last - 1 >= kRowsForTwoThreads && (!catalogue || !catalogue->Path().isEmpty());
    int mid = two ? 2 + (last - 1) / 2 : last + 1;
    if (two && catalogue) catalogue->ExpectMany();
    std::atomic<int> done{0};  // rows filled by either thread, for the progress
    std::atomic<bool> give_up{false};
    std::vector<std::pair<int, RowOutcome>> second_half;
    std::exception_ptr second_failure;
    std::thread second;
    struct Joined {
      std::thread& thread;
      std::atomic<bool>& give_up;
      ~Joined() {
        give_up = true;
        if (thread.joinable()) thread.join();
      }
    } joined{second, give_up};
    if (two) {
      try {
        second = std::thread([&, mid, last] {
          try {
            std::optional<Connection> connection;
            std::optional<CatalogueLookup> lookup;
            if (catalogue) {
              connection.emplace(catalogue->Path(), Connection::Access::kReadOnly);
              lookup.emplace(*connection);
              lookup->ExpectMany();
            }
            RowFill other(list, source, columns, lookup ? &*lookup : nullptr);
            second_half.reserve(size_t(last - mid + 1));
            int texts_kept = 0;
            ForEachRow(sheet, columns, mid, last, [&](int row, const RowFill::RowCells& cells) {
              if (row % kEventsEvery == 0 && (give_up || (cancel && cancel->load()))) return false;
              second_half.emplace_back(row, other.Row(row, cells));
              done.fetch_add(1, std::memory_order_relaxed);
              RowOutcome& outcome = second_half.back().second;
              // Only the first texts can be listed: the rest are counted.
              if (outcome.stop == RowOutcome::Stop::kErrors && ++texts_kept > kListedErrors) {
                outcome.errors.clear();
              }
              return outcome.stop != RowOutcome::Stop::kBlankName;
            });
          } catch (...) {
            second_failure = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
        // No thread to spare: this one fills every row.
        two = false;
        mid = last + 1;
      }
    }
    // The row whose blank goods name ended the list; the list is cut there
    // only once the second thread no longer writes into it.
    int end_row = 0;
    ForEachRow(sheet, columns, 2, mid - 1, [&](int row, const RowFill::RowCells& cells) {
      if (row % kEventsEvery == 0) {
        if (progress) progress(done.load(std::memory_order_relaxed), rows - 1);
        if (cancel && cancel->load()) throw Cancelled();
      }
      done.fetch_add(1, std::memory_order_relaxed);
      if (state.Add(row, fill.Row(row, cells))) return true;
      end_row = row;
      give_up = true;
      return false;
    });
    if (two) {
      if (!end_row && progress) progress(done.load(std::memory_order_relaxed), rows - 1);
      second.join();
      if (second_failure) std::rethrow_exception(second_failure);
      if (!end_row && cancel && cancel->load()) throw Cancelled();
      for (auto& [row, row_outcome] : second_half) {
        if (end_row) break;
        if (!state.Add(row, row_outcome)) end_row = row;
      }
    }
    if (end_row) FillState::End(list, end_row);
  }

  outcome.errors = state.ErrorText();
  outcome.error_count = state.error_count;
  outcome.error_row = state.error_row;
  outcome.gross = state.gross;
  outcome.net = state.net;
  outcome.tax = state.tax;
  outcome.report = ImportReportText(outcome.gross, outcome.net, outcome.tax);
  outcome.over_limit = outcome.net > Amount::FromYuan(limit.amount);
  if (outcome.over_limit) outcome.limit_warning = LimitWarningText(limit.text);
  return outcome;
}

QString ImportFileDialogTitle() { return QStringLiteral("导入开票销货清单（Excel表格）"); }

QString ImportFileDialogFilter() {
  return QStringLiteral("开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*");
}

QString PriceModeQuestion() {
  return QStringLiteral("开票清单Excel表格中的金额可以是【含税价】或【不含税价】，") + kLineBreak +
         kLineBreak + QStringLiteral("请问这开票清单中的金额是【含税价】吗？");
}

QString ImportReportText(Amount gross, Amount net, Amount tax) {
  return QStringList{QStringLiteral("本开票清单合计数"), QString(),
                     QStringLiteral("\u3000含税金额合计：") + gross.ToDisplayText(),
                     QStringLiteral("不含税金额合计：") + net.ToDisplayText(),
                     QStringLiteral("\u3000\u3000\u3000税额合计：") + tax.ToDisplayText()}
      .join(kLineBreak);
}

QString SplitLimitNoteText(const QString& limit_text) {
  return QStringLiteral("请注意，本清单的不含税金额合计数超过了设置的发票开票限额【") + limit_text +
         QStringLiteral("】，生成时将按限额拆分成多张发票。");
}

QString LimitWarningText(const QString& limit_text) {
  return QStringLiteral("请注意，这张发票的金额合计数超过了设置的发票开票限额【") + limit_text +
         QStringLiteral("】!");
}

}  // namespace tolvane
