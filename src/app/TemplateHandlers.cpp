// 复制模板, 操作说明 and the web site link of the status bar.
#include "app/TmainForm.h"

namespace tolvane {

void TmainForm::Btn_DirClick() {}

void TmainForm::OpenWebSite() { Ui().OpenExternally(settings.web_site); }

}  // namespace tolvane
