#pragma once

// Batch invoicing: many sales lists, each for its own buyer, through the
// steps of a single convert (workflow/ConvertWorkflow.h), into one file or
// one file per list.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "customers/CustomerDirectory.h"
#include "goods/RememberCodes.h"
#include "invoice/Check.h"
#include "invoice/Invoice.h"
#include "store/Catalogue.h"
#include "workflow/ConvertWorkflow.h"
#include "workflow/ExportOperation.h"
#include "workflow/Paths.h"

namespace tolvane {

// The workbooks of the inputs in order: a file as given, a folder's .xlsx and
// .xls files sorted by name (Excel's "~$" lock files left out). `error` names
// an input that is neither, or a folder without workbooks.
QStringList CollectBatchWorkbooks(const QStringList& inputs, QString* error);

// One row of the buyers map.
struct BuyerMapEntry {
  int row = 0;   // as the file numbers it, the header being row 1
  QString file;  // the workbook's file name, perhaps with a folder
  BuyerInfo buyer;
  QString remark;
  std::optional<PriceMode> mode;  // 含税: 是 / 否; none when the cell is empty
};

// The buyers map: a CSV file with a header row, in UTF-8 (with or without a
// byte order mark) or GBK. Columns are found by their header: 文件 and
// 购买方名称 are required; 纳税人识别号, 地址电话, 开户行及账号, 备注 and 含税
// may be there. Throws Error with the reason (a missing column, a bad 含税
// value, a file named twice, a file too large).
std::vector<BuyerMapEntry> ReadBuyerMap(const QString& path);

// The entry of `map` for `workbook`: an entry with a folder names the file by
// path (relative ones from `map_folder`), one without by file name alone.
const BuyerMapEntry* FindMapEntry(const std::vector<BuyerMapEntry>& map, const QString& workbook,
                                  const QString& map_folder);

// The customer whose name starts the workbook's base name, the longest such
// name winning (letter case ignored). `candidates` holds every customer of
// that longest length when more than one differs (the match is then none).
struct FileNameMatch {
  std::optional<BuyerInfo> buyer;
  QStringList candidates;
};
FileNameMatch MatchBuyerByFileName(const QString& workbook, const QList<BuyerInfo>& customers);

// The directory's row for `name` (trimmed): exactly that name, else the same
// name with letter case ignored.
std::optional<BuyerInfo> FindCustomer(const QList<BuyerInfo>& customers, const QString& name);

// What a batch is asked to do. `convert` holds the options every list shares
// (its buyer fields are not used; its mode is the default price mode).
struct BatchRequest {
  QStringList workbooks;
  ConvertOptions convert;
  std::vector<BuyerMapEntry> map;  // empty: buyers from the file names only
  QString map_folder;              // the map's folder, for entries with a folder
  QString output;                  // the file, or with `each` the folder
  bool each = false;               // one file per list
};

// One list of a batch, from reading to writing.
struct BatchList {
  enum class State {
    kReady,    // read, checked and prepared: its invoices will be written
    kLeftOut,  // `reason` says why
    kWritten,
    kNotWritten,  // prepared, but its file could not be written (`reason`)
  };
  QString workbook;
  InvoiceHeader header;
  PriceMode mode = PriceMode::TaxInclusive;
  QString buyer_source;   // 对照表, 文件名 or empty
  QString buyer_problem;  // why no buyer was found, when none was
  State state = State::kLeftOut;
  bool read = false;                // the list was read without errors
  std::shared_ptr<SalesList> list;  // as read, for checking it again
  QString reason;
  int lines = 0;
  std::vector<Finding> findings;
  QString import_errors;  // the import's row errors, CR LF kept
  bool over_limit = false;
  std::vector<Invoice> invoices;  // numbered by NumberBatch
  Amount net, tax, gross;         // of the invoices, else of the import
  std::vector<RememberedCode> hand_codes;
  QString output;  // the file it went into

  bool Included() const { return state == State::kReady || state == State::kWritten; }
};

// The steps of one list, in order. ResolveBatchBuyer finds its buyer and
// price mode; ReadBatchList reads it (again after the price mode changed);
// CheckBatchList checks and prepares it (again after the buyer changed).
void ResolveBatchBuyer(BatchList& item, const BatchRequest& request,
                       const QList<BuyerInfo>& customers);
void ReadBatchList(BatchList& item, const BatchRequest& request, const AppPaths& paths,
                   const CancelFlag* cancel = nullptr);
void CheckBatchList(BatchList& item, const BatchRequest& request, Connection& library,
                    const AppPaths& paths, CatalogueLookup* catalogue);
// The customer directory's customers, none when there is no library yet.
QList<BuyerInfo> DirectoryCustomers(const AppPaths& paths);

// Called before each list with its index, the count and the workbook, from
// either of the two threads that read the lists; once more at the end.
using BatchProgress = std::function<void(int done, int total, const QString& workbook)>;

// Reads, checks and prepares every list as a single convert would, without
// writing anything, two lists at a time; may run on a worker thread (it opens
// its own connections). The buyer comes from the map, else from the file name; the
// customer directory fills the fields the map leaves empty. Throws Cancelled
// when `cancel` is set.
std::vector<BatchList> PrepareBatch(const BatchRequest& request, const AppPaths& paths,
                                    const BatchProgress& progress = {},
                                    const CancelFlag* cancel = nullptr);

// The invoices of the included lists in list order, numbered in one go so
// that their document numbers are unique across the batch; each list's
// invoices get the same numbers.
// With `numbering_file` the numbers come from TakeDocumentNumbers, so that they
// never repeat one this program folder handed out before (throws Error when
// they cannot be had); without it from `document_time` alone.
std::vector<Invoice> NumberBatch(std::vector<BatchList>& lists, const QDateTime& document_time,
                                 const QString& numbering_file = QString());

// The file a list goes into with `each`: its workbook's base name in
// `folder`, with the format's ending; a name already in `taken` gets a
// number. Adds the name to `taken`.
QString EachOutputFile(const QString& workbook, const QString& folder, ExportFormat format,
                       QStringList& taken);

// Numbers and writes the included lists: one file (`request.output`), or one
// per list. Marks each list written or not; returns the whole batch's
// invoices as written (for a preview of them). `failure` gets the write error
// of the single file.
std::vector<Invoice> WriteBatch(const BatchRequest& request, std::vector<BatchList>& lists,
                                QString* failure);

// Saves the buyers of the written lists, as after a single write.
// `confirm_update` answers the "details changed" question; returns the
// failures' texts.
QStringList SaveBatchBuyers(const AppPaths& paths, const std::vector<BatchList>& lists,
                            const CustomerDirectory::ConfirmUpdate& confirm_update);

}  // namespace tolvane
