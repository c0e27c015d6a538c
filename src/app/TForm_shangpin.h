#pragma once

#include <QDialog>
#include <QSet>
#include <functional>
#include <optional>

#include "app/Interaction.h"
#include "goods/GoodsFile.h"
#include "goods/GoodsStore.h"
#include "store/Database.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace tolvane {

class DialogRunner;

class GoodsPreviewModel;

// The goods import window: reads one custom goods file into the staging table
// shortly after it is shown, previews the records, and on 保存商品 copies them
// into the goods library. Not reused: one window per file.
class TForm_shangpin : public QDialog {
  Q_OBJECT

 public:
  // `library_file` is custom.dll; `file_path` the goods file to read.
  TForm_shangpin(Interaction& ui, const QString& library_file, const QString& file_path,
                 QWidget* parent = nullptr);
  ~TForm_shangpin() override;

  // Shows the window modally and returns when it has closed.
  int ShowModal();
  // `runner` shows it (tests: acts on it); without one it is shown as usual.
  void SetRunner(DialogRunner* runner) { runner_ = runner; }

  // Called after the window has handled events during the reading, with the
  // number of records staged so far; tests act on the window from here.
  void SetEventsHook(std::function<void(int staged)> hook) { events_hook_ = std::move(hook); }
  void SetReadOptions(const GoodsReadOptions& options) { read_options_ = options; }

  // Opens at the size the user left the window at, when one was saved.
  void SetRememberedSize(const QSize& size) {
    if (size.isValid()) resize(size);
  }
  const QString& FilePath() const { return file_path_; }
  bool IsReading() const { return reading_; }
  GoodsPreviewModel* PreviewModel() const { return preview_model_; }
  // The catalogue's 汇总项 codes, flagged in the preview.
  void SetHeadingCodes(QSet<QString> codes);

  // --- handlers -----------------------------------------------------------
  void Timer1Timer();
  void ReadCustomGoodsFile(const QString& path);
  void Btn_SaveClick();
  // What the last save did; nothing when the window closed without one.
  const std::optional<GoodsSaveResult>& SaveResult() const { return save_result_; }
  void Btn_cancelClick();

  // --- controls -------------------------------------------------------------
  QWidget* cxGrid1 = nullptr;
  QTableView* cxGrid1TableView2 = nullptr;
  QCheckBox* cxCheckBox_SP = nullptr;
  QPushButton* Btn_Save = nullptr;
  QPushButton* Btn_cancel = nullptr;
  QProgressBar* cxProgressBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  // Says how many records carry a 汇总项 code; hidden when none does.
  QLabel* label_headings = nullptr;

  Connection ZConnection1;  // custom.dll, this window's own

 protected:
  // A close asked for while the file is being read waits for the reading's end.
  void done(int result) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DialogRunner* runner_ = nullptr;
  std::optional<GoodsSaveResult> save_result_;
  void Guard(const std::function<void()>& handler);

  Interaction& ui_;
  QString file_path_;
  GoodsPreviewModel* preview_model_ = nullptr;
  GoodsReadOptions read_options_;
  std::function<void(int)> events_hook_;
  bool read_started_ = false;
  bool reading_ = false;
  bool close_pending_ = false;
  int pending_result_ = Rejected;
  bool centred_ = false;
};

}  // namespace tolvane
