#include "app/TmainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CodeHistory.h"
#include "app/GoodsLibraryModel.h"
#include "app/GridView.h"
#include "app/HandlerGuard.h"
#include "app/SalesListModel.h"
#include "app/UpdateChecker.h"
#include "app/Widgets.h"
#include "base/Error.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

// The size the window opens at when the screen allows and nothing was saved.
constexpr int kClientWidth = 920;
constexpr int kClientHeight = 663;
constexpr int kButtonHeight = 32;
constexpr int kWideButtonWidth = 140;
constexpr int kButtonWidth = 90;
constexpr int kSearchListWidth = 387;
constexpr int kSearchListHeight = 91;

QLineEdit* MakeEdit(const char* name, int max_length = 0) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  if (max_length > 0) e->setMaxLength(max_length);
  return e;
}

QLabel* MakeLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

void SizeCommand(QPushButton* b) { b->setMinimumSize(kButtonWidth, kButtonHeight); }

QFormLayout* MakeForm(QGroupBox* group) {
  auto* form = new QFormLayout(group);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  return form;
}

void SetupGridView(QTableView* view) {
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectItems);
  view->setSortingEnabled(false);
  view->horizontalHeader()->setSectionsMovable(false);
  view->horizontalHeader()->setHighlightSections(false);
  view->verticalHeader()->setVisible(false);
  view->verticalHeader()->setDefaultSectionSize(22);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideRight);
}

}  // namespace

TmainForm::TmainForm(Interaction& ui, AppPaths paths, QWidget* parent)
    : QMainWindow(parent),
      ui_(ui),
      paths_(std::move(paths)),
      history_(std::make_unique<CodeHistory>(sales_list_)) {
  setObjectName(QStringLiteral("mainForm"));
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->setSpacing(4);
  BuildCommandBand(central);
  BuildInvoiceBand(central);
  layout->addWidget(command_band_);
  layout->addWidget(invoice_band, 1);
  BuildStatusBar();
  resize(kClientWidth, kClientHeight);
  WireHandlers();
  AddCustomerHooks();
  SetTabOrder();
  AddCheckHooks();
  FormCreate();
  PlaceWindow();
}

TmainForm::~TmainForm() {
  if (!destroyed_) FormDestroy();
  // A window destroyed while shown is hidden by ~QWidget, after the sales list
  // is gone; hiding makes the grid ask its model once more, so hide it here.
  hide();
}

