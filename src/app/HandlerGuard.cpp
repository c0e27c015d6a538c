#include "app/HandlerGuard.h"

#include "base/Error.h"

namespace tolvane {

QString ErrorText(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Error*>(&e)) return ours->Message();
  return QString::fromLocal8Bit(e.what());
}

void RunGuarded(Interaction& ui, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ui.Error(ErrorText(e));
  }
}

}  // namespace tolvane
