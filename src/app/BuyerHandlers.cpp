// The buyer fields, the saved names and the search list of the main window.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <memory>

#include "app/CustomerManagerForm.h"
#include "app/TmainForm.h"
#include "app/Widgets.h"
#include "base/Text.h"
#include "customers/CustomerDirectory.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

bool IsEnter(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool IsEscape(const QKeyEvent* event) { return event->key() == Qt::Key_Escape; }

// What the status bar says after the buyer was saved, empty when nothing was.
QString SavedBuyerText(SaveBuyerOutcome outcome, const QString& name) {
  switch (outcome) {
    case SaveBuyerOutcome::kInserted:
      return QStringLiteral("已保存新客户：%1").arg(name);
    case SaveBuyerOutcome::kUpdated:
      return QStringLiteral("已更新客户信息：%1").arg(name);
    case SaveBuyerOutcome::kKept:
      return QStringLiteral("客户信息未更新：%1").arg(name);
    default:
      return {};
  }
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
}

void TmainForm::ReloadCustomerNames() {
  CustomerNames.clear();
  LoadCustomerNames();
  if (lbSerach->isVisible()) FilterSearchList();
}

void TmainForm::FilterSearchList() {
  // A name changed away from the picked customer must not keep that
  // customer's details: the ones not edited since the pick are cleared.
  if (!picked_customer.isEmpty() && Edit_GFMC->currentText() != picked_customer.at(0)) {
    QLineEdit* const details[] = {Edit_GFSH, Edit_GFDZDH, Edit_YHZH};
    for (int i = 0; i < 3; ++i) {
      if (details[i]->text() == picked_customer.at(i + 1)) details[i]->clear();
    }
    picked_customer.clear();
  }
  FillSearchList(lbSerach, MatchingNames(CustomerNames, Edit_GFMC->currentText()));
}

void TmainForm::Edit_GFMCPropertiesInitPopup() { FillSearchList(lbSerach, CustomerNames); }

bool TmainForm::Edit_GFMCKeyDown(QKeyEvent* event) {
  if (IsEscape(event) && lbSerach->isVisible()) {
    lbSerach->hide();
    return true;
  }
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
  if (IsEscape(event)) {
    lbSerach->hide();
    Edit_GFMC->setFocus(Qt::OtherFocusReason);
    return true;
  }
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
    picked_customer = QStringList{Edit_GFMC->currentText(), Edit_GFSH->text(), Edit_GFDZDH->text(),
                                  Edit_YHZH->text()};
  }
  lbSerach->hide();
  Edit_GFMC->setFocus(Qt::OtherFocusReason);
}

void TmainForm::SaveBuyer() {
  // A list that start-up could not load counts as empty.
  const BuyerInfo typed{Edit_GFMC->currentText(), Edit_GFSH->text(), Edit_GFDZDH->text(),
                        Edit_YHZH->text()};
  const SaveBuyerOutcome outcome =
      CustomerDirectory(ZConnection2).Save(typed, CustomerNames, [this](const QString& question) {
        return Ui().Confirm(question, true);
      });
  const QString text = SavedBuyerText(outcome, Trim(typed.name));
  if (!text.isEmpty()) status_panel0->setText(text);
}

void TmainForm::OpenCustomerManager() {
  // Not while an import fills the list: its commands are off then.
  if (!Btn_import->isEnabled()) return;
  lbSerach->hide();
  EnsureCustomerTable(ZConnection2);
  {
    CustomerManagerForm form(Ui(), ZConnection2, this);
    form.SetRunner(&dialogs_);
    form.ShowModal();
  }
  ReloadCustomerNames();
}

void TmainForm::AddCustomerHooks() {
  // Beside 导入商品, above 退出.
  btn_KHGL = MakeButton(command_band_, "btn_KHGL", QStringLiteral("客户管理"),
                        QStringLiteral("导入、修改或删除保存的客户信息"));
  AddCommand(btn_KHGL, 0);
  connect(btn_KHGL, &QPushButton::clicked, this,
          [this] { Guard([this] { OpenCustomerManager(); }); });

  QLineEdit* name_edit = Edit_GFMC->lineEdit();
  name_edit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(name_edit, &QWidget::customContextMenuRequested, this, [this, name_edit](QPoint at) {
    std::unique_ptr<QMenu> menu(name_edit->createStandardContextMenu());
    menu->addSeparator();
    QAction* manage = menu->addAction(QStringLiteral("客户管理…"));
    if (menu->exec(name_edit->mapToGlobal(at)) == manage) Guard([this] { OpenCustomerManager(); });
  });
}

bool TmainForm::BuyerFieldKeyPress(QObject*, QKeyEvent* event) {
  if (!IsEnter(event)) return false;
  focusNextChild();
  return true;
}

}  // namespace tolvane
