/*
 * Keeps windows on the free area of their screen. RestoredWindowRect picks the main window's
 * opening rectangle, either the saved one or a usual size centred on the area. FitOnScreen shrinks
 * a rectangle and clamps it into an area. FrameMargins measures the frame around a window's
 * contents, or estimates it when the two geometries still match. ScreenFitter is installed once as
 * an application-wide event filter and fits each top-level window on its first Show, so that the
 * title bar stays on screen as well.
 */
#include "app/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tolvane {

QRect RestoredWindowRect(const QRect& saved, const QRect& available, const QSize& usual) {
  // With no valid area there is nothing to fit against, so the saved rectangle is kept, or else
  // the usual size at the origin.
  if (!available.isValid()) return saved.isValid() ? saved : QRect(QPoint(), usual);
  if (saved.isValid() && available.contains(saved)) return saved;
  // Example: a usual 920×663 on an 800×600 area is cut to 800×600 and centred there; FitOnScreen
  // then clamps it inside the area.
  QRect rect(QPoint(), usual.boundedTo(available.size()));
  rect.moveCenter(available.center());
  return FitOnScreen(rect, available);
}

QRect FitOnScreen(const QRect& wanted, const QRect& available) {
  if (!available.isValid()) return wanted;
  QRect rect(wanted.topLeft(), wanted.size().boundedTo(available.size()));
  // QRect's right() is left + width − 1, so the last left edge that fits is right − width + 1.
  // Example: area 0..799, width 300, wanted left 700 gives clamp(700, 0, 500) = 500. The size is
  // bounded first, so the upper bound is never below the lower one.
  rect.moveLeft(std::clamp(rect.left(), available.left(), available.right() - rect.width() + 1));
  rect.moveTop(std::clamp(rect.top(), available.top(), available.bottom() - rect.height() + 1));
  return rect;
}

QMargins FrameMargins(const QWidget& window) {
  const QRect inner = window.geometry();
  const QRect outer = window.frameGeometry();
  // The frame is the difference between the geometries on each side. This only works while they
  // differ.
  if (outer != inner) {
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  // Otherwise it is estimated as the style's title bar height plus a 4-pixel border on every side.
  constexpr int kBorder = 4;
  const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  return QMargins(kBorder, title + kBorder, kBorder, kBorder);
}

void ScreenFitter::Install() {
  // The static pointer makes later calls return at once. Parenting the fitter to qApp deletes it
  // with the application.
  static ScreenFitter* fitter = nullptr;
  if (fitter || !qApp) return;
  fitter = new ScreenFitter;
  fitter->setParent(qApp);
  qApp->installEventFilter(fitter);
}

bool ScreenFitter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* window = static_cast<QWidget*>(watched);
    const Qt::WindowType type = window->windowType();
    // Tooltips, popups and splash screens keep their own placement. The property marks a window as
    // done, so only its first Show is fitted and later moves or resizes by the user stay.
    if (window->isWindow() && type != Qt::ToolTip && type != Qt::Popup &&
        type != Qt::SplashScreen && !window->property("tolvane_fitted").toBool()) {
      window->setProperty("tolvane_fitted", true);
      if (const QScreen* screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        // The frame's title bar and borders need room as well.
        const QMargins frame = FrameMargins(*window);
        // The contents must fit in the free area less the frame.
        const QRect room = available.marginsRemoved(frame);
        const QRect fitted = FitOnScreen(window->geometry(), room);
        if (fitted != window->geometry()) {
          // The size is raised to the minimum size and then capped at the room, so the room wins
          // over a larger minimum. move() places the frame's corner, hence the left and top
          // margins are subtracted.
          window->resize(fitted.size().expandedTo(window->minimumSize()).boundedTo(room.size()));
          window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
        }
      }
    }
  }
  // The event is not consumed; the window still gets its Show.
  return QObject::eventFilter(watched, event);
}

}  // namespace tolvane
