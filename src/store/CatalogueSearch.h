#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "store/Database.h"

namespace tolvane {

// Full-width ASCII to half-width, the ideographic space to a space, and case
// folded: the form in which typed text and catalogue text are compared.
QString FoldWidthAndCase(const QString& text);

// One code of the catalogue, merged from ssflbm and the 2026 list.
struct CatalogueEntry {
  QString code;
  QString name;       // ssflbm's name, else the 2026 list's: what code entry fills in
  QString name_2026;  // the 2026 list's name when it differs from `name`
  QString short_name;
  QString description;
  QStringList keywords;
  QList<double> rates;  // empty: no rate known (headings, codes of the 2026 list only)
  bool heading = false;
  bool in_32 = false;
  bool in_2026 = false;

  // Headings group codes; an invoice line needs a leaf code.
  bool Pickable() const { return !heading; }
  bool MaybeWithdrawn() const { return in_32 && !heading && !in_2026; }
  bool Only2026() const { return in_2026 && !in_32; }
  // The 2026 list's brand and model codes (the long tobacco lists):
  // deeper than any code of the classification itself. Found by their text or
  // by typing that deep, never offered as a code's neighbour.
  bool ProductLevel() const;
  // The short notes a result carries: 汇总项, 可能已停用, the 2026 name.
  QStringList Notes() const;
};

// How a result matched, best first.
// kCodeNear: no code starts with the digits typed; the codes sharing the most
// leading levels with them (the nearest heading and what is under it).
enum class MatchKind { kCodePrefix, kCodeNear, kName, kShortName, kKeyword, kDescription, kLoose };

struct SearchHit {
  const CatalogueEntry* entry = nullptr;
  MatchKind kind = MatchKind::kLoose;
};

// The whole catalogue in memory, searched as the user types. Load once; a
// query walks a few thousand entries without touching the database.
class CatalogueSearch {
 public:
  // Reads ssflbm and, when data.dll has them, the 2026 list and the multirate
  // list. Throws DbError.
  static CatalogueSearch Load(Connection& catalogue);
  // For tests: entries given directly.
  explicit CatalogueSearch(std::vector<CatalogueEntry> entries);

  // Words are separated by blanks; each must match. Ranked: codes starting
  // with the digits typed (a whole 19-digit code: its significant levels), or
  // when none does, the codes sharing the most leading levels with them; then
  // matches in the name, the short name, the keywords and the description (a
  // result ranks by its weakest word). When a query of words matches nothing
  // as text, entries sharing the most characters with it; digits never
  // match that loosely. At most `limit` hits.
  std::vector<SearchHit> Find(const QString& query, int limit) const;

  const CatalogueEntry* Entry(const QString& code) const;
  int Size() const { return int(entries_.size()); }

 private:
  struct Folded {
    QString name;  // with the 2026 name after a separator
    QString short_name;
    QString keywords;
    QString description;
  };
  CatalogueSearch() = default;
  void Fold();

  std::vector<CatalogueEntry> entries_;  // in code order
  std::vector<Folded> folded_;
};

}  // namespace tolvane
