#include "app/TmainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include "app/GoodsLibraryModel.h"
#include "app/SalesListModel.h"
#include "app/UpdateChecker.h"
#include "base/Error.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

constexpr int kClientWidth = 920;
constexpr int kClientHeight = 663;
constexpr int kCommandBandHeight = 105;
constexpr int kStatusBarHeight = 20;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, const QRect& geometry) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setGeometry(geometry);
  return b;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry, int max_length = 0) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(geometry);
  if (max_length > 0) e->setMaxLength(max_length);
  return e;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(geometry);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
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
    : QMainWindow(parent), ui_(ui), paths_(std::move(paths)) {
  setObjectName(QStringLiteral("mainForm"));
  auto* central = new QWidget(this);
  setCentralWidget(central);
  BuildCommandBand(central);
  BuildInvoiceBand(central);
  BuildStatusBar();
  setFixedSize(kClientWidth, kClientHeight);
  WireHandlers();
  AddCustomerHooks();
  AddCheckHooks();
  FormCreate();
}

TmainForm::~TmainForm() {
  if (!destroyed_) FormDestroy();
  // A window destroyed while shown is hidden by ~QWidget, after the sales list
  // is gone; hiding makes the grid ask its model once more, so hide it here.
  hide();
}

void TmainForm::BuildCommandBand(QWidget* parent) {
  const int row1 = 14;
  const int row2 = 60;
  const int h = 32;
  const int edit_x = 10 + 140 + 8;
  const int b1 = edit_x + 461 + 8;
  const int b2 = b1 + 90 + 6;
  const int b3 = b2 + 90 + 6;
  Btn_import = MakeButton(parent, "Btn_import", QStringLiteral("导入销货清单"),
                          QStringLiteral("导入根据销货清单的Excel模板录入的销货清单文件"),
                          {10, row1, 140, h});
  edReadFilename = MakeEdit(parent, "edReadFilename", {edit_x, row1 + 4, 461, 24});
  edReadFilename->setReadOnly(true);
  Btn_Dir = MakeButton(parent, "Btn_Dir", QStringLiteral("复制模板"),
                       QStringLiteral("复制开票销货清单的模板文件(Excel表)"), {b1, row1, 90, h});
  btn_DRSP = MakeButton(parent, "btn_DRSP", QStringLiteral("导入商品"),
                        QStringLiteral("导入 从开票软件导出的自定义商品清单，为自动赋码做准备。"),
                        {b2, row1, 90, h});
  Btn_Output = MakeButton(parent, "Btn_Output", QStringLiteral("生成开票文件"),
                          QStringLiteral("生成可在开票系统中导入的销货清单开票文件（XML格式）"),
                          {10, row2, 140, h});
  // 生成数电导入表 sits beside 生成开票文件; the path box gives up the room.
  const int shudian_w = 120;
  Btn_Shudian =
      MakeButton(parent, "Btn_Shudian", QStringLiteral("生成数电导入表"),
                 QStringLiteral("生成电子发票服务平台【批量开票】的导入模板（Excel格式）"),
                 {edit_x, row2, shudian_w, h});
  Edit_XMLFilename = MakeEdit(parent, "Edit_XMLFilename",
                              {edit_x + shudian_w + 6, row2 + 4, 461 - shudian_w - 6, 24});
  Edit_XMLFilename->setReadOnly(true);
  btn_help = MakeButton(parent, "btn_help", QStringLiteral("操作说明"),
                        QStringLiteral("访问软件网站查阅软件操作说明"), {b1, row2, 90, h});
  btn_ZDFM = MakeButton(parent, "btn_ZDFM", QStringLiteral("自动赋码"),
                        QStringLiteral("根据商品名称自动赋值税收分类编码"), {b2, row2, 90, h});
  Btn_exit = MakeButton(parent, "Btn_exit", QStringLiteral("退出"), QStringLiteral("退出软件"),
                        {b3, row2, 90, h});
  chk_MHPP = new QCheckBox(QStringLiteral("模糊匹配"), parent);
  chk_MHPP->setObjectName(QStringLiteral("chk_MHPP"));
  chk_MHPP->setToolTip(
      QStringLiteral("自动赋码时，名称不完全相同的商品也按规范化后的名称匹配（忽略全半角、大小写、"
                     "空格和括号中的规格）；模糊匹配的编码以黄色标出，请核对。"));
  chk_MHPP->setGeometry(b3 + 4, row1 + 6, 86, 20);
}

