#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <functional>

#include "saleslist/SalesList.h"

namespace tolvane {

// The grid's view of a SalesList: fifteen columns, captions by price mode,
// TaxCode the only editable column, and the two missing-value cell styles.
class SalesListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static inline const QColor kCodeMissingBackground{135, 206, 250};
  static inline const QColor kNameMissingBackground{255, 128, 128};
  static inline const QColor kMissingText{128, 0, 0};
  // A code that 模糊匹配 assigned, for the user to review.
  static inline const QColor kLooseMatchBackground{255, 236, 160};

  explicit SalesListModel(SalesList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  static Qt::Alignment FieldAlignment(int field);

  // Writes codes typed, pasted or cleared in the grid, as one edit. A line
  // whose code does not change is left alone, so it is not looked up again.
  void SetCodes(const QList<int>& lines, const QStringList& codes);
  // Wraps every write of SetCodes (the window records it for undo).
  using EditRecorder =
      std::function<void(const QList<int>& lines, const std::function<void()>& write)>;
  void SetEditRecorder(EditRecorder recorder) { recorder_ = std::move(recorder); }

  // Tints the code cells of `lines` until their code changes or a new list is
  // loaded.
  void MarkLooseMatches(const QList<int>& lines);

 private:
  bool IsLooseMatch(int line) const;

  SalesList& list_;
  bool frozen_ = false;              // inside a bulk update the view sees the old row count
  QHash<int, QString> loose_codes_;  // line -> the code 模糊匹配 gave it
  EditRecorder recorder_;
};

}  // namespace tolvane
