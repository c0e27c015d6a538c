// Main window handlers of the goods library: 导入商品 and 自动赋码.
#include <QCheckBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QTableView>

#include "app/CodeHistory.h"
#include "app/GoodsLibraryModel.h"
#include "app/SalesListModel.h"
#include "app/TForm_shangpin.h"
#include "app/TmainForm.h"
#include "base/Error.h"
#include "goods/CodeAssignment.h"
#include "goods/GoodsStore.h"
#include "store/Schema.h"

namespace tolvane {

namespace {
// Index of the goods library listing among the main grid's tabs.
constexpr int kGoodsLevel = 1;
}  // namespace

void TmainForm::btn_DRSPClick() {
  // The goods tables are created before a file is picked, so the library exists even if the import
  // is cancelled.
  EnsureGoodsTables(library_db_);
  const QString file = Ui().OpenFile(
      QStringLiteral("打开 从开票软件导出的自定义商品清单"),
      QStringLiteral("航天信息自定义商品文件(*.txt)|*.txt|所有文件 (*.*)|*.*"), QString());
  if (file.isEmpty()) return;
  // The result is taken out of the import window before it is destroyed and reported only after
  // the listing is refreshed.
  std::optional<GoodsSaveResult> saved;
  {
    TForm_shangpin form(Ui(), Paths().LibraryFile(), file, this);
    form.SetRememberedSize(settings_.goods_window);
    form.SetHeadingCodes(CatalogueHeadings());
    form.SetRunner(&dialogs_);
    form.ShowModal();
    saved = form.SaveResult();
    // The window's final size is remembered for the next import.
    settings_.goods_window = form.size();
  }
  ListGoodsLibrary();
  // No report is shown when SaveResult holds no value.
  if (saved) Ui().Information(SaveReport(*saved));
}

QSet<QString> TmainForm::CatalogueHeadings() {
  // Without a readable catalogue nothing is flagged; the import goes on.
  QSet<QString> codes;
  try {
    // Opening a missing file would leave an empty data.dll behind.
    if (!QFileInfo::exists(catalogue_db_.Path())) return codes;
    if (!TableExists(catalogue_db_, QStringLiteral("ssflbm"))) return codes;
    Statement s = catalogue_db_.Prepare(
        QStringLiteral("select SPBM from ssflbm where HZX = 'Y' and SPBM is not null"));
    while (s.Step()) codes.insert(s.Text(0));
  } catch (const Error&) {
  }
  return codes;
}

void TmainForm::ListGoodsLibrary() {
  goods_model_->SetRows(ListGoods(library_db_));
  goods_view_->resizeColumnsToContents();
  // The listing is brought to the front after each refresh.
  grid_tabs_->setCurrentIndex(kGoodsLevel);
}

void TmainForm::btn_ZDFMClick() {
  if (!GoodsLibraryExists(library_db_)) {
    Ui().Warning(NoGoodsLibraryMessage());
    return;
  }
  // The catalogue is attached to the library connection before the question and the assignment
  // that follow.
  AttachCatalogue(library_db_, ProgramFolder());
  if (!Ui().Confirm(QStringLiteral("根据自定义商品库自动赋值税收分类编码？"), true)) return;
  AssignOptions options;
  options.loose = loose_match_check_->isChecked();
  // Lines with a code that cannot go on an invoice are offered as well, in
  // one question for all of them.
  const int unusable = int(LinesWithUnusableCode(library_db_, List()).size());
  if (unusable > 0) {
    const std::optional<bool> replace = Ui().Ask(
        QStringLiteral("另有 %1 行的税收分类编码不能用于开票（编码库中没有该编码，或是汇总项）。\n"
                       "是否也按商品库为这些行重新赋码？")
            .arg(unusable),
        true);
    // A cancelled question leaves the sales list untouched.
    if (!replace) return;
    options.replace_unusable = *replace;
  }
  ShowListLevel();
  AssignOutcome outcome;
  // The whole assignment runs inside RecordAll under the name 自动赋码.
  history_->RecordAll(QStringLiteral("自动赋码"),
                      [&] { outcome = AssignCodesFromLibrary(library_db_, List(), options); });
  sales_model_->MarkLooseMatches(outcome.loose_lines);
  FitColumns();
  QString report = QStringLiteral("已赋码 %1 行，仍有 %2 行无编码")
                       .arg(outcome.assigned)
                       .arg(outcome.without_code);
  if (outcome.replaced > 0) {
    report += QStringLiteral("\n其中 %1 行替换了不能开票的编码。").arg(outcome.replaced);
  }
  // If the user declined, the unusable lines were not touched, so the earlier count stands. For
  // example, 5 unusable lines with "no" report 5 left.
  const int left = options.replace_unusable ? outcome.unusable_left : unusable;
  if (left > 0) {
    report += QStringLiteral("\n仍有 %1 行的编码不能用于开票（红色名称），请用 Ctrl+F 查找编码。")
                  .arg(left);
  }
  if (!outcome.loose_lines.isEmpty()) {
    report += QStringLiteral("\n其中 %1 行为模糊匹配，编码格以黄色标出，请核对。")
                  .arg(outcome.loose_lines.size());
  }
  Ui().Information(report);
}

}  // namespace tolvane
