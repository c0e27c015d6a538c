/*
 * Presents a SalesList as a flat Qt table and follows the list's signals to reset or refresh
 * attached views. Between BulkUpdateStarted and LinesReset the model reports no rows, so views
 * never read lines in the middle of a fill. Two per-line maps add colour: loose_codes_ keeps
 * loose-matched codes, and finding_tints_ keeps the check's worst level per line. Only the
 * tax-code column accepts edits, and every edit goes through SetCodes, optionally wrapped by the
 * recorder.
 */
#include "app/SalesListModel.h"

#include <QBrush>

namespace tolvane {

SalesListModel::SalesListModel(SalesList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  connect(&list_, &SalesList::BulkUpdateStarted, this, [this] {
    // The reset begins here and ends in the LinesReset handler; meanwhile frozen_ makes rowCount
    // and data return nothing.
    beginResetModel();
    frozen_ = true;
  });
  connect(&list_, &SalesList::LinesReset, this, [this] {
    if (frozen_) {
      frozen_ = false;
      // Loose-match marks are kept across a bulk update and finding tints are not; IsLooseMatch
      // still ignores a mark whose code has since changed.
      finding_tints_.clear();
      endResetModel();
    } else {
      // The lines were replaced outside a bulk fill (an import starts so).
      beginResetModel();
      loose_codes_.clear();
      finding_tints_.clear();
      endResetModel();
    }
  });
  connect(&list_, &SalesList::CellChanged, this, [this](int line, int field) {
    // A code the user set himself needs no review.
    if (field == kTaxCode) loose_codes_.remove(line);
    // A changed line may be fixed; its tint waits for the next check.
    if (finding_tints_.remove(line) > 0) {
      // The tint covered the whole row, so every column's background is refreshed.
      Q_EMIT dataChanged(index(line, 0), index(line, kFieldCount - 1), {Qt::BackgroundRole});
    }
    const QModelIndex i = index(line, field);
    Q_EMIT dataChanged(i, i);
  });
  // Captions depend on the price mode, so views re-read the headers from unit price through
  // amount.
  connect(&list_, &SalesList::PriceModeChanged, this,
          [this] { Q_EMIT headerDataChanged(Qt::Horizontal, kUnitPrice, kAmount); });
}

int SalesListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return frozen_ ? 0 : list_.LineCount();
}

int SalesListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFieldCount;
}

Qt::Alignment SalesListModel::FieldAlignment(int field) {
  switch (field) {
    case kSeq:
    case kUnit:
    case kTaxRate:
    case kTaxCode:
    case kOwnCode:
      return Qt::AlignCenter;
    case kQuantity:
    case kUnitPrice:
    case kAmount:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QVariant SalesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || frozen_ || index.row() >= list_.LineCount()) return {};
  const int line = index.row();
  const int field = index.column();
  switch (role) {
    case Qt::ToolTipRole:
      // Only a loose-matched code gets the review note; every other tooltip falls through to the
      // display text.
      if (field == kTaxCode && IsLooseMatch(line)) {
        return list_.Text(line, field) + QStringLiteral("\n模糊匹配所得，请核对");
      }
      [[fallthrough]];
    case Qt::DisplayRole: {
      if (field == kAmount) {
        // The amount comes from AmountOf, not the stored text; with no amount the cell stays
        // empty.
        const auto amount = list_.AmountOf(line);
        return amount ? QVariant(amount->ToDisplayText()) : QVariant();
      }
      const QString text = list_.Text(line, field);
      if (role == Qt::ToolTipRole && text.isEmpty()) return {};
      return text;
    }
    case Qt::EditRole:
      return list_.Text(line, field);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(FieldAlignment(field));
    case Qt::BackgroundRole:
      // Cell colours come first: a blank code, then a loose match, then a blank name; only other
      // cells show the row's finding tint.
      if (field == kTaxCode && list_.IsBlank(line, kTaxCode)) return QBrush(kCodeMissingBackground);
      if (field == kTaxCode && IsLooseMatch(line)) return QBrush(kLooseMatchBackground);
      if (field == kTaxCodeName && list_.IsBlank(line, kTaxCodeName)) {
        return QBrush(kNameMissingBackground);
      }
      switch (FindingTint(line)) {
        case 0:
          return QBrush(kErrorRowBackground);
        case 1:
          return QBrush(kWarningRowBackground);
        default:
          return {};
      }
    case Qt::ForegroundRole:
      if ((field == kTaxCode && list_.IsBlank(line, kTaxCode)) ||
          (field == kTaxCodeName && list_.IsBlank(line, kTaxCodeName))) {
        return QBrush(kMissingText);
      }
      return {};
    default:
      return {};
  }
}

