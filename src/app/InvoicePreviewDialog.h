#pragma once

#include <QDialog>
#include <vector>

#include "invoice/Invoice.h"

class QTreeWidget;

namespace tolvane {

// Lists the invoices a sales list will become, before anything is written:
// each invoice with its net, tax and gross, and under it its lines with the
// spreadsheet rows they come from.
class InvoicePreviewDialog : public QDialog {
  Q_OBJECT
 public:
  InvoicePreviewDialog(const std::vector<Invoice>& invoices, QWidget* parent = nullptr);

  QTreeWidget* Tree() const { return tree_; }

 private:
  QTreeWidget* tree_ = nullptr;
};

}  // namespace tolvane
