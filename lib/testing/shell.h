// Test helpers for the command lines tests build to run peer programs: a
// text single-quoted for /bin/sh, and what a command printed.
#pragma once

#include <cstdio>
#include <string>

namespace larkspan::testing {

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The standard output of a shell command, or "" when it failed.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  return pclose(pipe) == 0 ? out : "";
}

}  // namespace larkspan::testing
