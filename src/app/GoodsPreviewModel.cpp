/*
 * Shows staged goods records read-only and flags each record whose tax code field is a catalogue
 * 汇总项. A flagged code cell gets kHeadingBackground and an explanatory tooltip. HasHeadingCode
 * trims the code, passes it through CodeOf19Digits and looks it up in headings_; HeadingRows
 * counts the flagged rows.
 */
#include "app/GoodsPreviewModel.h"

#include "base/Text.h"

namespace tolvane {

namespace {
constexpr int kCodeField = 11;  // SSFLBM
}  // namespace

void GoodsPreviewModel::SetRecords(GoodsRecords records) {
  beginResetModel();
  shown_ = std::move(records);
  endResetModel();
}

int GoodsPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_.Count();
}

int GoodsPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kGoodsFieldCount;
}

QVariant GoodsPreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_.Count() || index.column() >= kGoodsFieldCount) {
    return {};
  }
  // The flag is checked before the role filter below, which would otherwise drop BackgroundRole.
  if (index.column() == kCodeField && HasHeadingCode(index.row())) {
    if (role == Qt::BackgroundRole) return kHeadingBackground;
    if (role == Qt::ToolTipRole) {
      return shown_.Value(index.row(), index.column()).toString() +
             QStringLiteral("：汇总项，不能用于开票；自动赋码不会采用这一行的编码。");
    }
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return shown_.Value(index.row(), index.column()).toString();
}

bool GoodsPreviewModel::HasHeadingCode(int row) const {
  // With no heading codes set, no row is flagged.
  if (headings_.isEmpty() || row < 0 || row >= shown_.Count()) return false;
  const QString code = Trim(shown_.Value(row, kCodeField).toString());
  // An empty code is never flagged; others are compared in the form CodeOf19Digits gives.
  return !code.isEmpty() && headings_.contains(CodeOf19Digits(code));
}

int GoodsPreviewModel::HeadingRows() const {
  int n = 0;
  // Each call rescans every shown row.
  for (int row = 0; row < shown_.Count(); ++row) n += HasHeadingCode(row) ? 1 : 0;
  return n;
}

QVariant GoodsPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kGoodsFieldCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return GoodsFieldCaption(section);
  if (role == Qt::TextAlignmentRole) {
    // The first six columns are centred and the rest left-aligned.
    return section < 6 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

Qt::ItemFlags GoodsPreviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // No cell is editable.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tolvane
