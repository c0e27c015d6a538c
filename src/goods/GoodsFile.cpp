/*
 * Turns the invoicing software's custom goods file into rows of the staging table ls_qyspbm, and
 * gives the texts that name its fields and its refusals. ReadCustomGoodsFile first scans the file
 * without touching the database and returns at once on any refusal. It then empties the staging
 * table and streams the records through a StagingWriter, all inside one transaction. Each record
 * is trimmed to 17 fields, has its name cut to kMaxNameChars, is inserted, may be copied into the
 * caller's GoodsRecords, and is reported as progress. The stop flag is polled before every record
 * and ends the walk by throwing StopReading.
 */
#include "goods/GoodsFile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace tolvane {

namespace {

// Parallel to kCaptions: entry k is the column of field k, in the order the file's fields come, so
// StagingInsertText with n fields names exactly the first n columns.
const char* const kColumns[kGoodsFieldCount] = {
    "BM",   "MC",      "JM",     "SPSM",     "SL",       "GGXH",   "JLDW",  "DJ",   "HSJBZ",
    "YCBZ", "ZWHZYQT", "SSFLBM", "SFXSYHZC", "SSFLBMMC", "SYZCLX", "LSLBS", "BMBBH"};

// Entry k is the preview caption of field k, in the same order as kColumns.
const char16_t* const kCaptions[kGoodsFieldCount] = {u"自定义编码",
                                                     u"商品名称",
                                                     u"简码",
                                                     u"商品税目",
                                                     u"税率",
                                                     u"规格型号",
                                                     u"计量单位",
                                                     u"单价",
                                                     u"含税价标志",
                                                     u"隐藏标志",
                                                     u"中外合作油气田",
                                                     u"税收分类编码",
                                                     u"是否享受优惠政策",
                                                     u"税收分类编码名称",
                                                     u"优惠政策类型",
                                                     u"零税率标识",
                                                     u"编码版本号"};

// Writes staged records with one prepared insert per field count, inside the
// reading's one transaction.
class StagingWriter {
 public:
  explicit StagingWriter(Connection& library) : library_(library) {}

  void Insert(const QStringList& values) {
    const int n = int(values.size());
    // The slot index is the record's field count. The callback caps records at kGoodsFieldCount
    // before calling, so the index stays within the kGoodsFieldCount + 1 slots. A slot is null
    // until the first record of that width, and its prepared statement is then reused for every
    // later record of that width.
    auto& statement = inserts_[size_t(n)];
    if (!statement) statement = std::make_unique<Statement>(library_.Prepare(StagingInsertText(n)));
    // Reset clears the previous run before the reused statement is bound again.
    statement->Reset();
    // Parameters count from 1; columns past the record's n fields are absent from the statement
    // and so get NULL.
    for (int i = 0; i < n; ++i) statement->BindText(i + 1, values.at(i));
    statement->Run();
  }

 private:
  Connection& library_;
  std::array<std::unique_ptr<Statement>, kGoodsFieldCount + 1> inserts_;
};

// Thrown from inside the record walk when the stop flag is seen.
struct StopReading {};

// Record counts are qint64 while the result holds an int; a count beyond INT_MAX reads as INT_MAX
// instead of wrapping.
int ClampToInt(qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); }

}  // namespace

QString GoodsColumnName(int field) {
  // An out-of-range field gives an empty string rather than reading past the table.
  if (field < 0 || field >= kGoodsFieldCount) return {};
  return QString::fromLatin1(kColumns[field]);
}

QString GoodsFieldCaption(int field) {
  if (field < 0 || field >= kGoodsFieldCount) return {};
  return QString::fromUtf16(kCaptions[field]);
}

QString GoodsMarker() { return QStringLiteral("{商品编码}"); }

QString NotGoodsFileMessage() {
  return QStringLiteral("文件格式不正确，请检查是否是开票软件中导出的自定义商品文件！");
}

QString NoSeparatorMessage() {
  return QStringLiteral("文件格式不正确！请检查是否是从【航天信息开票软件】导出的自定义商品文件！");
}

QString GoodsReadResult::Message() const {
  switch (outcome) {
    case kNotGoodsFile:
      return NotGoodsFileMessage();
    case kNoSeparator:
      return NoSeparatorMessage();
    case kLineTooLong:
      return LineTooLongMessage(long_line);
    case kNulByte:
      return NulByteMessage(long_line);
    case kStopped:
      return QStringLiteral("已停止读取，未导入任何商品。");
    // kRead and kNoRecords carry no refusal, so they give an empty message.
    default:
      return {};
  }
}

