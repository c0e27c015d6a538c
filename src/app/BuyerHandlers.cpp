// The buyer fields, the saved names and the search list of the main window.
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include "app/TmainForm.h"
#include "base/Text.h"
#include "customers/CustomerDirectory.h"

namespace tolvane {

namespace {

bool IsEnter(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Refills the search list in one batch, so that it repaints once, and shows
// it only when it has entries.
void FillSearchList(QListWidget* list, const QStringList& names) {
  list->setUpdatesEnabled(false);
  list->clear();
  list->addItems(names);
  list->setUpdatesEnabled(true);
  list->setVisible(list->count() > 0);
}

QListWidgetItem* FirstSelected(QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

}  // namespace

void TmainForm::LoadCustomerNames() {
  CustomerNames << CustomerDirectory(ZConnection2).LoadNames();
  customer_names_loaded = true;
}

void TmainForm::FilterSearchList() {
  FillSearchList(lbSerach, MatchingNames(CustomerNames, Edit_GFMC->currentText()));
}

void TmainForm::Edit_GFMCPropertiesInitPopup() { FillSearchList(lbSerach, CustomerNames); }

bool TmainForm::Edit_GFMCKeyDown(QKeyEvent* event) {
  if (IsEnter(event)) {
    // On to the tax number; the typed name is not looked up.
    lbSerach->hide();
    focusNextChild();
    return true;
  }
  if (!lbSerach->isVisible()) return false;
  const bool down = event->key() == Qt::Key_Down;
  if (down) lbSerach->setFocus(Qt::OtherFocusReason);
  if (lbSerach->count() > 0) lbSerach->setCurrentRow(0);
  return down;
}

void TmainForm::Edit_GFMCExit() {
  if (!lbSerach->hasFocus()) lbSerach->hide();
}

bool TmainForm::lbSerachKeyDown(QKeyEvent* event) {
  if (IsEnter(event)) {
    if (QListWidgetItem* item = FirstSelected(lbSerach)) FindCustomer(item->text());
    return true;
  }
  if (event->key() == Qt::Key_Up && lbSerach->currentRow() == 0) {
    lbSerach->selectionModel()->clear();  // no entry current or selected
    Edit_GFMC->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

void TmainForm::lbSerachDblClick() {
  if (QListWidgetItem* item = FirstSelected(lbSerach)) FindCustomer(item->text());
}

void TmainForm::FindCustomer(const QString& entry) {
  Edit_GFMC->setEditText(entry);
  if (const auto found = CustomerDirectory(ZConnection2).Find(Trim(Edit_GFMC->currentText()))) {
    Edit_GFSH->setText(found->tax_number);
    Edit_GFDZDH->setText(found->address_phone);
    Edit_YHZH->setText(found->bank_account);
  }
  lbSerach->hide();
  Edit_GFMC->setFocus(Qt::OtherFocusReason);
}

void TmainForm::SaveBuyer() {
  // A list that start-up could not load counts as empty.
  const BuyerInfo typed{Edit_GFMC->currentText(), Edit_GFSH->text(), Edit_GFDZDH->text(),
                        Edit_YHZH->text()};
  CustomerDirectory(ZConnection2).Save(typed, CustomerNames, [this](const QString& question) {
    return Ui().Confirm(question, true);
  });
}

bool TmainForm::BuyerFieldKeyPress(QObject*, QKeyEvent* event) {
  if (!IsEnter(event)) return false;
  focusNextChild();
  return true;
}

}  // namespace tolvane