void TmainForm::BuildInvoiceBand(QWidget* parent) {
  const int band_height = kClientHeight - kCommandBandHeight - kStatusBarHeight;
  invoice_band = new QGroupBox(QStringLiteral("发 票 信 息"), parent);
  invoice_band->setObjectName(QStringLiteral("invoice_band"));
  invoice_band->setGeometry(4, kCommandBandHeight, kClientWidth - 8, band_height - 2);
  const int top = 20;
  const int groups_height = 180;

  // Buyer
  auto* buyer = new QGroupBox(QStringLiteral("购货单位"), invoice_band);
  buyer->setObjectName(QStringLiteral("group_buyer"));
  buyer->setGeometry(6, top, 501, groups_height);
  const int label_w = 100;
  const int edit_x = 8 + label_w + 4;
  const int edit_w = 501 - edit_x - 10;
  const int rows[4] = {24, 55, 86, 117};
  MakeLabel(buyer, QStringLiteral("名        称："), {8, rows[0], label_w, 24});
  Edit_GFMC = new BuyerNameBox(buyer);
  Edit_GFMC->setObjectName(QStringLiteral("Edit_GFMC"));
  Edit_GFMC->setEditable(true);
  Edit_GFMC->setInsertPolicy(QComboBox::NoInsert);
  Edit_GFMC->setGeometry(edit_x, rows[0], edit_w, 24);
  Edit_GFMC->setToolTip(
      QStringLiteral("可以选择已开过发票的客户，百旺开票软件必须填列客户信息！客户信息自动保存。"));
  MakeLabel(buyer, QStringLiteral("纳税人识别号："), {8, rows[1], label_w, 24});
  Edit_GFSH = MakeEdit(buyer, "Edit_GFSH", {edit_x, rows[1], edit_w, 24}, 25);
  MakeLabel(buyer, QStringLiteral("地 址、电 话："), {8, rows[2], label_w, 24});
  Edit_GFDZDH = MakeEdit(buyer, "Edit_GFDZDH", {edit_x, rows[2], edit_w, 24}, 100);
  MakeLabel(buyer, QStringLiteral("开户行及账号："), {8, rows[3], label_w, 24});
  Edit_YHZH = MakeEdit(buyer, "Edit_YHZH", {edit_x, rows[3], edit_w, 24}, 100);

  // Invoice settings
  auto* setup = new QGroupBox(QStringLiteral("开票设置"), invoice_band);
  setup->setObjectName(QStringLiteral("group_setup"));
  setup->setGeometry(6 + 501 + 4, top, 202, groups_height);
  const int s_label_w = 104;
  const int s_edit_x = 6 + s_label_w + 2;
  const int s_edit_w = 202 - s_edit_x - 8;
  MakeLabel(setup, QStringLiteral("复核人："), {6, rows[0], s_label_w, 24});
  Edit_FHR = MakeEdit(setup, "Edit_FHR", {s_edit_x, rows[0], s_edit_w, 24}, 8);
  MakeLabel(setup, QStringLiteral("收款人："), {6, rows[1], s_label_w, 24});
  Edit_SKR = MakeEdit(setup, "Edit_SKR", {s_edit_x, rows[1], s_edit_w, 24}, 8);
  MakeLabel(setup, QStringLiteral("不含税开票限额："), {6, rows[2], s_label_w, 24});
  Combo_KPXE = new QComboBox(setup);
  Combo_KPXE->setObjectName(QStringLiteral("Combo_KPXE"));
  Combo_KPXE->setEditable(false);
  for (int i = 0; i < SalesList::kLimitCount; ++i) Combo_KPXE->addItem(SalesList::LimitItemText(i));
  Combo_KPXE->setGeometry(s_edit_x, rows[2], s_edit_w, 24);
  MakeLabel(setup, QStringLiteral("商品编码版本："), {6, rows[3], s_label_w, 24});
  Edit_SPBMBBH = MakeEdit(setup, "Edit_SPBMBBH", {s_edit_x, rows[3], s_edit_w, 24}, 20);
  Edit_SPBMBBH->setAlignment(Qt::AlignCenter);
  Edit_SPBMBBH->setToolTip(QStringLiteral("该版本号需跟开票软件中的商品编码版本号一致"));
  MakeLabel(setup, QStringLiteral("发票类型："), {6, rows[3] + 31, s_label_w, 24});
  Combo_FPLX = new QComboBox(setup);
  Combo_FPLX->setObjectName(QStringLiteral("Combo_FPLX"));
  Combo_FPLX->addItem(QStringLiteral("普通发票"));
  Combo_FPLX->addItem(QStringLiteral("增值税专用发票"));
  Combo_FPLX->setGeometry(s_edit_x, rows[3] + 31, s_edit_w, 24);
  Combo_FPLX->setToolTip(QStringLiteral("生成数电导入表时填写的发票类型"));

  // Totals
  auto* totals = new QGroupBox(QStringLiteral("发票金额、税额"), invoice_band);
  totals->setObjectName(QStringLiteral("group_totals"));
  const int totals_x = setup->geometry().right() + 5;
  const int totals_w = invoice_band->width() - totals_x - 6;
  totals->setGeometry(totals_x, top, totals_w, groups_height);
  const int t_label_w = 78;
  const int t_edit_x = 4 + t_label_w + 2;
  const int t_edit_w = totals_w - t_edit_x - 8;
  MakeLabel(totals, QStringLiteral("含税金额："), {4, 30, t_label_w, 24});
  Edit_JeHJ = MakeEdit(totals, "Edit_JeHJ", {t_edit_x, 30, t_edit_w, 24});
  MakeLabel(totals, QStringLiteral("不含税金额："), {4, 68, t_label_w, 24});
  Edit_JeBhsHJ = MakeEdit(totals, "Edit_JeBhsHJ", {t_edit_x, 68, t_edit_w, 24});
  MakeLabel(totals, QStringLiteral("税额："), {4, 106, t_label_w, 24});
  Edit_SeHJ = MakeEdit(totals, "Edit_SeHJ", {t_edit_x, 106, t_edit_w, 24});
  for (QLineEdit* e : {Edit_JeHJ, Edit_JeBhsHJ, Edit_SeHJ}) {
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }

  BuildSplitControls(setup, totals);

  // The grid with its two levels as tabs
  cxGrid1 = new QTabWidget(invoice_band);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  const int grid_top = top + groups_height + 4;
  cxGrid1->setGeometry(6, grid_top, invoice_band->width() - 12,
                       invoice_band->height() - grid_top - 6);
  cxGrid1TableView1 = new QTableView;
  cxGrid1TableView1->setObjectName(QStringLiteral("cxGrid1TableView1"));
  SetupGridView(cxGrid1TableView1);
  sales_model_ = new SalesListModel(sales_list_, this);
  cxGrid1TableView1->setModel(sales_model_);
  // The editor opens on a further click or on typing, not on the click that focuses the cell.
  cxGrid1TableView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::AnyKeyPressed |
                                     QAbstractItemView::EditKeyPressed);
  cxGrid1->addTab(cxGrid1TableView1, QStringLiteral("开票销货清单"));
  cxGrid1TableView2 = new QTableView;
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

  progress = new QProgressBar(invoice_band);
  progress->setObjectName(QStringLiteral("progress"));
  progress->setGeometry(invoice_band->width() / 2 - 200, grid_top + 150, 400, 24);
  progress->setVisible(false);

  // The search list lies over the band, just under the name box.
  lbSerach = new QListWidget(invoice_band);
  lbSerach->setObjectName(QStringLiteral("lbSerach"));
  lbSerach->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every entry is one line of text: measuring each name on every keystroke is what
  // would make typing slow with thousands of saved customers.
  lbSerach->setUniformItemSizes(true);
  const QPoint under = Edit_GFMC->mapTo(invoice_band, QPoint(0, Edit_GFMC->height()));
  lbSerach->setGeometry(under.x(), under.y(), 387, 91);
  QPalette palette = lbSerach->palette();
  palette.setColor(QPalette::Text, QColor(128, 0, 0));
  lbSerach->setPalette(palette);
  lbSerach->setVisible(false);
  lbSerach->raise();
}

