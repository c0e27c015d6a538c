#include "app/TmainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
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
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CodeHistory.h"
#include "app/GoodsLibraryModel.h"
#include "app/GridView.h"
#include "app/HandlerGuard.h"
#include "app/SalesListModel.h"
#include "app/ScreenFit.h"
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
// The grid rows that stay in sight on the smallest screen the window fits.
constexpr int kGridRowsShown = 6;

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
  ScreenFitter::Install();
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->setSpacing(4);
  BuildCommandBand(central);
  BuildInvoiceBand(central);
  layout->addWidget(command_band_);
  layout->addWidget(invoice_band_, 1);
  BuildStatusBar();
  resize(kClientWidth, kClientHeight);
  WireHandlers();
  AddCustomerHooks();
  SetTabOrder();
  AddCheckHooks();
  AddBatchHooks();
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
  // The contents get the free area less the frame's title bar and borders;
  // the saved rectangle is the frame's corner with the contents' size.
  const QMargins frame = FrameMargins(*this);
  QRect room = screen ? screen->availableGeometry() : QRect();
  if (room.isValid())
    room.adjust(0, 0, -frame.left() - frame.right(), -frame.top() - frame.bottom());
  // A saved frame comes back only where it fits this screen at this scale.
  const QRect wanted =
      RestoredWindowRect(settings_.main_window, room, QSize(kClientWidth, kClientHeight));
  const QSize size =
      wanted.size()
          .expandedTo(minimumSizeHint())
          .boundedTo(room.isValid() ? room.size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  resize(size);
  move(wanted.topLeft());  // the frame's corner, as saved
  if (settings_.main_maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TmainForm::BuildCommandBand(QWidget* parent) {
  command_band_ = new QWidget(parent);
  command_band_->setObjectName(QStringLiteral("command_band"));
  // Two rows of commands beside the two file names; a further command takes
  // the next free column (AddCommand).
  commands_ = new QGridLayout(command_band_);
  commands_->setContentsMargins(6, 4, 6, 4);
  commands_->setHorizontalSpacing(6);
  commands_->setVerticalSpacing(8);
  import_button_ = MakeButton(command_band_, "Btn_import", QStringLiteral("导入销货清单"),
                              QStringLiteral("导入根据销货清单的Excel模板录入的销货清单文件"));
  workbook_path_edit_ = MakeEdit("edReadFilename");
  workbook_path_edit_->setReadOnly(true);
  template_button_ = MakeButton(command_band_, "Btn_Dir", QStringLiteral("复制模板"),
                                QStringLiteral("复制开票销货清单的模板文件(Excel表)"));
  goods_import_button_ =
      MakeButton(command_band_, "btn_DRSP", QStringLiteral("导入商品"),
                 QStringLiteral("导入 从开票软件导出的自定义商品清单，为自动赋码做准备。"));
  output_button_ =
      MakeButton(command_band_, "Btn_Output", QStringLiteral("生成开票文件"),
                 QStringLiteral("生成可在开票系统中导入的销货清单开票文件（XML格式）"));
  output_path_edit_ = MakeEdit("Edit_XMLFilename");
  shudian_button_ =
      MakeButton(command_band_, "Btn_Shudian", QStringLiteral("生成数电导入表"),
                 QStringLiteral("生成电子发票服务平台【批量开票】的导入模板（Excel格式）"));
  output_path_edit_->setReadOnly(true);
  help_button_ = MakeButton(command_band_, "btn_help", QStringLiteral("操作说明"),
                            QStringLiteral("打开随软件附带的操作说明（F1）"));
  assign_button_ = MakeButton(command_band_, "btn_ZDFM", QStringLiteral("自动赋码"),
                              QStringLiteral("根据商品名称自动赋值税收分类编码"));
  exit_button_ =
      MakeButton(command_band_, "Btn_exit", QStringLiteral("退出"), QStringLiteral("退出软件"));
  loose_match_check_ = new QCheckBox(QStringLiteral("模糊匹配"), command_band_);
  loose_match_check_->setObjectName(QStringLiteral("chk_MHPP"));
  loose_match_check_->setToolTip(
      QStringLiteral("自动赋码时，名称不完全相同的商品也按规范化后的名称匹配（忽略全半角、大小写、"
                     "空格和括号中的规格）；模糊匹配的编码以黄色标出，请核对。"));
  for (QPushButton* b : {import_button_, output_button_})
    b->setMinimumSize(kWideButtonWidth, kButtonHeight);
  for (QPushButton* b :
       {template_button_, goods_import_button_, help_button_, assign_button_, exit_button_})
    SizeCommand(b);
  for (QLineEdit* e : {workbook_path_edit_, output_path_edit_}) e->setMinimumWidth(120);
  commands_->addWidget(import_button_, 0, 0);
  commands_->addWidget(workbook_path_edit_, 0, 1);
  commands_->addWidget(template_button_, 0, 2);
  commands_->addWidget(goods_import_button_, 0, 3);
  // Column 4 of the top row is 客户管理's (AddCustomerHooks).
  commands_->addWidget(loose_match_check_, 0, 5);
  commands_->addWidget(output_button_, 1, 0);
  // The second file row: the file name, and room beside it for 检查.
  auto* output_row = new QWidget(command_band_);
  output_row->setObjectName(QStringLiteral("output_row"));
  auto* output_box = new QHBoxLayout(output_row);
  output_box->setContentsMargins(0, 0, 0, 0);
  output_box->setSpacing(6);
  output_path_edit_->setParent(output_row);
  output_box->addWidget(output_path_edit_, 1);
  commands_->addWidget(output_row, 1, 1);
  // Under 模糊匹配, the one free place that keeps the window narrow enough for
  // small screens.
  SizeCommand(shudian_button_);
  commands_->addWidget(shudian_button_, 1, 5);
  commands_->addWidget(help_button_, 1, 2);
  commands_->addWidget(assign_button_, 1, 3);
  commands_->addWidget(exit_button_, 1, 4);
  commands_->setColumnStretch(1, 1);
}

void TmainForm::SetTabOrder() {
  // Widgets placed by layouts join the focus chain when they get their parent;
  // Tab follows the order the controls are read in.
  const QList<QWidget*> order{import_button_,
                              workbook_path_edit_,
                              template_button_,
                              goods_import_button_,
                              customers_button_,
                              loose_match_check_,
                              output_button_,
                              output_path_edit_,
                              help_button_,
                              assign_button_,
                              exit_button_,
                              shudian_button_,
                              buyer_name_box_,
                              buyer_tax_number_edit_,
                              buyer_address_phone_edit_,
                              buyer_bank_account_edit_,
                              reviewer_edit_,
                              payee_edit_,
                              limit_box_,
                              code_version_edit_,
                              gross_total_edit_,
                              net_total_edit_,
                              tax_total_edit_,
                              grid_tabs_};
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
  invoice_band_ = new QGroupBox(QStringLiteral("发 票 信 息"), parent);
  invoice_band_->setObjectName(QStringLiteral("invoice_band"));
  auto* band = new QVBoxLayout(invoice_band_);
  band->setContentsMargins(6, 6, 6, 6);
  // The buyer, settings and totals scroll when a small screen (or a large
  // scale) leaves them less room than they ask for: the grid keeps at least
  // kGridRowsShown rows, and the splitter lets the user trade one for the other.
  auto* groups_box = new QWidget;
  groups_box->setObjectName(QStringLiteral("invoice_groups"));
  auto* groups = new QHBoxLayout(groups_box);
  groups->setContentsMargins(0, 0, 0, 0);
  groups_scroll_ = new QScrollArea(invoice_band_);
  groups_scroll_->setObjectName(QStringLiteral("invoice_groups_scroll"));
  groups_scroll_->setFrameShape(QFrame::NoFrame);
  groups_scroll_->setWidgetResizable(true);
  groups_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // One line of fields at the least: the grid's rows come first.
  groups_scroll_->setMinimumHeight(2 * groups_scroll_->fontMetrics().height());
  band_splitter_ = new QSplitter(Qt::Vertical, invoice_band_);
  band_splitter_->setObjectName(QStringLiteral("invoice_splitter"));
  band_splitter_->setChildrenCollapsible(false);
  band->addWidget(band_splitter_, 1);

  // Buyer
  auto* buyer = new QGroupBox(QStringLiteral("购货单位"), invoice_band_);
  buyer->setObjectName(QStringLiteral("group_buyer"));
  auto* buyer_form = MakeForm(buyer);
  buyer_name_box_ = new BuyerNameBox(buyer);
  buyer_name_box_->setObjectName(QStringLiteral("Edit_GFMC"));
  buyer_name_box_->setEditable(true);
  buyer_name_box_->setInsertPolicy(QComboBox::NoInsert);
  buyer_name_box_->setToolTip(
      QStringLiteral("可以选择已开过发票的客户，百旺开票软件必须填列客户信息！客户信息自动保存。"));
  buyer_tax_number_edit_ = MakeEdit("Edit_GFSH", 25);
  buyer_address_phone_edit_ = MakeEdit("Edit_GFDZDH", 100);
  buyer_bank_account_edit_ = MakeEdit("Edit_YHZH", 100);
  buyer_form->addRow(MakeLabel(QStringLiteral("名        称：")), buyer_name_box_);
  buyer_form->addRow(MakeLabel(QStringLiteral("纳税人识别号：")), buyer_tax_number_edit_);
  buyer_form->addRow(MakeLabel(QStringLiteral("地 址、电 话：")), buyer_address_phone_edit_);
  buyer_form->addRow(MakeLabel(QStringLiteral("开户行及账号：")), buyer_bank_account_edit_);

  // Invoice settings: a form, so a further setting is one more row.
  auto* setup = new QGroupBox(QStringLiteral("开票设置"), invoice_band_);
  setup->setObjectName(QStringLiteral("group_setup"));
  setup_form_ = MakeForm(setup);
  reviewer_edit_ = MakeEdit("Edit_FHR", 8);
  payee_edit_ = MakeEdit("Edit_SKR", 8);
  limit_box_ = new QComboBox(setup);
  limit_box_->setObjectName(QStringLiteral("Combo_KPXE"));
  limit_box_->setEditable(false);
  // The items keep the blanks of the form they come from (" 一千 ", " 一万" …).
  for (int i = 0; i < SalesList::kLimitCount; ++i) {
    limit_box_->addItem(QStringLiteral(" %1%2").arg(SalesList::LimitName(i), i == 0 ? u" " : u""));
  }
  code_version_edit_ = MakeEdit("Edit_SPBMBBH", 20);
  code_version_edit_->setAlignment(Qt::AlignCenter);
  code_version_edit_->setToolTip(QStringLiteral("该版本号需跟开票软件中的商品编码版本号一致"));
  setup_form_->addRow(MakeLabel(QStringLiteral("复核人：")), reviewer_edit_);
  setup_form_->addRow(MakeLabel(QStringLiteral("收款人：")), payee_edit_);
  setup_form_->addRow(MakeLabel(QStringLiteral("不含税开票限额：")), limit_box_);
  setup_form_->addRow(MakeLabel(QStringLiteral("商品编码版本：")), code_version_edit_);
  invoice_type_box_ = new QComboBox(setup);
  invoice_type_box_->setObjectName(QStringLiteral("Combo_FPLX"));
  invoice_type_box_->addItem(QStringLiteral("普通发票"));
  invoice_type_box_->addItem(QStringLiteral("增值税专用发票"));
  invoice_type_box_->setToolTip(QStringLiteral("生成数电导入表时填写的发票类型"));
  setup_form_->addRow(MakeLabel(QStringLiteral("发票类型：")), invoice_type_box_);
  BuildSellerControls();
  taxpayer_box_ = new QComboBox(setup);
  taxpayer_box_->setObjectName(QStringLiteral("Combo_NSRLX"));
  taxpayer_box_->addItem(QStringLiteral("一般纳税人"));
  taxpayer_box_->addItem(QStringLiteral("小规模纳税人"));
  taxpayer_box_->setToolTip(
      QStringLiteral("小规模纳税人按征收率（3%、1%、5%）开具，检查时不按编码的税率核对"));
  setup_form_->addRow(MakeLabel(QStringLiteral("纳税人类型：")), taxpayer_box_);

  // Totals
  auto* totals = new QGroupBox(QStringLiteral("发票金额、税额"), invoice_band_);
  totals->setObjectName(QStringLiteral("group_totals"));
  auto* totals_form = MakeForm(totals);
  totals_form->setVerticalSpacing(14);
  gross_total_edit_ = MakeEdit("Edit_JeHJ");
  net_total_edit_ = MakeEdit("Edit_JeBhsHJ");
  tax_total_edit_ = MakeEdit("Edit_SeHJ");
  totals_form->addRow(MakeLabel(QStringLiteral("含税金额：")), gross_total_edit_);
  totals_form->addRow(MakeLabel(QStringLiteral("不含税金额：")), net_total_edit_);
  totals_form->addRow(MakeLabel(QStringLiteral("税额：")), tax_total_edit_);
  for (QLineEdit* e : {gross_total_edit_, net_total_edit_, tax_total_edit_}) {
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The buyer's long fields get the most of a wider window.
  groups->addWidget(buyer, 5);
  groups->addWidget(setup, 2);
  groups->addWidget(totals, 2);

  // In the scroll area first: the split controls look the groups up from the band.
  groups_scroll_->setWidget(groups_box);
  BuildSplitControls(setup, totals);
  band_splitter_->addWidget(groups_scroll_);

  // The grid with its two levels as tabs: it takes every extra pixel.
  grid_tabs_ = new QTabWidget(invoice_band_);
  grid_tabs_->setObjectName(QStringLiteral("cxGrid1"));
  band_splitter_->addWidget(grid_tabs_);
  band_splitter_->setStretchFactor(0, 0);
  band_splitter_->setStretchFactor(1, 1);
  band_splitter_->installEventFilter(this);
  connect(band_splitter_, &QSplitter::splitterMoved, this, [this] { splitter_moved_ = true; });
  sales_view_ = new GridView;
  sales_view_->setObjectName(QStringLiteral("cxGrid1TableView1"));
  SetupGridView(sales_view_);
  sales_model_ = new SalesListModel(sales_list_, this);
  sales_view_->setModel(sales_model_);
  // The editor opens on a further click (GridView), on typing or on F2, not on the click
  // that focuses the cell.
  sales_view_->setEditTriggers(QAbstractItemView::AnyKeyPressed |
                               QAbstractItemView::EditKeyPressed);
  grid_tabs_->addTab(sales_view_, QStringLiteral("开票销货清单"));
  goods_view_ = new GridView;
  goods_view_->setObjectName(QStringLiteral("cxGrid1TableView2"));
  SetupGridView(goods_view_);
  goods_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  goods_model_ = new GoodsLibraryModel(this);
  goods_view_->setModel(goods_model_);
  grid_tabs_->addTab(goods_view_, QStringLiteral("自定义商品信息"));
  grid_tabs_->setCurrentIndex(0);
  for (int f = 0; f < kFieldCount; ++f) {
    sales_view_->setColumnWidth(f, f == kGoodsName || f == kTaxCodeName ? 120 : 80);
  }
  grid_tabs_->setMinimumHeight(
      grid_tabs_->tabBar()->sizeHint().height() +
      sales_view_->horizontalHeader()->sizeHint().height() +
      kGridRowsShown * sales_view_->verticalHeader()->defaultSectionSize() +
      sales_view_->horizontalScrollBar()->sizeHint().height() + 4 * sales_view_->frameWidth() + 4);

  // The progress_bar_ bar and the search list lie over the band, outside its
  // layout; PlaceOverlays keeps them in place as the window resizes.
  progress_bar_ = new QProgressBar(invoice_band_);
  progress_bar_->setObjectName(QStringLiteral("progress"));
  progress_bar_->setVisible(false);

  buyer_search_list_ = new QListWidget(invoice_band_);
  buyer_search_list_->setObjectName(QStringLiteral("lbSerach"));
  buyer_search_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every entry is one line of text: measuring each name on every keystroke is what
  // would make typing slow with thousands of saved customers.
  buyer_search_list_->setUniformItemSizes(true);
  QPalette palette = buyer_search_list_->palette();
  palette.setColor(QPalette::Text, QColor(128, 0, 0));
  buyer_search_list_->setPalette(palette);
  buyer_search_list_->resize(kSearchListWidth, kSearchListHeight);
  buyer_search_list_->setVisible(false);
  buyer_search_list_->raise();
  invoice_band_->installEventFilter(this);
}

void TmainForm::PlaceOverlays() {
  const QRect grid(grid_tabs_->mapTo(invoice_band_, QPoint()), grid_tabs_->size());
  const int bar_width = std::min(400, grid.width() - 20);
  progress_bar_->setGeometry(grid.center().x() - bar_width / 2, grid.top() + grid.height() / 3,
                             bar_width, 24);
  const QPoint under = buyer_name_box_->mapTo(invoice_band_, QPoint(0, buyer_name_box_->height()));
  buyer_search_list_->move(under);
  buyer_search_list_->resize(std::max(kSearchListWidth, buyer_name_box_->width()),
                             kSearchListHeight);
}

void TmainForm::BuildStatusBar() {
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("dxStatusBar1"));
  setStatusBar(status_bar_);
  status_message_ = new ElidedLabel(status_bar_);
  status_message_->setObjectName(QStringLiteral("status_panel0"));
  status_contact_ = new ElidedLabel(status_bar_);
  status_contact_->setObjectName(QStringLiteral("status_panel1"));
  status_contact_->setAlignment(Qt::AlignCenter);
  status_link_ = new ElidedLabel(status_bar_);
  status_link_->setObjectName(QStringLiteral("status_panel2"));
  status_link_->setAlignment(Qt::AlignCenter);
  status_link_->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  status_link_->setCursor(Qt::PointingHandCursor);
  status_link_->installEventFilter(this);
  // The panels share the width as 350 : 120 : the rest did in a 920-pixel window.
  status_bar_->addWidget(status_message_, 35);
  status_bar_->addWidget(status_contact_, 12);
  status_bar_->addWidget(status_link_, 43);
  // Stays while the program runs: no other message may hide it.
  status_catalogue_ = new QLabel(QStringLiteral("编码库缺失，无法核对编码"), status_bar_);
  status_catalogue_->setObjectName(QStringLiteral("status_catalogue"));
  status_catalogue_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  status_catalogue_->setVisible(false);
  status_bar_->addPermanentWidget(status_catalogue_);
}

void TmainForm::WireHandlers() {
  connect(import_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_importClick(); }); });
  connect(output_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_OutputClick(); }); });
  connect(shudian_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_ShudianClick(); }); });
  connect(template_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { Btn_DirClick(); }); });
  connect(goods_import_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { btn_DRSPClick(); }); });
  connect(assign_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { btn_ZDFMClick(); }); });
  connect(help_button_, &QPushButton::clicked, this,
          [this] { Guard([this] { OpenUserGuide(); }); });
  auto* help_key = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help_key, &QShortcut::activated, this, [this] { Guard([this] { OpenUserGuide(); }); });
  connect(exit_button_, &QPushButton::clicked, this, [this] { btn_exitClick(); });

  connect(limit_box_, &QComboBox::currentIndexChanged, this,
          [this](int index) { sales_list_.SetLimitIndex(index); });
  connect(buyer_name_box_, &QComboBox::editTextChanged, this,
          [this] { Guard([this] { FilterSearchList(); }); });
  connect(buyer_name_box_, &BuyerNameBox::PopupRequested, this,
          [this] { Guard([this] { Edit_GFMCPropertiesInitPopup(); }); });
  connect(buyer_search_list_, &QListWidget::itemDoubleClicked, this,
          [this] { Guard([this] { lbSerachDblClick(); }); });
  for (QObject* o : std::initializer_list<QObject*>{
           buyer_name_box_, buyer_name_box_->lineEdit(), buyer_search_list_, buyer_tax_number_edit_,
           buyer_address_phone_edit_, buyer_bank_account_edit_}) {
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
    const auto& totals = sales_list_.ImportedTotals();
    gross_total_edit_->setText(totals ? totals->gross.ToDisplayText() : QString());
    net_total_edit_->setText(totals ? totals->net.ToDisplayText() : QString());
    tax_total_edit_->setText(totals ? totals->tax.ToDisplayText() : QString());
  });
}

