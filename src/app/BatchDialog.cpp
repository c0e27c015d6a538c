/*
 * A dialog that reads many sales-list workbooks on a worker thread and shows one table row per
 * list, with its buyer, price mode, counts, amounts and check results. It then writes the ready
 * lists as one file or as one file per list. Row i of table_ always describes lists_[i]: rows are
 * appended together after a reading and removed together, and every handler indexes lists_ by the
 * table row. Editing a buyer or the price mode rechecks that one list. Loading a buyer map reads
 * every list again. Only one reading runs at a time: adding, removing, mapping and writing all
 * wait for it.
 */
#include "app/BatchDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "app/CheckResultsDialog.h"
#include "base/Text.h"
#include "store/Catalogue.h"

namespace tolvane {

namespace {

// The table's column order, matching the header labels set in the constructor; kColumnCount sizes
// the table.
enum Column {
  kFile,
  kBuyer,
  kTaxIncluded,
  kLines,
  kInvoices,
  kNet,
  kTax,
  kGross,
  kFindings,
  kColumnCount
};

// The buyer column edits with completion from the customer directory.
class BuyerDelegate : public QStyledItemDelegate {
 public:
  // Keeps a pointer to the dialog's customer list, not a copy, and builds the completer's names on
  // every createEditor call. A directory reloaded after writing therefore shows up in the next
  // edit.
  BuyerDelegate(const QList<BuyerInfo>* customers, QObject* parent)
      : QStyledItemDelegate(parent), customers_(customers) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    QStringList names;
    for (const BuyerInfo& b : *customers_) names << b.name;
    auto* completer = new QCompleter(names, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    edit->setCompleter(completer);
    return edit;
  }

