#include "cli/Signals.h"

#include <csignal>
#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>

#include "base/AtomicFile.h"

#ifndef _WIN32
namespace tolvane::cli {

namespace {

CancelFlag stop_requested{false};
std::atomic<int> caught_signal{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];

void OnSignal(int signal) {
  caught_signal.store(signal);
  stop_requested.store(true);
}

void RemoveAndEnd(int signal) {
  RemovePendingTemporaryFiles();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) {
    struct sigaction current {};
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

StopOnSignals::StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], &action, &previous[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &previous[i], nullptr);
  }
}

StopOnSignals::~StopOnSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  if (const int signal = caught_signal.load()) {
    // Everything started is ended by now: the signal may do what it came for.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
  }
}

const CancelFlag* StopOnSignals::Flag() const { return &stop_requested; }

}  // namespace tolvane::cli
#else
namespace tolvane::cli {

namespace {

CancelFlag stop_requested{false};

void OnSignal(int) { stop_requested.store(true); }

void RemoveAndEnd(int signal) {
  RemovePendingTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

// Windows knows SIGINT (Ctrl+C) and SIGTERM only, through the C library.
void RemoveTemporaryFilesOnSignals() {
  for (int signal : {SIGINT, SIGTERM}) std::signal(signal, RemoveAndEnd);
}

StopOnSignals::StopOnSignals() {
  stop_requested.store(false);
  for (int signal : {SIGINT, SIGTERM}) std::signal(signal, OnSignal);
}

StopOnSignals::~StopOnSignals() { RemoveTemporaryFilesOnSignals(); }

const CancelFlag* StopOnSignals::Flag() const { return &stop_requested; }

}  // namespace tolvane::cli
#endif