void TmainForm::FitColumns() { sales_view_->resizeColumnsToContents(); }

void TmainForm::FitColumn(int field) { sales_view_->resizeColumnToContents(field); }

void TmainForm::ShowListLevel() { grid_tabs_->setCurrentIndex(0); }

// The fields' share of the splitter, until the user moves it: the fields get
// their whole height where a grid of a few rows still fits below; on a small
// screen (or at a large scale) the grid keeps those rows and the fields
// scroll. Once moved, the splitter keeps the user's share and a larger window
// goes to the grid.
void TmainForm::ShareSplitter() {
  if (splitter_moved_) return;
  QList<int> sizes = band_splitter_->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  const int fields =
      groups_scroll_->widget()->sizeHint().height() + 2 * groups_scroll_->frameWidth();
  sizes[0] = std::max(std::min(fields, total - grid_tabs_->minimumHeight()),
                      groups_scroll_->minimumHeight());
  sizes[1] = total - sizes[0];
  band_splitter_->setSizes(sizes);
}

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
  // Once the splitter has laid itself out at its new size.
  if (watched == band_splitter_ && event->type() == QEvent::Resize && !splitter_moved_) {
    QMetaObject::invokeMethod(this, &TmainForm::ShareSplitter, Qt::QueuedConnection);
  }
  if ((watched == invoice_band_ && event->type() == QEvent::Resize) ||
      ((watched == buyer_search_list_ || watched == progress_bar_) &&
       event->type() == QEvent::Show)) {
    PlaceOverlays();
  }
  if (watched == status_link_ && event->type() == QEvent::MouseButtonRelease) {
    Guard([this] { OpenUserGuide(); });
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool consumed = false;
    if (watched == buyer_name_box_ || watched == buyer_name_box_->lineEdit()) {
      Guard([&] { consumed = Edit_GFMCKeyDown(key); });
    } else if (watched == buyer_search_list_) {
      Guard([&] { consumed = lbSerachKeyDown(key); });
    } else if (watched == buyer_tax_number_edit_ || watched == buyer_address_phone_edit_ ||
               watched == buyer_bank_account_edit_) {
      Guard([&] { consumed = BuyerFieldKeyPress(watched, key); });
    }
    if (consumed) return true;
  }
  // Only a move to another control of this window hides the search list;
  // switching to another program and back keeps it.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
      (watched == buyer_name_box_->lineEdit() || watched == buyer_name_box_)) {
    Guard([this] { Edit_GFMCExit(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TmainForm::Guard(const std::function<void()>& handler) { RunGuarded(ui_, handler); }

void TmainForm::ShowGeneralError(const QString& text) { ui_.Error(text); }

void TmainForm::SetCommandsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           import_button_, template_button_, goods_import_button_, output_button_, shudian_button_,
           check_button_, help_button_, assign_button_, sales_view_}) {
    w->setEnabled(enabled);
  }
}

QString TmainForm::WindowCaption() const {
  return QStringLiteral("Tolvane(") + edition_text_ + QStringLiteral(") V") +
         ProgramVersion(CompiledVersion());
}

void TmainForm::FormCreate() {
  try {
    // 1-2: the cell styles live in the model; the price mode starts tax-inclusive.
    sales_list_.SetPriceMode(PriceMode::TaxInclusive);
    // 3: empty buyer, reviewer and payee fields.
    for (QLineEdit* e : {buyer_tax_number_edit_, buyer_address_phone_edit_,
                         buyer_bank_account_edit_, reviewer_edit_, payee_edit_})
      e->clear();
    // 4: settings.
    settings_ = LoadSettings(paths_.settings_file, DesktopFolder());
    read_folder_ = settings_.read_folder;
    write_folder_ = settings_.write_folder;
    const int limit = settings_.limit_index;
    limit_box_->setCurrentIndex(limit >= 0 && limit < SalesList::kLimitCount ? limit : -1);
    sales_list_.SetLimitIndex(limit_box_->currentIndex());
    reviewer_edit_->setText(settings_.reviewer);
    payee_edit_->setText(settings_.payee);
    code_version_edit_->setText(settings_.code_version);
    loose_match_check_->setChecked(settings_.loose_match);
    split_check_->setChecked(settings_.split_by_limit);
    max_lines_box_->setValue(settings_.split_max_lines);
    invoice_type_box_->setCurrentIndex(settings_.special_invoice ? 1 : 0);
    ShowSeller();
    taxpayer_box_->setCurrentIndex(settings_.small_taxpayer ? 1 : 0);
    // 5-7: edition and caption.
    edition_text_ = QStringLiteral("航天信息金税盘版");
    setWindowTitle(WindowCaption());
    // 8: status panels.
    status_message_->setText(QStringLiteral("感谢支持！如有任何改进软件的需求或建议请联系我们。"));
    if (!settings_.note.isEmpty()) status_message_->setText(settings_.note);
    status_contact_->setText(QStringLiteral("作者QQ：") + settings_.contact);
    status_contact_->setToolTip(status_contact_->text());
    // Without a number the panel would say nothing after its label.
    status_contact_->setVisible(!settings_.contact.trimmed().isEmpty());
    status_link_->setText(QStringLiteral("操作说明（F1）"));
    // 6, 9: one background update check; it never stops the start-up.
    try {
      update_checker_ = new UpdateChecker(this);
      connect(update_checker_, &UpdateChecker::UpdateAvailable, this,
              [this](const QString& version, const QString& page) {
                status_message_->setText(
                    QStringLiteral("发现新版本 %1，请到官方网站下载。").arg(version));
                if (!page.isEmpty()) status_message_->setToolTip(page);
              });
      update_checker_->Start(settings_.update_url, CompiledVersion());
    } catch (...) {
    }
    // 10: database paths; nothing is opened here.
    catalogue_db_.SetPath(paths_.CatalogueFile());
    library_db_.SetPath(paths_.LibraryFile());
    catalogue_lookup_ = std::make_unique<CatalogueLookup>(catalogue_db_);
    if (!QFileInfo(paths_.CatalogueFile()).isFile()) {
      // Without it no code can be named or checked: say so now, not at the
      // first search, and keep saying it.
      status_catalogue_->setVisible(true);
      Ui().Warning(QStringLiteral("找不到税收分类编码库 %1。\n\n"
                                  "没有编码库，无法查出编码名称，也无法核对编码；"
                                  "生成文件前的检查会把它列为错误。请重新安装本程序。")
                       .arg(QDir::toNativeSeparators(paths_.CatalogueFile())));
    }
    // 11-12: the customer table and the saved names. The engine's text alone
    // ("file is not a database") does not say which file it means.
    try {
      const int merged = EnsureCustomerTable(library_db_);
      if (merged > 0) status_message_->setText(MergedCustomersNote(merged));
      LoadCustomerNames();
    } catch (const DbError& e) {
      throw DbError(QDir::toNativeSeparators(library_db_.Path()) + u'\n' + e.Message());
    }
  } catch (const std::exception& e) {
    ShowGeneralError(ErrorText(e));
  }
}

void TmainForm::FormDestroy() {
  destroyed_ = true;
  Guard([this] {
    SettingsToSave values;
    values.read_filename = workbook_path_edit_->text();
    values.xml_filename = output_path_edit_->text();
    values.limit_index = limit_box_->currentIndex();
    values.reviewer = reviewer_edit_->text();
    values.payee = payee_edit_->text();
    values.code_version = code_version_edit_->text();
    values.split_by_limit = split_check_->isChecked();
    values.split_max_lines = max_lines_box_->value();
    values.loose_match = loose_match_check_->isChecked();
    // Where the window was left, restored size when maximized.
    values.main_maximized = isMaximized();
    values.main_window = isMaximized() ? normalGeometry() : QRect(pos(), size());
    values.goods_window = settings_.goods_window;
    values.special_invoice = invoice_type_box_->currentIndex() == 1;
    KeepSeller(values);
    values.small_taxpayer = taxpayer_box_->currentIndex() == 1;
    SaveSettings(paths_.settings_file, values);
  });
  customer_names_.clear();
}

void TmainForm::btn_exitClick() { close(); }

}  // namespace tolvane
