#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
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

// The records of a goods file (ExportRecords), 17 fields each.
class GoodsRecords : public ExportRecords {
 public:
  GoodsRecords() : ExportRecords(kGoodsFieldCount) {}
};

// What the caller of a reading may see and do while it runs; every member may
// be empty. Nothing here knows of a window: a worker thread reports its
// progress through it, a command line its signals.
struct GoodsReadControl {
  // `done` of `records` records have been staged: 0 before the first, then
  // after each one. Called on the reading thread.
  std::function<void(qint64 done, qint64 records)> progress = {};
  // Once set (from any thread), the reading ends before its next record with
  // kStopped, and the staging table is as it was.
  const std::atomic<bool>* stop = nullptr;
  // Receives a copy of every record staged (the preview's rows).
  GoodsRecords* records = nullptr;
};

struct GoodsReadResult {
  enum Outcome {
    kNotGoodsFile,  // no marker, or nothing readable: NotGoodsFileMessage()
    kNoSeparator,   // NoSeparatorMessage()
    kNoRecords,     // fewer than three non-blank lines: staging emptied, nothing shown
    kRead,          // staging holds `records` rows
    kLineTooLong,   // a record line beyond the cap: nothing staged, staging as it was
    kNulByte,       // a NUL byte in line long_line: nothing staged, staging as it was
    kStopped,       // the stop flag was set: nothing staged, staging as it was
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

// Reads the custom goods file at `path` into ls_qyspbm through `library`:
// blank lines (nothing but characters <= 32) are dropped and the others kept
// as they are; a file that is not a goods file, or has a line beyond the cap,
// leaves the staging table as it was; otherwise the table is emptied and gets
// one row per record, with NULL in the columns a record does not reach.
// Records beyond 17 fields keep the first 17. The file is streamed, so its size
// costs no memory (unless `control.records` collects it). The emptying and
// every record run in one transaction: a stopped reading, or a database error
// (DbError, thrown), leaves the staging table as it was.
GoodsReadResult ReadCustomGoodsFile(Connection& library, const QString& path,
                                    const GoodsReadControl& control = {});

}  // namespace tolvane
