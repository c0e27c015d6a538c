#include <QApplication>
#include <QScreen>

#include "app/ProgramFont.h"
#include "app/QtInteraction.h"
#include "app/TmainForm.h"
#include "base/Error.h"
#include "workflow/Paths.h"

namespace {

// Errors that escape a handler end that handler only.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  tolvane::Interaction* ui = nullptr;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const tolvane::Error& e) {
      if (ui) ui->Error(e.Message());
    } catch (const std::exception& e) {
      if (ui) ui->Error(QString::fromLocal8Bit(e.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tolvane"));
  QApplication::setApplicationVersion(tolvane::CompiledVersion());
  QApplication::setFont(tolvane::ProgramFont());
  tolvane::QtInteraction ui;
  app.ui = &ui;
  const tolvane::AppPaths paths = tolvane::AppPaths::Resolve(
      tolvane::HomeArgument(argc, argv), QCoreApplication::applicationFilePath());
  tolvane::TmainForm form(ui, paths);
  ui.SetParent(&form);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    form.move(screen->availableGeometry().center() - form.rect().center());
  }
  form.show();
  return app.exec();
}
