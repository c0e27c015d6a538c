// 导入销货清单 through the real main window, offscreen, with scripted dialogs:
// what each outcome leaves in the window, and the exact texts shown.
#include <QAbstractItemModel>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/CodeHistory.h"
#include "app/TmainForm.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "workflow/Paths.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// The price question asked after a workbook is chosen. The outcome and Esc tests compare the log
// line "Confirm: " plus this text exactly, so any change to the window's wording has to be made
// here as well.
const QString kQuestion = QStringLiteral(
    "开票清单Excel表格中的金额可以是【含税价】或【不含税价】，\n\n请问这开票清单中的金额是【含"
    "税价】吗？");

// Joins the test data folder with its saleslist subfolder. A successful import shows this same
// path in edReadFilename, and the tests compare it verbatim.
QString Fixture(const QString& name) {
  return tolvane::test::TestDataDir() + QStringLiteral("saleslist/") + name;
}

// Builds the totals message that follows an accepted import. The U+3000 full-width spaces line the
// three labels up on their colons, so Report("113.00", "100.00", "13.00") gives a heading, a blank
// line, then the gross, net and tax lines. The arguments are plain number literals, so Latin-1 is
// enough.
QString Report(const char* gross, const char* net, const char* tax) {
  return QStringLiteral("本开票清单合计数\n\n\u3000含税金额合计：") + QLatin1String(gross) +
         QStringLiteral("\n不含税金额合计：") + QLatin1String(net) +
         QStringLiteral("\n\u3000\u3000\u3000税额合计：") + QLatin1String(tax);
}

// Joins gross, net and tax with '|', so "113.00|100.00|13.00" means 113.00 gross, 100.00 net and
// 13.00 tax, and one QCOMPARE shows all three fields.
QString TotalsShown(const TmainForm& form) {
  return Find<QLineEdit>(form, "Edit_JeHJ")->text() + u'|' +
         Find<QLineEdit>(form, "Edit_JeBhsHJ")->text() + u'|' +
         Find<QLineEdit>(form, "Edit_SeHJ")->text();
}

}  // namespace

// Each test gets a fresh window in init. ui_ answers every dialog that window opens: answers are
// queued before a button is clicked, and the recorded Calls, Log and Unexpected are read
// afterwards.
class ImportWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Creates a new home, scratch folder and window for each test function and data row. ui_ is
  // cleared before the window is built, so the check that construction opens no dialog sees only
  // construction's calls.
  void init();
  // The window is destroyed before its home directory. scratch_ is not reset here; the next init
  // replaces it.
  void cleanup();
  // Each row names a workbook and the price answer, then says what the window must show
  // afterwards.
  void outcomes_data();
  // Every row starts from the same earlier import, so a refused or cancelled row can be told from
  // an accepted one.
  void outcomes();
  void dialogStartsOnTheLastWorkbook();
  void commandsWaitWhileTheListFills();
  void refusedImportLeavesTheWindowExactlyAsItWas_data();
  void refusedImportLeavesTheWindowExactlyAsItWas();
  void cancelledImportLeavesTheWindowAsItWas_data();
  void cancelledImportLeavesTheWindowAsItWas();
  void escapeOnThePriceQuestionImportsNothing();
  void anImportStartsANewUndoHistory();

 private:
  // Everything a refused import must leave alone, read from the window.
  struct WindowState {
    QStringList lines;  // every cell of every line, as the grid shows it
    QStringList headers;
    // Only a default; State() always overwrites it from the list.
    PriceMode mode = PriceMode::TaxInclusive;
    QString workbook_path;
    QString output_path;
    // In TotalsShown's "gross|net|tax" form.
    QString totals;
    QString proposed_output;  // what 生成开票文件's save dialog proposes
  };
  // Reads the grid, price mode, both paths and the totals, then clicks Btn_Output to learn which
  // output name would be proposed. ui_ is cleared before and after that click, so the probe leaves
  // nothing in the log that the caller reads afterwards.
  WindowState State() {
    WindowState state;
    QAbstractItemModel* model = Find<QTableView>(*form_, "cxGrid1TableView1")->model();
    // Headers are read too, because their text changes with the price mode (含税 or 不含税).
    for (int c = 0; c < model->columnCount(); ++c)
      state.headers << model->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList cells;
      // Each row becomes one '|'-joined string, so a mismatch points straight at the row that
      // changed.
      for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
      state.lines << cells.join(u'|');
    }
    state.mode = form_->List().GetPriceMode();
    state.workbook_path = Find<QLineEdit>(*form_, "edReadFilename")->text();
    state.output_path = Find<QLineEdit>(*form_, "Edit_XMLFilename")->text();
    state.totals = TotalsShown(*form_);
    // The save dialog is cancelled: it only shows what it would propose.
    // Past the check (its question comes only with errors or warnings).
    form_->check_results_step = [this](const std::vector<Finding>&, TmainForm::CheckStage) {
      // Queues a Yes for any question that follows the check, so the click reaches the save
      // dialog.
      ui_.AnswerConfirm(true);
      return TmainForm::CheckChoice::kOverride;
    };
    ui_.Clear();
    // An empty answer cancels the save dialog, so the probe writes no file.
    ui_.AnswerSaveFile(QString());
    Find<QPushButton>(*form_, "Btn_Output")->click();
    // The last SaveFile call wins. proposed_output stays empty if no save dialog appeared.
    for (const ScriptedInteraction::Call& call : ui_.Calls()) {
      if (call.kind == QStringLiteral("SaveFile")) state.proposed_output = call.proposed_name;
    }
    ui_.Clear();
    // Cleared so that later clicks in the test run the window's own check step.
    form_->check_results_step = nullptr;
    return state;
  }

  // Imports `path` answering the price question with `yes`.
  void Import(const QString& path, bool yes) {
    // With an empty path the file dialog is cancelled and no question follows, so no Yes/No answer
    // is queued that a later dialog could pick up.
    ui_.AnswerOpenFile(path);
    if (!path.isEmpty()) ui_.AnswerConfirm(yes);
    // The tests read the outcome straight after this click, relying on the import having finished
    // by then.
    Find<QPushButton>(*form_, "Btn_import")->click();
  }

  std::unique_ptr<TestHome> home_;
  std::unique_ptr<QTemporaryDir> scratch_;
  // Declared before form_, so it outlives the window that is built on a reference to it.
  ScriptedInteraction ui_;
  // Declared last, so even without cleanup it is destroyed first.
  std::unique_ptr<TmainForm> form_;
};

