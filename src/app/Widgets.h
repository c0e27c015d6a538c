#pragma once

#include <QLabel>
#include <QString>

class QPushButton;
class QWidget;

namespace tolvane {

// A push button named `name` (tests find it by that name) with its hint. It
// never becomes a dialog's default button: Enter in a field must not press it.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint);

// A label that ends a text too long for it with "…" instead of cutting it off;
// text() keeps the whole text, and the hint shows it.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane
