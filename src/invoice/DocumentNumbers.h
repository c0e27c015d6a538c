#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace tolvane {

class Connection;

// Hands out the document numbers (Djh, 发票流水号) of `count` invoices written
// at `now`, in the time pattern of DocumentNumber: the time alone for one
// invoice, the time followed by -01, -02, ... for several. The time is the
// second after the last one handed out from `library` (custom.dll of the
// program folder) when the clock gives that second or an earlier one, so no
// number repeats one given before, by this process or another: the last time
// is read and moved on in one write transaction. Throws DbError.
std::vector<QString> TakeDocumentNumbers(Connection& library, const QDateTime& now, int count);

// The same for the database file at `library_path`.
std::vector<QString> TakeDocumentNumbers(const QString& library_path, const QDateTime& now,
                                         int count);

}  // namespace tolvane
