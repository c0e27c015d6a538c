#pragma once

#include <optional>

#include <QComboBox>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/DialogRunner.h"
#include "app/Interaction.h"
#include "base/Error.h"
#include "customers/CustomerDirectory.h"
#include "invoice/Check.h"
#include "invoice/Invoice.h"
#include "invoice/Split.h"
#include "preview/PreviewPages.h"
#include "saleslist/SalesList.h"
#include "store/Catalogue.h"
#include "store/CatalogueSearch.h"
#include "store/Database.h"
#include "workflow/AppSettings.h"
#include "workflow/ConvertWorkflow.h"
#include "workflow/ExportOperation.h"
#include "workflow/Paths.h"

class QScrollArea;
class QSplitter;
class QCheckBox;
class QDialog;
class QSpinBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QKeyEvent;
class QCloseEvent;

namespace tolvane {

class BatchDialog;

class CodeHistory;
class SalesListModel;
class CheckResultsDialog;
struct ExportRequest;
class UpdateChecker;
class GoodsLibraryModel;
struct ImportRequest;
struct ImportResult;

// The buyer name box: an editable combo box whose own drop-down holds no
// items; opening it asks the window to show all saved names instead.
class BuyerNameBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override { Q_EMIT PopupRequested(); }
 Q_SIGNALS:
  void PopupRequested();
};

// The main window. Controls carry their historical names as object names so
// that tests find them with findChild. Each handler gathers the window's
// fields, calls its subsystem's logic and shows the outcome; the handlers of a
// subsystem are defined in that subsystem's folder.
class TmainForm : public QMainWindow {
  Q_OBJECT

 public:
  TmainForm(Interaction& ui, AppPaths paths, QWidget* parent = nullptr);
  ~TmainForm() override;

  // Runs `handler`; an error it raises ends it and is shown in the general
  // error box, and the program goes on.
  void Guard(const std::function<void()>& handler);
  void ShowGeneralError(const QString& text);

  // While an import fills the list the other commands cannot run.
  void SetCommandsEnabled(bool enabled);
  // The split the window's settings ask for (by limit only with a limit chosen).
  SplitOptions CurrentSplit() const;
  // Shows the invoices the list will become; tests take the dialog through
  // the hook instead of running it.
  void ShowInvoicePreview();
  void SetPreviewHook(std::function<void(QDialog&)> hook) { preview_hook_ = std::move(hook); }
  // Stops a running import; the grid keeps what it showed before the import.
  void CancelImport();
  bool ImportRunning() const { return import_running_; }

  QString ProgramFolder() const { return paths_.program_folder; }
  const AppPaths& Paths() const { return paths_; }
  Interaction& Ui() { return ui_; }
  SalesList& List() { return sales_list_; }
  // Undo and redo of the code column (Ctrl+Z, Ctrl+Y on the grid).
  CodeHistory& History() { return *history_; }
  QString WindowCaption() const;

  // The folders the file dialogs start in, the saved customer names, and the
  // connections: the window's state, read by the tests and the tools.
  const QString& ReadFolder() const { return read_folder_; }
  void SetReadFolder(const QString& folder) { read_folder_ = folder; }
  const QString& WriteFolder() const { return write_folder_; }
  void SetWriteFolder(const QString& folder) { write_folder_ = folder; }
  const QStringList& CustomerNames() const { return customer_names_; }
  void SetCustomerNames(const QStringList& names) { customer_names_ = names; }
  const QString& TemplateStartFolder() const { return template_start_folder_; }
  Connection& CatalogueDb() { return catalogue_db_; }
  Connection& LibraryDb() { return library_db_; }
  const GoodsLibraryModel* GoodsModel() const { return goods_model_; }
  // Shows the windows this one opens (the goods, customer and code search windows).
  DialogRunner& Dialogs() { return dialogs_; }

