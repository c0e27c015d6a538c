// Main window handlers of the goods library: 导入商品 and 自动赋码.
#include "app/TmainForm.h"

namespace tolvane {

void TmainForm::btn_DRSPClick() {}
void TmainForm::btn_ZDFMClick() {}
void TmainForm::ListGoodsLibrary() {}

}  // namespace tolvane
