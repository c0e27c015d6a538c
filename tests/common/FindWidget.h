#pragma once

#include <QTest>
#include <QWidget>

namespace tolvane::test {

// A window's control by its object name (the historic control names); fails
// the running test when there is none of that type.
template <class T>
T* Find(const QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (!found)
    QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(name)), __FILE__, __LINE__);
  return found;
}

}  // namespace tolvane::test
using tolvane::test::Find;