void ImportWindowTest::init() {
  home_ = std::make_unique<TestHome>();
  scratch_ = std::make_unique<QTemporaryDir>();
  ui_.Clear();
  form_ = std::make_unique<TmainForm>(ui_, AppPaths::Resolve(home_->Path(), QString()));
  QVERIFY2(ui_.Calls().isEmpty(), qPrintable(ui_.Log().join(u'\n')));
}

void ImportWindowTest::cleanup() {
  form_.reset();
  home_.reset();
}

void ImportWindowTest::outcomes_data() {
  QTest::addColumn<QString>("file");  // empty: the dialog is cancelled
  QTest::addColumn<bool>("yes");
  QTest::addColumn<QStringList>("messages");  // after the file dialog and the question
  QTest::addColumn<int>("lines");             // -1: the lines of the previous import stay
  QTest::addColumn<bool>("inclusive");
  QTest::addColumn<QString>("totals");

  // With the split off, the warning also says that it is there.
  const QString limit_warning = QStringLiteral(
      "请注意，这张发票的金额合计数超过了设置的发票开票限额【十万】!\n\n"
      "可在【开票设置】中勾选“超限额拆分”，按限额拆成多张发票。");
  // Inclusive is false here because only the earlier import, answered 否, took effect; its totals
  // stay.
  QTest::newRow("dialog cancelled")
      << QString() << true << QStringList{} << -1 << false << QStringLiteral("113.00|100.00|13.00");
  // A refused import leaves everything as the previous import left it.
  QTest::newRow("fewer than two rows")
      << Fixture(QStringLiteral("header_only.xlsx")) << true
      << QStringList{QStringLiteral("Warning: 开票清单的Excel表不满两行，无数据!")} << -1 << false
      << QStringLiteral("113.00|100.00|13.00");
  // Refused before the question's answer has any effect: the mode and lines stay those of the
  // earlier import.
  QTest::newRow("fewer than six columns")
      << Fixture(QStringLiteral("last_column_e.xls")) << true
      << QStringList{QStringLiteral("Warning: 开票清单的Excel表数据有问题，列数不满6列!")} << -1
      << false << QStringLiteral("113.00|100.00|13.00");
  // Both bad cells of row 3 appear in one Plain message, each followed by its reason, then the
  // note that nothing was imported.
  QTest::newRow("a row with errors: every bad cell, nothing imported")
      << Fixture(QStringLiteral("amount_and_rate_errors.xlsx")) << true
      << QStringList{QStringLiteral(
             "Plain: \nExcel表的第3行，第6列(F列)是金额，应该为数字！请参照模板填写。"
             "【“1,200”不是有效的数字：请去掉千位分隔符】\nExcel表的第3行，第7列(G列)"
             "是税率，应该为数字！请参照模板填写。【“13%”不是有效的数字：请写成小数，如0.13】"
             "\n\n销货清单未导入，表格保持导入前的内容。请改正以上单元格后重新导入。")}
      << -1 << false << QStringLiteral("113.00|100.00|13.00");
  // A blank goods name is not refused: one line comes in and only the totals report is shown.
  QTest::newRow("blank goods name")
      << Fixture(QStringLiteral("blank_goods_name.xls")) << true
      << QStringList{QStringLiteral("Information: ") + Report("113.00", "100.00", "13.00")} << 1
      << true << QStringLiteral("113.00|100.00|13.00");
  // Net 100000.01 is above the 十万 limit, so the limit warning follows the report; the next row
  // shows that 100000.00 exactly draws no warning.
  QTest::newRow("read to the end, above the limit")
      << Fixture(QStringLiteral("net_100000_01.xlsx")) << false
      << QStringList{QStringLiteral("Information: ") + Report("113000.01", "100000.01", "13000.00"),
                     QStringLiteral("Warning: ") + limit_warning}
      << 2 << false << QStringLiteral("113000.01|100000.01|13000.00");
  QTest::newRow("read to the end, at the limit")
      << Fixture(QStringLiteral("net_100000_00.xls")) << false
      << QStringList{QStringLiteral("Information: ") + Report("113000.00", "100000.00", "13000.00")}
      << 2 << false << QStringLiteral("113000.00|100000.00|13000.00");
  // An .ods workbook that only the fallback reader takes; the test skips this row where soffice
  // cannot be found.
  QTest::newRow("only the fallback reads it")
      << Fixture(QStringLiteral("fallback_only.ods")) << true
      << QStringList{QStringLiteral("Information: ") + Report("113.00", "100.00", "13.00")} << 1
      << true << QStringLiteral("113.00|100.00|13.00");
  // A rate of -1 with 是 as the answer is refused like any other bad cell.
  QTest::newRow("rate -1 with tax included")
      << Fixture(QStringLiteral("rate_minus_one.xlsx")) << true
      << QStringList{QStringLiteral(
             "Plain: \nExcel表的第3行，第7列(G列)是税率，应该为数字！请参照模"
             "板填写。【税率不该为-1】\n\n销货清单未导入，表格保持导入前的内容。"
             "请改正以上单元格后重新导入。")}
      << -1 << false << QStringLiteral("113.00|100.00|13.00");
}

