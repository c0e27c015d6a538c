#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

#include "exportfile/ExportFile.h"
#include "store/Database.h"

namespace tolvane {

// The customer file that the invoicing software exports (客户编码): the export
// layout with the marker "{客户编码}" and one customer per record, with up to
// nine fields that are the columns BM, MC, JM, SH, DZDH, YHZH, YJDZ, BZ, SFZJY
// of khxx in that order.

constexpr int kCustomerFieldCount = 9;
// The records of a file are held in memory for the preview and the import,
// so the file's size is capped: some 100 bytes a customer, a million fit.
constexpr qint64 kMaxCustomerFileBytes = qint64(128) << 20;
constexpr int kCustomerNameField = 1;
constexpr int kCustomerTaxNumberField = 3;

QString CustomerColumnName(int field);    // BM, MC, JM, ...
QString CustomerFieldCaption(int field);  // 编码, 名称, 简码, ...
QString CustomerMarker();                 // {客户编码}

// Records read from a customer file (ExportRecords), nine fields each.
class CustomerRecords : public ExportRecords {
 public:
  CustomerRecords() : ExportRecords(kCustomerFieldCount) {}
};

struct CustomerReadResult {
  enum Outcome {
    kNotCustomerFile,  // no marker, or nothing readable
    kNoSeparator,
    kLineTooLong,
    kTooLarge,  // beyond kMaxCustomerFileBytes
    kNulByte,   // a NUL byte in line long_line
    kRead,
  };
  Outcome outcome = kNotCustomerFile;
  bool unreadable = false;
  QString error_text;
  qint64 long_line = 0;
  CustomerRecords records;
  int blank_names = 0;   // records left out for want of a name
  qint64 cut_names = 0;  // names cut to kMaxNameChars
  ExportLineIssues issues;

  // Why the file was refused; empty after kRead.
  QString Message() const;
  // After kRead: records left out and doubtful lines, empty when there are none.
  QString Warning() const;
};

struct CustomerReadHooks {
  // The records are about to be read: `records` of them at most.
  std::function<void(int records)> begin = {};
  // Record k (from 1) has been read. Returning false stops the reading; the
  // result then holds the records read so far.
  std::function<bool(int k)> progress = {};
};

// Reads the customer file at `path`. Names and tax numbers are trimmed
// (characters <= U+0020 at both ends); a record whose name is then empty is
// left out and counted. Fields beyond nine are dropped. Nothing is written.
CustomerReadResult ReadCustomerFile(const QString& path, const CustomerReadHooks& hooks = {});

struct CustomerImportResult {
  int added = 0;    // new names
  int updated = 0;  // names that were in the directory before
};

// Saves the records into khxx in one transaction: a customer whose name is
// in the directory (exactly, as stored) has the file's fields replaced, all
// rows of that name; a new name is added, with empty text for the fields its
// record does not reach. A name that occurs twice in the file is saved once,
// the later record's fields winning. On any error nothing is changed and
// DbError is thrown. `progress(k)` is called every so many records.
CustomerImportResult ImportCustomers(Connection& library, const CustomerRecords& records,
                                     const std::function<void(int k)>& progress = {});

}  // namespace tolvane
