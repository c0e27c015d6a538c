// The main window's 导入销货清单 handler.
#include "app/TmainForm.h"

namespace tolvane {

void TmainForm::Btn_importClick() {}

}  // namespace tolvane
