#pragma once

#include <QSet>
#include <optional>

#include "app/ImportPreviewDialog.h"
#include "goods/GoodsFile.h"
#include "goods/GoodsStore.h"
#include "store/Database.h"

class QCheckBox;

namespace tolvane {

class GoodsPreviewModel;

// The goods import window (ImportPreviewDialog): reads one custom goods file
// into the staging table, through a connection of the reading thread's own,
// previews the records, and on 保存商品 copies what is staged into the goods
// library. Not reused: one window per file.
class TForm_shangpin : public ImportPreviewDialog {
  Q_OBJECT

 public:
  // `library_file` is custom.dll; `file_path` the goods file to read.
  TForm_shangpin(Interaction& ui, const QString& library_file, const QString& file_path,
                 QWidget* parent = nullptr);
  ~TForm_shangpin() override;

  const QString& FilePath() const { return file_path_; }
  GoodsPreviewModel* PreviewModel() const { return preview_model_; }
  // The catalogue's 汇总项 codes, flagged in the preview.
  void SetHeadingCodes(QSet<QString> codes);

  // --- handlers -----------------------------------------------------------
  void Timer1Timer() { StartReading(); }
  // What the last save did; nothing when the window closed without one.
  const std::optional<GoodsSaveResult>& SaveResult() const { return save_result_; }

  // --- controls -------------------------------------------------------------
  QWidget* cxGrid1 = nullptr;
  QTableView* cxGrid1TableView2 = nullptr;
  QCheckBox* cxCheckBox_SP = nullptr;
  QProgressBar* cxProgressBar1 = nullptr;
  // Says how many records carry a 汇总项 code; hidden when none does.
  QLabel* label_headings = nullptr;

  Connection ZConnection1;  // custom.dll, this window's own, for the save

 protected:
  bool Read(const std::function<void(qint64 done, qint64 total)>& progress,
            const std::atomic<bool>& stop) override;
  void ShowRead() override;
  bool CanSave() const override { return true; }
  bool Save() override;

 private:
  QString file_path_;
  GoodsPreviewModel* preview_model_ = nullptr;
  // Filled on the reading thread, taken over by the window once it has ended.
  GoodsRecords records_;
  GoodsReadResult read_;
  std::optional<GoodsSaveResult> save_result_;
};

}  // namespace tolvane
