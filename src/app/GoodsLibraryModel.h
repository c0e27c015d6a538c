#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace tolvane {

// The read-only listing of the goods library on the main grid's second tab:
// 序号, 自定义编码, 商品名称, 税收分类编码, 税收分类名称, 税率.
class GoodsLibraryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 6;
  using QAbstractTableModel::QAbstractTableModel;

  // Each row holds BM, MC, SSFLBM, SSFLBMMC, SL; the running number is added.
  void SetRows(std::vector<QStringList> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<QStringList> rows_;
};

}  // namespace tolvane
