// A code typed into the grid is named from the catalogue at once.
#include "app/TmainForm.h"
#include "workflow/CodeEntry.h"

namespace tolvane {

void TmainForm::cxGrid1TableView1DataControllerRecordChanged(int line, int field) {
  if (field != kTaxCode) return;  // also skips our own write of the name
  NameEnteredCode(sales_list_, line, catalogue.get(),
                  [this](const QString& message) { Ui().Plain(message); });
  FitColumn(kTaxCodeName);
}

}  // namespace tolvane
