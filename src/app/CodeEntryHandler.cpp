// A code typed into the grid is named from the catalogue at once; the search
// dialog fills codes through the same path.
#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTableView>
#include <algorithm>

#include "app/CodeHistory.h"
#include "app/CodeSearchDialog.h"
#include "app/GridView.h"
#include "app/SalesListModel.h"
#include "app/TmainForm.h"
#include "base/Text.h"
#include "goods/CodeAssignment.h"
#include "store/Schema.h"
#include "workflow/CodeEntry.h"
#include "workflow/CodePaste.h"

namespace tolvane {

namespace {
constexpr int kSuggestions = 10;
}  // namespace

void TmainForm::cxGrid1TableView1DataControllerRecordChanged(int line, int field) {
  if (field != kTaxCode) return;  // also skips our own write of the name
  // An undo puts back the name the code had; it is not looked up again.
  if (history_->Restoring()) return;
  // Typed, pasted or picked: a code the library may learn after a write.
  sales_list_.SetCodeByHand(line, !sales_list_.IsBlank(line, kTaxCode));
  NameEnteredCode(sales_list_, line, catalogue_lookup_.get(),
                  [this](const QString& message) { Ui().Plain(message); });
  FitColumn(kTaxCodeName);
}

void TmainForm::WireCodeEditing() {
  // Typed, pasted and cleared codes are one undo step per edit.
  sales_model_->SetEditRecorder(
      [this](const QList<int>& lines, const std::function<void()>& write) {
        history_->Record(QStringLiteral("编辑税收分类编码"), lines, write);
      });
  auto* grid = static_cast<GridView*>(sales_view_);
  grid->SetCellWriter([this](const QModelIndexList& cells, const QStringList& texts) {
    QList<int> lines;
    for (const QModelIndex& cell : cells) lines << cell.row();
    Guard([&] { sales_model_->SetCodes(lines, texts); });
  });
  // A paste never writes a name as a code: the code column of a copied range, or nothing.
  grid->SetPasteReader([this](const QString& text) -> std::optional<QStringList> {
    const CodePaste paste = ReadPastedCodes(text);
    if (!paste.refusal.isEmpty()) {
      Ui().Warning(paste.refusal);
      return std::nullopt;
    }
    return paste.codes;
  });
  grid->SetNotifier([this](const QString& message) { Ui().Information(message); });
  const auto add_shortcut = [this](const QKeySequence& keys, void (CodeHistory::*step)()) {
    auto* shortcut = new QShortcut(keys, sales_view_);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, step] {
      if (sales_view_->isEnabled()) Guard([&] { (history_.get()->*step)(); });
    });
  };
  add_shortcut(QKeySequence::Undo, &CodeHistory::Undo);
  add_shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &CodeHistory::Redo);
  if (QKeySequence(QKeySequence::Redo) != QKeySequence(Qt::CTRL | Qt::Key_Y)) {
    add_shortcut(QKeySequence::Redo, &CodeHistory::Redo);
  }
}

void TmainForm::WireCodeSearch() {
  // Ctrl+F on a code cell, or the cell's context menu.
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), sales_view_);
  shortcut->setContext(Qt::WidgetShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (sales_view_->currentIndex().column() == kTaxCode) Guard([this] { OpenCodeSearch(); });
  });
  sales_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sales_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex cell = sales_view_->indexAt(at);
    if (!cell.isValid() || cell.column() != kTaxCode) return;
    if (!sales_view_->selectionModel()->isSelected(cell)) {
      sales_view_->setCurrentIndex(cell);
    }
    QMenu menu(sales_view_);
    QAction* find = menu.addAction(QStringLiteral("查找税收分类编码…"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    if (menu.exec(sales_view_->viewport()->mapToGlobal(at)) == find) {
      Guard([this] { OpenCodeSearch(); });
    }
  });
}

void TmainForm::OpenCodeSearch() {
  // The lines of every selected cell, and the current line when nothing is selected.
  QList<int> lines;
  for (const QModelIndex& i : sales_view_->selectionModel()->selectedIndexes()) {
    if (!lines.contains(i.row())) lines << i.row();
  }
  if (lines.isEmpty() && sales_view_->currentIndex().isValid()) {
    lines << sales_view_->currentIndex().row();
  }
  std::sort(lines.begin(), lines.end());
  if (lines.isEmpty() || lines.last() >= List().LineCount()) return;

  if (!code_search_) {
    code_search_ = std::make_unique<CatalogueSearch>(CatalogueSearch::Load(catalogue_db_));
  }
  CodeSearchDialog dialog(*code_search_, this);
  dialog.SetRunner(&dialogs_);
  // A line without a usable start, a blank code or one the catalogue does not
  // know, starts from its goods name, with the library's close names first:
  // an unknown code's digits would only find unrelated codes.
  const int first = lines.first();
  const QString code = Trim(List().Text(first, kTaxCode));
  const QString name = Trim(List().Text(first, kGoodsName));
  if ((code.isEmpty() || !code_search_->Entry(code)) && !name.isEmpty()) {
    dialog.SetQuery(name);
    if (GoodsLibraryExists(library_db_)) {
      dialog.SetSuggestions(
          FindLibraryCandidates(library_db_, name, List().Text(first, kSpec), kSuggestions));
    }
  } else {
    dialog.SetQuery(code);
  }
  if (dialog.ShowModal() != QDialog::Accepted || dialog.PickedCode().isEmpty()) return;
  // As if the code were typed into each line: every line is named and checked.
  sales_model_->SetCodes(lines, QStringList(lines.size(), dialog.PickedCode()));
}

}  // namespace tolvane