QString GoodsReadResult::Warning() const {
  QStringList parts;
  // The doubtful lines come first and the cut-names count second, one per line; with neither the
  // result is empty.
  if (!issues.IsEmpty()) parts << issues.Message();
  if (cut_names > 0) parts << CutNamesWarning(cut_names);
  return parts.join(u'\n');
}

QString StagingInsertText(int n) {
  // Example: n = 3 gives "insert into ls_qyspbm(BM,MC,JM)values(?,?,?)"; n = 0 is treated as 1 and
  // n = 20 as 17.
  n = std::clamp(n, 1, kGoodsFieldCount);
  QStringList columns;
  QStringList marks;
  for (int i = 0; i < n; ++i) {
    columns << GoodsColumnName(i);
    marks << QStringLiteral("?");
  }
  return QStringLiteral("insert into ls_qyspbm(") + columns.join(u',') +
         QStringLiteral(")values(") + marks.join(u',') + u')';
}

GoodsReadResult ReadCustomGoodsFile(Connection& library, const QString& path,
                                    const GoodsReadControl& control) {
  GoodsReadResult result;
  // A null stop pointer means the reading can never be stopped.
  const auto stopped = [&control] { return control.stop && control.stop->load(); };
  if (stopped()) {
    result.outcome = GoodsReadResult::kStopped;
    return result;
  }
  // The scan reads the whole file before the database is touched, so every refusal below returns
  // with the staging table unchanged.
  const ExportScan scan = ScanExportFile(path, GoodsMarker());
  result.unreadable = scan.unreadable;
  result.error_text = scan.error_text;
  switch (scan.outcome) {
    case ExportScan::kNoMarker:
      // A missing marker keeps the default outcome kNotGoodsFile.
      return result;
    case ExportScan::kNoSeparator:
      result.outcome = GoodsReadResult::kNoSeparator;
      return result;
    case ExportScan::kLineTooLong:
      result.outcome = GoodsReadResult::kLineTooLong;
      result.long_line = scan.long_line;
      return result;
    case ExportScan::kOk:
      break;
  }
  // A NUL byte is refused even when the scan otherwise passed; long_line then holds the number of
  // the line with the NUL.
  if (scan.nul_line > 0) {
    result.outcome = GoodsReadResult::kNulByte;
    result.long_line = scan.nul_line;
    return result;
  }

  // The emptying and the records form one change: whatever ends the reading
  // early (the stop flag, an error) rolls it back, so that a later save never
  // copies half a file into the library.
  Transaction transaction(library);
  library.Exec(QStringLiteral("delete from ls_qyspbm"));
  // The header and the two skipped lines take three non-blank lines, so fewer means no records;
  // the emptied table is still committed.
  if (scan.non_blank < 3) {
    transaction.Commit();
    result.outcome = GoodsReadResult::kNoRecords;
    return result;
  }
  const qint64 record_count = scan.Records();
  // The first report, 0 done, comes before any record is staged.
  if (control.progress) control.progress(0, record_count);

  StagingWriter writer(library);
  qint64 records = 0;
  try {
    result.issues =
        ReadExportRecords(path, scan.separator, [&](qint64 k, qint64, QStringList& values) {
          // Throwing unwinds out of ReadExportRecords from inside its callback; it is caught
          // below.
          if (stopped()) throw StopReading();
          if (values.size() > kGoodsFieldCount) values.resize(kGoodsFieldCount);
          // Field 1 is the name (MC); it counts as cut only when CutToChars actually shortened it.
          if (values.size() > 1 && values[1].size() > kMaxNameChars) {
            const QString cut = CutToChars(values[1], kMaxNameChars);
            if (cut.size() != values[1].size()) ++result.cut_names;
            values[1] = cut;
          }
          writer.Insert(values);
          if (control.records) control.records->Append(values);
          // Keeps the last number reported, which becomes the result's record count.
          records = k;
          if (control.progress) control.progress(k, record_count);
        });
  } catch (const StopReading&) {
    if (control.records) control.records->Clear();
    // A fresh result is returned, so no issues or cut counts from the abandoned records reach the
    // caller.
    GoodsReadResult stopped_result;
    stopped_result.outcome = GoodsReadResult::kStopped;
    return stopped_result;  // the transaction rolls back
  }
  transaction.Commit();
  result.outcome = GoodsReadResult::kRead;
  result.records = ClampToInt(records);
  return result;
}

}  // namespace tolvane
