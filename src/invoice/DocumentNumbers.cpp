/*
 * Hands out invoice document numbers that do not repeat earlier ones: inside one write transaction
 * it reads the stored stamp, moves the current second past it when needed, and stores the new one.
 * It then formats count numbers from that second through DocumentNumber.
 */
#include "invoice/DocumentNumbers.h"

#include <QLocale>
#include <algorithm>

#include "invoice/Invoice.h"
#include "store/Database.h"

namespace tolvane {

namespace {

const QString kPattern = QStringLiteral("yyyyMMddHHmmss");

}  // namespace

std::vector<QString> TakeDocumentNumbers(Connection& library, const QDateTime& now, int count) {
  count = std::max(count, 1);
  Transaction transaction(library);
  // One row: the time of the last numbers handed out, as 14 digits.
  library.Exec(QStringLiteral("create table if not exists djh (last text not null)"));
  const QLocale c = QLocale::c();
  QDateTime time = now;
  // Milliseconds are dropped so the time compares on whole seconds with the stored stamp;
  // 10:00:05.700 after a stored 10:00:05 becomes 10:00:06.
  time.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  if (const auto last = library.QueryText(QStringLiteral("select max(last) from djh"))) {
    const QDateTime previous = c.toDateTime(*last, kPattern);
    if (previous.isValid() && time <= previous) time = previous.addSecs(1);
  }
  const QString stamp = c.toString(time, kPattern);
  // Deleting before inserting keeps the table at one row.
  library.Exec(QStringLiteral("delete from djh"));
  library.Exec(QStringLiteral("insert into djh (last) values (?)"), {stamp});
  transaction.Commit();
  std::vector<QString> numbers;
  numbers.reserve(size_t(count));
  for (int i = 0; i < count; ++i) numbers.push_back(DocumentNumber(time, i, count));
  return numbers;
}

std::vector<QString> TakeDocumentNumbers(const QString& library_path, const QDateTime& now,
                                         int count) {
  Connection library(library_path);
  return TakeDocumentNumbers(library, now, count);
}

}  // namespace tolvane
