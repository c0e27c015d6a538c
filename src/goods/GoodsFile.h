#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

#include "exportfile/ExportFile.h"
#include "store/Database.h"

namespace tolvane {

// The custom goods file that the invoicing software exports: a GBK text file
// whose first non-blank line holds the marker "{商品编码}" and names the field
// separator between double quotes, two lines that are skipped, then one goods
// record per line with up to 17 fields.

constexpr int kGoodsFieldCount = 17;

// Column k of ls_qyspbm / qyspbm for field k (from 0): BM, MC, JM, ...
QString GoodsColumnName(int field);
// Caption of field k in the preview: 自定义编码, 商品名称, ...
QString GoodsFieldCaption(int field);

QString GoodsMarker();          // {商品编码}
QString NotGoodsFileMessage();  // the header lacks the marker, or no readable lines
QString NoSeparatorMessage();   // the header names no separator

// Splits one record line at `separator` (SplitExportLine; SeparatorOf finds the
// separator in the header).
inline QStringList SplitGoodsLine(QStringView line, const QString& separator) {
  return SplitExportLine(line, separator);
}

// "insert into ls_qyspbm(BM,MC,...)values(?,?,...)" for `n` fields (1..17).
QString StagingInsertText(int n);

// How the reader talks to whoever shows its progress. Every member may be empty.
struct GoodsReadHooks {
  // The records are about to be staged: `records` rows, progress maximum
  // `maximum` (records - 1).
  std::function<void(int records, int maximum)> begin = {};
  // Record k (from 1) is about to be staged.
  std::function<void(int k)> progress = {};
  // Record k has been staged with these values (at most 17).
  std::function<void(int k, const QStringList& values)> staged = {};
  // The window may handle pending events now. A statement run meanwhile on the
  // same connection must call CommitPendingStaging first (the save does).
  std::function<void()> process_events = {};
  // Staging has ended, normally or by an error; called whenever begin was.
  std::function<void()> end = {};
};

struct GoodsReadOptions {
  // Events are handled before the first record and then whenever this much time
  // has passed.
  int events_interval_ms = 50;
  // When > 0, also every this many records (tests use 1).
  int events_every_records = 0;
  // The staged records are committed at the first event point after this much
  // time: often enough that a stopped reading keeps most of its work, rarely
  // enough that the disk's syncs do not dominate.
  int commit_interval_ms = 1000;
};

struct GoodsReadResult {
  enum Outcome {
    kNotGoodsFile,  // no marker, or nothing readable: NotGoodsFileMessage()
    kNoSeparator,   // NoSeparatorMessage()
    kNoRecords,     // fewer than three non-blank lines: staging emptied, nothing shown
    kRead,          // staging holds `records` rows
    kLineTooLong,   // a record line beyond the cap: nothing staged, staging as it was
    kNulByte,       // a NUL byte in line long_line: nothing staged, staging as it was
  };
  Outcome outcome = kNotGoodsFile;
  bool unreadable = false;  // kNotGoodsFile because the file could not be opened or read
  QString error_text;       // the system's reason when unreadable
  int records = 0;
  qint64 long_line = 0;     // kLineTooLong: the line's number in the file
  ExportLineIssues issues;  // kRead: doubtful lines, read all the same
  qint64 cut_names = 0;     // kRead: names cut to kMaxNameChars

  // The refusal to show, empty when there is none.
  QString Message() const;
  // After kRead: the doubtful lines to point out, empty when there are none.
  QString Warning() const;
};

// Commits the records that a reading paused in its event handling holds in
// an open transaction on `library`, so that a statement run from an event (the
// save) sees them and does not meet a transaction already open.
void CommitPendingStaging(Connection& library);

// Reads the custom goods file at `path` into ls_qyspbm through `library`:
// blank lines (nothing but characters <= 32) are dropped and the others kept
// as they are; a file that is not a goods file, or has a line beyond the cap,
// leaves the staging table as it was; otherwise the table is emptied and gets one row per record,
// with NULL in the columns a record does not reach. Records beyond 17 fields keep the first 17. The
// file is streamed, so its size costs no memory. Staging commits in batches (see GoodsReadOptions).
// A database error ends the reading with DbError; the records staged before it stay staged.
GoodsReadResult ReadCustomGoodsFile(Connection& library, const QString& path,
                                    const GoodsReadHooks& hooks = {},
                                    const GoodsReadOptions& options = {});

}  // namespace tolvane
