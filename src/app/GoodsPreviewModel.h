#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <QStringList>

#include "goods/GoodsFile.h"

namespace tolvane {

// The read-only preview of a custom goods file: one row per staged record,
// the 17 fields as columns. The records arrive whole once the file is read,
// so the view redraws once.
class GoodsPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Shows `records` in place of the shown ones.
  void SetRecords(GoodsRecords records);
  // The catalogue's 汇总项 (19-digit codes): a record with one of them as its
  // tax code is flagged, since 自动赋码 never assigns such a code.
  void SetHeadingCodes(QSet<QString> codes) { headings_ = std::move(codes); }
  bool HasHeadingCode(int row) const;
  // The shown rows so flagged.
  int HeadingRows() const;
  static inline const QColor kHeadingBackground{255, 200, 200};

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  GoodsRecords shown_;
  QSet<QString> headings_;
};

}  // namespace tolvane
