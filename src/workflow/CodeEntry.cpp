#include "workflow/CodeEntry.h"

#include "base/Error.h"
#include "base/Text.h"
#include "store/Catalogue.h"

namespace tolvane {

CodeEntryOutcome NameEnteredCode(SalesList& list, int line, CatalogueLookup* catalogue,
                                 const std::function<void(const QString&)>& report) {
  using Kind = CodeEntryOutcome::Kind;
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
  try {
    if (const auto name = catalogue->NameOfTaxable(code)) {
      list.SetValue(line, kTaxCodeName, *name);
      return outcome;
    }
  } catch (const Error&) {
    outcome.kind = Kind::kUnreadable;
    return outcome;
  }
  outcome.kind = Kind::kUnknown;
  outcome.message = QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！");
  if (report) report(outcome.message);
  list.SetValue(line, kTaxCodeName, QStringLiteral(""));
  return outcome;
}

}  // namespace tolvane