 private:
  const QList<BuyerInfo>* customers_;
};

// Counts, then state. With 2 errors and 1 warning, a ready list reads "2处错误 1处警告 （可写入）". A written
// list shows its output file. A left-out or unwritten list shows its reason on one line, with
// newlines turned into spaces.
QString FindingsText(const BatchList& item) {
  const int errors = CountLevel(item.findings, Finding::Level::kError);
  const int warnings = CountLevel(item.findings, Finding::Level::kWarning);
  QString text;
  if (errors) text += QStringLiteral("%1处错误 ").arg(errors);
  if (warnings) text += QStringLiteral("%1处警告 ").arg(warnings);
  switch (item.state) {
    case BatchList::State::kReady:
      return text.isEmpty() ? QStringLiteral("可写入") : text + QStringLiteral("（可写入）");
    case BatchList::State::kWritten:
      return QStringLiteral("已写入 ") + FileNamePart(item.output);
    case BatchList::State::kLeftOut:
    case BatchList::State::kNotWritten:
      break;
  }
  QString reason = item.reason;
  reason.replace(u'\n', u' ');
  return QStringLiteral("不写入：") + reason.trimmed();
}

// A cell the user cannot edit; number cells are right-aligned.
QTableWidgetItem* ReadOnly(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// Builds the layout, then wires the buttons and table signals to the handlers below.
BatchDialog::BatchDialog(Interaction& ui, AppPaths paths, ConvertOptions defaults, QWidget* parent)
    : QDialog(parent), ui_(ui), paths_(std::move(paths)), defaults_(std::move(defaults)) {
  setObjectName(QStringLiteral("BatchDialog"));
  setWindowTitle(QStringLiteral("批量开票"));
  setAcceptDrops(true);
  // Loaded before the buyer delegate is created, because the delegate reads this member through a
  // pointer.
  customers_ = DirectoryCustomers(paths_);

  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(
      QStringLiteral("每个销货清单开给一个购买方：先按购买方对照表，否则按文件名开头的客户名称。"
                     "可把Excel表或文件夹拖到这里。双击一行查看检查结果。"),
      this);
  hint->setWordWrap(true);
  layout->addWidget(hint);

  auto* inputs = new QHBoxLayout;
  auto* add_files = new QPushButton(QStringLiteral("添加Excel表…"), this);
  add_files->setObjectName(QStringLiteral("btn_TJWJ"));
  auto* add_folder = new QPushButton(QStringLiteral("添加文件夹…"), this);
  add_folder->setObjectName(QStringLiteral("btn_TJWJJ"));
  auto* load_map = new QPushButton(QStringLiteral("购买方对照表…"), this);
  load_map->setObjectName(QStringLiteral("btn_DZB"));
  auto* remove = new QPushButton(QStringLiteral("移除所选"), this);
  remove->setObjectName(QStringLiteral("btn_YC"));
  map_label_ = new QLabel(QStringLiteral("未用对照表"), this);
  inputs->addWidget(add_files);
  inputs->addWidget(add_folder);
  inputs->addWidget(load_map);
  inputs->addWidget(remove);
  inputs->addWidget(map_label_, 1);
  layout->addLayout(inputs);

  table_ = new QTableWidget(0, kColumnCount, this);
  table_->setObjectName(QStringLiteral("batch_table"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("文件"), QStringLiteral("购买方"), QStringLiteral("含税"),
       QStringLiteral("行数"), QStringLiteral("发票张数"), QStringLiteral("不含税金额"),
       QStringLiteral("税额"), QStringLiteral("价税合计"), QStringLiteral("检查结果")});
  // The table owns the delegate.
  table_->setItemDelegateForColumn(kBuyer, new BuyerDelegate(&customers_, table_));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setVisible(false);
  layout->addWidget(table_, 1);

  auto* progress_row = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("batch_progress"));
  progress_->setVisible(false);
  cancel_button_ = new QPushButton(QStringLiteral("取消读取"), this);
  cancel_button_->setVisible(false);
  totals_label_ = new QLabel(this);
  totals_label_->setObjectName(QStringLiteral("batch_totals"));
  progress_row->addWidget(progress_, 1);
  progress_row->addWidget(cancel_button_);
  layout->addWidget(totals_label_);
  layout->addLayout(progress_row);

  auto* output = new QHBoxLayout;
  format_box_ = new QComboBox(this);
  format_box_->setObjectName(QStringLiteral("batch_format"));
  format_box_->addItems({QStringLiteral("开票文件（xml）"), QStringLiteral("数电导入表（xlsx）")});
  each_check_ = new QCheckBox(QStringLiteral("每个清单一个文件"), this);
  each_check_->setObjectName(QStringLiteral("batch_each"));
  write_button_ = new QPushButton(QStringLiteral("生成"), this);
  write_button_->setObjectName(QStringLiteral("btn_PLSC"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  output->addWidget(new QLabel(QStringLiteral("生成："), this));
  output->addWidget(format_box_);
  output->addWidget(each_check_);
  output->addStretch(1);
  output->addWidget(write_button_);
  output->addWidget(close);
  layout->addLayout(output);

  connect(add_files, &QPushButton::clicked, this, [this] {
    const QString file =
        ui_.OpenFile(QStringLiteral("添加销货清单"),
                     QStringLiteral("Excel表(*.xlsx;*.xls)|*.xlsx;*.xls"), QString());
    if (!file.isEmpty()) AddInputs({file});
  });
  connect(add_folder, &QPushButton::clicked, this, [this] {
    // A file of the folder stands for the folder: the seam has no folder picker.
    const QString file =
        ui_.OpenFile(QStringLiteral("添加文件夹（选中其中任意一个Excel表）"),
                     QStringLiteral("Excel表(*.xlsx;*.xls)|*.xlsx;*.xls"), QString());
    // FolderPart turns the chosen file into its folder, so every workbook in that folder is
    // collected.
    if (!file.isEmpty()) AddInputs({FolderPart(file)});
  });
  connect(load_map, &QPushButton::clicked, this, [this] {
    const QString file = ui_.OpenFile(QStringLiteral("购买方对照表"),
                                      QStringLiteral("CSV文件(*.csv)|*.csv"), QString());
    if (!file.isEmpty()) LoadBuyerMap(file);
  });
  // Does nothing while a reading runs, because the worker's results are appended to lists_ when it
  // ends.
  connect(remove, &QPushButton::clicked, this, [this] {
    if (Reading()) return;
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows << index.row();
    // Removes from the highest row down, so earlier removals do not shift rows still to be
    // removed. If rows 1 and 3 are selected, removing 1 first would move row 3 to row 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
      lists_.erase(lists_.begin() + row);
      table_->removeRow(row);
    }
    ShowTotals();
  });
  connect(cancel_button_, &QPushButton::clicked, this, [this] { CancelReading(); });
  connect(write_button_, &QPushButton::clicked, this, [this] { Write(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // filling_ is true while ShowRow fills a row, so only the user's own edits of the buyer and the
  // price checkbox reach these handlers.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_) return;
    const int row = item->row();
    const int column = item->column();
    if (column == kBuyer) BuyerEdited(row);
    if (column == kTaxIncluded) ModeToggled(row);
  });
  // The buyer and price-mode cells open their editor on a double-click, so only the other columns
  // open the findings.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column != kBuyer && column != kTaxIncluded) ShowFindings(row);
  });
  ShowTotals();
  resize(980, 520);
}

BatchDialog::~BatchDialog() {
  if (worker_) {
    cancel_.store(true);
    worker_->wait();
  }
}

// Settings the user changes in the dialog go over the defaults. Format index 1 is the xlsx import
// table; anything else is the xml invoice file.
BatchRequest BatchDialog::Request() const {
  BatchRequest request;
  request.convert = defaults_;
  request.map = map_;
  request.map_folder = map_folder_;
  request.convert.format =
      format_box_->currentIndex() == 1 ? ExportFormat::kShudian : ExportFormat::kKp;
  request.each = each_check_->isChecked();
  return request;
}

// Refuses new inputs while a reading runs. Any error from collecting the workbooks stops the whole
// addition.
void BatchDialog::AddInputs(const QStringList& inputs) {
  if (Reading()) {
    ui_.Plain(QStringLiteral("正在读取销货清单，请等读取完毕或取消后再添加。"));
    return;
  }
  QString error;
  QStringList workbooks = CollectBatchWorkbooks(inputs, &error);
  if (!error.isEmpty()) {
    ui_.Warning(error);
    return;
  }
  // A workbook already in the table is not read twice.
  for (const BatchList& item : lists_) {
    // Compared by absolute path, so the same file given relatively and absolutely still counts as
    // already in the table.
    workbooks.removeIf([&](const QString& w) {
      return QFileInfo(w).absoluteFilePath() == QFileInfo(item.workbook).absoluteFilePath();
    });
  }
  if (!workbooks.isEmpty()) StartReading(workbooks);
}

// A map that fails to read leaves the previous map and the table as they were.
void BatchDialog::LoadBuyerMap(const QString& path) {
  if (Reading()) return;
  try {
    map_ = ReadBuyerMap(path);
  } catch (const Error& e) {
    ui_.Warning(e.Message());
    return;
  }
  map_folder_ = QFileInfo(path).absolutePath();
  map_label_->setText(
      QStringLiteral("对照表：%1（%2个清单）").arg(FileNamePart(path)).arg(map_.size()));
  // The lists read so far take their buyers (and price modes) from the map now.
  QStringList again;
  for (const BatchList& item : lists_) again << item.workbook;
  lists_.clear();
  table_->setRowCount(0);
  if (!again.isEmpty()) StartReading(again);
}

// Starts a background reading of the given workbooks. Writing and the cancel button are disabled
// and hidden until the finished handler below runs.
void BatchDialog::StartReading(const QStringList& workbooks) {
  BatchRequest request = Request();
  request.workbooks = workbooks;
  cancel_.store(false);
  progress_->setRange(0, int(workbooks.size()));
  progress_->setValue(0);
  progress_->setVisible(true);
  cancel_button_->setVisible(true);
  write_button_->setEnabled(false);
  // Held by shared pointer because both the worker lambda and the finished handler use them, and
  // whichever runs last frees them.
  auto results = std::make_shared<std::vector<BatchList>>();
  auto failure = std::make_shared<QString>();
  // The progress callback runs on the worker thread. It queues its update onto the bar's thread
  // and does nothing if the bar is gone by then.
  QPointer<QProgressBar> bar = progress_;
  // The worker reads paths_ and the cancel_ flag through this. The destructor and closeEvent
  // therefore set cancel_ and wait for the thread before the dialog goes away.
  worker_ = QThread::create([this, request, results, failure, bar] {
    try {
      *results = PrepareBatch(
          request, paths_,
          [bar](int done, int total, const QString& workbook) {
            QMetaObject::invokeMethod(
                bar.data(),
                [bar, done, total, workbook] {
                  if (!bar) return;
                  bar->setValue(done);
                  // While done is below total, the bar shows, for example, "2/5 name.xlsx"; the
                  // final update shows "5/5".
                  bar->setFormat(done < total
                                     ? QStringLiteral("%v/%m %1").arg(FileNamePart(workbook))
                                     : QStringLiteral("%v/%m"));
                },
                Qt::QueuedConnection);
          },
          &cancel_);
    } catch (const Cancelled&) {
      // A cancelled reading adds no rows at all, not even the lists finished before the cancel.
      results->clear();
    } catch (const Error& e) {
      *failure = e.Message();
    } catch (const std::exception& e) {
      *failure = QString::fromLocal8Bit(e.what());
    }
  });
  // Runs on the dialog's thread once the worker ends, whether it ends by success, cancel or
  // failure. Clearing worker_ stops close and destruction from waiting on a finished thread.
  connect(worker_, &QThread::finished, this, [this, results, failure] {
    worker_->deleteLater();
    worker_ = nullptr;
    progress_->setVisible(false);
    cancel_button_->setVisible(false);
    write_button_->setEnabled(true);
    // Appended to lists_ and the table together, keeping row i equal to lists_[i].
    for (BatchList& item : *results) {
      lists_.push_back(std::move(item));
      table_->insertRow(table_->rowCount());
      ShowRow(table_->rowCount() - 1);
    }
    table_->resizeColumnsToContents();
    ShowTotals();
    if (!failure->isEmpty()) ui_.Warning(*failure);
    // Emitted on every end, including cancel and failure.
    Q_EMIT ReadingFinished();
  });
  worker_->start();
}

// Refills one row from lists_[row]. Every cell except the two editable ones is replaced.
void BatchDialog::ShowRow(int row) {
  const BatchList& item = lists_[size_t(row)];
  filling_ = true;
  table_->setItem(row, kFile, ReadOnly(FileNamePart(item.workbook)));
  table_->item(row, kFile)->setToolTip(item.workbook);
  // The two cells the user edits are updated in place: this runs from their
  // own change signal, and replacing them would delete the item that signals.
  QTableWidgetItem* buyer = table_->item(row, kBuyer);
  if (!buyer) {
    buyer = new QTableWidgetItem;
    table_->setItem(row, kBuyer, buyer);
  }
  buyer->setText(item.header.BuyerName);
  buyer->setToolTip(item.buyer_source.isEmpty() ? item.buyer_problem
                                                : QStringLiteral("购买方来自") + item.buyer_source);
  QTableWidgetItem* mode = table_->item(row, kTaxIncluded);
  if (!mode) {
    mode = new QTableWidgetItem;
    // Only the checkbox changes this cell; its text cannot be edited.
    mode->setFlags((mode->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    table_->setItem(row, kTaxIncluded, mode);
  }
  mode->setCheckState(item.mode == PriceMode::TaxInclusive ? Qt::Checked : Qt::Unchecked);
  // An excluded list shows no invoice count, and its findings appear in red.
  const bool included = item.Included();
  table_->setItem(row, kLines, ReadOnly(QString::number(item.lines), true));
  table_->setItem(row, kInvoices,
                  ReadOnly(included ? QString::number(item.invoices.size()) : QString(), true));
  table_->setItem(row, kNet, ReadOnly(item.net.ToDisplayText(), true));
  table_->setItem(row, kTax, ReadOnly(item.tax.ToDisplayText(), true));
  table_->setItem(row, kGross, ReadOnly(item.gross.ToDisplayText(), true));
  auto* findings = ReadOnly(FindingsText(item));
  if (!included) findings->setForeground(Qt::red);
  table_->setItem(row, kFindings, findings);
  filling_ = false;
}

// The first figure counts every list. The rest count only the lists that would be written.
void BatchDialog::ShowTotals() {
  int ready = 0;
  int invoices = 0;
  Amount net, tax, gross;
  for (const BatchList& item : lists_) {
    if (!item.Included()) continue;
    ++ready;
    invoices += int(item.invoices.size());
    net += item.net;
    tax += item.tax;
    gross += item.gross;
  }
  totals_label_->setText(
      QStringLiteral("%1个清单，可写入%2个：%3张发票，不含税金额 %4，税额 %5，价税合计 %6")
          .arg(lists_.size())
          .arg(ready)
          .arg(invoices)
          .arg(net.ToDisplayText(), tax.ToDisplayText(), gross.ToDisplayText()));
}

// Takes the typed name as the new buyer. The old tax number, address and bank details are cleared
// so they do not carry over, then filled again only when the name is found in the customer
// directory. An empty name is recorded as the list's problem.
void BatchDialog::BuyerEdited(int row) {
  BatchList& item = lists_[size_t(row)];
  const QString name = Trim(table_->item(row, kBuyer)->text());
  item.header.BuyerName = name;
  item.header.TaxNumber.clear();
  item.header.AddressPhone.clear();
  item.header.BankAccount.clear();
  item.buyer_source.clear();
  item.buyer_problem = name.isEmpty() ? QStringLiteral("没有购买方") : QString();
  if (const auto known = FindCustomer(customers_, name)) {
    item.header.TaxNumber = known->tax_number;
    item.header.AddressPhone = known->address_phone;
    item.header.BankAccount = known->bank_account;
    item.buyer_source = QStringLiteral("客户目录");
  }
  Recheck(row);
}

// Reads the whole workbook again under the new price mode, then rechecks it.
void BatchDialog::ModeToggled(int row) {
  BatchList& item = lists_[size_t(row)];
  item.mode = table_->item(row, kTaxIncluded)->checkState() == Qt::Checked
                  ? PriceMode::TaxInclusive
                  : PriceMode::TaxExclusive;
  // The price mode decides how every row is read: the list is read again.
  ReadBatchList(item, Request(), paths_);
  Recheck(row);
}

// Opens the library and catalogue for each recheck, then runs the checks and refreshes the row and
// the totals.
void BatchDialog::Recheck(int row) {
  Connection library(paths_.LibraryFile());
  Connection catalogue_connection(paths_.CatalogueFile());
  CatalogueLookup catalogue(catalogue_connection);
  CheckBatchList(lists_[size_t(row)], Request(), library, paths_, &catalogue);
  ShowRow(row);
  ShowTotals();
}

// With no findings it shows the import errors, or else the reason, or else a note that nothing was
// found. Otherwise it opens a non-modal results window that deletes itself on close.
void BatchDialog::ShowFindings(int row) {
  const BatchList& item = lists_[size_t(row)];
  if (item.findings.empty()) {
    QString text = item.import_errors.isEmpty() ? item.reason : item.import_errors;
    if (text.isEmpty()) text = QStringLiteral("检查完毕，未发现问题。");
    ui_.Plain(FileNamePart(item.workbook) + QStringLiteral("：\n") + text);
    return;
  }
  auto* dialog =
      new CheckResultsDialog(item.findings, item.mode, CheckResultsDialog::Purpose::kReview, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("检查结果 - ") + FileNamePart(item.workbook));
  dialog->show();
}

// Needs at least one ready list, which also guarantees that lists_ is not empty for front() below.
void BatchDialog::Write() {
  if (Reading()) return;
  int ready = 0;
  for (const BatchList& item : lists_) ready += item.Included() ? 1 : 0;
  if (ready == 0) {
    ui_.Warning(QStringLiteral("没有可以写入的清单：请先添加销货清单，并为每个清单指定购买方。"));
    return;
  }
  BatchRequest request = Request();
  request.convert.document_time = QDateTime::currentDateTime();
  const bool kp = request.convert.format == ExportFormat::kKp;
  const QString filter = kp ? QStringLiteral("XML发票文件(*.xml)|*.xml")
                            : QStringLiteral("Excel工作簿(*.xlsx)|*.xlsx");
  const QString start = FolderPart(lists_.front().workbook);
  QString chosen;
  // For one file per list, the suggested name is the output name of the first ready list. Only the
  // folder of the chosen path is kept as the output.
  if (request.each) {
    QStringList taken;
    QString first;
    for (const BatchList& item : lists_) {
      if (item.Included()) {
        first = EachOutputFile(item.workbook, QString(), request.convert.format, taken);
        break;
      }
    }
    chosen = ui_.SaveFile(QStringLiteral("选择保存位置（每个清单一个文件，都存入此文件夹）"),
                          filter, start, FileNamePart(first));
    if (chosen.isEmpty()) return;
    request.output = FolderPart(QDir::cleanPath(chosen));
  } else {
    chosen = ui_.SaveFile(
        kp ? QStringLiteral("生成开票文件（xml格式）")
           : QStringLiteral("生成数电导入表（Excel格式）"),
        filter, start, kp ? QStringLiteral("批量开票.xml") : QStringLiteral("批量开票-数电.xlsx"));
    if (chosen.isEmpty()) return;
    request.output = QDir::toNativeSeparators(QDir::cleanPath(chosen));
  }
  QString failure;
  WriteBatch(request, lists_, &failure);
  // Buyers of the written lists are offered for the customer directory, each question answered
  // through Confirm. The directory is then reloaded so later buyer edits complete with the new
  // names.
  const QStringList save_failures = SaveBatchBuyers(
      paths_, lists_, [this](const QString& question) { return ui_.Confirm(question, false); });
  customers_ = DirectoryCustomers(paths_);
  int written = 0;
  int invoices = 0;
  for (const BatchList& item : lists_) {
    if (item.state != BatchList::State::kWritten) continue;
    ++written;
    invoices += int(item.invoices.size());
  }
  // Every row is refreshed, because writing changes the lists' states.
  for (int row = 0; row < table_->rowCount(); ++row) ShowRow(row);
  ShowTotals();
  if (written == 0) {
    ui_.Warning(QStringLiteral("未能写入：") + failure);
    return;
  }
  QString text = QStringLiteral("%1\n文件导出成功！共 %2 个清单、%3 张发票。")
                     .arg(request.output)
                     .arg(written)
                     .arg(invoices);
  // Counts every list not written, both the ones excluded beforehand and the ones that failed.
  const int left_out = int(lists_.size()) - written;
  if (left_out > 0) text += QStringLiteral("\n%1 个清单未写入，见表中的检查结果。").arg(left_out);
  if (!save_failures.isEmpty()) {
    text +=
        QStringLiteral("\n购货单位未能保存到客户目录：") + save_failures.join(QStringLiteral("；"));
  }
  ui_.Information(text);
}

// Accepts any drag that carries URLs; the drop keeps only local files.
void BatchDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void BatchDialog::dropEvent(QDropEvent* event) {
  QStringList inputs;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) inputs << url.toLocalFile();
  }
  if (inputs.isEmpty()) return;
  event->acceptProposedAction();
  AddInputs(inputs);
}

// Closing while a reading runs cancels it and blocks until the thread ends.
void BatchDialog::closeEvent(QCloseEvent* event) {
  if (worker_) {
    cancel_.store(true);
    worker_->wait();
  }
  QDialog::closeEvent(event);
}

}  // namespace tolvane
