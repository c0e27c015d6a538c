// The seller in 开票设置: kept in the settings file and drawn in the invoice
// preview only; the files never carry it (the invoicing software supplies it).
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "app/SellerDialog.h"
#include "app/TmainForm.h"

namespace tolvane {

// The button becomes one more row of 开票设置's form. A click runs EditSeller through Guard, which
// hands it to RunGuarded with the window's Interaction.
void TmainForm::BuildSellerControls() {
  seller_button_ = new QPushButton(QStringLiteral("销售方信息…"));
  seller_button_->setObjectName(QStringLiteral("btn_XFXX"));
  auto* label = new QLabel(QStringLiteral("销售方："));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setup_form_->addRow(label, seller_button_);
  connect(seller_button_, &QPushButton::clicked, this, [this] { Guard([this] { EditSeller(); }); });
}

// The tooltip shows the saved seller name. With no name saved, it says what the dialog holds.
void TmainForm::ShowSeller() {
  seller_button_->setToolTip(
      settings_.seller_name.isEmpty()
          ? QStringLiteral("销售方名称、纳税人识别号、地址电话、开户行及账号，只用于发票预览")
          : settings_.seller_name);
}

void TmainForm::EditSeller() {
  SellerDialog dialog(this);
  dialog.SetValues({settings_.seller_name, settings_.seller_tax_number,
                    settings_.seller_address_phone, settings_.seller_bank_account});
  // A cancelled dialog leaves settings_ untouched. An accepted one replaces all four fields
  // together.
  if (dialogs_.Run(dialog) != QDialog::Accepted) return;
  const SellerDetails seller = dialog.Values();
  settings_.seller_name = seller.name;
  settings_.seller_tax_number = seller.tax_number;
  settings_.seller_address_phone = seller.address_phone;
  settings_.seller_bank_account = seller.bank_account;
  // Refreshes the tooltip so it shows the new name.
  ShowSeller();
}

// Copies the seller into the values that FormDestroy passes to SaveSettings.
void TmainForm::KeepSeller(SettingsToSave& values) const {
  values.seller_name = settings_.seller_name;
  values.seller_tax_number = settings_.seller_tax_number;
  values.seller_address_phone = settings_.seller_address_phone;
  values.seller_bank_account = settings_.seller_bank_account;
}

// The preview takes the seller from settings_, not from any open dialog.
SellerDetails TmainForm::CurrentSeller() const {
  return {settings_.seller_name, settings_.seller_tax_number, settings_.seller_address_phone,
          settings_.seller_bank_account};
}

}  // namespace tolvane
