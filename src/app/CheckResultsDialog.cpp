/*
 * Shows check findings in a four-column table with a summary above and a set of buttons that
 * depends on the purpose. The constructor builds the widgets and wires the buttons so that each
 * close records a Choice. It then fills the table through SetFindings, which can be called again
 * later to refill the same table and summary. Double-clicking a row reads the line and field
 * stored on its first cell and emits FindingActivated; outside kReview it first closes the dialog
 * as 返回修改.
 */
#include "app/CheckResultsDialog.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/SalesListModel.h"
#include "saleslist/RowPlace.h"

namespace tolvane {

namespace {

// Roles on each row's first cell that carry the finding's row and field, read back by the
// double-click handler.
constexpr int kRowRole = Qt::UserRole;
constexpr int kFieldRole = Qt::UserRole + 1;

// Fills the total and the error, warning and note counts, in that order, into the placeholders %1
// to %4.
QString Summary(const std::vector<Finding>& findings) {
  return QStringLiteral("共%1处：错误%2处，警告%3处，提示%4处。双击一项可定位到该单元格。")
      .arg(findings.size())
      .arg(CountLevel(findings, Finding::Level::kError))
      .arg(CountLevel(findings, Finding::Level::kWarning))
      .arg(CountLevel(findings, Finding::Level::kNote));
}

}  // namespace

CheckResultsDialog::CheckResultsDialog(const std::vector<Finding>& findings, PriceMode mode,
                                       Purpose purpose, QWidget* parent)
    : QDialog(parent), purpose_(purpose) {
  setObjectName(QStringLiteral("CheckResultsDialog"));
  setWindowTitle(QStringLiteral("检查结果"));
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);
  auto* summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("check_summary"));
  layout->addWidget(summary);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("check_table"));
  table_->setColumnCount(4);
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("行"), QStringLiteral("列"), QStringLiteral("级别"), QStringLiteral("说明")});
  table_->verticalHeader()->setVisible(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);

  auto* buttons = new QDialogButtonBox(this);
  // 返回修改 is the default button in both write purposes, so Enter goes back rather than writing.
  if (purpose == Purpose::kErrorsBlocking) {
    auto* note =
        new QLabel(QStringLiteral("清单中有错误，开票软件将拒绝该文件。请改正后再生成。"), this);
    note->setStyleSheet(QStringLiteral("color: #a00000;"));
    layout->addWidget(note);
    QPushButton* back =
        buttons->addButton(QStringLiteral("返回修改"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("check_back"));
    back->setDefault(true);
    // ActionRole closes nothing by itself: the handler below records kOverride and then accepts.
    QPushButton* force =
        buttons->addButton(QStringLiteral("仍要生成（不推荐）"), QDialogButtonBox::ActionRole);
    force->setObjectName(QStringLiteral("check_override"));
    // Not auto-default, so focusing it never lets Enter write past the errors.
    force->setAutoDefault(false);
    connect(force, &QPushButton::clicked, this, [this] {
      choice_ = Choice::kOverride;
      accept();
    });
  } else if (purpose == Purpose::kBeforeWrite) {
    // Say what each button does: one goes back to the grid, one writes.
    QPushButton* back =
        buttons->addButton(QStringLiteral("返回修改"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("check_back"));
    back->setDefault(true);
    QPushButton* go_on =
        buttons->addButton(QStringLiteral("仍要生成"), QDialogButtonBox::AcceptRole);
    go_on->setObjectName(QStringLiteral("check_continue"));
    go_on->setAutoDefault(false);
  } else {
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("check_close"));
    close->setDefault(true);
  }
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // An already recorded kOverride stays; any other accept counts as kContinue, including 关闭 in
    // kReview.
    if (choice_ != Choice::kOverride) choice_ = Choice::kContinue;
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    // Any close that is not an accept leaves choice_ at its initial kBack; this handler sets it
    // explicitly for the RejectRole button.
    choice_ = Choice::kBack;
    reject();
  });
  layout->addWidget(buttons);

  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
    const QTableWidgetItem* item = table_->item(r, 0);
    if (!item) return;
    // Before a write the user goes to the cell to fix it: that is 返回修改.
    if (purpose_ != Purpose::kReview) {
      choice_ = Choice::kBack;
      reject();
    }
    // The signal is emitted in every purpose, with the row and field stored by SetFindings; in the
    // write purposes the dialog has already been rejected.
    Q_EMIT FindingActivated(item->data(kRowRole).toInt(), item->data(kFieldRole).toInt());
  });
  SetFindings(findings, mode);
  summary->setText(Summary(findings));
}

void CheckResultsDialog::SetFindings(const std::vector<Finding>& findings, PriceMode mode) {
  // Setting the row count to the new size drops the extra rows of an earlier list, and every
  // remaining cell gets a new item.
  table_->setRowCount(int(findings.size()));
  for (int r = 0; r < int(findings.size()); ++r) {
    const Finding& f = findings[size_t(r)];
    // The grid shows 序号, the sheet the row: the place names both.
    auto* place = new QTableWidgetItem(f.row > 0 ? RowPlaceText(f.row) : PlaceName(f));
    place->setData(kRowRole, f.row);
    place->setData(kFieldRole, f.field);
    table_->setItem(r, 0, place);
    table_->setItem(r, 1, new QTableWidgetItem(FieldName(f.field, mode)));
    auto* level = new QTableWidgetItem(LevelName(f.level));
    // Only errors and warnings take the grid's row colours; other levels keep the default
    // background.
    if (f.level == Finding::Level::kError) {
      level->setBackground(QBrush(SalesListModel::kErrorRowBackground));
    } else if (f.level == Finding::Level::kWarning) {
      level->setBackground(QBrush(SalesListModel::kWarningRowBackground));
    }
    table_->setItem(r, 2, level);
    auto* text = new QTableWidgetItem(f.text);
    // Word wrap is off, so the full text is also given as the tooltip.
    text->setToolTip(f.text);
    table_->setItem(r, 3, text);
  }
  table_->resizeColumnsToContents();
  // The label is found by its object name, so a later SetFindings also refreshes the summary made
  // in the constructor.
  if (auto* summary = findChild<QLabel*>(QStringLiteral("check_summary"))) {
    summary->setText(Summary(findings));
  }
}

}  // namespace tolvane
