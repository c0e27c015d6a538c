// A code typed into the grid is named from the catalogue at once.
#include "app/TmainForm.h"
#include "base/Text.h"

namespace tolvane {

void TmainForm::cxGrid1TableView1DataControllerRecordChanged(int line, int field) {
  if (field != kTaxCode) return;  // also skips our own write of the name
  SalesList& list = List();
  try {
    const QString code = Trim(list.Text(line, kTaxCode));
    if (code.isEmpty()) {
      list.SetValue(line, kTaxCodeName, QStringLiteral(""));
    } else if (!catalogue) {
      // Start-up stopped before the catalogue was set up: like an unreadable one.
    } else if (const auto name = catalogue->NameOfTaxable(code)) {
      list.SetValue(line, kTaxCodeName, *name);
    } else {
      Ui().Plain(QStringLiteral("未找到该税收分类编码 \"") + code + QStringLiteral("\"！"));
      list.SetValue(line, kTaxCodeName, QStringLiteral(""));
    }
  } catch (const Error&) {
    // An unreadable catalogue leaves the name as it was, without a message.
  }
  list.FitColumn(kTaxCodeName);
}

}  // namespace tolvane
