#include "app/HandlerGuard.h"

#include "base/Error.h"
#include "base/SystemText.h"

#include <new>

namespace tolvane {

QString OutOfMemoryText() { return QStringLiteral("内存不足，操作未能完成（std::bad_alloc）。"); }

QString ErrorText(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Error*>(&e)) return ours->Message();
  // What the handler built is released as the error unwinds it: the window
  // goes on with what it held before.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return OutOfMemoryText();
  return DescribeSystemText(QString::fromLocal8Bit(e.what()));
}

void RunGuarded(Interaction& ui, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ui.Error(ErrorText(e));
  }
}

}  // namespace tolvane
