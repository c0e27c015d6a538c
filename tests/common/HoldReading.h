#pragma once

#include <QMetaObject>
#include <QSemaphore>
#include <atomic>
#include <functional>
#include <memory>

#include "app/ImportPreviewDialog.h"

namespace tolvane::test {

// Runs `act` on the window's thread while the import window's reading thread
// waits at record `at`; `taken` says whether the window took it (within 5 s, so
// that a window that handles no events during the reading fails the test
// instead of hanging it). `furthest` gets the last record the reading reached.
inline void HoldReadingAt(ImportPreviewDialog& w, int at, bool& taken, std::atomic<int>& furthest,
                          std::function<void()> act) {
  auto done = std::make_shared<QSemaphore>();
  w.SetReadingHook([&w, at, &taken, &furthest, act = std::move(act), done](int k) {
    furthest = k;
    if (k != at) return;
    QMetaObject::invokeMethod(
        &w,
        [act, done] {
          act();
          done->release();
        },
        Qt::QueuedConnection);
    taken = done->tryAcquire(1, 5000);
  });
}

}  // namespace tolvane::test
