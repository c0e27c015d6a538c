#include "app/ProgramFont.h"

#include <QApplication>
#include <QFontDatabase>

namespace tolvane {

// Returns a 9-point font. It uses the first family on this preference list that the font database
// knows, and otherwise the application's current font resized to 9 points.
QFont ProgramFont() {
  const QStringList families = QFontDatabase::families();
  for (const QString& wanted :
       {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")}) {
    if (families.contains(wanted)) return QFont(wanted, 9);
  }
  QFont font = QApplication::font();
  font.setPointSize(9);
  return font;
}

}  // namespace tolvane
