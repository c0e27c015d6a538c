#pragma once

#include <QDialog>

#include "preview/PreviewPages.h"

class QLineEdit;

namespace tolvane {

// 销售方信息: the four seller fields of the invoice, for the preview.
class SellerDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SellerDialog(QWidget* parent = nullptr);

  void SetValues(const SellerDetails& seller);
  // The fields as entered, blanks at both ends removed.
  SellerDetails Values() const;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* tax_number_ = nullptr;
  QLineEdit* address_phone_ = nullptr;
  QLineEdit* bank_account_ = nullptr;
};

}  // namespace tolvane
