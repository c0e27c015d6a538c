// The main window's 生成开票文件 handler.
#include "app/TmainForm.h"

namespace tolvane {

void TmainForm::Btn_OutputClick() {}

}  // namespace tolvane
