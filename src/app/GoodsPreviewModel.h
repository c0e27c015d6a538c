#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <QStringList>
#include <vector>

#include "goods/GoodsFile.h"

namespace tolvane {

// The read-only preview of a custom goods file: one row per staged record,
// the 17 fields as columns. Rows are collected while the file is read and
// shown together, so the view redraws once. The values of all rows share one
// text buffer, so a large file costs little more than its text.
class GoodsPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Collects a row (values beyond 17 are ignored); not shown until Publish().
  void Append(const QStringList& values);
  // Shows the collected rows in place of the shown ones.
  void Publish();
  int PendingRows() const { return pending_.Count(); }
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
  struct Store {
    QString text;
    // Per row, where each of its 17 values ends in `text`.
    std::vector<qsizetype> ends;
    int Count() const { return int(ends.size() / kGoodsFieldCount); }
    QStringView Value(int row, int column) const;
  };
  Store shown_;
  Store pending_;
  QSet<QString> headings_;
};

}  // namespace tolvane