void ImportWindowTest::outcomes() {
  QFETCH(QString, file);
  QFETCH(bool, yes);
  QFETCH(QStringList, messages);
  QFETCH(int, lines);
  QFETCH(bool, inclusive);
  QFETCH(QString, totals);
  // Only the .ods row depends on LibreOffice being installed.
  if (file.endsWith(QStringLiteral(".ods")) &&
      QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
    QSKIP("LibreOffice is not installed");
  }

  // A previous import, tax excluded, and an invoice file written since.
  const QString previous = Fixture(QStringLiteral("one_row_100.xlsx"));
  Import(previous, false);
  QCOMPARE(form_->List().LineCount(), 1);
  QCOMPARE(TotalsShown(*form_), QStringLiteral("113.00|100.00|13.00"));
  // Sets an output name after the first import. A refused outcome keeps it, while an accepted one
  // clears it (checked below).
  Find<QLineEdit>(*form_, "Edit_XMLFilename")->setText(QStringLiteral("/tmp/上次.xml"));
  ui_.Clear();

  Import(file, yes);
  // The file dialog's title always comes first; the question follows only when a file was chosen.
  QStringList expected{QStringLiteral("OpenFile: 导入开票销货清单（Excel表格）")};
  if (!file.isEmpty()) expected << QStringLiteral("Confirm: ") + kQuestion;
  expected << messages;
  QCOMPARE(ui_.Log(), expected);
  QVERIFY(ui_.Unexpected().isEmpty());

  SalesList& list = form_->List();
  // Every row with -1 lines is one whose outcome keeps the earlier import's list and file names.
  const bool cancelled = lines < 0;
  QCOMPARE(Find<QLineEdit>(*form_, "edReadFilename")->text(), cancelled ? previous : file);
  QCOMPARE(Find<QLineEdit>(*form_, "Edit_XMLFilename")->text(),
           cancelled ? QStringLiteral("/tmp/上次.xml") : QString());
  QCOMPARE(list.GetPriceMode(), inclusive ? PriceMode::TaxInclusive : PriceMode::TaxExclusive);
  QAbstractItemModel* model = Find<QTableView>(*form_, "cxGrid1TableView1")->model();
  // Both price headers follow the mode of whichever import took effect.
  QCOMPARE(model->headerData(kAmount, Qt::Horizontal).toString(),
           inclusive ? QStringLiteral("金额(含税)") : QStringLiteral("金额(不含税)"));
  QCOMPARE(model->headerData(kUnitPrice, Qt::Horizontal).toString(),
           inclusive ? QStringLiteral("单价(含税)") : QStringLiteral("单价(不含税)"));
  if (lines < 0) {
    QCOMPARE(list.LineCount(), 1);
    QCOMPARE(list.Text(0, kGoodsName), QStringLiteral("螺丝"));
    QCOMPARE(list.Text(0, kAmount), QStringLiteral("100"));
  } else {
    QCOMPARE(list.LineCount(), lines);
    QCOMPARE(model->rowCount(), lines);
    // Sequence numbers run 1..n, so two lines give "1" and "2".
    for (int line = 0; line < lines; ++line)
      QCOMPARE(list.Text(line, kSeq), QString::number(line + 1));
  }
  QCOMPARE(TotalsShown(*form_), totals);
  QVERIFY(Find<QPushButton>(*form_, "Btn_import")->isEnabled());
  QVERIFY(Find<QPushButton>(*form_, "Btn_Output")->isEnabled());
  // After every outcome the progress bar is hidden again and the first tab is shown.
  QVERIFY(!Find<QProgressBar>(*form_, "progress")->isVisibleTo(form_.get()));
  QCOMPARE(Find<QTabWidget>(*form_, "cxGrid1")->currentIndex(), 0);
}

