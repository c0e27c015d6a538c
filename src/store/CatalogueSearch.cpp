#include "store/CatalogueSearch.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <tuple>

#include "store/Catalogue.h"
#include "store/CatalogueBuilder.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

// Joins the two names of a renamed code so that either one matches as a name;
// no query contains it once blanks have split the words.
constexpr char16_t kNameSeparator = u'\n';

bool IsDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// A code is 19 digits: one for the first level, then two per level.
constexpr qsizetype kCodeDigits = 19;
// The deepest codes of the classification itself have 15 significant digits;
// only the 2026 list's brand and model codes go further.
constexpr qsizetype kClassificationDigits = 15;
// A neighbour shares at least the first two levels: sharing only 货物 or
// 服务 is no kinship.
constexpr qsizetype kNearestLevelDigits = 3;

// Rounds a count of leading digits down to a whole level.
qsizetype WholeLevels(qsizetype digits) { return digits <= 0 ? 0 : digits - (digits + 1) % 2; }

// The levels a code actually uses: trailing zeros dropped, rounded up to a
// whole level (1100000000000000000 is 110, not 11).
QString SignificantLevels(const QString& code) {
  qsizetype n = code.size();
  while (n > 1 && code.at(n - 1) == u'0') --n;
  if (n % 2 == 0 && n < code.size()) ++n;
  return code.left(n);
}

qsizetype CommonLevels(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  qsizetype k = 0;
  while (k < n && a.at(k) == b.at(k)) ++k;
  return WholeLevels(k);
}

}  // namespace

QString FoldWidthAndCase(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) {
      c = QChar(char16_t(u - 0xFF01 + 0x21));
    } else if (u == 0x3000) {
      c = QChar(u' ');
    }
  }
  return out.toCaseFolded();
}

bool CatalogueEntry::ProductLevel() const {
  return Only2026() && SignificantLevels(code).size() > kClassificationDigits;
}

QStringList CatalogueEntry::Notes() const {
  QStringList notes;
  if (heading) notes << QStringLiteral("汇总项");
  if (MaybeWithdrawn()) notes << QStringLiteral("可能已停用");
  if (Only2026()) notes << QStringLiteral("新编码，税率自定");
  if (!name_2026.isEmpty()) notes << QStringLiteral("新名称：") + name_2026;
  return notes;
}

CatalogueSearch::CatalogueSearch(std::vector<CatalogueEntry> entries)
    : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(),
            [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.code < b.code; });
  Fold();
}

CatalogueSearch CatalogueSearch::Load(Connection& catalogue) {
  CatalogueSearch search;
  QHash<QString, size_t> at;
  {
    Statement s = catalogue.Prepare(
        QStringLiteral("select SPBM, SPMC, SL, JC, SM, HZX, GJZ from ssflbm order by SPBM"));
    while (s.Step()) {
      CatalogueEntry e;
      e.code = s.Text(0);
      if (at.contains(e.code)) continue;  // the first row of a code is the one look-ups take
      e.name = s.Text(1);
      if (!s.IsNull(2)) e.rates << s.Text(2).toDouble();
      e.short_name = s.Text(3);
      e.description = s.Text(4);
      e.heading = s.Text(5) == QStringLiteral("Y");
      e.keywords = s.Text(6).split(u'、', Qt::SkipEmptyParts);
      e.in_32 = true;
      at.insert(e.code, search.entries_.size());
      search.entries_.push_back(std::move(e));
    }
  }
  if (TableExists(catalogue, QLatin1String(kCodes2026Table))) {
    Statement s =
        catalogue.Prepare(QStringLiteral("select SPBM, SPMC from ssflbm_2026 order by SPBM"));
    while (s.Step()) {
      const QString code = s.Text(0);
      const auto known = at.constFind(code);
      if (known != at.cend()) {
        CatalogueEntry& e = search.entries_[*known];
        e.in_2026 = true;
        if (s.Text(1) != e.name) e.name_2026 = s.Text(1);
        continue;
      }
      CatalogueEntry e;
      e.code = code;
      e.name = s.Text(1);
      e.in_2026 = true;
      at.insert(code, search.entries_.size());
      search.entries_.push_back(std::move(e));
    }
  }
  if (TableExists(catalogue, QLatin1String(kMultirateTable))) {
    Statement s = catalogue.Prepare(QStringLiteral("select SPBM, SL_SOURCE from ssflbm_dsl"));
    while (s.Step()) {
      const auto known = at.constFind(s.Text(0));
      const QList<double> rates = ParseRatesText(s.Text(1));
      if (known != at.cend() && !rates.isEmpty()) search.entries_[*known].rates = rates;
    }
  }
  std::sort(search.entries_.begin(), search.entries_.end(),
            [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.code < b.code; });
  search.Fold();
  return search;
}

