#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "invoice/Invoice.h"
#include "preview/PreviewPages.h"

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QTreeWidget;

namespace tolvane {

class Interaction;
class PreviewPageWidget;

// Shows the invoices a sales list will become, drawn as the invoice will
// print them, page by page, before anything is written; prints them and
// saves them as PDF. On the left, each invoice with its pages.
class InvoicePreviewDialog : public QDialog {
  Q_OBJECT
 public:
  // `pdf_folder` and `pdf_name`: where 保存为PDF proposes to save.
  InvoicePreviewDialog(std::vector<Invoice> invoices, PreviewOptions options, Interaction& ui,
                       QString pdf_folder, QString pdf_name, QWidget* parent = nullptr);
  ~InvoicePreviewDialog() override;

  QTreeWidget* Tree() const { return tree_; }
  const std::vector<PreviewPage>& Pages() const { return pages_; }
  int CurrentPage() const { return current_; }
  void ShowPage(int index);
  const PreviewOptions& Options() const { return options_; }
  const std::vector<Invoice>& Invoices() const { return invoices_; }

  // 打印: asks for the printer (the system's print dialog unless a test
  // answers it), then prints the pages chosen. 保存为PDF: asks for the file
  // through the interaction and writes it.
  void Print();
  void SavePdf();
  // Answers the print dialog in tests: set up the printer, true to print.
  void SetPrinterQuestion(std::function<bool(QPrinter&)> ask) { ask_printer_ = std::move(ask); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Relayout();
  void FillTree();
  void UpdateZoom();

  std::vector<Invoice> invoices_;
  PreviewOptions options_;
  Interaction& ui_;
  QString pdf_folder_;
  QString pdf_name_;
  std::vector<PreviewPage> pages_;
  int current_ = 0;
  std::function<bool(QPrinter&)> ask_printer_;

  QTreeWidget* tree_ = nullptr;
  QComboBox* layout_box_ = nullptr;
  QComboBox* type_box_ = nullptr;
  QComboBox* zoom_box_ = nullptr;
  QLabel* page_label_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PreviewPageWidget* page_widget_ = nullptr;
};

}  // namespace tolvane
