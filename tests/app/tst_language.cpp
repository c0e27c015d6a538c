// The program's own language, and the toolkit's texts in it.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "app/Language.h"

using namespace tolvane;

class LanguageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Any system locale gives zh_CN when nothing is chosen, except zh_TW, which is kept; a chosen
  // name wins over the system, and the blanks around " en_US " do not stop it from being used.
  void ProgramLocaleIsChineseUnlessChosen_data() {
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("English system") << "en_US"
                                    << ""
                                    << "zh_CN";
    QTest::newRow("German system") << "de_DE"
                                   << ""
                                   << "zh_CN";
    QTest::newRow("C locale") << "C"
                              << ""
                              << "zh_CN";
    QTest::newRow("mainland Chinese") << "zh_CN"
                                      << ""
                                      << "zh_CN";
    QTest::newRow("traditional Chinese is kept") << "zh_TW"
                                                 << ""
                                                 << "zh_TW";
    QTest::newRow("the user's choice wins") << "de_DE"
                                            << " en_US "
                                            << "en_US";
  }
  void ProgramLocaleIsChineseUnlessChosen() {
    QFETCH(QString, system);
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    // Only the locale's name() is compared, so "C" must also come out as zh_CN.
    QCOMPARE(ChooseProgramLocale(QLocale(system), chosen).name(), expected);
  }

  // Last: it changes the application's language for the rest of the run.
  void DialogsSpeakChineseWithTheTranslationsLoaded() {
    // UseProgramLocale must report success; if it does not, the test stops here with the message
    // instead of failing later on English texts.
    QVERIFY2(
        UseProgramLocale(*QCoreApplication::instance(), QLocale(QLocale::Chinese, QLocale::China)),
        "qtbase_zh_CN.qm not found (package qt6-translations-l10n)");
    // The application-wide default QLocale must follow the call as well.
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tolvane"), QStringLiteral("？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok |
                        QMessageBox::Save);
    const QList<QPair<QMessageBox::StandardButton, QString>> buttons{
        {QMessageBox::Yes, QStringLiteral("是")},
        {QMessageBox::No, QStringLiteral("否")},
        {QMessageBox::Cancel, QStringLiteral("取消")},
        {QMessageBox::Ok, QStringLiteral("确定")},
        {QMessageBox::Save, QStringLiteral("保存")}};
    // Each button only has to contain its Chinese word; on failure the actual text is printed.
    for (const auto& [button, chinese] : buttons) {
      const QString text = box.button(button)->text();
      QVERIFY2(text.contains(chinese), qPrintable(text));
    }

    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    // Asks for the dialog Qt draws itself, whose labels are child widgets found by their object
    // names.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* file_label = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    QVERIFY(file_label);
    // The label must have left English and must show the Chinese word.
    QVERIFY2(!file_label->text().contains(QStringLiteral("File name")),
             qPrintable(file_label->text()));
    QVERIFY2(file_label->text().contains(QStringLiteral("文件名")), qPrintable(file_label->text()));
  }
};

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