void ImportWindowTest::dialogStartsOnTheLastWorkbook() {
  // The trailing slash is part of the expected start path below.
  form_->SetReadFolder(scratch_->path() + u'/');

  // No workbook chosen yet: the read folder.
  Import(QString(), true);
  // A workbook that exists: the dialog starts on it.
  Find<QLineEdit>(*form_, "edReadFilename")->setText(Fixture(QStringLiteral("one_row_113.xlsx")));
  Import(QString(), true);
  // One that has gone: the read folder again.
  Find<QLineEdit>(*form_, "edReadFilename")
      ->setText(scratch_->path() + QStringLiteral("/weg.xlsx"));
  Import(QString(), true);

  const QList<ScriptedInteraction::Call> calls = ui_.Calls();
  QCOMPARE(calls.size(), 3);
  const QStringList starts{scratch_->path() + u'/', Fixture(QStringLiteral("one_row_113.xlsx")),
                           scratch_->path() + u'/'};
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(calls[i].kind, QStringLiteral("OpenFile"));
    QCOMPARE(calls[i].text, QStringLiteral("导入开票销货清单（Excel表格）"));
    // Two filter entries separated by '|': the Excel pattern and all files.
    QCOMPARE(calls[i].filter,
             QStringLiteral("开票清单(Excel表格)|*.xlsx;*.xls|所有文件 (*.*)|*.*"));
    QCOMPARE(calls[i].start, starts[i]);
  }

  // The question has Yes as its default.
  ui_.Clear();
  Import(Fixture(QStringLiteral("one_row_113.xlsx")), true);
  QVERIFY(ui_.Calls().size() >= 2);
  QCOMPARE(ui_.Calls()[1].kind, QStringLiteral("Confirm"));
  QVERIFY(ui_.Calls()[1].default_yes);
  QCOMPARE(form_->List().LineCount(), 1);
}

