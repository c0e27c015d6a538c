/*
 * Gives each code used on the invoices its catalogue short name, falling back through the code's
 * parents. The distinct non-empty codes are gathered first, and one prepared statement is rebound
 * per code. The `known` cache remembers answers, empty ones included, so a parent shared by many
 * codes is asked once. Any database error discards every name found so far.
 */
#include "workflow/ShortNames.h"

#include <set>

#include "base/Text.h"
#include "store/Database.h"

namespace tolvane {

std::vector<QString> ParentCodes(const QString& code) {
  std::vector<QString> parents;
  // Only 19-digit codes have parents; any other length gives none.
  if (code.size() != 19) return parents;
  // Levels: one digit, then pairs (1 05 02 01 01 00 ...).
  for (qsizetype kept = 17; kept >= 1; kept -= 2) {
    // Example: for 1050201010000000000, kept 9 rebuilds the code itself and is skipped; kept 7, 5,
    // 3 and 1 then give 1050201…, 10502…, 105… and 1… padded with zeros.
    const QString parent = code.left(kept) + QString(19 - kept, u'0');
    // A middle level of "00" makes two steps yield the same parent, as 10100… does for kept 5 and
    // 3, so only the first is kept.
    if (parent != code && (parents.empty() || parents.back() != parent)) {
      parents.push_back(parent);
    }
  }
  return parents;
}

std::map<QString, QString> CatalogueShortNames(const QString& catalogue_file,
                                               const std::vector<Invoice>& invoices) {
  std::set<QString> codes;
  for (const Invoice& invoice : invoices) {
    for (const InvoiceLine& line : invoice.lines) {
      if (!line.code.isEmpty()) codes.insert(line.code);
    }
  }
  std::map<QString, QString> names;
  // No codes means the catalogue is not opened at all.
  if (codes.empty()) return names;
  try {
    // Read-only access is enough, since the catalogue is only queried.
    Connection catalogue(catalogue_file, Connection::Access::kReadOnly);
    Statement query = catalogue.Prepare(
        QStringLiteral("select JC from ssflbm where SPBM=?1 and JC is not null and JC<>''"));
    std::map<QString, QString> known;  // every code asked, with its short name or empty
    const auto short_name = [&](const QString& code) {
      const auto found = known.find(code);
      if (found != known.end()) return found->second;
      query.Bind({code});
      // A code with no row, or only a blank short name, is cached as empty.
      const QString name = query.Step() ? Trim(query.Text(0)) : QString();
      known.emplace(code, name);
      return name;
    };
    for (const QString& code : codes) {
      QString name = short_name(code);
      for (const QString& parent : ParentCodes(code)) {
        // The loop stops at the nearest parent that has a name, so a nearer level always wins.
        if (!name.isEmpty()) break;
        name = short_name(parent);
      }
      if (!name.isEmpty()) names.emplace(code, name);
    }
  } catch (const DbError&) {
    // Partial results are dropped, so the names print without any prefix rather than with only
    // some.
    names.clear();
  }
  return names;
}

}  // namespace tolvane
