// Main window handlers of the goods library: 导入商品 and 自动赋码.
#include <QCheckBox>
#include <QTabWidget>
#include <QTableView>

#include "app/CodeHistory.h"
#include "app/GoodsLibraryModel.h"
#include "app/SalesListModel.h"
#include "app/TForm_shangpin.h"
#include "app/TmainForm.h"
#include "goods/CodeAssignment.h"
#include "goods/GoodsStore.h"
#include "store/Schema.h"

namespace tolvane {

namespace {
constexpr int kGoodsLevel = 1;
}  // namespace

void TmainForm::btn_DRSPClick() {
  EnsureGoodsTables(library_db_);
  const QString file = Ui().OpenFile(
      QStringLiteral("打开 从开票软件导出的自定义商品清单"),
      QStringLiteral("航天信息自定义商品文件(*.txt)|*.txt|所有文件 (*.*)|*.*"), QString());
  if (file.isEmpty()) return;
  std::optional<GoodsSaveResult> saved;
  {
    TForm_shangpin form(Ui(), Paths().LibraryFile(), file, this);
    form.SetRememberedSize(settings_.goods_window);
    form.SetRunner(&dialogs_);
    form.ShowModal();
    saved = form.SaveResult();
    settings_.goods_window = form.size();
  }
  ListGoodsLibrary();
  if (saved) Ui().Information(SaveReport(*saved));
}

void TmainForm::ListGoodsLibrary() {
  goods_model_->SetRows(ListGoods(library_db_));
  goods_view_->resizeColumnsToContents();
  grid_tabs_->setCurrentIndex(kGoodsLevel);
}

void TmainForm::btn_ZDFMClick() {
  if (!GoodsLibraryExists(library_db_)) {
    Ui().Warning(NoGoodsLibraryMessage());
    return;
  }
  AttachCatalogue(library_db_, ProgramFolder());
  if (!Ui().Confirm(QStringLiteral("根据自定义商品库自动赋值税收分类编码？"), true)) return;
  ShowListLevel();
  AssignOptions options;
  options.loose = loose_match_check_->isChecked();
  AssignOutcome outcome;
  history_->RecordAll(QStringLiteral("自动赋码"),
                      [&] { outcome = AssignCodesFromLibrary(library_db_, List(), options); });
  sales_model_->MarkLooseMatches(outcome.loose_lines);
  FitColumns();
  QString report = QStringLiteral("已赋码 %1 行，仍有 %2 行无编码")
                       .arg(outcome.assigned)
                       .arg(outcome.without_code);
  if (!outcome.loose_lines.isEmpty()) {
    report += QStringLiteral("\n其中 %1 行为模糊匹配，编码格以黄色标出，请核对。")
                  .arg(outcome.loose_lines.size());
  }
  Ui().Information(report);
}

}  // namespace tolvane
