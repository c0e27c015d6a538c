#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace tolvane {

// The text files that the invoicing software exports (custom goods, customers)
// share one layout: GBK text; blank lines (nothing but characters <= 32) do not
// count; the first non-blank line holds a marker such as "{商品编码}" and names
// the field separator between double quotes; the next two non-blank lines are
// not looked at; every further non-blank line is one record. A line ends at a
// line feed, a carriage return, or both together.

// The records of a file, all in one text buffer, so that a large file costs
// little more than its text. Every record has `fields` values; a record that
// did not reach a field holds it as missing (empty), and remembers its reach.
class ExportRecords {
 public:
  explicit ExportRecords(int fields) : fields_(fields) {}
  // Values beyond the record's field count are ignored.
  void Append(const QStringList& values);
  int Count() const { return int(reach_.size()); }
  int Fields() const { return fields_; }
  // Empty for a field the record did not reach, or out of range.
  QStringView Value(int record, int field) const;
  // How many fields record `record` reached.
  int Reach(int record) const { return reach_[size_t(record)]; }
  void Clear();

 private:
  int fields_;
  QString text_;
  std::vector<qsizetype> ends_;  // per record, where each of its values ends
  std::vector<unsigned char> reach_;
};

// The longest line accepted, in bytes. Real records are a few hundred bytes;
// the cap keeps a damaged or hostile file from costing unbounded memory.
constexpr qsizetype kMaxExportLineBytes = qsizetype(8) << 20;

// The characters of `header` that stand between double quotes, several quoted
// stretches joined.
QString SeparatorOf(const QString& header);

// Splits one record line at `separator`. A value may be enclosed in double
// quotes, inside which the separator is plain text; a quote closes only when the
// separator follows it, so a quoted value that ends the line keeps its closing
// quote. A line ending in the separator has an empty last value. An empty
// separator splits nothing.
QStringList SplitExportLine(QStringView line, const QString& separator);

// What the first pass over a file found.
struct ExportScan {
  enum Outcome {
    kNoMarker,     // no marker in the first non-blank line, or no such line
    kNoSeparator,  // the header names no separator
    kLineTooLong,  // a line beyond the header exceeds kMaxExportLineBytes
    kOk,
  };
  Outcome outcome = kNoMarker;
  bool unreadable = false;  // kNoMarker because the file could not be opened or read
  QString error_text;       // the system's reason when unreadable
  qint64 non_blank = 0;     // non-blank lines, header included
  qint64 long_line = 0;     // kLineTooLong: that line's number in the file (from 1)
  qint64 nul_line = 0;      // the first line holding a NUL byte (from 1), 0 when none
  QString separator;

  qint64 Records() const { return non_blank > 3 ? non_blank - 3 : 0; }
};

// Reads the file at `path` once, streamed, and checks its header for `marker`.
// A header line longer than the cap is no header: kNoMarker.
ExportScan ScanExportFile(const QString& path, const QString& marker);

// Lines of the records whose bytes are doubtful. Such a record is still read:
// the rest of the file is usually sound, and the user is told which lines to
// check. At most kMaxListed line numbers are kept of each kind.
struct ExportLineIssues {
  static constexpr int kMaxListed = 10;
  QList<qint64> bad_bytes;  // bytes that are no GBK character, read as U+FFFD
  qint64 bad_bytes_count = 0;
  QList<qint64> swallowed;  // a lead byte took a separator character as its second byte
  qint64 swallowed_count = 0;

  bool IsEmpty() const { return bad_bytes_count == 0 && swallowed_count == 0; }
  // The warning for the user, empty when there is nothing to say.
  QString Message() const;
};

// The message for a line beyond the cap.
QString LineTooLongMessage(qint64 line);
// The message for a NUL byte: the invoicing software writes none, and the
// database would keep it as part of a name nobody can see or type.
QString NulByteMessage(qint64 line);

// The longest name the tables keep (MC is VARCHAR(255) in qyspbm and khxx).
constexpr int kMaxNameChars = 255;
// The warning for `count` names cut to kMaxNameChars; empty for 0.
QString CutNamesWarning(qint64 count);
// The first `chars` characters of `text`, a surrogate pair never split.
QString CutToChars(const QString& text, int chars);

// What a doubtful character in the bytes of one line is, if any.
enum class GbkLineCheck { kClean, kBadBytes, kSwallowedSeparator };
GbkLineCheck CheckGbkLine(QByteArrayView line, QStringView separator);

// Second pass: calls `record(k, line, fields)` for every record, k counting the
// records from 1, `line` its line number in the file. `fields` may be changed
// by the callee. Errors raised by `record` pass through. A read error, or a
// line beyond the cap (the file changed since the scan), throws Error.
ExportLineIssues ReadExportRecords(
    const QString& path, const QString& separator,
    const std::function<void(qint64 k, qint64 line, QStringList& fields)>& record);

}  // namespace tolvane
