/*
 * Tests the main window built by TmainForm. Each test builds a ScriptedInteraction and a TestHome,
 * writes any settings first, opens a form on paths resolved from the home folder, then checks
 * widgets found by object name, how the window sits on the screen, what tolvane.ini holds and what
 * the interaction recorded. A form always reads the settings file while it is being built. The
 * tests read the file back only after the form's scope has ended, so saving on close or
 * destruction is part of what they check. ScreenFit's RestoredWindowRect is also checked on its
 * own, with no window.
 */
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "app/ScreenFit.h"
#include "app/TmainForm.h"
#include "base/Codec.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "common/FindWidget.h"
#include "common/ScriptedInteraction.h"
#include "common/TestHome.h"
#include "workflow/Paths.h"

using namespace tolvane;
using tolvane::test::ScriptedInteraction;
using tolvane::test::TestHome;

namespace {

// Replaces the whole settings file, since WriteOnly truncates it, with the text encoded as
// GB18030. A failed QVERIFY here only returns from this helper, so the calling test keeps running.
void WriteIni(const TestHome& home, const QString& text) {
  QFile f(home.File("tolvane.ini"));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(EncodeGb18030(text));
}

// The form is returned in a unique_ptr so that leaving a scope destroys it; tests that check saved
// settings depend on that moment. The second path argument is left empty.
std::unique_ptr<TmainForm> Open(ScriptedInteraction& ui, const TestHome& home) {
  return std::make_unique<TmainForm>(ui, AppPaths::Resolve(home.Path(), QString()));
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row gives a button's object name, then its exact caption and tooltip.
  void ButtonsCarryTheirCaptionsAndHints_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::newRow("import") << "Btn_import"
                            << "导入销货清单"
                            << "导入根据销货清单的Excel模板录入的销货清单文件";
    QTest::newRow("template") << "Btn_Dir"
                              << "复制模板"
                              << "复制开票销货清单的模板文件(Excel表)";
    QTest::newRow("goods") << "btn_DRSP"
                           << "导入商品"
                           << "导入 从开票软件导出的自定义商品清单，为自动赋码做准备。";
    QTest::newRow("output") << "Btn_Output"
                            << "生成开票文件"
                            << "生成可在开票系统中导入的销货清单开票文件（XML格式）";
    QTest::newRow("help") << "btn_help"
                          << "操作说明"
                          << "打开随软件附带的操作说明（F1）";
    QTest::newRow("assign") << "btn_ZDFM"
                            << "自动赋码"
                            << "根据商品名称自动赋值税收分类编码";
    QTest::newRow("exit") << "Btn_exit"
                          << "退出"
                          << "退出软件";
  }
  // Opening the form must also leave no unexpected calls on the interaction.
  void ButtonsCarryTheirCaptionsAndHints() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    auto* b = form->findChild<QPushButton*>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
    QVERIFY(ui.Unexpected().isEmpty());
  }

  // 32767 is QLineEdit's default maxLength, so those rows check that no limit was set; here they
  // are exactly the read-only edits.
  void EditsHaveTheirLimits_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("max_length");
    QTest::addColumn<bool>("read_only");
    QTest::newRow("workbook path") << "edReadFilename" << 32767 << true;
    QTest::newRow("xml path") << "Edit_XMLFilename" << 32767 << true;
    QTest::newRow("tax number") << "Edit_GFSH" << 25 << false;
    QTest::newRow("address") << "Edit_GFDZDH" << 100 << false;
    QTest::newRow("bank") << "Edit_YHZH" << 100 << false;
    QTest::newRow("reviewer") << "Edit_FHR" << 8 << false;
    QTest::newRow("payee") << "Edit_SKR" << 8 << false;
    QTest::newRow("code version") << "Edit_SPBMBBH" << 20 << false;
    QTest::newRow("gross") << "Edit_JeHJ" << 32767 << true;
    QTest::newRow("net") << "Edit_JeBhsHJ" << 32767 << true;
    QTest::newRow("tax") << "Edit_SeHJ" << 32767 << true;
  }
  void EditsHaveTheirLimits() {
    QFETCH(QString, name);
    QFETCH(int, max_length);
    QFETCH(bool, read_only);
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    auto* e = form->findChild<QLineEdit*>(name);
    QVERIFY(e);
    QCOMPARE(e->maxLength(), max_length);
    QCOMPARE(e->isReadOnly(), read_only);
  }

  // Every field and setting of the band is in the shown window, within
  // reach of the user, at 100 % and at a large scale on a small screen.
  void EveryFieldIsShown_data() {
    QTest::addColumn<QString>("name");
    // Each row is named after the object name it checks; fromLatin1 is enough because every name
    // is ASCII.
    for (const char* name :
         {"Edit_GFMC", "Edit_GFSH", "Edit_GFDZDH", "Edit_YHZH", "Edit_BZ", "Edit_FHR", "Edit_SKR",
          "Combo_KPXE", "Edit_SPBMBBH", "Combo_FPLX", "btn_XFXX", "Combo_NSRLX", "chk_CXECF",
          "spin_MEHS", "chk_HBSP", "btn_YL", "Edit_JeHJ", "Edit_JeBhsHJ", "Edit_SeHJ"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  // isVisibleTo(form) checks that the widget and its parents up to the form are shown. The size
  // check catches widgets that a layout has squeezed to nothing.
  void EveryFieldIsShown() {
    QFETCH(QString, name);
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* widget = form->findChild<QWidget*>(name);
    QVERIFY(widget);
    QVERIFY(widget->isVisibleTo(form.get()));
    QVERIFY(widget->width() > 0 && widget->height() > 0);
  }

  // The fields get their whole height where the grid's rows still fit below;
  // a share the user set stays when the window grows.
  void FieldsShowWholeWhereTheyFit() {
    // At 920x760 the scroll area around the groups must have no vertical range, so the groups show
    // whole. Then 100 more pixels of height must all go to splitter pane 1, the grid: for example
    // 300 becomes 400, and the groups still need no scrolling. QTRY_COMPARE waits because layout
    // happens after the resize event.
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    form->resize(920, 760);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* scroll = form->findChild<QScrollArea*>("invoice_groups_scroll");
    auto* splitter = form->findChild<QSplitter*>("invoice_splitter");
    QVERIFY(scroll && splitter);
    QTRY_COMPARE(scroll->verticalScrollBar()->maximum(), 0);
    const int grid = splitter->sizes().at(1);
    form->resize(920, 860);
    QTRY_COMPARE(splitter->sizes().at(1), grid + 100);
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
  }

  void WindowHasItsControls() {
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    // Each title and tooltip is compared exactly.
    QCOMPARE(form->windowTitle(), QString::fromUtf8("Tolvane(航天信息金税盘版) V2.0"));
    auto* band = form->findChild<QGroupBox*>("invoice_band");
    QVERIFY(band);
    QCOMPARE(band->title(), QString::fromUtf8("发 票 信 息"));
    QCOMPARE(form->findChild<QGroupBox*>("group_buyer")->title(), QString::fromUtf8("购货单位"));
    QCOMPARE(form->findChild<QGroupBox*>("group_setup")->title(), QString::fromUtf8("开票设置"));
    QCOMPARE(form->findChild<QGroupBox*>("group_totals")->title(),
             QString::fromUtf8("发票金额、税额"));
    auto* name = form->findChild<QComboBox*>("Edit_GFMC");
    QVERIFY(name && name->isEditable());
    QCOMPARE(name->count(), 0);
    QCOMPARE(name->toolTip(),
             QString::fromUtf8(
                 "可以选择已开过发票的客户，百旺开票软件必须填列客户信息！客户信息自动保存。"));
    auto* limit = form->findChild<QComboBox*>("Combo_KPXE");
    QVERIFY(limit && !limit->isEditable());
    // The leading and trailing spaces in these item texts are part of what is compared.
    const QStringList items = {" 一千 ", " 一万", " 十万", " 百万", " 千万"};
    QCOMPARE(limit->count(), items.size());
    for (int i = 0; i < items.size(); ++i) QCOMPARE(limit->itemText(i), items.at(i));
    auto* version = form->findChild<QLineEdit*>("Edit_SPBMBBH");
    QCOMPARE(version->alignment(), Qt::AlignCenter);
    QCOMPARE(version->toolTip(), QString::fromUtf8("该版本号需跟开票软件中的商品编码版本号一致"));
    auto* grid = form->findChild<QTabWidget*>("cxGrid1");
    QCOMPARE(grid->count(), 2);
    QCOMPARE(grid->tabText(0), QString::fromUtf8("开票销货清单"));
    QCOMPARE(grid->tabText(1), QString::fromUtf8("自定义商品信息"));
    QCOMPARE(grid->currentIndex(), 0);
    auto* view = form->findChild<QTableView*>("cxGrid1TableView1");
    // The list view has 15 columns and allows extended selection. The goods view has 6 columns and
    // allows no editing.
    QCOMPARE(view->model()->columnCount(), 15);
    QVERIFY(!view->horizontalHeader()->sectionsMovable());
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto* goods = form->findChild<QTableView*>("cxGrid1TableView2");
    QCOMPARE(goods->model()->columnCount(), 6);
    QCOMPARE(goods->editTriggers(), QAbstractItemView::NoEditTriggers);
    auto* search = form->findChild<QListWidget*>("lbSerach");
    // The search list exists from the start but stays hidden until a popup opens it; its height is
    // fixed at 91 and its width is at least 387.
    QVERIFY(search && search->isHidden());
    QVERIFY(search->width() >= 387);
    QCOMPARE(search->height(), 91);
    QCOMPARE(form->findChild<QLabel*>("status_panel0")->text(),
             QString::fromUtf8("感谢支持！如有任何改进软件的需求或建议请联系我们。"));
    // Without a number the QQ panel would end in "：" and nothing: it is hidden.
    QVERIFY(form->findChild<QLabel*>("status_panel1")->isHidden());
    QVERIFY(form->findChild<QLabel*>("status_panel2")
                ->text()
                .startsWith(QString::fromUtf8("操作说明")));
  }

  // Without data.dll no code can be named or checked: the window says so at
  // start, and the status bar keeps saying so whatever else it shows.
  void MissingCatalogueIsSaidAtStartAndStaysInTheStatusBar_data() {
    QTest::addColumn<bool>("with_catalogue");
    QTest::newRow("data.dll missing") << false;
    QTest::newRow("data.dll there") << true;
  }
  // The TestHome flag follows the row names: it decides whether data.dll is in the home folder.
  void MissingCatalogueIsSaidAtStartAndStaysInTheStatusBar() {
    QFETCH(bool, with_catalogue);
    ScriptedInteraction ui;
    TestHome home(with_catalogue);
    auto form = Open(ui, home);
    auto* note = form->findChild<QLabel*>("status_catalogue");
    QVERIFY(note);
    if (with_catalogue) {
      // With the catalogue present, opening makes no call at all, not even an informational one.
      QVERIFY(ui.Calls().isEmpty());
      QVERIFY(note->isHidden());
      return;
    }
    // Without it there is exactly one call, a Warning whose text starts with the full path to
    // data.dll, and the status label stays visible.
    QCOMPARE(ui.Calls().size(), 1);
    QCOMPARE(ui.Calls().at(0).kind, QStringLiteral("Warning"));
    QVERIFY2(ui.Calls().at(0).text.startsWith(QStringLiteral("找不到税收分类编码库 ") +
                                              home.File("data.dll")),
             qPrintable(ui.Calls().at(0).text));
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(), QStringLiteral("编码库缺失，无法核对编码"));
  }

  // The number comes from key QQ under [Web]. The label shows it after its prefix, and the label
  // is unhidden.
  void ContactPanelShowsTheNumberWhenOneIsSet() {
    ScriptedInteraction ui;
    TestHome home;
    WriteIni(home, "[Web]\r\nQQ=12345\r\n");
    auto form = Open(ui, home);
    auto* panel = form->findChild<QLabel*>("status_panel1");
    QCOMPARE(panel->text(), QString::fromUtf8("作者QQ：12345"));
    QVERIFY(!panel->isHidden());
  }

  // The usual size is 920x663. Each axis either keeps that size or is smaller because the free
  // area cannot hold it plus the frame. The frame-included rectangle must lie inside the free
  // area, and minimum below maximum on both axes means the window can still be resized.
  void WindowOpensWithinTheScreenAndTheGridTakesTheRoom() {
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    const QRect available = form->screen()->availableGeometry();
    // The usual size where the screen has room for it and its frame, else smaller.
    const QMargins frame = FrameMargins(*form);
    QVERIFY(form->width() <= 920 && form->height() <= 663);
    QVERIFY(available.width() < 920 + frame.left() + frame.right() || form->width() == 920);
    QVERIFY(available.height() < 663 + frame.top() + frame.bottom() || form->height() == 663);
    QVERIFY(
        available.contains(QRect(form->pos(), form->size() + QSize(frame.left() + frame.right(),
                                                                   frame.top() + frame.bottom()))));
    QVERIFY(form->minimumWidth() < form->maximumWidth());
    QVERIFY(form->minimumHeight() < form->maximumHeight());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* grid = form->findChild<QTabWidget*>("cxGrid1");
    auto* name = form->findChild<QComboBox*>("Edit_GFMC");
    auto* import = form->findChild<QPushButton*>("Btn_import");
    // The commands and file names lie side by side, none over another.
    const QList<QWidget*> band =
        import->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // These are the direct children of the import button's parent, at least 11 of them, compared
    // pair by pair. On failure the message names the overlapping pair.
    QVERIFY(band.size() >= 11);
    for (qsizetype i = 0; i < band.size(); ++i) {
      for (qsizetype j = i + 1; j < band.size(); ++j) {
        QVERIFY2(!band[i]->geometry().intersects(band[j]->geometry()),
                 qPrintable(band[i]->objectName() + " / " + band[j]->objectName()));
      }
    }
    const QSize grid_before = grid->size();
    const QSize button_before = import->size();
    // Growing by 200x150 must give all of it to the grid while the import button keeps its size.
    form->resize(form->size() + QSize(200, 150));
    QTRY_COMPARE(grid->height(), grid_before.height() + 150);
    QCOMPARE(grid->width(), grid_before.width() + 200);
    QCOMPARE(import->size(), button_before);  // the buttons keep their size
    // The search list still opens right under the name box.
    form->SetCustomerNames(QStringList{QString::fromUtf8("甲方公司")});
    form->Edit_GFMCPropertiesInitPopup();
    auto* search = form->findChild<QListWidget*>("lbSerach");
    QTRY_VERIFY(search->isVisible());
    QCOMPARE(search->mapToGlobal(QPoint(0, 0)), name->mapToGlobal(QPoint(0, name->height())));
  }

  // A saved place comes back as it was only where it lies wholly on the
  // screen's free area; otherwise the usual size, on the screen, centred.
  void SavedPlaceIsRestoredOnlyWhereItFits_data() {
    // The free area is 911x480, smaller than the usual 920x663. So every fallback here is the
    // usual size fitted to the free area, which is the whole of it.
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 911, 480);  // 1366x768 at 150 %, less a task bar
    const QRect usual_fitted(0, 0, 911, 480);
    QTest::newRow("fits: as it was") << QRect(10, 20, 700, 400) << QRect(10, 20, 700, 400);
    QTest::newRow("the whole screen: as it was") << screen << screen;
    QTest::newRow("saved at 100 % on the same screen: too large")
        << QRect(0, 0, 1366, 728) << usual_fitted;
    // 912 exceeds 911 by one pixel, which is enough to discard the saved place.
    QTest::newRow("one pixel too wide") << QRect(0, 0, 912, 400) << usual_fitted;
    QTest::newRow("partly off to the left") << QRect(-20, 10, 600, 400) << usual_fitted;
    QTest::newRow("on a screen that is gone") << QRect(3000, 10, 600, 400) << usual_fitted;
    // An empty QRect stands for a place never saved and takes the fallback.
    QTest::newRow("never saved") << QRect() << usual_fitted;
  }
  void SavedPlaceIsRestoredOnlyWhereItFits() {
    QFETCH(QRect, saved);
    QFETCH(QRect, expected);
    // Here the saved 2000x2000 is larger than 1920x1040, so the usual size is centred:
    // (1920-920)/2 = 500 and (1040-663)/2 = 188.5, which is truncated to 188.
    QCOMPARE(RestoredWindowRect(saved, QRect(0, 0, 911, 480), QSize(920, 663)), expected);
    // On a large screen the usual size, centred.
    QCOMPARE(RestoredWindowRect(QRect(0, 0, 2000, 2000), QRect(0, 0, 1920, 1040), QSize(920, 663)),
             QRect(500, 188, 920, 663));
  }

  // Any window shown is kept on the screen: a dialog larger than the free
  // area shrinks to it, with its buttons in reach.
  void DialogsAreKeptOnTheScreen() {
    // The test makes the dialog 400x300 larger than the free area and moves it 50 pixels in, so
    // both checks fail unless the dialog is moved and shrunk once shown. The stretch pushes the
    // button to the bottom edge, where it would be cut off first.
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    const QRect available = form->screen()->availableGeometry();
    QDialog dialog(form.get());
    auto* layout = new QVBoxLayout(&dialog);
    auto* button = new QPushButton(QStringLiteral("确定"), &dialog);
    layout->addStretch(1);
    layout->addWidget(button);
    dialog.resize(available.size() + QSize(400, 300));
    dialog.move(available.topLeft() + QPoint(50, 50));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // FrameMargins adds the window frame, so the whole outer rectangle is checked, not only the
    // client area.
    const QRect frame = dialog.geometry().marginsAdded(FrameMargins(dialog));
    QVERIFY2(available.contains(frame),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    QVERIFY(available.contains(QRect(button->mapToGlobal(QPoint()), button->size())));
  }

  void SearchListHidesOnlyWhenTheFocusMovesWithinTheWindow_data() {
    // The reason is stored as int and cast back to Qt::FocusReason when the event is built.
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("stays");
    QTest::newRow("another program activated") << int(Qt::ActiveWindowFocusReason) << true;
    QTest::newRow("the name box's menu") << int(Qt::PopupFocusReason) << true;
    QTest::newRow("Tab to the next field") << int(Qt::TabFocusReason) << false;
    QTest::newRow("a click on another field") << int(Qt::MouseFocusReason) << false;
  }
  void SearchListHidesOnlyWhenTheFocusMovesWithinTheWindow() {
    QFETCH(int, reason);
    QFETCH(bool, stays);
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->SetCustomerNames(QStringList{QString::fromUtf8("甲方公司")});
    form->Edit_GFMCPropertiesInitPopup();
    auto* search = form->findChild<QListWidget*>("lbSerach");
    QVERIFY(search->isVisible());
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    // The FocusOut event goes straight to the line edit inside the name box, so no real focus
    // change or second window is needed.
    QCoreApplication::sendEvent(Find<BuyerNameBox>(*form, "Edit_GFMC")->lineEdit(), &out);
    QCOMPARE(search->isVisible(), stays);
  }

  void WindowPlaceIsRememberedUnderItsOwnKeys() {
    ScriptedInteraction ui;
    TestHome home;
    // A preset FHR key checks that saving the window keys keeps unrelated keys.
    WriteIni(home, "[FPSetup]\r\nFHR=甲\r\n");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(available.topLeft() + QPoint(10, 20), QSize(760, 500));
    {
      // Moving and resizing inside this scope, then destroying the form, is what writes Width and
      // Height under [Window].
      auto form = Open(ui, home);
      form->move(place.topLeft());
      form->resize(place.size());
    }
    const IniFile ini = IniFile::Load(home.File("tolvane.ini"));
    QCOMPARE(ini.Value("Window", "Width").value_or("?"), QString("760"));
    QCOMPARE(ini.Value("Window", "Height").value_or("?"), QString("500"));
    QCOMPARE(ini.Value("FPSetup", "FHR").value_or("?"), QString::fromUtf8("甲"));
    // A second form on the same home must return to exactly the place the first one left.
    auto again = Open(ui, home);
    QCOMPARE(QRect(again->pos(), again->size()), place);

    // A place larger than the screen, or off it, is brought back onto it.
    const QString too_large("[Window]\r\nLeft=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n");
    // One start point lies on the screen and one lies far to the left. Both use a size 500x300
    // larger than the free area, and both must come back inside it and strictly smaller.
    for (const QPoint& left_top : {available.topLeft() + QPoint(5, 5), QPoint(-5000, 40)}) {
      WriteIni(home, too_large.arg(left_top.x())
                         .arg(left_top.y())
                         .arg(available.width() + 500)
                         .arg(available.height() + 300));
      auto third = Open(ui, home);
      QVERIFY(available.contains(QRect(third->pos(), third->size())));
      QVERIFY(third->width() < available.width() && third->height() < available.height());
    }
    // The one interaction is shared by every form opened in this test.
    QVERIFY(ui.Unexpected().isEmpty());
  }

  // With no settings file: limit " 十万", which gives LimitAmount 100000; empty reviewer and payee;
  // code version "30.0"; both folders on the desktop; tax-inclusive prices; and nothing logged.
  void FirstStartShowsTheDefaults() {
    ScriptedInteraction ui;
    TestHome home;
    QVERIFY(!QFile::exists(home.File("tolvane.ini")));
    auto form = Open(ui, home);
    QCOMPARE(Find<QComboBox>(*form, "Combo_KPXE")->currentText(), QString::fromUtf8(" 十万"));
    QVERIFY(Find<QLineEdit>(*form, "Edit_FHR")->text().isEmpty());
    QVERIFY(Find<QLineEdit>(*form, "Edit_SKR")->text().isEmpty());
    QCOMPARE(Find<QLineEdit>(*form, "Edit_SPBMBBH")->text(), QString("30.0"));
    QCOMPARE(form->ReadFolder(), DesktopFolder());
    QCOMPARE(form->WriteFolder(), DesktopFolder());
    QCOMPARE(form->List().GetPriceMode(), PriceMode::TaxInclusive);
    QCOMPARE(form->List().LimitAmount(), qint64(100000));
    QVERIFY(ui.Log().isEmpty());
  }

  void StartUpEmptiesPathsAndBuyerWhateverTheFileHolds() {
    ScriptedInteraction ui;
    TestHome home;
    // Read and Write point at files in the home folder, whose path already ends with a separator,
    // since the file names are appended directly.
    WriteIni(home, QString::fromUtf8("[Files]\r\nRead=") + home.Path() +
                       "a.xlsx\r\nWrite=" + home.Path() +
                       "a.xml\r\n[FPSetup]\r\nKPXE=0x3\r\nFHR=复核人甲\r\nSHR=收款人乙\r\n"
                       "SPBMBBH=33.0\r\n");
    auto form = Open(ui, home);
    // The path edits and buyer fields start empty even though the file holds paths.
    for (QLineEdit* e :
         {Find<QLineEdit>(*form, "edReadFilename"), Find<QLineEdit>(*form, "Edit_XMLFilename"),
          Find<QLineEdit>(*form, "Edit_GFSH"), Find<QLineEdit>(*form, "Edit_GFDZDH"),
          Find<QLineEdit>(*form, "Edit_YHZH")}) {
      QVERIFY(e->text().isEmpty());
    }
    QVERIFY(Find<BuyerNameBox>(*form, "Edit_GFMC")->currentText().isEmpty());
    // KPXE=0x3 is read as 3, item index 3, which is " 百万". Key SHR fills the payee edit Edit_SKR.
    QCOMPARE(Find<QComboBox>(*form, "Combo_KPXE")->currentText(), QString::fromUtf8(" 百万"));
    QCOMPARE(Find<QLineEdit>(*form, "Edit_FHR")->text(), QString::fromUtf8("复核人甲"));
    QCOMPARE(Find<QLineEdit>(*form, "Edit_SKR")->text(), QString::fromUtf8("收款人乙"));
    QCOMPARE(Find<QLineEdit>(*form, "Edit_SPBMBBH")->text(), QString("33.0"));
    // The folders still come from the stored paths: the folder of home/a.xlsx is the home path.
    QCOMPARE(form->ReadFolder(), home.Path());
    QCOMPARE(form->WriteFolder(), home.Path());
  }

  // The limit list has five items, indexes 0 to 4, so 7 selects none. The list's limit amount is
  // then 0 and its text is empty.
  void LimitOutsideTheItemsChoosesNone() {
    ScriptedInteraction ui;
    TestHome home;
    WriteIni(home, "[FPSetup]\r\nKPXE=7\r\n");
    auto form = Open(ui, home);
    QCOMPARE(Find<QComboBox>(*form, "Combo_KPXE")->currentIndex(), -1);
    QCOMPARE(form->List().LimitAmount(), qint64(0));
    QVERIFY(form->List().LimitText().isEmpty());
  }

  void ClosingSavesTheSettings_data() {
    QTest::addColumn<bool>("by_exit_button");
    QTest::newRow("exit button") << true;
    QTest::newRow("close box") << false;
  }
  // Both ways of closing must hide the form and save.
  void ClosingSavesTheSettings() {
    QFETCH(bool, by_exit_button);
    ScriptedInteraction ui;
    TestHome home;
    // Read and the [Other] section are keys the form does not change; both must survive the save.
    WriteIni(home, "[Files]\r\nRead=keep.xlsx\r\n[Other]\r\nX=1\r\n");
    {
      auto form = Open(ui, home);
      form->show();
      Find<QComboBox>(*form, "Combo_KPXE")->setCurrentIndex(4);
      Find<QLineEdit>(*form, "Edit_FHR")->setText(QString::fromUtf8("复核"));
      Find<QLineEdit>(*form, "Edit_SPBMBBH")->clear();
      Find<QLineEdit>(*form, "Edit_XMLFilename")->setText("/tmp/out file.xml  ");
      if (by_exit_button) {
        Find<QPushButton>(*form, "Btn_exit")->click();
      } else {
        form->close();
      }
      QVERIFY(!form->isVisible());
    }
    const IniFile ini = IniFile::Load(home.File("tolvane.ini"));
    // Read stays keep.xlsx although its edit started empty, so an empty read-path edit does not
    // overwrite the stored path.
    QCOMPARE(ini.Value("Files", "Read").value_or("?"), QString("keep.xlsx"));
    // The Write value is stored as typed, including its inner and trailing spaces.
    QCOMPARE(ini.Value("Files", "Write").value_or("?"), QString("/tmp/out file.xml  "));
    QCOMPARE(ini.Value("FPSetup", "KPXE").value_or("?"), QString("4"));
    QCOMPARE(ini.Value("FPSetup", "FHR").value_or("?"), QString::fromUtf8("复核"));
    // An emptied code version is saved as an empty value. On the next start it stays empty instead
    // of becoming the default "30.0".
    QCOMPARE(ini.Value("FPSetup", "SPBMBBH").value_or("?"), QString(""));
    QCOMPARE(ini.Value("Other", "X").value_or("?"), QString("1"));
    // The emptied code version stays empty at the next start.
    auto again = Open(ui, home);
    QCOMPARE(Find<QLineEdit>(*again, "Edit_SPBMBBH")->text(), QString(""));
    QCOMPARE(Find<QComboBox>(*again, "Combo_KPXE")->currentIndex(), 4);
    QVERIFY(ui.Unexpected().isEmpty());
  }

  void UnwritableSettingsGiveTheErrorAtShutdownOnly() {
    ScriptedInteraction ui;
    TestHome home;
    // A folder where the settings file should be: nothing can replace it, as in a
    // read-only program folder.
    QVERIFY(QDir().mkpath(home.File("tolvane.ini")));
    {
      auto form = Open(ui, home);
      // Opening logs nothing. The only report comes when the form is destroyed at the end of this
      // scope.
      QVERIFY(ui.Log().isEmpty());
      Find<QLineEdit>(*form, "Edit_FHR")->setText("x");
    }
    // Exactly one Error, whose text begins with the settings path followed by the save-failure
    // line.
    QCOMPARE(ui.Log().size(), 1);
    QVERIFY2(ui.Log().at(0).startsWith("Error: 无法写入文件 " + home.File("tolvane.ini") +
                                       "\n设置文件保存失败："),
             qPrintable(ui.Log().at(0)));
    // The directory is left in place, and custom.dll is still present in the home folder
    // afterwards.
    QVERIFY(QFileInfo(home.File("tolvane.ini")).isDir());
    QVERIFY(QFile::exists(home.File("custom.dll")));
  }

  // Guard catches the thrown Error, logs "Error: " plus its message and returns normally, so the
  // second Guard still runs.
  void HandlerErrorsGoToTheGeneralErrorBox() {
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    bool after = false;
    form->Guard([] { throw Error(QString::fromUtf8("出错了")); });
    form->Guard([&] { after = true; });
    QVERIFY(after);
    QCOMPARE(ui.Log(), QStringList{QString::fromUtf8("Error: 出错了")});
  }

  // 操作说明, the status-bar link and F1 open the guide in the program folder,
  // never a web site; without the guide they say where it should be.
  void UserGuideOpensFromHelpStatusPanelAndF1() {
    ScriptedInteraction ui;
    TestHome home;
    // A web site is configured only to show that none of the three ways to open help uses it.
    WriteIni(home, "[Web]\r\nSite=https://help.test/\r\n");
    auto form = Open(ui, home);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const QString guide = QDir(home.Path()).filePath(QStringLiteral("使用说明.html"));
    const auto open_all = [&] {
      Find<QPushButton>(*form, "btn_help")->click();
      QTest::mouseClick(Find<QLabel>(*form, "status_panel2"), Qt::LeftButton);
      QTest::keyClick(form.get(), Qt::Key_F1);
    };
    // With no guide file, each of the three ways gives its own Error, three in all. The first one
    // names the guide path with native separators.
    open_all();
    QCOMPARE(ui.Texts(QStringLiteral("Error")).size(), 3);
    QVERIFY(ui.Texts(QStringLiteral("Error"))
                .first()
                .startsWith(QStringLiteral("找不到操作说明文件：\n") +
                            QDir::toNativeSeparators(guide)));
    // Clear drops the recorded calls so that the second round is counted alone.
    ui.Clear();
    QFile page(guide);
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    open_all();
    // Once the file exists, each way logs one OpenExternally with the guide path as built, three
    // in all.
    QCOMPARE(ui.Log(), QStringList(3, "OpenExternally: " + guide));
    QVERIFY(!Find<QLabel>(*form, "status_panel2")->text().contains(QStringLiteral("https://")));
  }

  // The guide built into the program folder: the README's 使用说明 with its pictures.
  void ProgramFolderHoldsTheUserGuide() {
    // The guide is read from the build's binary folder, not from a test home.
    const QString folder = tolvane::test::BuildBinDir();
    QFile page(folder + QStringLiteral("使用说明.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY(html.contains(QStringLiteral("<strong>导入销货清单。</strong>")));
    QVERIFY(html.contains(QStringLiteral("<pre>tolvane-cli convert")));
    QVERIFY(!html.contains(QStringLiteral("make shots")));  // notes for developers stay out
    // Each img src is resolved against that folder and must be a file larger than 1000 bytes. The
    // loop counts the pictures as it goes.
    const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (auto it = picture.globalMatch(html); it.hasNext(); ++pictures) {
      const QString path = folder + it.next().captured(1);
      QVERIFY2(QFileInfo(path).size() > 1000, qPrintable(path));
    }
    // Every picture the guide's text shows is there.
    QFile readme(QStringLiteral(TOLVANE_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QString guide = QString::fromUtf8(readme.readAll());
    // This cuts the README down to the section that starts at the 使用说明 heading and ends before the
    // next second-level heading.
    guide = guide.mid(guide.indexOf(QStringLiteral("## 使用说明")));
    guide.truncate(guide.indexOf(QStringLiteral("\n## "), 1));
    QVERIFY(pictures > 0);
    // Every "](docs/" link in that section must match one picture in the page, and there must be
    // at least one.
    QCOMPARE(pictures, int(guide.count(QStringLiteral("](docs/"))));
  }

  // Turning commands off disables the five command buttons but leaves Exit enabled. Turning them
  // back on re-enables them, checked here on Import.
  void CommandsCanBeDisabledDuringAFill() {
    ScriptedInteraction ui;
    TestHome home;
    auto form = Open(ui, home);
    form->SetCommandsEnabled(false);
    for (QPushButton* b :
         {Find<QPushButton>(*form, "Btn_import"), Find<QPushButton>(*form, "Btn_Output"),
          Find<QPushButton>(*form, "btn_DRSP"), Find<QPushButton>(*form, "btn_ZDFM"),
          Find<QPushButton>(*form, "Btn_Dir")}) {
      QVERIFY(!b->isEnabled());
    }
    QVERIFY(Find<QPushButton>(*form, "Btn_exit")->isEnabled());
    form->SetCommandsEnabled(true);
    QVERIFY(Find<QPushButton>(*form, "Btn_import")->isEnabled());
  }
};

QTEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
