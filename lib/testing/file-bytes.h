// Test helper: a file's whole content as bytes, and a file written from
// bytes (created or truncated). Failures show as an empty read or a file
// that the test's own checks then find missing.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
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

// Gives `path` a modification time that no earlier call in this process
// gave (whole seconds apart, an hour back). QSettings keeps every file it
// has read in a process-wide cache and reads it again only when its size
// or modification time changed, so a case that rewrites a settings file
// with a text of the same length, within one tick of the file system's
// clock, would read the earlier text.
inline void StampAnew(const std::string& path) {
  static std::atomic<int> calls{0};
  const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) +
                    std::chrono::seconds(calls.fetch_add(1));
  std::error_code ignored;
  std::filesystem::last_write_time(path, when, ignored);
}

}  // namespace larkspan::testing
