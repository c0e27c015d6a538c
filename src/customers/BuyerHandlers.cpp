// The buyer fields, the saved names and the search list of the main window.
#include <QKeyEvent>

#include "app/TmainForm.h"

namespace tolvane {

void TmainForm::LoadCustomerNames() {}
void TmainForm::FilterSearchList() {}
void TmainForm::Edit_GFMCPropertiesInitPopup() {}
bool TmainForm::Edit_GFMCKeyDown(QKeyEvent*) { return false; }
void TmainForm::Edit_GFMCExit() {}
bool TmainForm::lbSerachKeyDown(QKeyEvent*) { return false; }
void TmainForm::lbSerachDblClick() {}
void TmainForm::FindCustomer(const QString&) {}
void TmainForm::SaveBuyer() {}
bool TmainForm::BuyerFieldKeyPress(QObject*, QKeyEvent*) { return false; }

}  // namespace tolvane
