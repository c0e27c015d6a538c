#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/ProgramFont.h"
#include "app/QtInteraction.h"
#include "app/TmainForm.h"
#include "base/Error.h"
#include "workflow/Paths.h"

namespace {

QString OutOfMemoryText() { return QStringLiteral("内存不足，操作未能完成（std::bad_alloc）。"); }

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
    } catch (const std::bad_alloc&) {
      // What the handler built is released as the error unwinds it: the
      // window goes on with what it held before.
      if (ui) ui->Error(OutOfMemoryText());
    } catch (const std::exception& e) {
      if (ui) ui->Error(QString::fromLocal8Bit(e.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) try {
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
} catch (const std::bad_alloc&) {
  // Out of memory outside any handler: no window can be trusted to show it.
  const QByteArray text = OutOfMemoryText().toLocal8Bit() + '\n';
  std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
  return EXIT_FAILURE;
}