void TmainForm::BuildStatusBar() {
  dxStatusBar1 = new QStatusBar(this);
  dxStatusBar1->setObjectName(QStringLiteral("dxStatusBar1"));
  dxStatusBar1->setSizeGripEnabled(false);
  dxStatusBar1->setFixedHeight(kStatusBarHeight);
  setStatusBar(dxStatusBar1);
  status_panel0 = new QLabel(dxStatusBar1);
  status_panel0->setObjectName(QStringLiteral("status_panel0"));
  status_panel0->setFixedWidth(350);
  status_panel1 = new QLabel(dxStatusBar1);
  status_panel1->setObjectName(QStringLiteral("status_panel1"));
  status_panel1->setFixedWidth(120);
  status_panel1->setAlignment(Qt::AlignCenter);
  status_panel2 = new QLabel(dxStatusBar1);
  status_panel2->setObjectName(QStringLiteral("status_panel2"));
  status_panel2->setAlignment(Qt::AlignCenter);
  status_panel2->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  status_panel2->setCursor(Qt::PointingHandCursor);
  status_panel2->installEventFilter(this);
  dxStatusBar1->addWidget(status_panel0);
  dxStatusBar1->addWidget(status_panel1);
  dxStatusBar1->addWidget(status_panel2, 1);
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
  if (event->type() == QEvent::FocusOut &&
      (watched == Edit_GFMC->lineEdit() || watched == Edit_GFMC)) {
    Guard([this] { Edit_GFMCExit(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TmainForm::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Error& e) {
    ShowGeneralError(e.Message());
  } catch (const std::exception& e) {
    ShowGeneralError(QString::fromLocal8Bit(e.what()));
  }
}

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
  } catch (const Error& e) {
    ShowGeneralError(e.Message());
  } catch (const std::exception& e) {
    ShowGeneralError(QString::fromLocal8Bit(e.what()));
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
    values.special_invoice = Combo_FPLX->currentIndex() == 1;
    SaveSettings(paths_.settings_file, values);
  });
  CustomerNames.clear();
}

void TmainForm::btn_exitClick() { close(); }

}  // namespace tolvane
