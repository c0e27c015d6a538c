/*
 * Reads one customer file into a preview table and saves the previewed records into the customer
 * table of the library file. Read fills read_ through progress hooks while watching the stop flag,
 * and ShowRead then takes read_ over: it either warns or moves the records into the preview model.
 * CanSave and Save work only from the model's rows, so whatever ShowRead did not accept is never
 * saved. saved_ keeps the added and updated counts of the last save for Saved().
 */
#include "app/CustomerImportForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "app/CustomerPreviewModel.h"
#include "store/Schema.h"

namespace tolvane {

CustomerImportForm::CustomerImportForm(Interaction& ui, const QString& library_file,
                                       const QString& file_path, QWidget* parent)
    : ImportPreviewDialog(ui, parent), library_file_(library_file), file_path_(file_path) {
  setObjectName(QStringLiteral("Form_kehu_import"));
  setWindowTitle(QStringLiteral("导入客户编码文件：") + file_path_);
  resize(860, 460);

  preview_model_ = new CustomerPreviewModel(this);
  view_records = view;
  view_records->setObjectName(QStringLiteral("view_records"));
  view_records->setModel(preview_model_);
  progress = progress_bar;
  progress->setObjectName(QStringLiteral("progress"));

  label_count = new QLabel(this);
  label_count->setObjectName(QStringLiteral("label_count"));
  BottomLeft()->addWidget(label_count, 1);
  Btn_Save->setText(QStringLiteral("保存"));
  Btn_Save->setToolTip(QStringLiteral("保存到客户信息，名称相同的客户更新为文件中的信息。"));
}

CustomerImportForm::~CustomerImportForm() = default;

bool CustomerImportForm::Read(const std::function<void(qint64 done, qint64 total)>& progress,
                              const std::atomic<bool>& stop) {
  qint64 total = 0;
  CustomerReadHooks hooks;
  // The reader reports the record count once before any progress, so `total` is set before the
  // first progress call uses it.
  hooks.begin = [&](int records) {
    total = records;
    progress(0, total);
  };
  // Returning false from this hook tells the reader that the user stopped; the same flag decides
  // Read's result below.
  hooks.progress = [&](int k) {
    progress(k, total);
    return !stop.load();
  };
  read_ = ReadCustomerFile(file_path_, hooks);
  // A stop flag set after the last record still makes Read report failure, even though read_ was
  // filled.
  return !stop.load();
}

void CustomerImportForm::ShowRead() {
  if (read_.outcome != CustomerReadResult::kRead) {
    QString text = read_.Message();
    // The reader's own error text is added in parentheses only when the file could not be read at
    // all.
    if (read_.unreadable) text += QStringLiteral("\n（") + read_.error_text + u'）';
    Ui().Warning(text);
    label_count->setText(QStringLiteral("共 0 个客户"));
    return;
  }
  preview_model_->SetRecords(std::move(read_.records));
  // Clear leaves read_ holding no records after the move, instead of relying on the moved-from
  // state.
  read_.records.Clear();
  view_records->resizeColumnsToContents();
  label_count->setText(QStringLiteral("共 %1 个客户").arg(preview_model_->rowCount()));
  // A warning from the read is shown after the table and count are filled, so it appears over a
  // complete preview.
  if (!read_.Warning().isEmpty()) Ui().Warning(read_.Warning());
}

bool CustomerImportForm::CanSave() const { return preview_model_->rowCount() > 0; }

bool CustomerImportForm::Save() {
  const int count = preview_model_->rowCount();
  if (!Ui().Confirm(
          QStringLiteral("将表中的 %1 个客户保存到客户信息？名称相同的客户将更新为文件中的信息。")
              .arg(count),
          true)) {
    return false;
  }
  Connection library(library_file_);
  EnsureCustomerTable(library);
  // With no rows the range would be 0 to 0, which a QProgressBar draws as a busy indicator;
  // std::max keeps it a real bar.
  progress->setRange(0, std::max(count, 1));
  progress->setVisible(true);
  // The destructor hides the bar when Save leaves this scope, whether ImportCustomers returns or
  // throws.
  struct HideProgress {
    QProgressBar* bar;
    ~HideProgress() { bar->setVisible(false); }
  } hide{progress};
  saved_ = ImportCustomers(library, preview_model_->Records(), [this](int k) {
    progress->setValue(k);
    // repaint draws the bar at once, rather than scheduling a paint the way update would.
    progress->repaint();
  });
  Ui().Information(
      QStringLiteral("新增客户 %1 个，更新客户 %2 个。").arg(saved_.added).arg(saved_.updated));
  return true;
}

}  // namespace tolvane
