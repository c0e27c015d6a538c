// The buyer fields, the saved names and the search list of the main window.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <memory>
#include <optional>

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
  CustomerDirectory directory(library_db_);
  const quint64 stamp = directory.ChangeStamp();
  customer_names_ << directory.LoadNames();
  customer_stamp_ = stamp;
}

void TmainForm::RefreshCustomerNames() {
  try {
    CustomerDirectory directory(library_db_);
    const quint64 stamp = directory.ChangeStamp();
    if (customer_stamp_ == stamp) return;
    customer_names_ = directory.LoadNames();
    customer_stamp_ = stamp;
  } catch (const std::exception&) {
    // A locked or damaged directory: typing goes on with the names known.
  }
}

void TmainForm::ReloadCustomerNames() {
  customer_names_.clear();
  LoadCustomerNames();
  if (buyer_search_list_->isVisible()) FilterSearchList();
}

void TmainForm::FilterSearchList() {
  // A name changed away from the picked customer must not keep that
  // customer's details: the ones not edited since the pick are cleared.
  if (!picked_customer_.isEmpty() && buyer_name_box_->currentText() != picked_customer_.at(0)) {
    QLineEdit* const details[] = {buyer_tax_number_edit_, buyer_address_phone_edit_,
                                  buyer_bank_account_edit_};
    for (int i = 0; i < 3; ++i) {
      if (details[i]->text() == picked_customer_.at(i + 1)) details[i]->clear();
    }
    picked_customer_.clear();
  }
  RefreshCustomerNames();
  FillSearchList(buyer_search_list_,
                 MatchingNames(customer_names_, buyer_name_box_->currentText()));
}

void TmainForm::Edit_GFMCPropertiesInitPopup() {
  RefreshCustomerNames();
  FillSearchList(buyer_search_list_, customer_names_);
}

bool TmainForm::Edit_GFMCKeyDown(QKeyEvent* event) {
  if (IsEscape(event) && buyer_search_list_->isVisible()) {
    buyer_search_list_->hide();
    return true;
  }
  if (IsEnter(event)) {
    // On to the tax number; the typed name is not looked up.
    buyer_search_list_->hide();
    focusNextChild();
    return true;
  }
  if (!buyer_search_list_->isVisible()) return false;
  const bool down = event->key() == Qt::Key_Down;
  if (down) buyer_search_list_->setFocus(Qt::OtherFocusReason);
  if (buyer_search_list_->count() > 0) buyer_search_list_->setCurrentRow(0);
  return down;
}

void TmainForm::Edit_GFMCExit() {
  if (!buyer_search_list_->hasFocus()) buyer_search_list_->hide();
}

