// Takes the README's screenshots from the real window, driving the main road
// offscreen: import a sample workbook, complete a code, pick the buyer, write
// the invoice file. Dialogs are answered by the scripted seam.
//   guide-shots OUT_DIR
#include <xlsxwriter.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "app/ProgramFont.h"
#include "app/SellerDialog.h"
#include "app/TmainForm.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "workflow/Paths.h"

using namespace tolvane;

namespace {

// Writes a one-sheet workbook with 13 header columns; data rows fill only the first nine, so the
// remaining columns stay empty.
void WriteSample(const QString& path) {
  lxw_workbook* wb = workbook_new(path.toUtf8().constData());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  const char* header[13] = {
      "商品名称",   "规格型号",     "计量单位",        "数量",       "单价",
      "金额",       "税率",         "税收分类编码",    "企业自编码", "是否使用优惠政策",
      "零税率标识", "优惠政策说明", "差额税计算扣除额"};
  for (int c = 0; c < 13; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), header[c], nullptr);
  struct Row {
    const char *name, *spec, *unit, *qty, *price;
    double amount, rate;
    const char *code, *own;
  };
  const Row rows[] = {
      {"办公桌", "DK-1400", "张", "2", "136", 272, 0.13, "1050201010000000000", "A-001"},
      {"办公椅", "YZ-02", "把", "4", "89.5", 358, 0.13, "1050201040000000000", "A-002"},
      {"文件柜", "WJG-3", "个", "1", "520", 520, 0.13, "", "A-003"},
      {"打印纸", "A4 70g", "箱", "10", "125", 1250, 0.13, "", "B-010"},
      {"技术服务费", "", "", "", "", 3000, 0.06, "3040203000000000000", ""},
  };
  // Row 0 holds the header, so data starts at sheet row 1.
  int r = 1;
  for (const Row& row : rows) {
    worksheet_write_string(ws, lxw_row_t(r), 0, row.name, nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 1, row.spec, nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 2, row.unit, nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 3, row.qty, nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 4, row.price, nullptr);
    worksheet_write_number(ws, lxw_row_t(r), 5, row.amount, nullptr);
    worksheet_write_number(ws, lxw_row_t(r), 6, row.rate, nullptr);
    // An empty code leaves the tax-code cell unwritten, so the cabinet and printer-paper rows
    // import without a code.
    if (*row.code) worksheet_write_string(ws, lxw_row_t(r), 7, row.code, nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 8, row.own, nullptr);
    ++r;
  }
  // Closing the workbook is what writes the file to disk, so it must happen before the import
  // reads it.
  workbook_close(wb);
}

// Processing pending events first lets earlier clicks and edits repaint the form before grab()
// renders it into the image; the saved path is echoed to stdout.
void Shot(TmainForm& form, const QString& path) {
  QApplication::processEvents();
  form.grab().save(path);
  std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Checked after QApplication is built, because QApplication removes the Qt options it recognises
  // from argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: guide-shots OUT_DIR\n");
    return 2;
  }
  // Set before the form is constructed so every widget it creates picks up this font.
  QApplication::setFont(ProgramFont());
  // The trailing slash lets each shot name be appended directly.
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
  // The home directory and everything written into it are removed when this object goes out of
  // scope at the end of main.
  QTemporaryDir home(QDir::tempPath() + "/demo-XXXXXX");
  // Copies data.dll from a bin directory beside the executable into the temporary home that
  // AppPaths::Resolve is given below.
  QFile::copy(QCoreApplication::applicationDirPath() + "/../bin/data.dll",
              home.filePath("data.dll"));
  const QString folder = home.path() + "/单据/";
  QDir().mkpath(folder);
  const QString workbook = folder + QString::fromUtf8("2024年1月销货清单.xlsx");
  WriteSample(workbook);

  test::ScriptedInteraction ui;
  TmainForm form(ui, AppPaths::Resolve(home.path(), QString()));
  form.show();

  // Answers are queued before the click that asks for them, so the open-file and confirm prompts
  // raised by the import are answered from the script.
  ui.AnswerOpenFile(workbook);
  ui.AnswerConfirm(true);
  Find<QPushButton>(form, "Btn_import")->click();
  Shot(form, out + "guide-1-import.png");

  // Type a code for the cabinet; the printer paper stays open for 自动赋码 or typing.
  auto* view = Find<QTableView>(form, "cxGrid1TableView1");
  view->model()->setData(view->model()->index(2, kTaxCode), "1050201990000000000", Qt::EditRole);
  // Clearing the selection keeps a highlighted row out of the second shot.
  view->clearSelection();
  Shot(form, out + "guide-2-codes.png");
  // The paper row gets its code only after the shot, so the picture shows it still open while the
  // written invoice has a code on every row.
  view->model()->setData(view->model()->index(3, kTaxCode), "1060102010000000000", Qt::EditRole);

  Find<BuyerNameBox>(form, "Edit_GFMC")->setEditText(QString::fromUtf8("东岭商贸有限公司"));
  Find<QLineEdit>(form, "Edit_GFSH")->setText("91330000MA00000007");
  Find<QLineEdit>(form, "Edit_GFDZDH")->setText(QString::fromUtf8("东岭市人民路1号 555-0100"));
  Find<QLineEdit>(form, "Edit_YHZH")->setText(QString::fromUtf8("东岭银行人民路支行 1200-0001"));
  Find<QLineEdit>(form, "Edit_FHR")->setText(QString::fromUtf8("张三"));
  Find<QLineEdit>(form, "Edit_SKR")->setText(QString::fromUtf8("李四"));
  Shot(form, out + "guide-3-buyer.png");

  // Queued before the output click, so the save prompt receives this path.
  ui.AnswerSaveFile(folder + QString::fromUtf8("2024年1月销货清单.xml"));
  Find<QPushButton>(form, "Btn_Output")->click();
  Shot(form, out + "guide-4-output.png");
  // 预览, the whole page, with the seller from 销售方信息….
  form.Dialogs().On<SellerDialog>([](SellerDialog& d) {
    Find<QLineEdit>(d, "Edit_XFMC")->setText(QString::fromUtf8("西山办公家具有限公司"));
    Find<QLineEdit>(d, "Edit_XFSH")->setText("91330100MA2B3C4D5E");
    Find<QLineEdit>(d, "Edit_XFDZDH")->setText(QString::fromUtf8("西山市工业路8号 0571-5550123"));
    Find<QLineEdit>(d, "Edit_XFYHZH")
        ->setText(QString::fromUtf8("西山银行工业路支行 6222-0000-1111"));
    d.accept();
  });
  Find<QPushButton>(form, "btn_XFXX")->click();
  // Registered before btn_YL so the preview dialog is shown and captured when it appears;
  // capturing by reference works because out lives until main returns.
  form.SetPreviewHook([&](QDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(out + "guide-5-preview.png");
    std::printf("%s\n", qPrintable(out + "guide-5-preview.png"));
  });
  Find<QPushButton>(form, "btn_YL")->click();
  // Lists every scripted exchange, indented under the shot paths.
  for (const QString& line : ui.Log()) std::printf("  %s\n", qPrintable(line));
  return 0;
}