bool SalesListModel::IsLooseMatch(int line) const {
  const auto it = loose_codes_.constFind(line);
  // A mark counts only while the line's code still equals the code recorded for it.
  return it != loose_codes_.cend() && list_.Text(line, kTaxCode) == *it;
}

void SalesListModel::MarkLooseMatches(const QList<int>& lines) {
  for (int line : lines) {
    // Out-of-range lines are skipped, and a repeated line overwrites its recorded code.
    if (line < 0 || line >= list_.LineCount()) continue;
    loose_codes_.insert(line, list_.Text(line, kTaxCode));
    const QModelIndex i = index(line, kTaxCode);
    Q_EMIT dataChanged(i, i, {Qt::BackgroundRole, Qt::ToolTipRole});
  }
}

void SalesListModel::MarkFindings(const std::vector<Finding>& findings) {
  finding_tints_.clear();
  for (const Finding& f : findings) {
    const int line = f.row - 2;
    if (line < 0 || line >= list_.LineCount() || f.level == Finding::Level::kNote) continue;
    const int tint = f.level == Finding::Level::kError ? 0 : 1;
    auto it = finding_tints_.find(line);
    if (it == finding_tints_.end()) {
      finding_tints_.insert(line, tint);
    } else {
      *it = std::min(*it, tint);
    }
  }
  // The whole table is refreshed, because old tints were cleared as well as new ones set.
  if (rowCount() > 0) {
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kFieldCount - 1), {Qt::BackgroundRole});
  }
}

bool SalesListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only an EditRole write to the tax-code column of an existing line is accepted, and none during
  // a bulk update.
  if (role != Qt::EditRole || !index.isValid() || index.column() != kTaxCode || frozen_ ||
      index.row() >= list_.LineCount()) {
    return false;
  }
  SetCodes({index.row()}, {value.toString()});
  return true;
}

void SalesListModel::SetCodes(const QList<int>& lines, const QStringList& codes) {
  QList<int> changed;
  QStringList texts;
  // Lines and codes are paired by position; extra entries in the longer list are ignored.
  for (qsizetype i = 0; i < lines.size() && i < codes.size(); ++i) {
    const int line = lines.at(i);
    if (line < 0 || line >= list_.LineCount()) continue;
    // Leaving an editor without a change is no entry: the look-up would
    // otherwise clear the name of a line imported with its code.
    if (list_.Text(line, kTaxCode) == codes.at(i)) continue;
    changed << line;
    texts << codes.at(i);
  }
  if (changed.isEmpty()) return;
  const auto write = [this, &changed, &texts] {
    // The code is stored as typed; look-ups trim it.
    for (qsizetype i = 0; i < changed.size(); ++i)
      list_.SetValue(changed.at(i), kTaxCode, texts.at(i));
  };
  // The recorder gets the changed lines and runs the write itself; without a recorder the write
  // runs at once.
  if (recorder_) {
    recorder_(changed, write);
  } else {
    write();
  }
}

Qt::ItemFlags SalesListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == kTaxCode) f |= Qt::ItemIsEditable;
  return f;
}

QVariant SalesListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) {
    // Vertical headers keep Qt's default row numbering.
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return list_.Caption(section);
  return {};
}

}  // namespace tolvane
