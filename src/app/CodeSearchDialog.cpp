/*
 * Keeps a query box and a six-column result table in step. Every text change rebuilds the table
 * through Refresh, which lists matching library suggestions first and then catalogue hits, and
 * records for each row its code and whether it can be picked. The arrow keys, double-click, Enter
 * and 选用 all end in PickRow, which stores the code and accepts only for a pickable row. The caller
 * sets the query and any suggestions, runs ShowModal, and then reads PickedCode.
 */
#include "app/CodeSearchDialog.h"
#include "app/DialogRunner.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "store/Catalogue.h"

namespace tolvane {

namespace {

// Only the first three keywords are shown; an entry with five keywords shows the first three
// joined by 、.
constexpr int kKeywordsShown = 3;
const QColor kHeadingText{110, 110, 110};

enum Column { kCodeColumn, kNameColumn, kRateColumn, kShortColumn, kKeywordColumn, kNoteColumn };

}  // namespace

CodeSearchDialog::CodeSearchDialog(const CatalogueSearch& search, QWidget* parent)
    : QDialog(parent), search_(search) {
  setObjectName(QStringLiteral("CodeSearchDialog"));
  setWindowTitle(QStringLiteral("查找税收分类编码"));
  resize(860, 480);
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("输入编码开头、商品名称、简称或关键字；↑↓ "
                                         "选择，双击或按回车选用。灰色的汇总项不能选用。"),
                          this);
  layout->addWidget(hint);
  edit_query = new QLineEdit(this);
  edit_query->setObjectName(QStringLiteral("edit_query"));
  edit_query->setPlaceholderText(QStringLiteral("编码、名称或关键字"));
  edit_query->setClearButtonEnabled(true);
  layout->addWidget(edit_query);
  list_results = new QTableWidget(0, 6, this);
  list_results->setObjectName(QStringLiteral("list_results"));
  list_results->setHorizontalHeaderLabels({QStringLiteral("税收分类编码"), QStringLiteral("名称"),
                                           QStringLiteral("税率"), QStringLiteral("简称"),
                                           QStringLiteral("关键字"), QStringLiteral("说明")});
  list_results->setSelectionMode(QAbstractItemView::SingleSelection);
  list_results->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_results->setWordWrap(false);
  list_results->verticalHeader()->setVisible(false);
  list_results->verticalHeader()->setDefaultSectionSize(22);
  list_results->horizontalHeader()->setStretchLastSection(true);
  list_results->setColumnWidth(kCodeColumn, 175);
  list_results->setColumnWidth(kNameColumn, 220);
  list_results->setColumnWidth(kRateColumn, 70);
  list_results->setColumnWidth(kShortColumn, 90);
  list_results->setColumnWidth(kKeywordColumn, 160);
  layout->addWidget(list_results, 1);
  auto* buttons = new QDialogButtonBox(this);
  btn_pick = buttons->addButton(QStringLiteral("选用"), QDialogButtonBox::AcceptRole);
  btn_pick->setObjectName(QStringLiteral("btn_pick"));
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  // Each keystroke rebuilds the whole table, and with it the current row.
  connect(edit_query, &QLineEdit::textChanged, this, [this] { Refresh(); });
  connect(list_results, &QTableWidget::cellDoubleClicked, this, [this](int row) { PickRow(row); });
  connect(btn_pick, &QPushButton::clicked, this, [this] { PickRow(list_results->currentRow()); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Enter in the query box picks the chosen row, or the first pickable one.
  connect(edit_query, &QLineEdit::returnPressed, this, [this] {
    int row = list_results->currentRow();
    if (row < 0) {
      // With no current row, the first pickable row is taken; if there is none, row stays -1 and
      // PickRow does nothing.
      for (int r = 0; r < RowCount() && row < 0; ++r) {
        if (RowPickable(r)) row = r;
      }
    }
    PickRow(row);
  });
  // Not auto-default, so 选用 does not become the default button, and Enter in the query box goes
  // only through the returnPressed handler.
  btn_pick->setAutoDefault(false);
  // The arrow keys in the query box move through the results.
  edit_query->installEventFilter(this);
}

bool CodeSearchDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_query && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    // Rows per visible page, at least one: a 330-pixel viewport with 22-pixel rows gives 15.
    const int page =
        std::max(1, list_results->viewport()->height() /
                        std::max(1, list_results->verticalHeader()->defaultSectionSize()));
    switch (key->key()) {
      case Qt::Key_Down:
        step = 1;
        break;
      case Qt::Key_Up:
        step = -1;
        break;
      case Qt::Key_PageDown:
        step = page;
        break;
      case Qt::Key_PageUp:
        step = -page;
        break;
      default:
        break;
    }
    // Only the bare navigation keys are taken from the box; with a modifier, or for any other key,
    // the line edit handles the key as usual.
    if (step != 0 && key->modifiers() == Qt::NoModifier) {
      MoveSelection(step);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CodeSearchDialog::MoveSelection(int step) {
  // Headings cannot be chosen: the selection skips them, and stays where it
  // is when nothing pickable lies that way.
  const int current = list_results->currentRow();
  const int direction = step > 0 ? 1 : -1;
  int target = -1;
  // With no current row, the search starts at the first row when moving down or at the last row
  // when moving up.
  for (int r = current < 0 ? (step > 0 ? 0 : RowCount() - 1) : current + direction;
       r >= 0 && r < RowCount(); r += direction) {
    if (!RowPickable(r)) continue;
    target = r;
    // A page moves that far, or to the last pickable row before the end.
    if (std::abs(r - current) >= std::abs(step) || current < 0) break;
  }
  if (target < 0) return;
  list_results->setCurrentCell(target, kCodeColumn);
  list_results->scrollToItem(list_results->item(target, kCodeColumn));
}

void CodeSearchDialog::SetSuggestions(const std::vector<LibraryCandidate>& suggestions) {
  suggestions_ = suggestions;
  suggestions_query_ = edit_query->text();
  Refresh();
}

void CodeSearchDialog::SetQuery(const QString& text) {
  edit_query->setText(text);
  Refresh();
}

int CodeSearchDialog::RowCount() const { return int(rows_.size()); }

QString CodeSearchDialog::RowCode(int row) const {
  // A row out of range gives an empty code.
  return row >= 0 && row < RowCount() ? rows_[size_t(row)].code : QString();
}

bool CodeSearchDialog::RowPickable(int row) const {
  return row >= 0 && row < RowCount() && rows_[size_t(row)].pickable;
}

bool CodeSearchDialog::PickRow(int row) {
  if (!RowPickable(row)) return false;
  picked_code_ = rows_[size_t(row)].code;
  accept();
  return true;
}

int CodeSearchDialog::ShowModal() {
  // Focusing the query and selecting its text lets the first keystroke replace the preset text.
  edit_query->setFocus();
  edit_query->selectAll();
  // With a runner set, the runner shows the dialog; otherwise exec runs the usual modal loop.
  return runner_ ? runner_->Run(*this) : exec();
}

void CodeSearchDialog::AddRow(const CatalogueEntry* entry, const QString& code,
                              const QString& note) {
  const int row = list_results->rowCount();
  list_results->insertRow(row);
  // A row is pickable only when the catalogue has an entry for the code and that entry is
  // pickable; a code missing from the catalogue is listed but cannot be picked.
  const bool pickable = entry && entry->Pickable();
  QStringList cells(6);
  cells[kCodeColumn] = code;
  if (entry) {
    cells[kNameColumn] = entry->name;
    cells[kRateColumn] = RatesText(entry->rates);
    cells[kShortColumn] = entry->short_name;
    cells[kKeywordColumn] = entry->keywords.mid(0, kKeywordsShown).join(u'、');
    QStringList notes = entry->Notes();
    if (!note.isEmpty()) notes.prepend(note);
    cells[kNoteColumn] = notes.join(u'；');
  } else {
    cells[kNoteColumn] = note + QStringLiteral("；编码不在税收分类编码表中");
  }
  for (int c = 0; c < int(cells.size()); ++c) {
    auto* item = new QTableWidgetItem(cells.at(c));
    if (!pickable) {
      // Shown for orientation only: neither selectable nor picked by a double click.
      item->setFlags(Qt::ItemIsEnabled);
      item->setForeground(kHeadingText);
      // Only catalogue headings are bold; codes that are not in the catalogue stay plain grey.
      if (entry) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
    }
    // The long text columns carry their full text as a tooltip.
    if (c == kNameColumn || c == kKeywordColumn || c == kNoteColumn) item->setToolTip(cells.at(c));
    list_results->setItem(row, c, item);
  }
  // rows_ runs parallel to the table rows, so RowCode and RowPickable use the table's row numbers.
  rows_.push_back({code, pickable});
}

void CodeSearchDialog::Refresh() {
  // Repaints are held off while the table is rebuilt row by row.
  list_results->setUpdatesEnabled(false);
  list_results->setRowCount(0);
  rows_.clear();
  QStringList shown;
  // Suggestions show only while the query still equals the text they were set for; after any edit,
  // the list holds catalogue hits alone.
  if (suggestions_query_ == edit_query->text()) {
    for (const LibraryCandidate& s : suggestions_) {
      AddRow(search_.Entry(s.code), s.code, QStringLiteral("商品库：") + s.name);
      shown << s.code;
    }
  }
  for (const SearchHit& hit : search_.Find(edit_query->text(), kMaxResults)) {
    // A code already shown as a suggestion is not listed a second time.
    if (shown.contains(hit.entry->code)) continue;
    AddRow(hit.entry, hit.entry->code, QString());
  }
  // The first pickable row becomes current, so Enter or 选用 work at once; when no row is pickable,
  // no row is selected here.
  for (int r = 0; r < RowCount(); ++r) {
    if (RowPickable(r)) {
      list_results->setCurrentCell(r, kCodeColumn);
      break;
    }
  }
  list_results->setUpdatesEnabled(true);
}

}  // namespace tolvane