void TmainForm::PlaceWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  QRect wanted = settings.main_window;
  if (!wanted.isValid() || (available.isValid() && !available.intersects(wanted))) {
    // Never saved, or left on a screen that is gone: the usual size, centred.
    wanted = QRect(QPoint(), QSize(kClientWidth, kClientHeight));
    if (available.isValid()) wanted.moveCenter(available.center());
  }
  if (available.isValid()) {
    // Never larger than the screen's free area, whatever the scaling.
    wanted.setSize(wanted.size().boundedTo(available.size()));
    wanted.moveLeft(
        std::clamp(wanted.left(), available.left(), available.right() - wanted.width() + 1));
    wanted.moveTop(
        std::clamp(wanted.top(), available.top(), available.bottom() - wanted.height() + 1));
  }
  resize(wanted.size()
             .expandedTo(minimumSizeHint())
             .boundedTo(available.isValid() ? available.size()
                                            : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
  move(wanted.topLeft());
  if (settings.main_maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TmainForm::BuildCommandBand(QWidget* parent) {
  command_band_ = new QWidget(parent);
  command_band_->setObjectName(QStringLiteral("command_band"));
  // Two rows of commands beside the two file names; a further command takes
  // the next free column (AddCommand).
  commands_ = new QGridLayout(command_band_);
  commands_->setContentsMargins(6, 8, 6, 8);
  commands_->setHorizontalSpacing(6);
  commands_->setVerticalSpacing(12);
  Btn_import = MakeButton(command_band_, "Btn_import", QStringLiteral("导入销货清单"),
                          QStringLiteral("导入根据销货清单的Excel模板录入的销货清单文件"));
  edReadFilename = MakeEdit("edReadFilename");
  edReadFilename->setReadOnly(true);
  Btn_Dir = MakeButton(command_band_, "Btn_Dir", QStringLiteral("复制模板"),
                       QStringLiteral("复制开票销货清单的模板文件(Excel表)"));
  btn_DRSP = MakeButton(command_band_, "btn_DRSP", QStringLiteral("导入商品"),
                        QStringLiteral("导入 从开票软件导出的自定义商品清单，为自动赋码做准备。"));
  Btn_Output = MakeButton(command_band_, "Btn_Output", QStringLiteral("生成开票文件"),
                          QStringLiteral("生成可在开票系统中导入的销货清单开票文件（XML格式）"));
  Edit_XMLFilename = MakeEdit("Edit_XMLFilename");
  Btn_Shudian =
      MakeButton(command_band_, "Btn_Shudian", QStringLiteral("生成数电导入表"),
                 QStringLiteral("生成电子发票服务平台【批量开票】的导入模板（Excel格式）"));
  Edit_XMLFilename->setReadOnly(true);
  btn_help = MakeButton(command_band_, "btn_help", QStringLiteral("操作说明"),
                        QStringLiteral("访问软件网站查阅软件操作说明"));
  btn_ZDFM = MakeButton(command_band_, "btn_ZDFM", QStringLiteral("自动赋码"),
                        QStringLiteral("根据商品名称自动赋值税收分类编码"));
  Btn_exit =
      MakeButton(command_band_, "Btn_exit", QStringLiteral("退出"), QStringLiteral("退出软件"));
  chk_MHPP = new QCheckBox(QStringLiteral("模糊匹配"), command_band_);
  chk_MHPP->setObjectName(QStringLiteral("chk_MHPP"));
  chk_MHPP->setToolTip(
      QStringLiteral("自动赋码时，名称不完全相同的商品也按规范化后的名称匹配（忽略全半角、大小写、"
                     "空格和括号中的规格）；模糊匹配的编码以黄色标出，请核对。"));
  for (QPushButton* b : {Btn_import, Btn_Output})
    b->setMinimumSize(kWideButtonWidth, kButtonHeight);
  for (QPushButton* b : {Btn_Dir, btn_DRSP, btn_help, btn_ZDFM, Btn_exit}) SizeCommand(b);
  for (QLineEdit* e : {edReadFilename, Edit_XMLFilename}) e->setMinimumWidth(120);
  commands_->addWidget(Btn_import, 0, 0);
  commands_->addWidget(edReadFilename, 0, 1);
  commands_->addWidget(Btn_Dir, 0, 2);
  commands_->addWidget(btn_DRSP, 0, 3);
  // Column 4 of the top row is 客户管理's (AddCustomerHooks).
  commands_->addWidget(chk_MHPP, 0, 5);
  commands_->addWidget(Btn_Output, 1, 0);
  // The second file row: the file name, and room beside it for 检查.
  auto* output_row = new QWidget(command_band_);
  output_row->setObjectName(QStringLiteral("output_row"));
  auto* output_box = new QHBoxLayout(output_row);
  output_box->setContentsMargins(0, 0, 0, 0);
  output_box->setSpacing(6);
  Edit_XMLFilename->setParent(output_row);
  output_box->addWidget(Edit_XMLFilename, 1);
  commands_->addWidget(output_row, 1, 1);
  // Under 模糊匹配, the one free place that keeps the window narrow enough for
  // small screens.
  SizeCommand(Btn_Shudian);
  commands_->addWidget(Btn_Shudian, 1, 5);
  commands_->addWidget(btn_help, 1, 2);
  commands_->addWidget(btn_ZDFM, 1, 3);
  commands_->addWidget(Btn_exit, 1, 4);
  commands_->setColumnStretch(1, 1);
}

void TmainForm::SetTabOrder() {
  // Widgets placed by layouts join the focus chain when they get their parent;
  // Tab follows the order the controls are read in.
  const QList<QWidget*> order{
      Btn_import, edReadFilename,   Btn_Dir,     btn_DRSP,     btn_KHGL,  chk_MHPP,
      Btn_Output, Edit_XMLFilename, btn_help,    btn_ZDFM,     Btn_exit,  Btn_Shudian,
      Edit_GFMC,  Edit_GFSH,        Edit_GFDZDH, Edit_YHZH,    Edit_FHR,  Edit_SKR,
      Combo_KPXE, Edit_SPBMBBH,     Edit_JeHJ,   Edit_JeBhsHJ, Edit_SeHJ, cxGrid1};
  for (qsizetype i = 0; i + 1 < order.size(); ++i) {
    if (order[i] && order[i + 1]) setTabOrder(order[i], order[i + 1]);
  }
}

void TmainForm::AddCommand(QWidget* command, int row) {
  if (auto* button = qobject_cast<QPushButton*>(command)) SizeCommand(button);
  // The first column right of the last one in use on that row.
  int column = 2;
  while (commands_->itemAtPosition(row, column)) ++column;
  commands_->addWidget(command, row, column);
}

void TmainForm::BuildInvoiceBand(QWidget* parent) {
  invoice_band = new QGroupBox(QStringLiteral("发 票 信 息"), parent);
  invoice_band->setObjectName(QStringLiteral("invoice_band"));
  auto* band = new QVBoxLayout(invoice_band);
  band->setContentsMargins(6, 6, 6, 6);
  auto* groups = new QHBoxLayout;
  band->addLayout(groups);

  // Buyer
  auto* buyer = new QGroupBox(QStringLiteral("购货单位"), invoice_band);
  buyer->setObjectName(QStringLiteral("group_buyer"));
  auto* buyer_form = MakeForm(buyer);
  Edit_GFMC = new BuyerNameBox(buyer);
  Edit_GFMC->setObjectName(QStringLiteral("Edit_GFMC"));
  Edit_GFMC->setEditable(true);
  Edit_GFMC->setInsertPolicy(QComboBox::NoInsert);
  Edit_GFMC->setToolTip(
      QStringLiteral("可以选择已开过发票的客户，百旺开票软件必须填列客户信息！客户信息自动保存。"));
  Edit_GFSH = MakeEdit("Edit_GFSH", 25);
  Edit_GFDZDH = MakeEdit("Edit_GFDZDH", 100);
  Edit_YHZH = MakeEdit("Edit_YHZH", 100);
  buyer_form->addRow(MakeLabel(QStringLiteral("名        称：")), Edit_GFMC);
  buyer_form->addRow(MakeLabel(QStringLiteral("纳税人识别号：")), Edit_GFSH);
  buyer_form->addRow(MakeLabel(QStringLiteral("地 址、电 话：")), Edit_GFDZDH);
  buyer_form->addRow(MakeLabel(QStringLiteral("开户行及账号：")), Edit_YHZH);

  // Invoice settings: a form, so a further setting is one more row.
  auto* setup = new QGroupBox(QStringLiteral("开票设置"), invoice_band);
  setup->setObjectName(QStringLiteral("group_setup"));
  setup_form_ = MakeForm(setup);
  Edit_FHR = MakeEdit("Edit_FHR", 8);
  Edit_SKR = MakeEdit("Edit_SKR", 8);
  Combo_KPXE = new QComboBox(setup);
  Combo_KPXE->setObjectName(QStringLiteral("Combo_KPXE"));
  Combo_KPXE->setEditable(false);
  for (int i = 0; i < SalesList::kLimitCount; ++i) Combo_KPXE->addItem(SalesList::LimitItemText(i));
  Edit_SPBMBBH = MakeEdit("Edit_SPBMBBH", 20);
  Edit_SPBMBBH->setAlignment(Qt::AlignCenter);
  Edit_SPBMBBH->setToolTip(QStringLiteral("该版本号需跟开票软件中的商品编码版本号一致"));
  setup_form_->addRow(MakeLabel(QStringLiteral("复核人：")), Edit_FHR);
  setup_form_->addRow(MakeLabel(QStringLiteral("收款人：")), Edit_SKR);
  setup_form_->addRow(MakeLabel(QStringLiteral("不含税开票限额：")), Combo_KPXE);
  setup_form_->addRow(MakeLabel(QStringLiteral("商品编码版本：")), Edit_SPBMBBH);
  Combo_FPLX = new QComboBox(setup);
  Combo_FPLX->setObjectName(QStringLiteral("Combo_FPLX"));
  Combo_FPLX->addItem(QStringLiteral("普通发票"));
  Combo_FPLX->addItem(QStringLiteral("增值税专用发票"));
  Combo_FPLX->setToolTip(QStringLiteral("生成数电导入表时填写的发票类型"));
  setup_form_->addRow(MakeLabel(QStringLiteral("发票类型：")), Combo_FPLX);

  // Totals
  auto* totals = new QGroupBox(QStringLiteral("发票金额、税额"), invoice_band);
  totals->setObjectName(QStringLiteral("group_totals"));
  auto* totals_form = MakeForm(totals);
  totals_form->setVerticalSpacing(14);
  Edit_JeHJ = MakeEdit("Edit_JeHJ");
  Edit_JeBhsHJ = MakeEdit("Edit_JeBhsHJ");
  Edit_SeHJ = MakeEdit("Edit_SeHJ");
  totals_form->addRow(MakeLabel(QStringLiteral("含税金额：")), Edit_JeHJ);
  totals_form->addRow(MakeLabel(QStringLiteral("不含税金额：")), Edit_JeBhsHJ);
  totals_form->addRow(MakeLabel(QStringLiteral("税额：")), Edit_SeHJ);
  for (QLineEdit* e : {Edit_JeHJ, Edit_JeBhsHJ, Edit_SeHJ}) {
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The buyer's long fields get the most of a wider window.
  groups->addWidget(buyer, 5);
  groups->addWidget(setup, 2);
  groups->addWidget(totals, 2);

  BuildSplitControls(setup, totals);

  // The grid with its two levels as tabs: it takes every extra pixel.
  cxGrid1 = new QTabWidget(invoice_band);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  band->addWidget(cxGrid1, 1);
  cxGrid1TableView1 = new GridView;
  cxGrid1TableView1->setObjectName(QStringLiteral("cxGrid1TableView1"));
  SetupGridView(cxGrid1TableView1);
  sales_model_ = new SalesListModel(sales_list_, this);
  cxGrid1TableView1->setModel(sales_model_);
  // The editor opens on a further click (GridView), on typing or on F2, not on the click
  // that focuses the cell.
  cxGrid1TableView1->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                                     QAbstractItemView::EditKeyPressed);
  cxGrid1->addTab(cxGrid1TableView1, QStringLiteral("开票销货清单"));
  cxGrid1TableView2 = new GridView;
  cxGrid1TableView2->setObjectName(QStringLiteral("cxGrid1TableView2"));
  SetupGridView(cxGrid1TableView2);
  cxGrid1TableView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  goods_model = new GoodsLibraryModel(this);
  cxGrid1TableView2->setModel(goods_model);
  cxGrid1->addTab(cxGrid1TableView2, QStringLiteral("自定义商品信息"));
  cxGrid1->setCurrentIndex(0);
  for (int f = 0; f < kFieldCount; ++f) {
    cxGrid1TableView1->setColumnWidth(f, f == kGoodsName || f == kTaxCodeName ? 120 : 80);
  }

  // The progress bar and the search list lie over the band, outside its
  // layout; PlaceOverlays keeps them in place as the window resizes.
  progress = new QProgressBar(invoice_band);
  progress->setObjectName(QStringLiteral("progress"));
  progress->setVisible(false);

  lbSerach = new QListWidget(invoice_band);
  lbSerach->setObjectName(QStringLiteral("lbSerach"));
  lbSerach->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every entry is one line of text: measuring each name on every keystroke is what
  // would make typing slow with thousands of saved customers.
  lbSerach->setUniformItemSizes(true);
  QPalette palette = lbSerach->palette();
  palette.setColor(QPalette::Text, QColor(128, 0, 0));
  lbSerach->setPalette(palette);
  lbSerach->resize(kSearchListWidth, kSearchListHeight);
  lbSerach->setVisible(false);
  lbSerach->raise();
  invoice_band->installEventFilter(this);
}

void TmainForm::PlaceOverlays() {
  const QRect grid = cxGrid1->geometry();
  const int bar_width = std::min(400, grid.width() - 20);
  progress->setGeometry(grid.center().x() - bar_width / 2, grid.top() + grid.height() / 3,
                        bar_width, 24);
  const QPoint under = Edit_GFMC->mapTo(invoice_band, QPoint(0, Edit_GFMC->height()));
  lbSerach->move(under);
  lbSerach->resize(std::max(kSearchListWidth, Edit_GFMC->width()), kSearchListHeight);
}

void TmainForm::BuildStatusBar() {
  dxStatusBar1 = new QStatusBar(this);
  dxStatusBar1->setObjectName(QStringLiteral("dxStatusBar1"));
  setStatusBar(dxStatusBar1);
  status_panel0 = new ElidedLabel(dxStatusBar1);
  status_panel0->setObjectName(QStringLiteral("status_panel0"));
  status_panel1 = new ElidedLabel(dxStatusBar1);
  status_panel1->setObjectName(QStringLiteral("status_panel1"));
  status_panel1->setAlignment(Qt::AlignCenter);
  status_panel2 = new ElidedLabel(dxStatusBar1);
  status_panel2->setObjectName(QStringLiteral("status_panel2"));
  status_panel2->setAlignment(Qt::AlignCenter);
  status_panel2->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  status_panel2->setCursor(Qt::PointingHandCursor);
  status_panel2->installEventFilter(this);
  // The panels share the width as 350 : 120 : the rest did in a 920-pixel window.
  dxStatusBar1->addWidget(status_panel0, 35);
  dxStatusBar1->addWidget(status_panel1, 12);
  dxStatusBar1->addWidget(status_panel2, 43);
}

void TmainForm::WireHandlers() {
  connect(Btn_import, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_importClick(); }); });
  connect(Btn_Output, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_OutputClick(); }); });
  connect(Btn_Shudian, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_ShudianClick(); }); });
  connect(Btn_Dir, &QPushButton::clicked, this, [this] { Guard([this] { Btn_DirClick(); }); });
  connect(btn_DRSP, &QPushButton::clicked, this, [this] { Guard([this] { btn_DRSPClick(); }); });
  connect(btn_ZDFM, &QPushButton::clicked, this, [this] { Guard([this] { btn_ZDFMClick(); }); });
  connect(btn_help, &QPushButton::clicked, this, [this] { Guard([this] { OpenWebSite(); }); });
  connect(Btn_exit, &QPushButton::clicked, this, [this] { btn_exitClick(); });

  connect(Combo_KPXE, &QComboBox::currentIndexChanged, this,
          [this](int index) { sales_list_.SetLimitIndex(index); });
  connect(Edit_GFMC, &QComboBox::editTextChanged, this,
          [this] { Guard([this] { FilterSearchList(); }); });
  connect(Edit_GFMC, &BuyerNameBox::PopupRequested, this,
          [this] { Guard([this] { Edit_GFMCPropertiesInitPopup(); }); });
  connect(lbSerach, &QListWidget::itemDoubleClicked, this,
          [this] { Guard([this] { lbSerachDblClick(); }); });
  for (QObject* o : std::initializer_list<QObject*>{Edit_GFMC, Edit_GFMC->lineEdit(), lbSerach,
                                                    Edit_GFSH, Edit_GFDZDH, Edit_YHZH}) {
    o->installEventFilter(this);
  }
  ApplyListSignals();
  WireCodeSearch();
  WireCodeEditing();
}

