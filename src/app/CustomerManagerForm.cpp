/*
 * Builds the customer management dialog: a filter line, a table of the directory shown through a
 * case-insensitive filter proxy, and import, remove and close buttons. The filter, remove and
 * import handlers, and the first reload, run through Guard, which passes them to RunGuarded with
 * the window's Interaction. The count label is rebuilt on reload, on a filter change, on a removed
 * row and on a proxy reset. Import opens a CustomerImportForm on the library's file path through
 * this window's own DialogRunner, then reads the directory again.
 */
#include "app/CustomerManagerForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/CustomerImportForm.h"
#include "app/CustomerTableModel.h"
#include "app/DialogRunner.h"
#include "app/HandlerGuard.h"
#include "app/Widgets.h"
#include "base/Error.h"

namespace tolvane {

namespace {}  // namespace

CustomerManagerForm::CustomerManagerForm(Interaction& ui, Connection& library, QWidget* parent)
    : QDialog(parent), ui_(ui), library_(library) {
  setObjectName(QStringLiteral("Form_kehu"));
  setWindowTitle(QStringLiteral("客户管理"));
  resize(900, 520);

  edit_filter = new QLineEdit(this);
  edit_filter->setObjectName(QStringLiteral("edit_filter"));
  edit_filter->setPlaceholderText(QStringLiteral("输入名称、税号或地址中的文字筛选"));
  edit_filter->setClearButtonEnabled(true);

  model_ = new CustomerTableModel(ui_, library_, this);
  filtered_ = new QSortFilterProxyModel(this);
  filtered_->setSourceModel(model_);
  // A key column of -1 makes the filter match text found in any column, so a name, tax number or
  // address can be searched from one box.
  filtered_->setFilterKeyColumn(-1);
  filtered_->setFilterCaseSensitivity(Qt::CaseInsensitive);

  view_customers = new QTableView(this);
  view_customers->setObjectName(QStringLiteral("view_customers"));
  view_customers->setModel(filtered_);
  view_customers->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_customers->setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts on double-click, on a click into the already selected cell or on the platform
  // edit key; typing alone does not open an editor.
  view_customers->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed);
  view_customers->setWordWrap(false);
  view_customers->verticalHeader()->setDefaultSectionSize(22);
  view_customers->horizontalHeader()->setSectionsMovable(false);
  view_customers->horizontalHeader()->setStretchLastSection(true);

  label_count = new QLabel(this);
  label_count->setObjectName(QStringLiteral("label_count"));
  btn_import = MakeButton(this, "btn_import", QStringLiteral("导入客户…"),
                          QStringLiteral("导入 从开票软件导出的客户编码文件"));
  btn_remove =
      MakeButton(this, "btn_remove", QStringLiteral("删除客户"), QStringLiteral("删除选中的客户"));
  btn_close = MakeButton(this, "btn_close", QStringLiteral("关闭"), QStringLiteral("关闭窗口"));

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(label_count, 1);
  bottom->addWidget(btn_import);
  bottom->addWidget(btn_remove);
  bottom->addWidget(btn_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_filter);
  layout->addWidget(view_customers, 1);
  layout->addLayout(bottom);

  connect(edit_filter, &QLineEdit::textChanged, this,
          [this](const QString& text) { Guard([&] { FilterChanged(text); }); });
  connect(btn_remove, &QPushButton::clicked, this, [this] { Guard([this] { RemoveClick(); }); });
  connect(btn_import, &QPushButton::clicked, this, [this] { Guard([this] { ImportClick(); }); });
  connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
  // RemoveRow announces its removal through beginRemoveRows, so the count follows a deletion
  // without a reload.
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { ShowCount(); });
  // A reset of the source model reaches the view as a reset of the proxy, which covers Reload.
  connect(filtered_, &QAbstractItemModel::modelReset, this, [this] { ShowCount(); });

  Guard([this] { Reload(); });
}

CustomerManagerForm::~CustomerManagerForm() = default;

// With a runner set, the runner decides how the window is shown; otherwise it runs its own modal
// loop.
int CustomerManagerForm::ShowModal() { return runner_ ? runner_->Run(*this) : exec(); }

void CustomerManagerForm::Guard(const std::function<void()>& handler) { RunGuarded(ui_, handler); }

void CustomerManagerForm::ShowCount() {
  const int shown = filtered_->rowCount();
  const int all = model_->rowCount();
  // For example, 120 customers with 7 passing the filter give "共 120 个客户，显示 7 个"; with no filter
  // only the total is shown.
  label_count->setText(shown == all
                           ? QStringLiteral("共 %1 个客户").arg(all)
                           : QStringLiteral("共 %1 个客户，显示 %2 个").arg(all).arg(shown));
}

void CustomerManagerForm::Reload() {
  model_->Reload();
  view_customers->resizeColumnsToContents();
  ShowCount();
}

void CustomerManagerForm::FilterChanged(const QString& text) {
  filtered_->setFilterFixedString(text);
  ShowCount();
}

void CustomerManagerForm::RemoveClick() {
  const QModelIndex current = view_customers->currentIndex();
  if (!current.isValid()) {
    ui_.Information(QStringLiteral("请先选中要删除的客户。"));
    return;
  }
  // The view's index belongs to the proxy, so it is mapped to the source row. With a filter on,
  // the proxy's row 0 may be the model's row 5.
  const int row = filtered_->mapToSource(current).row();
  const QString name = model_->Row(row).name;
  if (!ui_.Confirm(QStringLiteral("确定删除客户“%1”吗？").arg(name), false)) return;
  model_->RemoveRow(row);
}

void CustomerManagerForm::ImportClick() {
  const QString file = ui_.OpenFile(
      QStringLiteral("打开 从开票软件导出的客户编码文件"),
      QStringLiteral("航天信息客户编码文件(*.txt)|*.txt|所有文件 (*.*)|*.*"), QString());
  // An empty path means the file dialog was cancelled.
  if (file.isEmpty()) return;
  {
    // The import form gets the library's path, not this connection, and opens a connection of its
    // own when it saves.
    CustomerImportForm form(ui_, library_.Path(), file, this);
    // Using this window's dialogs_ lets a hook registered through Dialogs() act on the import
    // window.
    form.SetRunner(&dialogs_);
    form.ShowModal();
  }
  // The directory is read again whether or not anything was saved, so added and updated customers
  // appear.
  Reload();
}

}  // namespace tolvane
