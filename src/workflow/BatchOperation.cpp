/*
 * Runs a batch conversion of many sales workbooks into invoice files. A buyer map in CSV form, or
 * the customer directory matched against each file name, supplies each workbook's buyer.
 * PrepareBatch handles every workbook on up to two threads: for each one it resolves the buyer,
 * then reads the list, then checks it and prepares invoices, and records the result in that
 * workbook's own BatchList slot. NumberBatch gives all included invoices one shared run of
 * document numbers, which WriteBatch keeps when it writes one combined file or one file per
 * workbook. SaveBatchBuyers then stores the buyers and hand-entered codes of the lists that were
 * written.
 */
#include "workflow/BatchOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "base/Codec.h"
#include "base/Error.h"
#include "base/Text.h"
#include "goods/CodeAssignment.h"
#include "invoice/DocumentNumbers.h"
#include "store/Catalogue.h"
#include "store/Database.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

bool IsWorkbookName(const QString& name) {
  return name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
         name.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive);
}

// A map far beyond any seller's customers is not a map.
constexpr qint64 kMaxMapBytes = 16 * 1024 * 1024;
// Counts data rows only: the header line is allowed on top of this.
constexpr int kMaxMapRows = 100000;

// A leading UTF-8 byte-order mark is dropped. Otherwise a strict, stateless UTF-8 decode is tried,
// and any decoding error sends the raw bytes to the GB18030 decoder instead.
QString DecodeMap(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  // Not UTF-8: the GBK a spreadsheet program saves on a Chinese system.
  return DecodeGb18030(bytes);
}

// The records of CSV text: fields separated by commas, quoted fields may hold
// commas, quotes (doubled) and line breaks.
std::vector<QStringList> ParseCsv(const QString& text) {
  // `any` records whether the current line has started a field, whether quoted or through a comma.
  // Because of it, a line holding only `""` or `,` still produces a record, while a truly empty
  // line produces an empty record.
  std::vector<QStringList> records;
  QStringList record;
  QString field;
  bool quoted = false;
  bool any = false;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text.at(i + 1) == u'"') {
          field += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == u'"') {
      quoted = true;
      any = true;
    } else if (c == u',') {
      record << field;
      field.clear();
      any = true;
    } else if (c == u'\r' || c == u'\n') {
      // A CRLF pair counts as one line break. A lone CR or LF also ends a record.
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
      if (any || !field.isEmpty()) {
        record << field;
        records.push_back(record);
      } else {
        records.push_back({});  // an empty line keeps the numbering
      }
      record.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  // The last line needs no trailing break. Text that ends in a break adds no extra empty record.
  if (any || !field.isEmpty()) {
    record << field;
    records.push_back(record);
  }
  return records;
}

// Backslashes become slashes and `.` or `..` parts are resolved, so `a\.\b.xlsx` and `a/b.xlsx`
// compare equal.
QString NormalPath(const QString& path) {
  return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QString CaseFolded(const QString& text) { return text.toCaseFolded(); }

// Adds one total of every invoice; `total` is a member function pointer such as
// &Invoice::NetTotal.
Amount SumOf(const std::vector<Invoice>& invoices, Amount (Invoice::*total)() const) {
  Amount sum;
  for (const Invoice& invoice : invoices) sum += (invoice.*total)();
  return sum;
}

// Reports the total number of errors together with only the first error's place and text. It
// returns an empty string when there are no errors.
QString ErrorsReason(const std::vector<Finding>& findings) {
  const int errors = CountLevel(findings, Finding::Level::kError);
  for (const Finding& f : findings) {
    if (f.level != Finding::Level::kError) continue;
    QString text =
        QStringLiteral("检查发现%1处错误（%2：%3）").arg(errors).arg(PlaceName(f), f.text);
    return text;
  }
  return QString();
}

}  // namespace

// Exact equality on trimmed names is tried first, across the whole list, and only after that a
// case-folded match. The first customer in list order wins each pass.
std::optional<BuyerInfo> FindCustomer(const QList<BuyerInfo>& customers, const QString& name) {
  const QString trimmed = Trim(name);
  for (const BuyerInfo& b : customers) {
    if (Trim(b.name) == trimmed) return b;
  }
  const QString folded = CaseFolded(trimmed);
  for (const BuyerInfo& b : customers) {
    if (CaseFolded(Trim(b.name)) == folded) return b;
  }
  return std::nullopt;
}

