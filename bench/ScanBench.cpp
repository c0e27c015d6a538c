// bench-scan: the reference for the search list, a plain substring scan of the
// customer names in UTF-8, nothing shown.
//
//   bench-scan NAMES.txt KEYS.txt
//
// Each line of KEYS.txt is typed from an empty box, one character at a time;
// every keystroke scans all names for the text typed so far.
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchCommon.h"

namespace {

std::vector<std::string> Lines(const char* path) {
  std::ifstream in(path);
  if (!in) bench::Fail(std::string("cannot read ") + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) bench::Fail("usage: bench-scan NAMES.txt KEYS.txt");
  const std::vector<std::string> names = Lines(argv[1]);
  const std::vector<std::string> keys = Lines(argv[2]);
  std::vector<double> per_key;
  std::vector<double> per_key_cpu;
  size_t matched = 0;
  for (const std::string& typed : keys) {
    for (size_t end = 1; end <= typed.size(); ++end) {
      // Only whole characters: a UTF-8 continuation byte ends nothing.
      if (end < typed.size() && (static_cast<unsigned char>(typed[end]) & 0xC0) == 0x80) continue;
      const std::string_view text(typed.data(), end);
      bench::Timing best;
      for (int repeat = 0; repeat < 20; ++repeat) {
        bench::Stopwatch watch;
        std::vector<std::string_view> hits;
        for (const std::string& name : names) {
          if (name.find(text) != std::string::npos) hits.push_back(name);
        }
        best.KeepBest(watch.Elapsed());
        matched = std::max(matched, hits.size());
      }
      per_key.push_back(best.wall);
      per_key_cpu.push_back(best.cpu);
    }
  }
  if (per_key.empty()) bench::Fail("no keystrokes");
  std::sort(per_key.begin(), per_key.end());
  std::sort(per_key_cpu.begin(), per_key_cpu.end());
  bench::Result("keystrokes", double(per_key.size()));
  bench::Result("median",
                bench::Timing{per_key[per_key.size() / 2], per_key_cpu[per_key_cpu.size() / 2]});
  bench::Result("max", bench::Timing{per_key.back(), per_key_cpu.back()});
  bench::Result("most_matches", double(matched));
  bench::Result("names", double(names.size()));
  return 0;
}
