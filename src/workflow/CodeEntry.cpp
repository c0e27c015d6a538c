/*
 * Fills a line's code-name cell from the catalogue once the user has entered a tax code, and
 * reports what became of the entry. The lookup first tries the code as written. For a short digit
 * code it then tries the 19-digit padded form. Only after both fail does it read the catalogue's
 * facts, to tell a heading code from one the catalogue does not have.
 */
#include "workflow/CodeEntry.h"

#include "base/Error.h"
#include "base/Text.h"
#include "store/Catalogue.h"

namespace tolvane {

CodeEntryOutcome NameEnteredCode(SalesList& list, int line, CatalogueLookup* catalogue,
                                 const std::function<void(const QString&)>& report) {
  using Kind = CodeEntryOutcome::Kind;
  // The outcome starts as kNamed, so the two successful returns below leave it unchanged.
  CodeEntryOutcome outcome;
  const QString code = Trim(list.Text(line, kTaxCode));
  if (code.isEmpty()) {
    list.SetValue(line, kTaxCodeName, QStringLiteral(""));
    outcome.kind = Kind::kCleared;
    return outcome;
  }
  if (!catalogue) {
    outcome.kind = Kind::kUnreadable;
    return outcome;
  }
  CodeFacts facts;
  try {
    if (const auto name = catalogue->NameOfTaxable(code)) {
      list.SetValue(line, kTaxCodeName, *name);
      return outcome;
    }
    // A short code is written padded to 19 digits: it is named as written.
    const bool short_code = IsShortDigitCode(code);
    if (short_code) {
      if (const auto name = catalogue->NameOfTaxable(CodeOf19Digits(code))) {
        list.SetValue(line, kTaxCodeName, *name);
        return outcome;
      }
    }
    facts = catalogue->Facts(short_code ? CodeOf19Digits(code) : code);
  } catch (const Error&) {
    outcome.kind = Kind::kUnreadable;
    return outcome;
  }
  // Only facts read without error reach here, so the message can rely on heading and name.
  outcome.kind = Kind::kUnknown;
  // "Not found" would send the user looking for a typing error in a code that exists.
  outcome.message =
      facts.heading
          ? QStringLiteral(
                "税收分类编码 \"%1\"（%2）是汇总项，不能用于开票，请选用它下面的明细编码！")
                .arg(code, facts.name)
          : QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！");
  if (report) report(outcome.message);
  list.SetValue(line, kTaxCodeName, QStringLiteral(""));
  return outcome;
}

}  // namespace tolvane
