#pragma once

#include "base/Error.h"

namespace tolvane::cli {

// While one is alive, SIGINT, SIGTERM and SIGHUP set its stop flag instead of
// ending the program at once: the work under way (a LibreOffice conversion)
// sees the flag within a moment, ends the processes it started, removes its
// temporary folder and throws Cancelled. When it is destroyed after such a
// signal, the signal's own action is taken, so the program ends as the
// signal meant (and its parent sees that signal).
// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary file of a
// write under way, then end the program as they would have.
void RemoveTemporaryFilesOnSignals();

class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  const CancelFlag* Flag() const;
};

}  // namespace tolvane::cli
