// Test helper without a test framework: whether a peer program is on the
// PATH and whether the tests run under CI, for the missing-peer rule of
// GoogleTest (lib/testing/peers.h) and of Qt Test (lib/testing/qt-peers.h):
// a missing peer skips a test on a developer's machine and fails it under
// CI (CI=true), where scripts/setup must have installed it.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace larkspan::testing {

// True when CI=true is set in the environment.
inline bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The path of `program`: the first executable file of that name in one of
// $PATH's folders, or `program` itself when it holds a "/" and is
// executable; empty when there is none. Peers are started by this path, so
// that a program taken off the PATH counts as missing.
inline std::string FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// True when FindOnPath finds `program`.
inline bool ProgramOnPath(const std::string& program) { return !FindOnPath(program).empty(); }

}  // namespace larkspan::testing