void ImportWindowTest::commandsWaitWhileTheListFills() {
  struct Seen {
    bool import_enabled = true;
    bool output_enabled = true;
    bool grid_enabled = true;
    bool progress_visible = false;
  };
  QList<Seen> seen;
  // The handler runs while the import is under way and records which controls are usable at that
  // moment.
  connect(form_.get(), &TmainForm::ImportStarted, this, [&] {
    seen << Seen{Find<QPushButton>(*form_, "Btn_import")->isEnabled(),
                 Find<QPushButton>(*form_, "Btn_Output")->isEnabled(),
                 Find<QTableView>(*form_, "cxGrid1TableView1")->isEnabled(),
                 Find<QProgressBar>(*form_, "progress")->isVisibleTo(form_.get())};
  });
  Import(Fixture(QStringLiteral("after_column_m.xlsx")), true);
  // One import, one ImportStarted.
  QCOMPARE(seen.size(), 1);
  QVERIFY(!seen[0].import_enabled);
  QVERIFY(!seen[0].output_enabled);
  QVERIFY(!seen[0].grid_enabled);
  QVERIFY(seen[0].progress_visible);
  QVERIFY(Find<QPushButton>(*form_, "Btn_import")->isEnabled());
  QVERIFY(Find<QTableView>(*form_, "cxGrid1TableView1")->isEnabled());
  QVERIFY(!Find<QProgressBar>(*form_, "progress")->isVisibleTo(form_.get()));
  // After the import the grid is usable again and holds the new lines.
  QCOMPARE(form_->List().Text(0, kTaxCodeName), QStringLiteral("稻谷"));

  // A workbook neither reader can read: the fallback's error in the general
  // error box, and the window exactly as before the import began (else the
  // old lines would be written under the new file's name).
  const QString before_path = Find<QLineEdit>(*form_, "edReadFilename")->text();
  const QString before_totals = TotalsShown(*form_);
  const QString garbage = scratch_->path() + QStringLiteral("/坏.xlsx");
  {
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // The bytes come from a fixed formula, so the same unreadable file is written on every run.
    for (int i = 0; i < 4096; ++i) bytes.append(char((i * 7919 + 13) % 251));
    f.write(bytes);
  }
  ui_.Clear();
  Import(garbage, false);
  // The file dialog, the price question and one Error box, in that order.
  QCOMPARE(ui_.Calls().size(), 3);
  QCOMPARE(ui_.Calls()[2].kind, QStringLiteral("Error"));
  QVERIFY(!ui_.Calls()[2].text.isEmpty());
  // A second ImportStarted shows that reading had begun before it failed, so the window is
  // restored after an import has actually started.
  QCOMPARE(seen.size(), 2);
  // The three lines and the tax-inclusive mode of the first import stay, even though this import
  // answered 否.
  QCOMPARE(form_->List().LineCount(), 3);
  QCOMPARE(form_->List().Text(0, kTaxCodeName), QStringLiteral("稻谷"));
  QCOMPARE(form_->List().GetPriceMode(), PriceMode::TaxInclusive);
  QCOMPARE(Find<QLineEdit>(*form_, "edReadFilename")->text(), before_path);
  QCOMPARE(TotalsShown(*form_), before_totals);
  QVERIFY(Find<QPushButton>(*form_, "Btn_import")->isEnabled());
  QVERIFY(!Find<QProgressBar>(*form_, "progress")->isVisibleTo(form_.get()));
}

// Whatever refuses an import, the window stays exactly as the last import left
// it: a refused import answered 是 after one answered 否 must not leave the
// old lines under the new price mode and the new file's name.
void ImportWindowTest::refusedImportLeavesTheWindowExactlyAsItWas_data() {
  // "import" goes through Import, "garbage" first writes an unreadable file, "escape" presses Esc
  // at the question, and "stop" cancels as soon as the import starts.
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("message");  // the kind of the one message, empty for none
  QTest::newRow("fewer than six columns")
      << "import" << Fixture(QStringLiteral("last_column_e.xls")) << "Warning";
  QTest::newRow("fewer than two rows")
      << "import" << Fixture(QStringLiteral("header_only.xlsx")) << "Warning";
  QTest::newRow("bad cells") << "import" << Fixture(QStringLiteral("amount_and_rate_errors.xlsx"))
                             << "Plain";
  QTest::newRow("bad rate -1") << "import" << Fixture(QStringLiteral("rate_minus_one.xlsx"))
                               << "Plain";
  QTest::newRow("unreadable file") << "garbage" << QString() << "Error";
  QTest::newRow("file dialog cancelled") << "import" << QString() << "";
  QTest::newRow("Esc on the price question")
      << "escape" << Fixture(QStringLiteral("after_column_m.xlsx")) << "";
  QTest::newRow("stopped while reading")
      << "stop" << Fixture(QStringLiteral("after_column_m.xlsx")) << "";
}