  // --- handlers -----------------------------------------------------------
  void FormCreate();
  void FormDestroy();
  void btn_exitClick();
  void Btn_importClick();                                                  // saleslist
  void cxGrid1TableView1DataControllerRecordChanged(int line, int field);  // saleslist
  void Btn_OutputClick();                                                  // invoicefile
  void Btn_ShudianClick();                                                 // invoicefile
  void btn_DRSPClick();                                                    // goods
  void btn_ZDFMClick();                                                    // goods
  void OpenCodeSearch();                                                   // saleslist
  QSet<QString> CatalogueHeadings();    // the catalogue's 汇总项 codes; empty when unreadable
  void ListGoodsLibrary();              // goods
  void Btn_DirClick();                  // app: template copy
  void OpenUserGuide();                 // app: 操作说明, the status-bar link, F1
  void LoadCustomerNames();             // customers
  void FilterSearchList();              // customers
  void Edit_GFMCPropertiesInitPopup();  // customers
  bool Edit_GFMCKeyDown(QKeyEvent* event);  // customers
  void Edit_GFMCExit();                     // customers
  bool lbSerachKeyDown(QKeyEvent* event);   // customers
  void lbSerachDblClick();                  // customers
  void FindCustomer(const QString& entry);  // customers
  void SaveBuyer();                         // customers
  void OfferToRememberCodes();              // goods
  // Checks, asks for the file, writes the list in `format`, saves the buyer.
  void ExportList(ExportFormat format);
  bool BuyerFieldKeyPress(QObject* field, QKeyEvent* event);  // customers
  void OpenCustomerManager();                                 // customers
  void ReloadCustomerNames();                                 // customers
  // After 客户管理: the buyer fields follow the edits made to the customer
  // they show (`before`, as it was saved when the window opened).
  void RefreshBuyerFields(const CustomerRow& before);  // customers
  void btn_JCClick();                                  // invoice: 检查
  // Reads the names again when the directory changed since they were read
  // (another program or window saved a customer); keeps them on an error.
  void RefreshCustomerNames();  // customers

  // --- the check before writing (invoice) ---------------------------------
  enum class CheckStage { kReview, kBeforeWrite };
  enum class CheckChoice { kBack, kContinue, kOverride };
  // Shows the findings and returns what the user chose. The default shows
  // CheckResultsDialog (modal before a write, beside the window for 检查);
  // tests replace it.
  std::function<CheckChoice(const std::vector<Finding>&, CheckStage)> check_results_step;
  // Checks the list before a write in `request`'s format; true when the write
  // may go on: no error nor warning, warnings the user accepted, or errors he
  // overrode twice.
  bool CheckBeforeWrite(const ExportRequest& request);
  // The check's findings under the window's current settings, and the tint.
  std::vector<Finding> RunCheck(const ExportRequest& request);
  // The request of the next write in `format`, from the window's fields:
  // the write and 检查 take the same one.
  ExportRequest CurrentRequest(ExportFormat format) const;
  // The format 检查 checks for: the last one written in this window, or the
  // 数电 workbook when 发票类型 is 增值税专用发票 (a choice only it carries).
  ExportFormat CheckFormat() const;
  // Selects the cell of a finding (row as the spreadsheet shows it), or the
  // buyer field of a finding about the buyer.
  void SelectFinding(int row, int field);
  // SelectFinding, and the window comes forward with that cell focused.
  void GoToFinding(int row, int field);

 Q_SIGNALS:
  // An import has begun: the commands are disabled and the progress_bar_ shows.
  void ImportStarted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void ShareSplitter();

 private:
  // --- controls: each has its historic name as its object name (findChild) ---
  QPushButton* import_button_ = nullptr;
  QLineEdit* workbook_path_edit_ = nullptr;
  QPushButton* template_button_ = nullptr;
  QPushButton* goods_import_button_ = nullptr;
  QPushButton* output_button_ = nullptr;
  QPushButton* shudian_button_ = nullptr;  // 生成数电导入表
  QLineEdit* output_path_edit_ = nullptr;
  QPushButton* help_button_ = nullptr;
  QPushButton* assign_button_ = nullptr;
  QCheckBox* loose_match_check_ = nullptr;  // 模糊匹配 for 自动赋码
  QPushButton* exit_button_ = nullptr;
  QPushButton* customers_button_ = nullptr;    // 客户管理
  QPushButton* check_button_ = nullptr;        // 检查
  QCheckBox* policy_columns_check_ = nullptr;  // 按表中优惠政策列开具

  QGroupBox* invoice_band_ = nullptr;
  BuyerNameBox* buyer_name_box_ = nullptr;
  QLineEdit* buyer_tax_number_edit_ = nullptr;
  QLineEdit* buyer_address_phone_edit_ = nullptr;
  QLineEdit* buyer_bank_account_edit_ = nullptr;
  QLineEdit* reviewer_edit_ = nullptr;
  QLineEdit* payee_edit_ = nullptr;
  QComboBox* limit_box_ = nullptr;
  QLineEdit* code_version_edit_ = nullptr;
  QComboBox* invoice_type_box_ = nullptr;  // 发票类型 of the 数电导入表
  QComboBox* taxpayer_box_ = nullptr;      // 纳税人类型: 一般纳税人, 小规模纳税人
  QLineEdit* gross_total_edit_ = nullptr;
  QLineEdit* net_total_edit_ = nullptr;
  QLineEdit* tax_total_edit_ = nullptr;