void CatalogueSearch::Fold() {
  folded_.clear();
  folded_.reserve(entries_.size());
  for (const CatalogueEntry& e : entries_) {
    Folded f;
    f.name =
        FoldWidthAndCase(e.name_2026.isEmpty() ? e.name : e.name + kNameSeparator + e.name_2026);
    f.short_name = FoldWidthAndCase(e.short_name);
    f.keywords = FoldWidthAndCase(e.keywords.join(kNameSeparator));
    f.description = FoldWidthAndCase(e.description);
    folded_.push_back(std::move(f));
  }
}

const CatalogueEntry* CatalogueSearch::Entry(const QString& code) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), code,
                       [](const CatalogueEntry& e, const QString& c) { return e.code < c; });
  return it != entries_.end() && it->code == code ? &*it : nullptr;
}

std::vector<SearchHit> CatalogueSearch::Find(const QString& query, int limit) const {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QString folded = FoldWidthAndCase(query);
  const QStringList words = folded.split(blanks, Qt::SkipEmptyParts);
  std::vector<SearchHit> hits;
  if (words.isEmpty() || limit <= 0) return hits;
  const QString whole = words.join(u' ');
  const QString digits = words.join(QString());
  const bool code_like = IsDigits(digits);
  // A whole code stands for its significant levels: a heading's full code
  // finds what is under it.
  const QString prefix = digits.size() == kCodeDigits ? SignificantLevels(digits) : digits;
  // Brand and model codes take part in code matching only when the
  // digits typed reach that deep.
  const bool product_depth = SignificantLevels(digits).size() > kClassificationDigits;

  // Sort key: kind, brand codes last, closeness, name length, then code order.
  using Key = std::tuple<int, int, int, qsizetype, size_t>;
  std::vector<std::pair<Key, size_t>> ranked;
  std::vector<size_t> text_only;  // code-like queries: entries that may still match as text
  bool prefix_hit = false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const CatalogueEntry& e = entries_[i];
    const Folded& f = folded_[i];
    const bool product = e.ProductLevel();
    if (code_like && e.code.startsWith(prefix) && (!product || product_depth)) {
      ranked.push_back({{int(MatchKind::kCodePrefix), 0, 0, 0, i}, i});
      prefix_hit = true;
      continue;
    }
    int kind = int(MatchKind::kName);
    for (const QString& w : words) {
      int k = 0;
      if (f.name.contains(w)) {
        k = int(MatchKind::kName);
      } else if (f.short_name.contains(w)) {
        k = int(MatchKind::kShortName);
      } else if (f.keywords.contains(w)) {
        k = int(MatchKind::kKeyword);
      } else if (f.description.contains(w)) {
        k = int(MatchKind::kDescription);
      } else {
        kind = -1;
        break;
      }
      kind = std::max(kind, k);
    }
    if (kind < 0) {
      if (code_like) text_only.push_back(i);
      continue;
    }
    const int closeness = f.name == whole ? 0 : f.name.startsWith(words.first()) ? 1 : 2;
    ranked.push_back({{kind, product ? 1 : 0, closeness, e.name.size(), i}, i});
  }

  if (code_like && !prefix_hit) {
    // No code starts with the digits: the nearest heading and its codes,
    // then the next heading up, never codes that only share loose digits.
    for (const size_t i : text_only) {
      const CatalogueEntry& e = entries_[i];
      if (e.ProductLevel() && !product_depth) continue;
      const qsizetype shared = CommonLevels(e.code, prefix);
      if (shared < kNearestLevelDigits) continue;
      ranked.push_back({{int(MatchKind::kCodeNear), 0, -int(shared), 0, i}, i});
    }
  }

  if (ranked.empty() && !code_like) {
    // Nothing matches as text: rank by the characters and character pairs
    // the query shares with the names, short names and keywords.
    QString chars;
    for (const QChar c : digits) {
      if (!chars.contains(c)) chars += c;
    }
    QStringList pairs;
    for (const QString& w : words) {
      for (qsizetype k = 0; k + 1 < w.size(); ++k) pairs << w.mid(k, 2);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
      const Folded& f = folded_[i];
      // Brand codes come up only on a real text match.
      if (entries_[i].ProductLevel()) continue;
      int score = 0;
      int shared = 0;
      for (const QChar c : chars) {
        if (f.name.contains(c)) {
          score += 2;
          ++shared;
        } else if (f.short_name.contains(c) || f.keywords.contains(c)) {
          score += 1;
          ++shared;
        }
      }
      // At least half the characters typed, so one common character is not enough.
      if (shared == 0 || shared * 2 < chars.size()) continue;
      for (const QString& p : pairs) {
        if (f.name.contains(p)) {
          score += 3;
        } else if (f.short_name.contains(p) || f.keywords.contains(p)) {
          score += 2;
        }
      }
      const CatalogueEntry& e = entries_[i];
      ranked.push_back({{int(MatchKind::kLoose), 0, -score, e.Pickable() ? 0 : 1, i}, i});
    }
  }

  const size_t n = std::min(ranked.size(), size_t(limit));
  std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(n), ranked.end());
  hits.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    hits.push_back({&entries_[ranked[k].second], MatchKind(std::get<0>(ranked[k].first))});
  }
  return hits;
}

}  // namespace tolvane
