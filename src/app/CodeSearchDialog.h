#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "goods/CodeAssignment.h"
#include "store/CatalogueSearch.h"

class QLineEdit;
class QTableWidget;
class QPushButton;

namespace tolvane {

class DialogRunner;

// Finding a tax code: a query box and a result list that follows each
// keystroke. Goods-library suggestions, when given, come first; catalogue
// headings are shown but cannot be picked. The dialog only picks; the caller
// fills the code in.
class CodeSearchDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxResults = 200;

  explicit CodeSearchDialog(const CatalogueSearch& search, QWidget* parent = nullptr);

  // Library rows offered above the catalogue's matches for as long as the
  // query is the text they were found for.
  void SetSuggestions(const std::vector<LibraryCandidate>& suggestions);
  void SetQuery(const QString& text);

  // Rows as shown: the code of each, and whether it may be picked.
  int RowCount() const;
  QString RowCode(int row) const;
  bool RowPickable(int row) const;
  // Picks the row and closes the dialog; false (and nothing happens) for a
  // heading or a row that does not exist.
  bool PickRow(int row);
  QString PickedCode() const { return picked_code_; }

  // Shows the dialog modally.
  int ShowModal();
  // `runner` shows it (tests: acts on it); without one it is shown as usual.
  void SetRunner(DialogRunner* runner) { runner_ = runner; }

  QLineEdit* edit_query = nullptr;
  QTableWidget* list_results = nullptr;
  QPushButton* btn_pick = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MoveSelection(int step);
  DialogRunner* runner_ = nullptr;
  struct Row {
    QString code;
    bool pickable = false;
  };
  void Refresh();
  void AddRow(const CatalogueEntry* entry, const QString& code, const QString& note);

  const CatalogueSearch& search_;
  std::vector<LibraryCandidate> suggestions_;
  QString suggestions_query_;
  std::vector<Row> rows_;
  QString picked_code_;
};

}  // namespace tolvane
