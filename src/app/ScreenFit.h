#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace tolvane {

// Where the main window opens: the saved frame as it was when it lies wholly
// on the screen's free area `available`; otherwise (never saved, saved on a
// larger screen or at a smaller scale, left on a screen that is gone) the
// usual size, no larger than that area, centred on it.
QRect RestoredWindowRect(const QRect& saved, const QRect& available, const QSize& usual);

// `wanted` moved and, where needed, shrunk so that it lies on `available`.
QRect FitOnScreen(const QRect& wanted, const QRect& available);

// The room a window's frame takes around its contents: the real one once the
// window manager has framed it, else a title bar and thin borders.
QMargins FrameMargins(const QWidget& window);

// Every window shown in the application (dialogs and message boxes too) is
// kept on its screen's free area the first time it shows: a dialog made for a
// larger screen or a smaller scale shrinks, so its buttons stay reachable.
class ScreenFitter : public QObject {
  Q_OBJECT
 public:
  // Installs one fitter on the application; later calls do nothing.
  static void Install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvane
