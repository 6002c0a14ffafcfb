// Test helper: a text single-quoted for /bin/sh, for the command lines
// tests build to run peer programs.
#pragma once

#include <string>

namespace larkspan::testing {

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace larkspan::testing
