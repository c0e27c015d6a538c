#include "goods/CodeAssignment.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/Text.h"
#include "store/CatalogueBuilder.h"
#include "store/CatalogueSearch.h"
#include "store/Schema.h"

namespace tolvane {

namespace {

struct LibraryCode {
  QString code;  // qyspbm.SSFLBM
  QString name;  // the catalogue's name of that code
};

struct LibraryCodes {
  QHash<QString, LibraryCode> exact;  // by trimmed name
  QHash<QString, LibraryCode> loose;  // by NormaliseGoodsName(name, spec); filled when asked
};

bool Has2026Codes(Connection& library) {
  return library
      .QueryText(
          QStringLiteral("select 1 from data.sqlite_master where type = 'table' and name = ?"),
          {QLatin1String(kCodes2026Table)})
      .has_value();
}

// One pass over the library instead of one scan per line: trim(MC) cannot use
// the index on MC, so a per-line query would read the whole table each time.
// Rows come in ID order; the first row seen for a name wins.
LibraryCodes LoadLibraryCodes(Connection& library, bool loose) {
  // A data.dll without the 2026 list (an older build) knows ssflbm's codes only.
  const QString sql =
      Has2026Codes(library)
          ? QStringLiteral(
                "select a.MC,a.SSFLBM,coalesce(b.SPMC,c.SPMC),a.GGXH from qyspbm a "
                "left join data.ssflbm b on a.SSFLBM=b.SPBM "
                "left join data.ssflbm_2026 c on a.SSFLBM=c.SPBM and b.SPBM is null "
                "where (a.SL is not null) and (b.SPBM is not null or c.SPBM is not null) "
                "and coalesce(b.HZX,'') <> 'Y' order by a.ID")
          : QStringLiteral(
                "select a.MC,a.SSFLBM,b.SPMC,a.GGXH from qyspbm a,data.ssflbm b "
                "where (a.SL is not null) and a.SSFLBM=b.SPBM and coalesce(b.HZX,'') <> 'Y' "
                "order by a.ID");
  Statement query = library.Prepare(sql);
  LibraryCodes codes;
  while (query.Step()) {
    const QString name = Trim(query.Text(0));
    if (name.isEmpty()) continue;
    const LibraryCode code{query.Text(1), query.Text(2)};
    if (!codes.exact.contains(name)) codes.exact.insert(name, code);
    if (loose) {
      const QString key = NormaliseGoodsName(name, query.Text(3));
      if (!key.isEmpty() && !codes.loose.contains(key)) codes.loose.insert(key, code);
    }
  }
  return codes;
}

// The goods names that lines ask for, with what the library says about each:
// the first row (lowest ID) of that name with a rate and a code the catalogue
// knows.
class WantedNames {
 public:
  // `names` are trimmed; they stay owned here so that the index can point
  // into them.
  explicit WantedNames(const QList<QString>& names) {
    storage_.reserve(size_t(names.size()));
    for (const QString& name : names) storage_.push_back(name.toUtf8());
    slots_.reserve(storage_.size());
    for (const QByteArray& bytes : storage_) {
      slots_.try_emplace(std::string_view(bytes.constData(), size_t(bytes.size())));
    }
  }

  // The slot of a library name (UTF-8, untrimmed), or nullptr when no line
  // asks for it or it is answered already.
  std::optional<LibraryCode>* Open(QByteArrayView name) {
    // Trim's rule on the bytes: characters <= 32 are single bytes in UTF-8.
    const char* begin = name.data();
    const char* end = begin + name.size();
    while (begin < end && quint8(*begin) <= 32) ++begin;
    while (end > begin && quint8(end[-1]) <= 32) --end;
    if (begin == end) return nullptr;
    const auto found = slots_.find(std::string_view(begin, size_t(end - begin)));
    if (found == slots_.end() || found->second) return nullptr;
    return &found->second;
  }

  bool AllAnswered() const { return answered_ == slots_.size(); }
  void Answered() { ++answered_; }

  const std::optional<LibraryCode>* Find(const QString& name) const {
    const QByteArray bytes = name.toUtf8();
    const auto found = slots_.find(std::string_view(bytes.constData(), size_t(bytes.size())));
    return found == slots_.end() ? nullptr : &found->second;
  }

