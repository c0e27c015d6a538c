/*
 * Builds a dialog of four line edits for the seller's name, tax number, address and phone, and
 * bank account, under a note that says where they are used. SetValues fills the edits and Values
 * reads them back trimmed. OK and Cancel are wired to accept and reject, so the caller decides
 * from exec's result whether to take Values.
 */
#include "app/SellerDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/Text.h"

namespace tolvane {

SellerDialog::SellerDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SellerDialog"));
  setWindowTitle(QStringLiteral("销售方信息"));
  auto* layout = new QVBoxLayout(this);
  auto* note =
      new QLabel(QStringLiteral("只用于发票预览和PDF；开票文件不含销售方，由开票软件填写。"), this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* form = new QFormLayout;
  // Each edit is a child of the dialog and gets an object name, a length cap and a 420-pixel
  // minimum width, so long addresses show.
  const auto edit = [this](const char* name, int length) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    e->setMinimumWidth(420);
    return e;
  };
  // The caps are 100 characters for the name, address and bank fields and 20 for the tax number.
  name_ = edit("Edit_XFMC", 100);
  tax_number_ = edit("Edit_XFSH", 20);
  address_phone_ = edit("Edit_XFDZDH", 100);
  bank_account_ = edit("Edit_XFYHZH", 100);
  form->addRow(QStringLiteral("名        称："), name_);
  form->addRow(QStringLiteral("纳税人识别号："), tax_number_);
  form->addRow(QStringLiteral("地 址、电 话："), address_phone_);
  form->addRow(QStringLiteral("开户行及账号："), bank_account_);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void SellerDialog::SetValues(const SellerDetails& seller) {
  name_->setText(seller.name);
  tax_number_->setText(seller.tax_number);
  address_phone_->setText(seller.address_phone);
  bank_account_->setText(seller.bank_account);
}

SellerDetails SellerDialog::Values() const {
  // Trimming here keeps blanks typed at either end out of the settings.
  return {Trim(name_->text()), Trim(tax_number_->text()), Trim(address_phone_->text()),
          Trim(bank_account_->text())};
}

}  // namespace tolvane
