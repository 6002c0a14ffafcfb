// SQLite GLOB patterns from literal text: "*", "?" and "[" become "[*]",
// "[?]" and "[[]", so a name matches only itself. Shared by the engine's
// databases and the file-status database.
#pragma once

#include <string>

namespace larkspan {

inline std::string EscapeGlobText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '?' || c == '[' || c == '*') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace larkspan