 private:
  std::vector<QByteArray> storage_;
  std::unordered_map<std::string_view, std::optional<LibraryCode>> slots_;
  size_t answered_ = 0;
};

// Fills `wanted` from the library in one pass over qyspbm in ID order, the
// names compared as the engine's bytes so that only rows a line asks for are
// decoded. Each distinct code is looked up in the catalogue once, so a
// library much larger than the list costs one scan and no join.
void AnswerWantedNames(Connection& library, WantedNames& wanted) {
  const bool has_2026 = Has2026Codes(library);
  Statement by_32 =
      library.Prepare(QStringLiteral("select SPMC, HZX from data.ssflbm where SPBM = ?"));
  std::optional<Statement> by_2026;
  if (has_2026) {
    by_2026 = library.Prepare(QStringLiteral("select SPMC from data.") +
                              QLatin1String(kCodes2026Table) + QStringLiteral(" where SPBM = ?"));
  }
  // The catalogue's name of each code met so far; nullopt for a code it lacks.
  std::unordered_map<std::string, std::optional<QString>> code_names;
  Statement rows = library.Prepare(
      QStringLiteral("select MC,SSFLBM from qyspbm where SL is not null order by ID"));
  while (!wanted.AllAnswered() && rows.Step()) {
    std::optional<LibraryCode>* slot = wanted.Open(rows.Utf8(0));
    if (!slot || rows.IsNull(1)) continue;
    const QByteArrayView code_bytes = rows.Utf8(1);
    auto [known, inserted] =
        code_names.try_emplace(std::string(code_bytes.data(), size_t(code_bytes.size())));
    if (inserted) {
      const QString code = QString::fromUtf8(code_bytes);
      by_32.Bind({code});
      if (by_32.Step()) {
        // A heading cannot go on an invoice: such a row answers nothing.
        if (by_32.Text(1) != QStringLiteral("Y")) known->second = by_32.Text(0);
      } else if (by_2026) {
        by_2026->Bind({code});
        if (by_2026->Step()) known->second = by_2026->Text(0);
      }
    }
    if (!known->second) continue;
    *slot = LibraryCode{QString::fromUtf8(code_bytes), *known->second};
    wanted.Answered();
  }
}

bool IsOpening(QChar c) { return c == u'(' || c == u'['; }
bool IsClosing(QChar c) { return c == u')' || c == u']'; }

}  // namespace

QString NoGoodsLibraryMessage() { return QStringLiteral("请先导入自定义商品，再执行自动赋码！"); }

bool GoodsLibraryExists(Connection& library) {
  library.Open();
  return TableExists(library, QStringLiteral("qyspbm"));
}

QString NormaliseGoodsName(const QString& name, const QString& spec) {
  // Folding turns （）［］ into ()[]; 【】 and 〔〕 have no half-width form.
  auto normalise = [](const QString& text) {
    const QString folded = FoldWidthAndCase(text);
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded) {
      if (c.isSpace()) continue;
      if (IsOpening(c) || c == u'【' || c == u'〔') {
        c = u'(';
      } else if (IsClosing(c) || c == u'】' || c == u'〕') {
        c = u')';
      }
      out += c;
    }
    return out;
  };
  QString result = normalise(name);
  const QString spec_key = normalise(spec);
  if (!spec_key.isEmpty() && result.endsWith(u')')) {
    const qsizetype open = result.lastIndexOf(u'(');
    const QString inner = open > 0 ? result.mid(open + 1, result.size() - open - 2) : QString();
    if (!inner.isEmpty() && spec_key.contains(inner)) result.truncate(open);
  }
  return result;
}

std::vector<LibraryCandidate> FindLibraryCandidates(Connection& library, const QString& goods_name,
                                                    const QString& spec, int limit) {
  const QString wanted = NormaliseGoodsName(Trim(goods_name), spec);
  // One character in common says nothing about two goods.
  if (wanted.size() < 2 || limit <= 0) return {};
  std::vector<LibraryCandidate> found;
  Statement query =
      library.Prepare(QStringLiteral("select MC,SSFLBM,GGXH from qyspbm where SL is not null and "
                                     "trim(SSFLBM) <> '' order by ID"));
  while (query.Step()) {
    const QString name = Trim(query.Text(0));
    const QString key = NormaliseGoodsName(name, query.Text(2));
    if (key.size() < 2) continue;
    const bool equal = key == wanted;
    if (equal || key.contains(wanted) || wanted.contains(key)) {
      found.push_back({name, query.Text(1), equal});
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const LibraryCandidate& a, const LibraryCandidate& b) {
                     return a.same_name && !b.same_name;
                   });
  std::vector<LibraryCandidate> out;
  QSet<QString> codes;
  for (const LibraryCandidate& c : found) {
    if (int(out.size()) == limit) break;
    if (codes.contains(c.code)) continue;
    codes.insert(c.code);
    out.push_back(c);
  }
  return out;
}

