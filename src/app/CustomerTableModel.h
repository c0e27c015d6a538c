#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/Interaction.h"
#include "customers/CustomerDirectory.h"

namespace tolvane {

// The customer directory as the 客户管理 window edits it: one row per khxx
// row, the columns of CustomerColumn. An edit is saved at once, in a statement
// of its own; a refused value or a database error is shown through `ui` and
// the cell keeps its stored text.
class CustomerTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  CustomerTableModel(Interaction& ui, Connection& library, QObject* parent = nullptr);

  // Reads the whole directory again. Throws DbError.
  void Reload();
  const CustomerRow& Row(int row) const { return rows_[size_t(row)]; }
  // Removes the row after the database did; throws DbError.
  void RemoveRow(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  static QString& Cell(CustomerRow& row, int column);
  static const QString& Cell(const CustomerRow& row, int column);

  Interaction& ui_;
  Connection& library_;
  std::vector<CustomerRow> rows_;
};

}  // namespace tolvane