// The earlier import answers 否 and every later one answers 是, so any leak would show up as a
// changed mode and changed headers.
void ImportWindowTest::refusedImportLeavesTheWindowExactlyAsItWas() {
  QFETCH(QString, how);
  QFETCH(QString, file);
  QFETCH(QString, message);
  // The previous import, tax excluded, and a file written since.
  Import(Fixture(QStringLiteral("one_row_100.xlsx")), false);
  Find<QLineEdit>(*form_, "Edit_XMLFilename")->setText(QStringLiteral("/tmp/上次.xml"));
  const WindowState before = State();
  QCOMPARE(before.totals, QStringLiteral("113.00|100.00|13.00"));
  // The proposed name is the workbook's base name with .xml.
  QCOMPARE(before.proposed_output, QStringLiteral("one_row_100.xml"));

  if (how == u"garbage") {
    file = scratch_->path() + QStringLiteral("/坏.xlsx");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 4096 copies of one byte, which no reader accepts.
    f.write(QByteArray(4096, '\x5a'));
  }
  // Stays a default, unconnected handle unless the row is "stop"; disconnecting such a handle does
  // nothing.
  QMetaObject::Connection stop;
  if (how == u"stop") {
    stop = connect(form_.get(), &TmainForm::ImportStarted, this, [this] { form_->CancelImport(); });
  }
  if (how == u"escape") {
    ui_.AnswerOpenFile(file);
    ui_.AnswerEscape();
    Find<QPushButton>(*form_, "Btn_import")->click();
  } else {
    Import(file, true);  // 是: the other price mode than before
  }
  // Removed before State() clicks Btn_Output, so the hook cannot touch any later action.
  disconnect(stop);
  QStringList kinds;
  // The dialogs every path opens are dropped, leaving only messages: exactly one of the expected
  // kind, or none.
  for (const ScriptedInteraction::Call& call : ui_.Calls()) {
    if (call.kind != u"OpenFile" && call.kind != u"Confirm") kinds << call.kind;
  }
  QCOMPARE(kinds, message.isEmpty() ? QStringList{} : QStringList{message});
  QVERIFY(ui_.Unexpected().isEmpty());

  const WindowState after = State();
  QCOMPARE(after.lines, before.lines);
  QCOMPARE(after.mode, before.mode);
  QCOMPARE(after.headers, before.headers);
  QCOMPARE(after.workbook_path, before.workbook_path);
  QCOMPARE(after.output_path, before.output_path);
  QCOMPARE(after.totals, before.totals);
  QCOMPARE(after.proposed_output, before.proposed_output);
}

void ImportWindowTest::cancelledImportLeavesTheWindowAsItWas_data() {
  QTest::addColumn<bool>("by_closing");
  // Cancelling from within the window.
  QTest::newRow("Esc or 退出 stops it") << false;
  // Closing the window while the import runs.
  QTest::newRow("closing the window stops it, then closes") << true;
}

void ImportWindowTest::cancelledImportLeavesTheWindowAsItWas() {
  QFETCH(bool, by_closing);
  // Shown, so that isVisible can tell whether the close took effect.
  form_->show();
  Import(Fixture(QStringLiteral("after_column_m.xlsx")), true);
  const int lines = form_->List().LineCount();
  QVERIFY(lines > 0);
  const QString first_name = form_->List().Text(0, kGoodsName);
  const QString path = Find<QLineEdit>(*form_, "edReadFilename")->text();
  const QString totals = TotalsShown(*form_);

  // Stopped as soon as it begins: the worker sees the request before it fills anything.
  auto stop = connect(form_.get(), &TmainForm::ImportStarted, this, [&] {
    if (by_closing) {
      form_->close();
    } else {
      form_->CancelImport();
    }
  });
  ui_.Clear();
  Import(Fixture(QStringLiteral("one_row_113.xlsx")), false);
  disconnect(stop);
  // Only the file dialog and the question: a cancelled import shows no message.
  QCOMPARE(ui_.Calls().size(), 2);  // the file dialog and the price question, no message
  QCOMPARE(form_->List().LineCount(), lines);
  QCOMPARE(form_->List().Text(0, kGoodsName), first_name);
  // Still the first import's mode, though this import answered 否.
  QCOMPARE(form_->List().GetPriceMode(), PriceMode::TaxInclusive);
  QCOMPARE(Find<QLineEdit>(*form_, "edReadFilename")->text(), path);
  QCOMPARE(TotalsShown(*form_), totals);
  QVERIFY(Find<QPushButton>(*form_, "Btn_import")->isEnabled());
  QVERIFY(!form_->ImportRunning());
  QCOMPARE(form_->isVisible(), true);  // a close waits until the import has unwound
  // Letting the event loop run completes the close that was waiting for the import to finish.
  QCoreApplication::processEvents();
  QCOMPARE(form_->isVisible(), !by_closing);
  if (by_closing) return;
  // The status note says the import was cancelled.
  QVERIFY(Find<QLabel>(*form_, "status_panel0")->text().startsWith(QStringLiteral("导入已取消")));
  // A later import that succeeds replaces the note.
  Import(Fixture(QStringLiteral("one_row_113.xlsx")), true);
  // The note names the line count and the workbook's file name.
  QCOMPARE(Find<QLabel>(*form_, "status_panel0")->text(),
           QStringLiteral("已导入 1 行：one_row_113.xlsx"));
}