  QTabWidget* grid_tabs_ = nullptr;
  QScrollArea* groups_scroll_ = nullptr;  // buyer, settings, totals
  QSplitter* band_splitter_ = nullptr;    // those above, the grid below
  bool splitter_moved_ = false;           // the user moved the splitter: their share stays
  QTableView* sales_view_ = nullptr;
  QTableView* goods_view_ = nullptr;
  QListWidget* buyer_search_list_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;  // rows done while an import fills the list

  QStatusBar* status_bar_ = nullptr;
  QLabel* status_message_ = nullptr;
  QLabel* status_contact_ = nullptr;
  QLabel* status_link_ = nullptr;
  QLabel* status_catalogue_ = nullptr;  // shown while data.dll is missing

  // --- state ----------------------------------------------------------------
  QString read_folder_;
  QString write_folder_;
  QString edition_text_;
  QStringList customer_names_;
  std::optional<quint64> customer_stamp_;  // the directory's ChangeStamp the names were read at
  // The name and the three details that the last pick filled in; empty when
  // the fields do not come from a pick.
  QStringList picked_customer_;
  QString template_start_folder_;  // SaveMBDialog's folder, held for the run
  AppSettings settings_;

  Connection catalogue_db_;  // data.dll: the catalogue
  Connection library_db_;    // custom.dll: goods library and customers
  std::unique_ptr<CatalogueLookup> catalogue_lookup_;
  std::unique_ptr<CatalogueSearch> code_search_;  // loaded on the first search
  GoodsLibraryModel* goods_model_ = nullptr;

  // Runs the import on a worker thread while the window keeps handling its
  // events. False when the user stopped it.
  bool RunImportOnWorker(const ImportRequest& request, ImportResult& result);
  void FitColumns();
  void FitColumn(int field);
  // The buyer and invoice settings as the window shows them.
  InvoiceHeader CurrentHeader() const;
  void BuildSplitControls(QGroupBox* setup, QGroupBox* totals);
  // The seller (开票设置 → 销售方信息…), for the preview only.
  void BuildSellerControls();
  void EditSeller();
  void ShowSeller();
  void KeepSeller(SettingsToSave& values) const;
  SellerDetails CurrentSeller() const;
  void UpdateInvoiceCount();
  void ShowListLevel();

  // Opens where the user left the window, within the screen's free area.
  void PlaceWindow();
  // Keeps the progress_bar_ bar over the grid and the search list under the name box.
  void PlaceOverlays();
  // A further command button, in the next free column of the command band's row 0 or 1.
  void AddCommand(QWidget* command, int row);
  void BuildCommandBand(QWidget* parent);
  void BuildInvoiceBand(QWidget* parent);
  void BuildStatusBar();
  void SetTabOrder();
  void WireHandlers();
  void ApplyListSignals();
  void WireCodeSearch();
  void WireCodeEditing();
  void AddCustomerHooks();  // customers: the 客户管理 button and the name box's menu
  void AddCheckHooks();     // invoice: the 检查 button and the policy-columns box
  void AddBatchHooks();     // 批量开票: its button and its window
 public:
  // The 批量开票 window, once opened; it stays usable beside the main window.
  BatchDialog* OpenBatchDialog();
  ConvertOptions BatchDefaults() const;

 private:
  QPushButton* batch_button_ = nullptr;
  QPointer<BatchDialog> batch_dialog_;
  CheckChoice ShowCheckResults(const std::vector<Finding>& findings, CheckStage stage);
  // Puts 检查's list beside the window, or where it leaves the focused cell free.
  void PlaceCheckList();

  QWidget* command_band_ = nullptr;
  QGridLayout* commands_ = nullptr;
  QFormLayout* setup_form_ = nullptr;  // 开票设置: one row per setting
  QPushButton* seller_button_ = nullptr;

  Interaction& ui_;
  AppPaths paths_;
  DialogRunner dialogs_;
  SalesList sales_list_;
  SalesListModel* sales_model_ = nullptr;
  std::unique_ptr<CodeHistory> history_;
  UpdateChecker* update_checker_ = nullptr;
  CheckResultsDialog* check_dialog_ = nullptr;  // the one 检查 keeps open
  std::optional<ExportFormat> last_format_;     // of the last write begun here
  bool destroyed_ = false;
  QCheckBox* split_check_ = nullptr;   // 超限额拆分
  QSpinBox* max_lines_box_ = nullptr;  // lines per invoice, 0 for no cap
  QCheckBox* merge_check_ = nullptr;   // 合并相同商品行
  QLineEdit* remark_edit_ = nullptr;   // 备注
  bool MergeLines() const;
  QLabel* invoice_count_label_ = nullptr;
  QPushButton* preview_button_ = nullptr;
  std::function<void(QDialog&)> preview_hook_;
  CancelFlag import_cancel_{false};
  bool import_running_ = false;
  bool close_after_import_ = false;
};

}  // namespace tolvane
