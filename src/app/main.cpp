#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/HandlerGuard.h"
#include "app/Language.h"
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
    } catch (const std::exception& e) {
      if (ui) ui->Error(tolvane::ErrorText(e));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) try {
  Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  // An empty display name: X11 title bars would otherwise end in " — Tolvane".
  QApplication::setApplicationDisplayName(QString());
  QApplication::setApplicationVersion(tolvane::CompiledVersion());
  QApplication::setFont(tolvane::ProgramFont());
  tolvane::UseProgramLocale(
      app, tolvane::ChooseProgramLocale(QLocale::system(), qEnvironmentVariable("TOLVANE_LOCALE")));
  tolvane::QtInteraction ui;
  app.ui = &ui;
  const tolvane::AppPaths paths = tolvane::AppPaths::Resolve(
      tolvane::HomeArgument(argc, argv), QCoreApplication::applicationFilePath());
  tolvane::TmainForm form(ui, paths);
  ui.SetParent(&form);
  form.show();
  return app.exec();
} catch (const std::bad_alloc&) {
  // Out of memory outside any handler: no window can be trusted to show it.
  const QByteArray text = tolvane::OutOfMemoryText().toLocal8Bit() + '\n';
  std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
  return EXIT_FAILURE;
}