void TmainForm::ApplyListSignals() {
  connect(&sales_list_, &SalesList::CellChanged, this, [this](int line, int field) {
    Guard([&] { cxGrid1TableView1DataControllerRecordChanged(line, field); });
  });
  connect(&sales_list_, &SalesList::TotalsChanged, this, [this] {
    Edit_JeHJ->setText(sales_list_.GrossTotalText());
    Edit_JeBhsHJ->setText(sales_list_.NetTotalText());
    Edit_SeHJ->setText(sales_list_.TaxTotalText());
  });
}

void TmainForm::FitColumns() { cxGrid1TableView1->resizeColumnsToContents(); }

void TmainForm::FitColumn(int field) { cxGrid1TableView1->resizeColumnToContents(field); }

void TmainForm::ShowListLevel() { cxGrid1->setCurrentIndex(0); }

void TmainForm::closeEvent(QCloseEvent* event) {
  if (import_running_) {
    // The import's frame is still on the stack: stop it, and close once it
    // has unwound.
    CancelImport();
    close_after_import_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

bool TmainForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == invoice_band && event->type() == QEvent::Resize) ||
      ((watched == lbSerach || watched == progress) && event->type() == QEvent::Show)) {
    PlaceOverlays();
  }
  if (watched == status_panel2 && event->type() == QEvent::MouseButtonRelease) {
    Guard([this] { OpenWebSite(); });
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool consumed = false;
    if (watched == Edit_GFMC || watched == Edit_GFMC->lineEdit()) {
      Guard([&] { consumed = Edit_GFMCKeyDown(key); });
    } else if (watched == lbSerach) {
      Guard([&] { consumed = lbSerachKeyDown(key); });
    } else if (watched == Edit_GFSH || watched == Edit_GFDZDH || watched == Edit_YHZH) {
      Guard([&] { consumed = BuyerFieldKeyPress(watched, key); });
    }
    if (consumed) return true;
  }
  // Only a move to another control of this window hides the search list;
  // switching to another program and back keeps it.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
      (watched == Edit_GFMC->lineEdit() || watched == Edit_GFMC)) {
    Guard([this] { Edit_GFMCExit(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TmainForm::Guard(const std::function<void()>& handler) { RunGuarded(ui_, handler); }

void TmainForm::ShowGeneralError(const QString& text) { ui_.Error(text); }

void TmainForm::SetCommandsEnabled(bool enabled) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{Btn_import, Btn_Dir, btn_DRSP, Btn_Output, Btn_Shudian,
                                       btn_JC, btn_help, btn_ZDFM, cxGrid1TableView1}) {
    w->setEnabled(enabled);
  }
}

QString TmainForm::WindowCaption() const {
  return QStringLiteral("Tolvane(") + edition_text + QStringLiteral(") V") +
         ProgramVersion(CompiledVersion());
}

void TmainForm::FormCreate() {
  try {
    // 1-2: the cell styles live in the model; the price mode starts tax-inclusive.
    sales_list_.SetPriceMode(PriceMode::TaxInclusive);
    // 3: empty buyer, reviewer and payee fields.
    for (QLineEdit* e : {Edit_GFSH, Edit_GFDZDH, Edit_YHZH, Edit_FHR, Edit_SKR}) e->clear();
    // 4: settings.
    settings = LoadSettings(paths_.settings_file, DesktopFolder());
    ReadFolder = settings.read_folder;
    WriteFolder = settings.write_folder;
    const int limit = settings.limit_index;
    Combo_KPXE->setCurrentIndex(limit >= 0 && limit < SalesList::kLimitCount ? limit : -1);
    sales_list_.SetLimitIndex(Combo_KPXE->currentIndex());
    Edit_FHR->setText(settings.reviewer);
    Edit_SKR->setText(settings.payee);
    Edit_SPBMBBH->setText(settings.code_version);
    chk_MHPP->setChecked(settings.loose_match);
    split_check_->setChecked(settings.split_by_limit);
    max_lines_box_->setValue(settings.split_max_lines);
    Combo_FPLX->setCurrentIndex(settings.special_invoice ? 1 : 0);
    // 5-7: edition and caption.
    edition_text = QStringLiteral("航天信息金税盘版");
    setWindowTitle(WindowCaption());
    // 8: status panels.
    status_panel0->setText(QStringLiteral("感谢支持！如有任何改进软件的需求或建议请联系我们。"));
    status_panel1->setText(QStringLiteral("作者QQ：") + settings.contact);
    status_panel1->setToolTip(status_panel1->text());
    // Without a number the panel would say nothing after its label.
    status_panel1->setVisible(!settings.contact.trimmed().isEmpty());
    status_panel2->setText(QStringLiteral("官方网站：") + settings.web_site);
    // 6, 9: one background update check; it never stops the start-up.
    try {
      update_checker_ = new UpdateChecker(this);
      connect(update_checker_, &UpdateChecker::UpdateAvailable, this,
              [this](const QString& version, const QString& page) {
                status_panel0->setText(
                    QStringLiteral("发现新版本 %1，请到官方网站下载。").arg(version));
                if (!page.isEmpty()) status_panel0->setToolTip(page);
              });
      update_checker_->Start(settings.update_url, CompiledVersion());
    } catch (...) {
    }
    // 10: database paths; nothing is opened here.
    ZConnection1.SetPath(paths_.CatalogueFile());
    ZConnection2.SetPath(paths_.LibraryFile());
    catalogue = std::make_unique<CatalogueLookup>(ZConnection1);
    // 11-12: the customer table and the saved names. The engine's text alone
    // ("file is not a database") does not say which file it means.
    try {
      EnsureCustomerTable(ZConnection2);
      LoadCustomerNames();
    } catch (const DbError& e) {
      throw DbError(QDir::toNativeSeparators(ZConnection2.Path()) + u'\n' + e.Message());
    }
  } catch (const std::exception& e) {
    ShowGeneralError(ErrorText(e));
  }
}

void TmainForm::FormDestroy() {
  destroyed_ = true;
  Guard([this] {
    SettingsToSave values;
    values.read_filename = edReadFilename->text();
    values.xml_filename = Edit_XMLFilename->text();
    values.limit_index = Combo_KPXE->currentIndex();
    values.reviewer = Edit_FHR->text();
    values.payee = Edit_SKR->text();
    values.code_version = Edit_SPBMBBH->text();
    values.split_by_limit = split_check_->isChecked();
    values.split_max_lines = max_lines_box_->value();
    values.loose_match = chk_MHPP->isChecked();
    // Where the window was left, restored size when maximized.
    values.main_maximized = isMaximized();
    values.main_window = isMaximized() ? normalGeometry() : QRect(pos(), size());
    values.goods_window = settings.goods_window;
    values.special_invoice = Combo_FPLX->currentIndex() == 1;
    SaveSettings(paths_.settings_file, values);
  });
  CustomerNames.clear();
}

void TmainForm::btn_exitClick() { close(); }

}  // namespace tolvane
