#pragma once

// Small helpers shared by the bench executables: wall and CPU clocks, the
// "RESULT key value" lines the runner reads, and argument look-up.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// CPU time of the whole process (all threads) in milliseconds. On a machine
// that others keep busy, wall time stretches with the load; CPU time mostly
// does not, so the runner shows both.
inline double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A wall and a CPU time, in milliseconds.
struct Timing {
  double wall = 1e300;
  double cpu = 1e300;
  // Keeps the lower of each: the best of several runs.
  void KeepBest(const Timing& other) {
    wall = std::min(wall, other.wall);
    cpu = std::min(cpu, other.cpu);
  }
};

class Stopwatch {
 public:
  Stopwatch() { Restart(); }
  void Restart() {
    start_ = std::chrono::steady_clock::now();
    cpu_start_ = ProcessCpuMs();
  }
  double Ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }
  double CpuMs() const { return ProcessCpuMs() - cpu_start_; }
  Timing Elapsed() const { return {Ms(), CpuMs()}; }

 private:
  std::chrono::steady_clock::time_point start_;
  double cpu_start_ = 0;
};

// The runner greps these lines; everything else a bench prints is for people.
inline void Result(const char* key, double value) {
  std::printf("RESULT %s %.6f\n", key, value);
  std::fflush(stdout);
}

// "key_ms" (wall) and "key_cpu_ms".
inline void Result(const std::string& key, const Timing& t) {
  Result((key + "_ms").c_str(), t.wall);
  Result((key + "_cpu_ms").c_str(), t.cpu);
}

[[noreturn]] inline void Fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(3);
}

// The value after `name` in argv, or `fallback`.
inline const char* Arg(int argc, char** argv, const char* name, const char* fallback = nullptr) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

inline const char* RequiredArg(int argc, char** argv, const char* name) {
  const char* value = Arg(argc, argv, name);
  if (!value) Fail(std::string("missing ") + name);
  return value;
}

}  // namespace bench
