// tolvane-cli catalogue lookup CODE: the name of a tax classification code.
// tolvane-cli catalogue search WORDS [--limit N]: the best matching codes.
#include <QFileInfo>

#include "base/Text.h"
#include "cli/Cli.h"
#include "cli/Usage.h"
#include "store/Catalogue.h"
#include "store/CatalogueSearch.h"

namespace tolvane::cli {

namespace {

// kDefaultLimit is the number of search hits shown when --limit is absent; kKeywordsShown is how
// many keywords each hit lists.
constexpr int kDefaultLimit = 20;
constexpr int kKeywordsShown = 3;

// The taxable name and the facts are asked for only when the code has a name. A database error
// gives kUsage, naming the catalogue file; an unknown code gives kRefused. The note reads 税率不大于0
// when there is no taxable name, or 新编码 when the code is taxable but not in_32.
int Lookup(Connection& catalogue, const AppPaths& paths, const QString& typed) {
  CatalogueLookup lookup(catalogue);
  const QString code = Trim(typed);
  std::optional<QString> name;
  std::optional<QString> taxable;
  CodeFacts facts;
  try {
    name = lookup.NameOf(code);
    if (name) {
      taxable = lookup.NameOfTaxable(code);
      facts = lookup.Facts(code);
    }
  } catch (const DbError& e) {
    Err(paths.CatalogueFile() + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  if (!name) {
    Err(QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！"));
    return kRefused;
  }
  QString note;
  if (!taxable) {
    note = QStringLiteral("\t(税率不大于0)");
  } else if (!facts.in_32) {
    note = QStringLiteral("\t(新编码，税率自定)");
  }
  Out(code + u'\t' + *name + note);
  return kOk;
}

int Search(Connection& catalogue, const AppPaths& paths, const QString& words, int limit) {
  std::optional<CatalogueSearch> search;
  try {
    search = CatalogueSearch::Load(catalogue);
  } catch (const DbError& e) {
    Err(paths.CatalogueFile() + QStringLiteral(": ") + e.Message());
    return kUsage;
  }
  // Each hit prints one row of code, name, rates, short name, up to three keywords joined by 、 and
  // the notes joined by ；.
  const std::vector<SearchHit> hits = search->Find(words, limit);
  if (hits.empty()) {
    Err(QStringLiteral("未找到与 \"") + words + QStringLiteral("\" 相符的税收分类编码！"));
    return kRefused;
  }
  for (const SearchHit& hit : hits) {
    const CatalogueEntry& e = *hit.entry;
    Out(QStringList{e.code, e.name, RatesText(e.rates), e.short_name,
                    e.keywords.mid(0, kKeywordsShown).join(u'、'), e.Notes().join(u'；')}
            .join(u'\t'));
  }
  return kOk;
}

}  // namespace

int RunCatalogue(const QStringList& args) {
  const auto options =
      Options::Parse(args, {QStringLiteral("--home"), QStringLiteral("--limit")}, {});
  // When parsing failed, there are no positionals, so neither verb matches and usage is printed
  // before `options` is dereferenced below.
  const QStringList positional = options ? options->Positional() : QStringList();
  const QString verb = positional.value(0);
  bool limit_ok = true;
  int limit = kDefaultLimit;
  // --limit must be a positive integer. A bad value fails only search, since lookup refuses
  // --limit altogether.
  if (options && options->Has(QStringLiteral("--limit"))) {
    limit = options->Value(QStringLiteral("--limit")).toInt(&limit_ok);
    limit_ok = limit_ok && limit > 0;
  }
  const bool lookup = verb == QStringLiteral("lookup") && positional.size() == 2 &&
                      !options->Has(QStringLiteral("--limit"));
  // Every positional after the verb forms the query: "search 小麦 粉" searches for "小麦 粉".
  const bool search = verb == QStringLiteral("search") && positional.size() >= 2 && limit_ok;
  if (!lookup && !search) {
    Err(UsageOf(QStringLiteral("catalogue")));
    return kUsage;
  }
  const AppPaths paths = ResolvePaths(*options);
  // Both only read: opening a missing file would leave an empty data.dll
  // behind in the program folder.
  if (!QFileInfo(paths.CatalogueFile()).isFile()) {
    Err(QStringLiteral("找不到文件 %1").arg(paths.CatalogueFile()));
    return kUsage;
  }
  Connection catalogue(paths.CatalogueFile());
  if (lookup) return Lookup(catalogue, paths, positional.at(1));
  return Search(catalogue, paths, positional.mid(1).join(u' '), limit);
}

}  // namespace tolvane::cli
