#include "store/Catalogue.h"

#include <QStringList>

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

std::optional<QString> CatalogueLookup::NameOf(const QString& code) {
  auto name =
      FirstName(Prepared(by_code_, QStringLiteral("select SPMC from ssflbm where SPBM = ?")), code);
  if (name || !Has2026Tables()) return name;
  return FirstName(Prepared(only_2026_, QString::fromLatin1(kOnly2026)), code);
}

std::optional<QString> CatalogueLookup::NameOfTaxable(const QString& code) {
  auto name = FirstName(
      Prepared(by_taxable_code_, QStringLiteral("select SPMC from ssflbm where SL>0 and SPBM = ?")),
      code);
  if (name || !Has2026Tables()) return name;
  // A 32.0 code without a rate (a heading, a 0 % code) stays refused.
  return FirstName(Prepared(only_2026_, QString::fromLatin1(kOnly2026)), code);
}

CodeFacts CatalogueLookup::Facts(const QString& code) {
  CodeFacts facts;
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