void ImportWindowTest::escapeOnThePriceQuestionImportsNothing() {
  const QString previous = Fixture(QStringLiteral("one_row_100.xlsx"));
  Import(previous, false);
  QCOMPARE(form_->List().GetPriceMode(), PriceMode::TaxExclusive);
  Find<QLineEdit>(*form_, "Edit_XMLFilename")->setText(QStringLiteral("/tmp/上次.xml"));
  int started = 0;
  // Counts imports that get as far as reading; Esc must stop the import before any reading starts.
  auto count = connect(form_.get(), &TmainForm::ImportStarted, this, [&] { ++started; });
  ui_.Clear();

  // Esc is neither Yes nor No: no price mode is chosen and nothing is read.
  ui_.AnswerOpenFile(Fixture(QStringLiteral("after_column_m.xlsx")));
  ui_.AnswerEscape();
  Find<QPushButton>(*form_, "Btn_import")->click();
  disconnect(count);
  // The log ends at the question: no message follows the Esc.
  QCOMPARE(ui_.Log(), (QStringList{QStringLiteral("OpenFile: 导入开票销货清单（Excel表格）"),
                                   QStringLiteral("Confirm: ") + kQuestion}));
  QVERIFY(ui_.Unexpected().isEmpty());
  QCOMPARE(started, 0);
  QCOMPARE(form_->List().LineCount(), 1);
  QCOMPARE(form_->List().Text(0, kGoodsName), QStringLiteral("螺丝"));
  QCOMPARE(form_->List().GetPriceMode(), PriceMode::TaxExclusive);
  QCOMPARE(Find<QLineEdit>(*form_, "edReadFilename")->text(), previous);
  QCOMPARE(Find<QLineEdit>(*form_, "Edit_XMLFilename")->text(), QStringLiteral("/tmp/上次.xml"));
  QCOMPARE(TotalsShown(*form_), QStringLiteral("113.00|100.00|13.00"));
}

void ImportWindowTest::anImportStartsANewUndoHistory() {
  Import(Fixture(QStringLiteral("one_row_100.xlsx")), false);
  QAbstractItemModel* model = Find<QTableView>(*form_, "cxGrid1TableView1")->model();
  // A 19-digit tax code entered through the model adds an undo step.
  QVERIFY(model->setData(model->index(0, kTaxCode), QStringLiteral("1010101010000000000")));
  QVERIFY(form_->History().CanUndo());
  // A cancelled import keeps the list, and so its history.
  ui_.AnswerOpenFile(Fixture(QStringLiteral("one_row_113.xlsx")));
  ui_.AnswerEscape();
  Find<QPushButton>(*form_, "Btn_import")->click();
  // Esc imports nothing, so the earlier edit can still be undone.
  QVERIFY(form_->History().CanUndo());
  Import(Fixture(QStringLiteral("one_row_113.xlsx")), true);
  // An accepted import replaces the list, and its undo history starts empty.
  QVERIFY(!form_->History().CanUndo());
  QVERIFY(ui_.Unexpected().isEmpty());
}

// Creates the application and runs every private slot of ImportWindowTest as a test.
QTEST_MAIN(ImportWindowTest)
#include "tst_importwindow.moc"
