// Test helper: a file's whole content as bytes, and a file written from
// bytes (created or truncated). Failures show as an empty read or a file
// that the test's own checks then find missing.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace larkspan::testing {

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace larkspan::testing
