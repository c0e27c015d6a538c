/*
 * Shared widget helpers. MakeButton gives a button its object name and tooltip and turns off
 * auto-default. ElidedLabel paints its text shortened with a trailing "…" to the contents width,
 * while text() keeps the whole string.
 */
#include "app/Widgets.h"

#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace tolvane {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

QSize ElidedLabel::minimumSizeHint() const {
  // Any width will do: the text shortens itself.
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  // Elided to the contents width on each paint, so a resize reshapes the text.
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
  style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                        foregroundRole());
}

}  // namespace tolvane