bool TmainForm::lbSerachKeyDown(QKeyEvent* event) {
  if (IsEscape(event)) {
    buyer_search_list_->hide();
    buyer_name_box_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (IsEnter(event)) {
    if (QListWidgetItem* item = FirstSelected(buyer_search_list_)) FindCustomer(item->text());
    return true;
  }
  if (event->key() == Qt::Key_Up && buyer_search_list_->currentRow() == 0) {
    buyer_search_list_->selectionModel()->clear();  // no entry current or selected
    buyer_name_box_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

void TmainForm::lbSerachDblClick() {
  if (QListWidgetItem* item = FirstSelected(buyer_search_list_)) FindCustomer(item->text());
}

void TmainForm::FindCustomer(const QString& entry) {
  buyer_name_box_->setEditText(entry);
  if (const auto found =
          CustomerDirectory(library_db_).Find(Trim(buyer_name_box_->currentText()))) {
    buyer_tax_number_edit_->setText(found->tax_number);
    buyer_address_phone_edit_->setText(found->address_phone);
    buyer_bank_account_edit_->setText(found->bank_account);
    picked_customer_ =
        QStringList{buyer_name_box_->currentText(), buyer_tax_number_edit_->text(),
                    buyer_address_phone_edit_->text(), buyer_bank_account_edit_->text()};
  }
  buyer_search_list_->hide();
  buyer_name_box_->setFocus(Qt::OtherFocusReason);
}

void TmainForm::SaveBuyer() {
  // A list that start-up could not load counts as empty.
  const BuyerInfo typed{buyer_name_box_->currentText(), buyer_tax_number_edit_->text(),
                        buyer_address_phone_edit_->text(), buyer_bank_account_edit_->text()};
  RefreshCustomerNames();
  CustomerDirectory directory(library_db_);
  const SaveBuyerOutcome outcome =
      directory.Save(typed, customer_names_,
                     [this](const QString& question) { return Ui().Confirm(question, true); });
  // The list now holds this save's own change: it is not read again for it.
  if (customer_stamp_) {
    try {
      customer_stamp_ = directory.ChangeStamp();
    } catch (const std::exception&) {
      customer_stamp_.reset();
    }
  }
  const QString text = SavedBuyerText(outcome, Trim(typed.name));
  if (!text.isEmpty()) status_message_->setText(text);
}

void TmainForm::OpenCustomerManager() {
  // Not while an import fills the list: its commands are off then.
  if (!import_button_->isEnabled()) return;
  buyer_search_list_->hide();
  EnsureCustomerTable(library_db_);
  // The customer the buyer fields show, as saved before any edit.
  std::optional<CustomerRow> shown;
  if (const QString name = Trim(buyer_name_box_->currentText()); !name.isEmpty()) {
    for (CustomerRow& row : CustomerDirectory(library_db_).Rows()) {
      if (row.name == name) {
        shown = std::move(row);
        break;
      }
    }
  }
  {
    CustomerManagerForm form(Ui(), library_db_, this);
    form.SetRunner(&dialogs_);
    form.ShowModal();
  }
  ReloadCustomerNames();
  if (shown) RefreshBuyerFields(*shown);
}

void TmainForm::RefreshBuyerFields(const CustomerRow& before) {
  std::optional<CustomerRow> after;
  for (CustomerRow& row : CustomerDirectory(library_db_).Rows()) {
    if (row.id == before.id) {
      after = std::move(row);
      break;
    }
  }
  // Removed: the fields keep what they show, and the next write saves it anew.
  if (!after) return;
  // A detail the user has typed over since is his: only what still shows the
  // saved value follows the edit, or the next write would ask to put the old
  // value back.
  QLineEdit* const fields[] = {buyer_tax_number_edit_, buyer_address_phone_edit_,
                               buyer_bank_account_edit_};
  const QString old_values[] = {before.tax_number, before.address_phone, before.bank_account};
  const QString new_values[] = {after->tax_number, after->address_phone, after->bank_account};
  for (int i = 0; i < 3; ++i) {
    if (Trim(fields[i]->text()) == old_values[i] && old_values[i] != new_values[i]) {
      fields[i]->setText(new_values[i]);
    }
  }
  const bool renamed = after->name != before.name;
  if (!picked_customer_.isEmpty() || renamed) {
    picked_customer_ = QStringList{
        renamed ? after->name : buyer_name_box_->currentText(), buyer_tax_number_edit_->text(),
        buyer_address_phone_edit_->text(), buyer_bank_account_edit_->text()};
  }
  if (renamed) {
    buyer_name_box_->setEditText(after->name);
    buyer_search_list_->hide();
  }
}

void TmainForm::AddCustomerHooks() {
  // Beside 导入商品, above 退出.
  customers_button_ = MakeButton(command_band_, "btn_KHGL", QStringLiteral("客户管理"),
                                 QStringLiteral("导入、修改或删除保存的客户信息"));
  AddCommand(customers_button_, 0);
  connect(customers_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { OpenCustomerManager(); }); });

  QLineEdit* name_edit = buyer_name_box_->lineEdit();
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