QList<int> LinesWithUnusableCode(Connection& library, const SalesList& list) {
  const bool has_2026 = Has2026Codes(library);
  Statement by_32 = library.Prepare(QStringLiteral("select HZX from data.ssflbm where SPBM = ?"));
  std::optional<Statement> by_2026;
  if (has_2026) {
    by_2026 = library.Prepare(QStringLiteral("select 1 from data.") +
                              QLatin1String(kCodes2026Table) + QStringLiteral(" where SPBM = ?"));
  }
  QHash<QString, bool> usable;  // by the code as written
  QList<int> lines;
  for (int line = 0; line < list.LineCount(); ++line) {
    if (list.IsBlank(line, kTaxCode)) continue;
    const QString code = CodeOf19Digits(Trim(list.Text(line, kTaxCode)));
    auto known = usable.constFind(code);
    if (known == usable.cend()) {
      bool ok = false;
      by_32.Bind({code});
      if (by_32.Step()) {
        ok = by_32.Text(0) != QStringLiteral("Y");
      } else if (by_2026) {
        by_2026->Bind({code});
        ok = by_2026->Step();
      }
      known = usable.insert(code, ok);
    }
    if (!*known) lines << line;
  }
  return lines;
}

int AssignCodes(Connection& library, const QString& program_folder, SalesList& list) {
  AttachCatalogue(library, program_folder);
  return AssignCodesFromLibrary(library, list);
}

int AssignCodesFromLibrary(Connection& library, SalesList& list) {
  return AssignCodesFromLibrary(library, list, AssignOptions{}).assigned;
}

AssignOutcome AssignCodesFromLibrary(Connection& library, SalesList& list,
                                     const AssignOptions& options) {
  AssignOutcome outcome;
  QSet<int> unusable;
  if (options.replace_unusable) {
    const QList<int> found = LinesWithUnusableCode(library, list);
    unusable = QSet<int>(found.begin(), found.end());
  }
  const auto wants_code = [&](int line) {
    return !list.IsBlank(line, kGoodsName) &&
           (list.IsBlank(line, kTaxCode) || unusable.contains(line));
  };
  if (!options.loose) {
    // Exact names only: the library is read for the names the lines ask for.
    BulkUpdate bulk(list);
    QList<int> lines;
    QList<QString> names;
    for (int line = 0; line < list.LineCount(); ++line) {
      if (!wants_code(line)) continue;
      lines << line;
      names << Trim(list.Text(line, kGoodsName));
    }
    // Read only when a line needs it, so a list without gaps touches no table.
    if (!lines.isEmpty()) {
      WantedNames wanted(names);
      AnswerWantedNames(library, wanted);
      for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<LibraryCode>* found = wanted.Find(names.at(i));
        if (!found || !*found) continue;
        list.SetValue(lines.at(i), kTaxCode, (*found)->code);
        list.SetValue(lines.at(i), kTaxCodeName, (*found)->name);
        ++outcome.assigned;
        if (unusable.remove(lines.at(i))) ++outcome.replaced;
      }
    }
  } else {
    BulkUpdate bulk(list);
    // Read only when a line needs it, so a list without gaps touches no table.
    std::optional<LibraryCodes> codes;
    for (int line = 0; line < list.LineCount(); ++line) {
      if (!wants_code(line)) continue;
      if (!codes) codes = LoadLibraryCodes(library, options.loose);
      const QString name = Trim(list.Text(line, kGoodsName));
      // An exact name always wins over a loose one.
      auto found = codes->exact.constFind(name);
      bool loose = false;
      if (found == codes->exact.constEnd() && options.loose) {
        found = codes->loose.constFind(NormaliseGoodsName(name, list.Text(line, kSpec)));
        if (found == codes->loose.constEnd()) continue;
        loose = true;
      } else if (found == codes->exact.constEnd()) {
        continue;
      }
      list.SetValue(line, kTaxCode, found->code);
      list.SetValue(line, kTaxCodeName, found->name);
      ++outcome.assigned;
      if (unusable.remove(line)) ++outcome.replaced;
      if (loose) outcome.loose_lines << line;
    }
  }
  for (int line = 0; line < list.LineCount(); ++line) {
    if (list.IsBlank(line, kTaxCode)) ++outcome.without_code;
  }
  outcome.unusable_left = int(unusable.size());
  return outcome;
}

}  // namespace tolvane
