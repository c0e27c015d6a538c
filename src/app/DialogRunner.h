#pragma once

#include <QDialog>
#include <QHash>
#include <functional>

namespace tolvane {

// Shows the windows a window opens modally. A test gives the opening window's
// runner a hook per dialog class, which acts on the dialog instead of a user;
// each window owns its runner, so nothing outlives a test.
class DialogRunner {
 public:
  int Run(QDialog& dialog) {
    const auto hook = hooks_.constFind(dialog.metaObject());
    if (hook != hooks_.cend()) {
      (*hook)(dialog);
      return dialog.result();
    }
    return dialog.exec();
  }

  // Dialogs of class D (exactly) are handed to `hook` from now on.
  template <class D, class F>
  void On(F hook) {
    hooks_.insert(&D::staticMetaObject,
                  [hook = std::move(hook)](QDialog& d) { hook(static_cast<D&>(d)); });
  }

 private:
  QHash<const QMetaObject*, std::function<void(QDialog&)>> hooks_;
};

}  // namespace tolvane
