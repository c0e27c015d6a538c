#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <functional>

#include <vector>

#include "invoice/Check.h"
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
  // Rows the check found an error or a warning in.
  static inline const QColor kErrorRowBackground{255, 210, 225};
  static inline const QColor kWarningRowBackground{255, 226, 196};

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

  // Tints the rows of the check's errors and warnings until that line
  // changes, the lines are replaced, or the check runs again.
  void MarkFindings(const std::vector<Finding>& findings);
  // 0 for an error, 1 for a warning, -1 for a row without either.
  int FindingTint(int line) const { return finding_tints_.value(line, -1); }

 private:
  bool IsLooseMatch(int line) const;

  SalesList& list_;
  bool frozen_ = false;              // inside a bulk update the view sees the old row count
  QHash<int, QString> loose_codes_;  // line -> the code 模糊匹配 gave it
  QHash<int, int> finding_tints_;    // line -> 0 error, 1 warning
  EditRecorder recorder_;
};

}  // namespace tolvane