// Folders are expanded to the workbooks they contain, sorted by name without regard to case. Files
// named directly are kept whatever their ending.
QStringList CollectBatchWorkbooks(const QStringList& inputs, QString* error) {
  QStringList workbooks;
  for (const QString& input : inputs) {
    const QFileInfo info(input);
    if (info.isDir()) {
      const QStringList names =
          QDir(input).entryList({QStringLiteral("*.xlsx"), QStringLiteral("*.xls")},
                                QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
      int found = 0;
      for (const QString& name : names) {
        // Names starting with "~$" are skipped, and each name's ending is checked again after the
        // wildcard filter.
        if (name.startsWith(QStringLiteral("~$")) || !IsWorkbookName(name)) continue;
        workbooks << QDir(input).filePath(name);
        ++found;
      }
      // With no `error` out-parameter, an empty folder is skipped and the scan goes on. A path
      // that is neither file nor folder still ends the scan with an empty list.
      if (found == 0 && error) {
        *error = QStringLiteral("文件夹中没有Excel表（.xlsx或.xls）：%1").arg(input);
        return {};
      }
    } else if (info.isFile()) {
      workbooks << input;
    } else {
      if (error) *error = QStringLiteral("找不到Excel表：%1").arg(input);
      return {};
    }
  }
  return workbooks;
}

std::vector<BuyerMapEntry> ReadBuyerMap(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(QStringLiteral("无法打开购买方对照表：%1（%2）").arg(path, file.errorString()));
  }
  // The size cap is checked before reading, so a huge file is never loaded into memory.
  if (file.size() > kMaxMapBytes) {
    throw Error(QStringLiteral("购买方对照表太大（超过16MB），不是对照表：%1").arg(path));
  }
  const std::vector<QStringList> records = ParseCsv(DecodeMap(file.readAll()));
  // An empty first line counts as a missing header too.
  if (records.empty() || records.front().isEmpty()) {
    throw Error(QStringLiteral("购买方对照表是空的，第一行应为表头：%1").arg(path));
  }
  // `records` includes the header, hence the +1: at most 100001 records pass.
  if (int(records.size()) > kMaxMapRows + 1) {
    throw Error(QStringLiteral("购买方对照表超过%1行：%2").arg(kMaxMapRows).arg(path));
  }
  QStringList header;
  // Header names are trimmed, and columns are located by exact name. Only "文件" and "购买方名称" are
  // required; any other column may be absent, in which case its index is -1 and `cell` returns an
  // empty string.
  for (const QString& name : records.front()) header << Trim(name);
  const auto column = [&](const char* name) {
    return int(header.indexOf(QString::fromUtf8(name)));
  };
  const int file_col = column("文件");
  const int name_col = column("购买方名称");
  QStringList missing;
  if (file_col < 0) missing << QStringLiteral("文件");
  if (name_col < 0) missing << QStringLiteral("购买方名称");
  if (!missing.isEmpty()) {
    throw Error(
        QStringLiteral("购买方对照表缺少“%1”列（第一行是表头，必须有“文件”和“购买方名称”两列）：%2")
            .arg(missing.join(QStringLiteral("”和“")), path));
  }
  const int tax_col = column("纳税人识别号");
  const int address_col = column("地址电话");
  const int bank_col = column("开户行及账号");
  const int remark_col = column("备注");
  const int mode_col = column("含税");

  std::vector<BuyerMapEntry> entries;
  for (size_t r = 1; r < records.size(); ++r) {
    const QStringList& fields = records[r];
    const auto cell = [&](int col) {
      return col >= 0 && col < fields.size() ? Trim(fields[col]) : QString();
    };
    BuyerMapEntry entry;
    entry.row = int(r) + 1;
    entry.file = cell(file_col);
    // A record whose fields are all blank is skipped quietly. A record with other content but no
    // file name is an error.
    if (entry.file.isEmpty()) {
      bool blank = true;
      for (const QString& f : fields) blank = blank && IsBlank(f);
      if (blank) continue;
      throw Error(QStringLiteral("购买方对照表第%1行没有填“文件”。").arg(entry.row));
    }
    entry.buyer.name = cell(name_col);
    entry.buyer.tax_number = cell(tax_col);
    entry.buyer.address_phone = cell(address_col);
    entry.buyer.bank_account = cell(bank_col);
    entry.remark = cell(remark_col);
    const QString mode = cell(mode_col);
    // An empty 含税 cell leaves `mode` unset, so the request's own price mode applies to that
    // workbook.
    if (mode == u"是") {
      entry.mode = PriceMode::TaxInclusive;
    } else if (mode == u"否") {
      entry.mode = PriceMode::TaxExclusive;
    } else if (!mode.isEmpty()) {
      throw Error(QStringLiteral("购买方对照表第%1行的“含税”只能填“是”或“否”：%2")
                      .arg(entry.row)
                      .arg(mode));
    }
    // Duplicates are compared after path normalisation and without regard to case, so `A.xlsx` and
    // `.\a.xlsx` clash. Each new row is checked against every earlier row.
    for (const BuyerMapEntry& earlier : entries) {
      if (NormalPath(earlier.file).compare(NormalPath(entry.file), Qt::CaseInsensitive) == 0) {
        throw Error(QStringLiteral("购买方对照表第%1行与第%2行是同一个文件：%3")
                        .arg(entry.row)
                        .arg(earlier.row)
                        .arg(entry.file));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

const BuyerMapEntry* FindMapEntry(const std::vector<BuyerMapEntry>& map, const QString& workbook,
                                  const QString& map_folder) {
  const QFileInfo info(workbook);
  const QString absolute = NormalPath(info.absoluteFilePath());
  for (const BuyerMapEntry& entry : map) {
    const QString file = NormalPath(entry.file);
    // An entry containing a slash is a path, resolved against the map's folder unless it is
    // absolute, and compared case-sensitively with the workbook's absolute path. A bare name
    // matches the workbook's file name in any case. The first matching entry is returned.
    if (file.contains(u'/')) {
      const QString named = NormalPath(QDir(map_folder).absoluteFilePath(file));
      if (named == absolute) return &entry;
    } else if (file.compare(info.fileName(), Qt::CaseInsensitive) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

FileNameMatch MatchBuyerByFileName(const QString& workbook, const QList<BuyerInfo>& customers) {
  const QString base = CaseFolded(QFileInfo(workbook).completeBaseName());
  FileNameMatch match;
  qsizetype longest = 0;
  QList<BuyerInfo> best;
  for (const BuyerInfo& customer : customers) {
    const QString name = CaseFolded(Trim(customer.name));
    // Only names that are a case-folded prefix of the base name are considered, and shorter ones
    // are skipped once a longer one has been found. For customers "Acme" and "Acme Trading", the
    // file "acme trading-march.xlsx" picks "Acme Trading" because it is 12 characters against 4.
    if (name.isEmpty() || name.size() < longest || !base.startsWith(name)) continue;
    if (name.size() > longest) {
      longest = name.size();
      best.clear();
    }
    // A name stored twice with the same details is one customer.
    const bool same = std::any_of(best.begin(), best.end(), [&](const BuyerInfo& b) {
      // This comparison is exact and does not trim or fold case, so "ACME" and "Acme" stored
      // separately remain two candidates.
      return b.name == customer.name && b.tax_number == customer.tax_number &&
             b.address_phone == customer.address_phone && b.bank_account == customer.bank_account;
    });
    if (!same) best << customer;
  }
  // No match leaves both buyer and candidates empty. A tie between different customers gives
  // candidates and no buyer.
  if (best.size() == 1) {
    match.buyer = best.front();
  } else {
    for (const BuyerInfo& b : best) match.candidates << b.name;
  }
  return match;
}

namespace {

// The request's shared options are copied with this workbook's own header and price mode, which
// ResolveBatchBuyer has set. The output path is cleared.
ConvertOptions ListOptions(const BatchRequest& request, const BatchList& item) {
  ConvertOptions convert = request.convert;
  convert.workbook = item.workbook;
  convert.output.clear();
  convert.header = item.header;
  convert.mode = item.mode;
  return convert;
}

}  // namespace

void ResolveBatchBuyer(BatchList& item, const BatchRequest& request,
                       const QList<BuyerInfo>& customers) {
  // The header and price mode are reset from the request first, so resolving the same item again
  // does not carry over an earlier map entry's remark or mode.
  item.header = request.convert.header;
  item.mode = request.convert.mode;
  item.buyer_source.clear();
  item.buyer_problem.clear();
  // The buyer: the map, else the file name; the directory fills the rest.
  BuyerInfo buyer;
  if (const BuyerMapEntry* entry = FindMapEntry(request.map, item.workbook, request.map_folder)) {
    buyer = entry->buyer;
    item.buyer_source = QStringLiteral("对照表");
    if (IsBlank(buyer.name)) {
      item.buyer_problem =
          QStringLiteral("没有购买方：购买方对照表第%1行没有填购买方名称").arg(entry->row);
    }
    if (entry->mode) item.mode = *entry->mode;
    if (!entry->remark.isEmpty()) item.header.Remark = entry->remark;
    // The directory only fills fields the map left empty. A tax number written in the map always
    // wins.
    if (const auto known = FindCustomer(customers, buyer.name)) {
      if (buyer.tax_number.isEmpty()) buyer.tax_number = known->tax_number;
      if (buyer.address_phone.isEmpty()) buyer.address_phone = known->address_phone;
      if (buyer.bank_account.isEmpty()) buyer.bank_account = known->bank_account;
    }
  } else {
    const FileNameMatch match = MatchBuyerByFileName(item.workbook, customers);
    if (match.buyer) {
      buyer = *match.buyer;
      item.buyer_source = QStringLiteral("文件名");
    } else if (!match.candidates.isEmpty()) {
      item.buyer_problem = QStringLiteral(
                               "没有购买方：文件名同时对应客户目录中的%1个同样长的名称（%2），"
                               "请在购买方对照表中指定")
                               .arg(match.candidates.size())
                               .arg(match.candidates.join(QStringLiteral("、")));
    }
  }
  // This covers a map entry with no name, which already set its own problem and is not
  // overwritten, and a file name that matched nothing at all.
  if (IsBlank(buyer.name) && item.buyer_problem.isEmpty()) {
    item.buyer_problem =
        request.map.empty()
            ? QStringLiteral("没有购买方：文件名不以客户目录中的客户名称开头")
            : QStringLiteral("没有购买方：对照表中没有此文件，文件名也不以客户名称开头");
  }
  item.header.BuyerName = buyer.name;
  item.header.TaxNumber = buyer.tax_number;
  item.header.AddressPhone = buyer.address_phone;
  item.header.BankAccount = buyer.bank_account;
}

void ReadBatchList(BatchList& item, const BatchRequest& request, const AppPaths& paths,
                   const CancelFlag* cancel) {
  // The item starts as left out and unread. Only a read with no failure, warning or cell error
  // sets `read`, which CheckBatchList requires.
  item.state = BatchList::State::kLeftOut;
  item.read = false;
  item.reason.clear();
  item.import_errors.clear();
  item.lines = 0;
  item.net = item.tax = item.gross = Amount();
  item.list = std::make_shared<SalesList>();
  const ConvertOptions convert = ListOptions(request, item);
  SetConvertLimit(*item.list, convert);
  ImportResult imported;
  // ListOptions takes the header and mode from the item, so ResolveBatchBuyer must have run before
  // this.
  ImportForConvert(convert, paths, *item.list, imported, {}, cancel);
  if (imported.status == ImportResult::Status::kReadFailed) {
    item.reason = imported.read_error;
    return;
  }
  if (imported.status == ImportResult::Status::kWarning) {
    item.reason = imported.outcome.warning;
    return;
  }
  item.lines = item.list->LineCount();
  item.net = imported.outcome.net;
  item.tax = imported.outcome.tax;
  item.gross = imported.outcome.gross;
  item.over_limit = imported.outcome.over_limit;
  // One error gives "row N has an error". Several give the first error's row together with the
  // count.
  if (!imported.outcome.errors.isEmpty()) {
    item.import_errors = imported.outcome.errors;
    item.reason = imported.outcome.error_count > 1
                      ? QStringLiteral("第%1行等%2处单元格有错误")
                            .arg(imported.outcome.error_row)
                            .arg(imported.outcome.error_count)
                      : QStringLiteral("第%1行有错误").arg(imported.outcome.error_row);
    return;
  }
  item.read = true;
}

void CheckBatchList(BatchList& item, const BatchRequest& request, Connection& library,
                    const AppPaths& paths, CatalogueLookup* catalogue) {
  // Earlier findings, invoices and codes are cleared even when the list was not read, so a list
  // re-checked after a failed read shows nothing stale.
  item.findings.clear();
  item.invoices.clear();
  item.hand_codes.clear();
  if (!item.read) return;
  item.state = BatchList::State::kLeftOut;
  item.reason.clear();
  // With no buyer name the list is left out before any code assignment or checking, and the
  // problem ResolveBatchBuyer recorded is shown as the reason.
  if (IsBlank(item.header.BuyerName)) {
    item.reason = item.buyer_problem.isEmpty() ? QStringLiteral("没有购买方") : item.buyer_problem;
    return;
  }
  const ConvertOptions convert = ListOptions(request, item);
  SalesList& list = *item.list;
  const SplitOptions split = ConvertSplit(convert, list);
  if (convert.assign_codes) AssignCodes(library, paths.program_folder, list);
  const ExportRequest export_request = ConvertExportRequest(convert, split);
  item.findings = CheckExport(list, export_request, catalogue);
  // Errors leave the list out unless the request forces the conversion; warnings never do.
  if (HasLevel(item.findings, Finding::Level::kError) && !convert.force) {
    item.reason = ErrorsReason(item.findings);
    return;
  }
  PreparedInvoices prepared =
      PrepareInvoices(list, convert.header, SplitFor(export_request), convert.document_time,
                      convert.use_policy_columns, convert.merge_lines);
  if (auto* failure = std::get_if<InvoiceFileOutcome>(&prepared)) {
    item.reason = failure->message;
    return;
  }
  item.invoices = std::move(std::get<std::vector<Invoice>>(prepared));
  // The totals are recomputed from the prepared invoices, replacing the ones the import reported.
  item.net = SumOf(item.invoices, &Invoice::NetTotal);
  item.tax = SumOf(item.invoices, &Invoice::TaxTotal);
  item.gross = SumOf(item.invoices, &Invoice::GrossTotal);
  if (convert.remember_codes) item.hand_codes = HandCodes(list);
  item.state = BatchList::State::kReady;
}

QList<BuyerInfo> DirectoryCustomers(const AppPaths& paths) {
  // Without a library file there are no customers. The file is only opened when it exists.
  if (!QFileInfo(paths.LibraryFile()).isFile()) return {};
  Connection library(paths.LibraryFile());
  EnsureCustomerTable(library);
  return CustomerDirectory(library).All();
}

std::vector<BatchList> PrepareBatch(const BatchRequest& request, const AppPaths& paths,
                                    const BatchProgress& progress, const CancelFlag* cancel) {
  const QList<BuyerInfo> customers = DirectoryCustomers(paths);
  {
    Connection library(paths.LibraryFile());
    // This check runs before any worker starts, so a missing goods library fails the whole batch
    // at once.
    if (request.convert.assign_codes && !GoodsLibraryExists(library)) {
      throw Error(NoGoodsLibraryMessage());
    }
  }
  const int total = int(request.workbooks.size());
  std::vector<BatchList> lists(static_cast<size_t>(total));
  // The lists are independent: two threads take them in turn, each with its
  // own connections; every list lands in its own place, so the order holds.
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failures[2];
  // Each worker opens its own library and catalogue connections and claims the next unclaimed
  // index atomically, so every workbook is handled exactly once. Any exception is stored in this
  // worker's slot and raises `stop`, which makes the other worker throw Cancelled at its next
  // index.
  const auto work = [&](int worker) {
    try {
      Connection library(paths.LibraryFile());
      Connection catalogue_connection(paths.CatalogueFile());
      CatalogueLookup catalogue(catalogue_connection);
      for (int index = next.fetch_add(1); index < total; index = next.fetch_add(1)) {
        if (stop.load() || (cancel && cancel->load())) throw Cancelled();
        // The callback may be called from both threads at once and with indices out of order, so
        // it must be thread-safe.
        if (progress) progress(index, total, request.workbooks.at(index));
        BatchList& item = lists[size_t(index)];
        item.workbook = request.workbooks.at(index);
        ResolveBatchBuyer(item, request, customers);
        ReadBatchList(item, request, paths, cancel);
        CheckBatchList(item, request, library, paths, &catalogue);
      }
    } catch (...) {
      failures[worker] = std::current_exception();
      stop.store(true);
    }
  };
  std::thread second;
  // A single workbook is handled on the calling thread alone.
  if (total > 1) {
    try {
      second = std::thread(work, 1);
    } catch (const std::system_error&) {
      // No thread to spare: this one takes every list.
    }
  }
  work(0);
  if (second.joinable()) second.join();
  // A real failure wins over the stop it caused in the other thread.
  for (const std::exception_ptr& failure : failures) {
    if (!failure) continue;
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
    }
  }
  // Reached only when every stored failure was a Cancelled.
  if (failures[0] || failures[1]) throw Cancelled();
  if (progress) progress(total, total, QString());
  return lists;
}

std::vector<Invoice> NumberBatch(std::vector<BatchList>& lists, const QDateTime& document_time,
                                 const QString& numbering_file) {
  std::vector<Invoice> all;
  // Invoices are gathered in list order, and the copy-back loop below walks the same lists in the
  // same order. Both loops rely on Included() giving the same answer both times.
  for (const BatchList& item : lists) {
    if (item.Included()) all.insert(all.end(), item.invoices.begin(), item.invoices.end());
  }
  // One numbering for the whole batch, so that no two invoices share a number.
  if (numbering_file.isEmpty() || all.empty()) {
    NumberInvoices(all, document_time);
  } else {
    NumberInvoices(all, TakeDocumentNumbers(numbering_file, document_time, int(all.size())));
  }
  size_t next = 0;
  for (BatchList& item : lists) {
    if (!item.Included()) continue;
    for (Invoice& invoice : item.invoices) invoice.document_number = all[next++].document_number;
  }
  return all;
}

QString EachOutputFile(const QString& workbook, const QString& folder, ExportFormat format,
                       QStringList& taken) {
  const QString ending =
      format == ExportFormat::kShudian ? QStringLiteral("-数电.xlsx") : QStringLiteral(".xml");
  const QString base = QFileInfo(workbook).completeBaseName();
  QString name = base + ending;
  // Only names already handed out in this batch are checked, without regard to case, and the first
  // free suffix is used. Two "a.xlsx" from different folders give "a.xml" and "a(2).xml".
  for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n) {
    name = QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(ending);
  }
  taken << name;
  return QDir(folder).filePath(name);
}

std::vector<Invoice> WriteBatch(const BatchRequest& request, std::vector<BatchList>& lists,
                                QString* failure) {
  std::vector<Invoice> all;
  // A numbering failure marks every included list as not written and returns no invoices, so
  // nothing is written at all.
  try {
    all = NumberBatch(lists, request.convert.document_time, request.convert.numbering_file);
  } catch (const Error& e) {
    const QString message = QStringLiteral("无法取得不重复的单据号，未生成文件：") + e.Message();
    if (failure) *failure = message;
    for (BatchList& item : lists) {
      if (!item.Included()) continue;
      item.state = BatchList::State::kNotWritten;
      item.reason = message;
    }
    return {};
  }
  // The invoices were split and prepared already, so no split options are passed again.
  ExportRequest export_request = ConvertExportRequest(request.convert, SplitOptions{});
  // The batch is numbered already, as one: the writes keep those numbers.
  export_request.numbering_file.clear();
  // In combined mode every included list shares one file, so all of them get that file's single
  // outcome. With nothing included, no file is written.
  if (!request.each) {
    if (all.empty()) return all;
    export_request.path = request.output;
    const InvoiceFileOutcome written = WritePreparedInvoices(all, export_request);
    const bool ok = written.kind == InvoiceFileOutcome::Kind::kWritten;
    if (!ok && failure) *failure = written.message;
    for (BatchList& item : lists) {
      if (!item.Included()) continue;
      item.state = ok ? BatchList::State::kWritten : BatchList::State::kNotWritten;
      item.output = request.output;
      if (!ok) item.reason = written.message;
    }
    return all;
  }
  QStringList taken;
  for (BatchList& item : lists) {
    if (!item.Included()) continue;
    // In per-workbook mode each file succeeds or fails on its own, and `failure` is left
    // untouched.
    export_request.path =
        EachOutputFile(item.workbook, request.output, request.convert.format, taken);
    const InvoiceFileOutcome written = WritePreparedInvoices(item.invoices, export_request);
    item.output = export_request.path;
    if (written.kind == InvoiceFileOutcome::Kind::kWritten) {
      item.state = BatchList::State::kWritten;
    } else {
      item.state = BatchList::State::kNotWritten;
      item.reason = written.message;
    }
  }
  return all;
}

QStringList SaveBatchBuyers(const AppPaths& paths, const std::vector<BatchList>& lists,
                            const CustomerDirectory::ConfirmUpdate& confirm_update) {
  QStringList failures;
  Connection library(paths.LibraryFile());
  for (const BatchList& item : lists) {
    // Only lists whose file was written have their buyer and codes saved. A failing list is
    // recorded by workbook name and the rest still go on.
    if (item.state != BatchList::State::kWritten) continue;
    try {
      SaveConvertBuyer(library, item.header, confirm_update);
      if (!item.hand_codes.empty()) RememberCodes(library, item.hand_codes);
    } catch (const Error& e) {
      failures << QStringLiteral("%1：%2").arg(FileNamePart(item.workbook), e.Message());
    }
  }
  return failures;
}

}  // namespace tolvane
