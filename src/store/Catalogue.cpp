#include "store/Catalogue.h"

#include <QFileInfo>
#include <QStringList>
#include <array>
#include <memory>
#include <mutex>

#include <sqlite3.h>

#include "base/Platform.h"
#include "store/CatalogueBuilder.h"
#include "store/Schema.h"

namespace tolvane {

namespace {
// A code of the 2026 list that ssflbm lacks; ?1 is the code both times.
const char* const kOnly2026 =
    "select SPMC from ssflbm_2026 where SPBM = ? and not exists (select 1 from ssflbm where "
    "SPBM = ?1)";

std::optional<QString> FirstName(Statement& s, const QString& code) {
  s.Bind({code});
  std::optional<QString> name;
  if (s.Step()) name = s.Text(0);
  s.Reset();
  return name;
}
}  // namespace

QString RatesText(const QList<double>& rates) {
  QStringList parts;
  for (double rate : rates) parts << QString::number(rate * 100, 'g', 6) + u'%';
  return parts.join(u'、');
}

QList<double> ParseRatesText(const QString& text) {
  QList<double> rates;
  for (QString part : text.split(u'、', Qt::SkipEmptyParts)) {
    part = part.trimmed();
    if (!part.endsWith(u'%')) continue;
    bool ok = false;
    const double percent = part.chopped(1).toDouble(&ok);
    if (ok) rates << percent / 100;  // 13 / 100 is the nearest double to 0.13
  }
  return rates;
}

Statement& CatalogueLookup::Prepared(std::unique_ptr<Statement>& slot, const QString& sql) {
  if (!slot) slot = std::make_unique<Statement>(catalogue_.Prepare(sql));
  return *slot;
}

bool CatalogueLookup::Has2026Tables() {
  // A data.dll of an older build has ssflbm only; it still names its own codes.
  if (!has_2026_) {
    has_2026_ = TableExists(catalogue_, QLatin1String(kCodes2026Table)) &&
                TableExists(catalogue_, QLatin1String(kMultirateTable));
  }
  return *has_2026_;
}

const CatalogueLookup::Tables* CatalogueLookup::Loaded(int queries) {
  if (tables_ || load_tried_) return tables_.get();
  queries_ += queries;
  const bool due = queries_ >= kQueriesBeforeLoading;
  // Tables another lookup read of the same file are taken at once.
  if (!due && cache_checked_) return nullptr;
  cache_checked_ = true;
  if (due) load_tried_ = true;
  // The file as it is now, so that a catalogue replaced since is read again:
  // its identity, size and time of change as the system gives them (no local
  // time conversion, which is not safe on two threads at once).
  const QString path = QFileInfo(catalogue_.Path()).absoluteFilePath();
  const std::optional<std::array<qint64, 5>> found = platform::FileStamp(path);
  if (!found) return nullptr;
  const std::array<qint64, 5> stamp = *found;
  struct Last {
    QString path;
    std::array<qint64, 5> stamp{};
    std::shared_ptr<const Tables> tables;
  };
  static std::mutex mutex;
  // Never destroyed: freeing thousands of strings at exit only delays it.
  static Last& last = *new Last;
  // Under the lock, so that lookups on two threads read the file once.
  const std::lock_guard lock(mutex);
  if (last.tables && last.path == path && last.stamp == stamp) {
    tables_ = last.tables;
    return tables_.get();
  }
  if (!due) return nullptr;
  tables_ = Load();
  if (tables_) last = {path, stamp, tables_};
  return tables_.get();
}

void CatalogueLookup::ReadAhead(const QString& path) {
  try {
    Connection connection(path);
    CatalogueLookup lookup(connection);
    lookup.ExpectMany();
    lookup.Loaded(0);
  } catch (const Error&) {
  }
}

std::shared_ptr<const CatalogueLookup::Tables> CatalogueLookup::Load() {
  const bool has_2026 = Has2026Tables();
  // A code compares as text in the queries; a table with other codes in it
  // keeps its queries.
  QString odd_codes = QStringLiteral("select count(*) from ssflbm where typeof(SPBM) <> 'text'");
  if (has_2026) {
    odd_codes += QStringLiteral(
        " union all select count(*) from ssflbm_2026 where typeof(SPBM) <> 'text'"
        " union all select count(*) from ssflbm_dsl where typeof(SPBM) <> 'text'");
  }
  {
    Statement check = catalogue_.Prepare(odd_codes);
    while (check.Step()) {
      if (check.Text(0) != QStringLiteral("0")) return {};
    }
  }
  auto tables = std::make_shared<Tables>();
  // In rowid order the first row of a code is the one its query finds first.
  Statement rows = catalogue_.Prepare(QStringLiteral(
      "select SPBM, SPMC, SL, HZX, SL > 0 from ssflbm where SPBM is not null order by rowid"));
  while (rows.Step()) {
    const QString code = rows.Text(0);
    const bool first = !tables->ssflbm.contains(code);
    const bool first_taxable = rows.Utf8(4) == "1" && !tables->taxable_names.contains(code);
    if (!first && !first_taxable) continue;
    // One copy of the name serves both tables.
    const QString name = rows.Text(1);
    if (first) {
      Row32 row;
      row.name = name;
      if (!rows.IsNull(2)) row.rate = rows.Text(2).toDouble();
      row.heading = rows.Utf8(3) == "Y";
      tables->ssflbm.emplace(code, std::move(row));
    }
    if (first_taxable) tables->taxable_names.emplace(code, name);
  }
  if (has_2026) {
    const auto first_of = [this](const QString& sql, TextMap<QString>& into) {
      Statement s = catalogue_.Prepare(sql);
      while (s.Step()) into.try_emplace(s.Text(0), s.Text(1));
    };
    first_of(
        QStringLiteral("select SPBM, SPMC from ssflbm_2026 where SPBM is not null order by rowid"),
        tables->names_2026);
    first_of(QStringLiteral(
                 "select SPBM, SL_SOURCE from ssflbm_dsl where SPBM is not null order by rowid"),
             tables->multirate);
  }
  // The engine's cache has served its purpose: every answer is in memory now.
  sqlite3_db_release_memory(catalogue_.Handle());
  return tables;
}

std::optional<QString> CatalogueLookup::NameOf(const QString& code) {
  if (const Tables* t = Loaded(1)) {
    if (const auto it = t->ssflbm.find(code); it != t->ssflbm.end()) return it->second.name;
    if (!Has2026Tables()) return std::nullopt;
    if (const auto it = t->names_2026.find(code); it != t->names_2026.end()) return it->second;
    return std::nullopt;
  }
  auto name =
      FirstName(Prepared(by_code_, QStringLiteral("select SPMC from ssflbm where SPBM = ?")), code);
  if (name || !Has2026Tables()) return name;
  return FirstName(Prepared(only_2026_, QString::fromLatin1(kOnly2026)), code);
}

std::optional<QString> CatalogueLookup::NameOfTaxable(const QString& code) {
  if (const Tables* t = Loaded(1)) {
    if (const auto it = t->taxable_names.find(code); it != t->taxable_names.end()) {
      return it->second;
    }
    if (!Has2026Tables() || t->ssflbm.contains(code)) return std::nullopt;
    if (const auto it = t->names_2026.find(code); it != t->names_2026.end()) return it->second;
    return std::nullopt;
  }
  auto name = FirstName(
      Prepared(by_taxable_code_, QStringLiteral("select SPMC from ssflbm where SL>0 and SPBM = ?")),
      code);
  if (name || !Has2026Tables()) return name;
  // A 32.0 code without a rate (a heading, a 0 % code) stays refused.
  return FirstName(Prepared(only_2026_, QString::fromLatin1(kOnly2026)), code);
}

CodeFacts CatalogueLookup::Facts(const QString& code) {
  CodeFacts facts;
  if (const Tables* t = Loaded(3)) {
    if (const auto it = t->ssflbm.find(code); it != t->ssflbm.end()) {
      facts.in_32 = true;
      facts.name = it->second.name;
      if (it->second.rate) facts.rates << *it->second.rate;
      facts.heading = it->second.heading;
    }
    if (!Has2026Tables()) return facts;
    if (const auto it = t->names_2026.find(code); it != t->names_2026.end()) {
      facts.in_2026 = true;
      facts.name_2026 = it->second;
      if (!facts.in_32) facts.name = it->second;
    }
    if (const auto it = t->multirate.find(code); it != t->multirate.end()) {
      const QList<double> rates = ParseRatesText(it->second);
      if (!rates.isEmpty()) facts.rates = rates;
    }
    return facts;
  }
  Statement& s =
      Prepared(facts_32_, QStringLiteral("select SPMC, SL, HZX from ssflbm where SPBM = ?"));
  s.Bind({code});
  if (s.Step()) {
    facts.in_32 = true;
    facts.name = s.Text(0);
    if (!s.IsNull(1)) facts.rates << s.Text(1).toDouble();
    facts.heading = s.Text(2) == QStringLiteral("Y");
  }
  s.Reset();
  if (!Has2026Tables()) return facts;
  Statement& listed =
      Prepared(in_2026_, QStringLiteral("select SPMC from ssflbm_2026 where SPBM = ?"));
  if (const auto name = FirstName(listed, code)) {
    facts.in_2026 = true;
    facts.name_2026 = *name;
    if (!facts.in_32) facts.name = *name;
  }
  Statement& several =
      Prepared(multirate_, QStringLiteral("select SL_SOURCE from ssflbm_dsl where SPBM = ?"));
  if (const auto text = FirstName(several, code)) {
    const QList<double> rates = ParseRatesText(*text);
    if (!rates.isEmpty()) facts.rates = rates;
  }
  return facts;
}

}  // namespace tolvane
