/*
 * Reads the exported customer file into memory and saves its records into khxx. ReadCustomerFile
 * refuses a file over the size cap before any scanning, lets ScanExportFile find the marker and
 * separator, then reads the file a second time through ReadExportRecords, trimming names and tax
 * numbers and leaving out nameless records while the hooks report progress and may stop it.
 * ImportCustomers then writes the kept records in one transaction, updating names already stored
 * and inserting the rest. The two tables give each field position its khxx column and its caption.
 */
#include "customers/CustomerFile.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "base/Text.h"

namespace tolvane {

namespace {

// Indexed by field position in the file, so this order decides which column each record value is
// bound to.
const char* const kColumns[kCustomerFieldCount] = {"BM",   "MC",   "JM", "SH",   "DZDH",
                                                   "YHZH", "YJDZ", "BZ", "SFZJY"};

const char16_t* const kCaptions[kCustomerFieldCount] = {u"编码",     u"名称",     u"简码",
                                                        u"税号",     u"地址电话", u"银行账号",
                                                        u"邮件地址", u"备注",     u"身份证校验"};

// Keeps a 64-bit count within int for the hooks: a negative value gives 0, anything above INT_MAX
// gives INT_MAX.
int ClampToInt(qint64 v) { return int(std::clamp<qint64>(v, 0, INT_MAX)); }

QString NotCustomerFileMessage() {
  return QStringLiteral("文件格式不正确，请检查是否是开票软件中导出的客户编码文件！");
}

QString NoCustomerSeparatorMessage() {
  return QStringLiteral("文件格式不正确！请检查是否是从开票软件导出的客户编码文件！");
}

// "update khxx set BM=?,MC=?,... where MC=?" for the first `n` fields.
QString UpdateText(int n) {
  // Only the first n columns are set, so a record that reaches fewer fields leaves the rest of the
  // row as stored; n = 2 gives "update khxx set BM=?,MC=? where MC=?", with the name bound last as
  // parameter 3.
  QStringList sets;
  for (int i = 0; i < n; ++i) sets << CustomerColumnName(i) + QStringLiteral("=?");
  return QStringLiteral("update khxx set ") + sets.join(u',') + QStringLiteral(" where MC=?");
}

QString InsertText() {
  // All nine columns are inserted; the caller binds a value for each field position, whether or
  // not the record reaches it.
  QStringList columns;
  QStringList marks;
  for (int i = 0; i < kCustomerFieldCount; ++i) {
    columns << CustomerColumnName(i);
    marks << QStringLiteral("?");
  }
  return QStringLiteral("insert into khxx(") + columns.join(u',') + QStringLiteral(") values(") +
         marks.join(u',') + u')';
}

}  // namespace

QString CustomerColumnName(int field) {
  if (field < 0 || field >= kCustomerFieldCount) return {};
  return QString::fromLatin1(kColumns[field]);
}

QString CustomerFieldCaption(int field) {
  if (field < 0 || field >= kCustomerFieldCount) return {};
  return QString::fromUtf16(kCaptions[field]);
}

QString CustomerMarker() { return QStringLiteral("{客户编码}"); }

QString CustomerReadResult::Message() const {
  switch (outcome) {
    case kNotCustomerFile:
      return NotCustomerFileMessage();
    case kNoSeparator:
      return NoCustomerSeparatorMessage();
    case kLineTooLong:
      return LineTooLongMessage(long_line);
    case kTooLarge:
      return QStringLiteral("文件超过 %1 MB，不是开票软件导出的客户编码文件，未导入。")
          .arg(kMaxCustomerFileBytes >> 20);
    case kNulByte:
      return NulByteMessage(long_line);
    case kRead:
      break;
  }
  return {};
}

QString CustomerReadResult::Warning() const {
  QStringList parts;
  if (blank_names > 0) {
    parts << QStringLiteral("有 %1 条记录没有客户名称，已跳过。").arg(blank_names);
  }
  if (!issues.IsEmpty()) parts << issues.Message();
  if (cut_names > 0) parts << CutNamesWarning(cut_names);
  return parts.join(u'\n');
}

CustomerReadResult ReadCustomerFile(const QString& path, const CustomerReadHooks& hooks) {
  CustomerReadResult result;
  // Checked first: reading a huge file through only to refuse it takes long.
  if (QFileInfo(path).size() > kMaxCustomerFileBytes) {
    result.outcome = CustomerReadResult::kTooLarge;
    return result;
  }
  // Only after the scan passed is the NUL line looked at, so a missing marker or separator is
  // reported ahead of it.
  const ExportScan scan = ScanExportFile(path, CustomerMarker());
  result.unreadable = scan.unreadable;
  result.error_text = scan.error_text;
  switch (scan.outcome) {
    case ExportScan::kNoMarker:
      return result;
    case ExportScan::kNoSeparator:
      result.outcome = CustomerReadResult::kNoSeparator;
      return result;
    case ExportScan::kLineTooLong:
      result.outcome = CustomerReadResult::kLineTooLong;
      result.long_line = scan.long_line;
      return result;
    case ExportScan::kOk:
      break;
  }
  if (scan.nul_line > 0) {
    result.outcome = CustomerReadResult::kNulByte;
    result.long_line = scan.nul_line;
    return result;
  }
  // The scan's record count is an upper bound: nameless records are counted by the scan but later
  // left out.
  if (hooks.begin) hooks.begin(ClampToInt(scan.Records()));
  bool stopped = false;
  try {
    result.issues = ReadExportRecords(path, scan.separator, [&](qint64 k, qint64, QStringList& f) {
      // Once progress has returned false, the remaining callbacks do nothing, and the records kept
      // so far still end as kRead.
      if (stopped) return;
      // Extra fields are dropped before any trimming, so only the nine known fields are kept.
      if (f.size() > kCustomerFieldCount) f.resize(kCustomerFieldCount);
      if (f.size() > kCustomerNameField) {
        f[kCustomerNameField] = Trim(f[kCustomerNameField]);
        if (f[kCustomerNameField].size() > kMaxNameChars) {
          const QString cut = CutToChars(f[kCustomerNameField], kMaxNameChars);
          // Counted only when the cut really shortened the name.
          if (cut.size() != f[kCustomerNameField].size()) ++result.cut_names;
          f[kCustomerNameField] = cut;
        }
      }
      if (f.size() > kCustomerTaxNumberField) {
        f[kCustomerTaxNumberField] = Trim(f[kCustomerTaxNumberField]);
      }
      // A record too short to have a name field at all is counted as blank as well.
      if (f.size() <= kCustomerNameField || f[kCustomerNameField].isEmpty()) {
        ++result.blank_names;
      } else {
        result.records.Append(f);
      }
      if (hooks.progress && !hooks.progress(ClampToInt(k))) stopped = true;
    });
  } catch (const Error& e) {
    // The file changed or could not be read the second time.
    result = CustomerReadResult{};
    result.unreadable = true;
    result.error_text = e.Message();
    return result;
  }
  result.outcome = CustomerReadResult::kRead;
  return result;
}

CustomerImportResult ImportCustomers(Connection& library, const CustomerRecords& records,
                                     const std::function<void(int k)>& progress) {
  CustomerImportResult result;
  Transaction transaction(library);
  // One prepared update per field count, 0 to 9, made on first use and reused; the extra slot lets
  // index 9 fit.
  std::array<std::unique_ptr<Statement>, kCustomerFieldCount + 1> updates;
  Statement insert = library.Prepare(InsertText());
  // The names already stored, read once: a new customer then costs one
  // insert instead of a failed update and an insert.
  QSet<QString> known;
  {
    Statement names = library.Prepare(QStringLiteral("select MC from khxx where MC is not null"));
    while (names.Step()) known.insert(names.Text(0));
  }
  QSet<QString> seen;  // names saved by this import already
  seen.reserve(records.Count());
  for (int r = 0; r < records.Count(); ++r) {
    // Reports at records 0, 1000, 2000 and so on, with a last call for the full count after the
    // commit.
    if (progress && r % 1000 == 0) progress(r);
    const int n = records.Reach(r);
    const QString name = records.Value(r, kCustomerNameField).toString();
    // A name met again later in the file goes through the update, so the later record's fields
    // overwrite the earlier ones.
    if (known.contains(name) || seen.contains(name)) {
      auto& update = updates[size_t(n)];
      if (!update) update = std::make_unique<Statement>(library.Prepare(UpdateText(n)));
      update->Reset();
      for (int i = 0; i < n; ++i) update->BindText(i + 1, records.Value(r, i).toString());
      update->BindText(n + 1, name);
      update->Run();
      // A name is counted as updated only the first time it is seen in this import.
      if (!seen.contains(name)) {
        ++result.updated;
        known.remove(name);  // counted once, however often the file names it
        seen.insert(name);
      }
      continue;
    }
    insert.Reset();
    for (int i = 0; i < kCustomerFieldCount; ++i) {
      insert.BindText(i + 1, records.Value(r, i).toString());
    }
    insert.Run();
    seen.insert(name);
    ++result.added;
  }
  // An exception before this point skips the commit, so none of the writes above become permanent
  // here.
  transaction.Commit();
  if (progress) progress(records.Count());
  return result;
}

}  // namespace tolvane
