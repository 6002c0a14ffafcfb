// Test helpers of the launcher: package archives made by
// testdata/make-package.py (Python's tarfile and zipfile, which write any
// name they are given, hostile ones included), and a listing of a tree to
// compare before and after.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/shell.h"

#ifndef LARKSPAN_MAKE_PACKAGE
#error "packages.h needs LARKSPAN_MAKE_PACKAGE"
#endif

namespace launcher_testing {

// One entry of a package.
struct Entry {
  std::string name;             // as it goes into the archive
  std::string type = "file";    // "file", "dir", "symlink", "hardlink", "zeros", "fifo",
                                // "chardev", "blockdev" or "socket"
  std::string data;             // a file's bytes (unless `from` is set)
  std::string from;             // a file whose bytes to take
  std::string link;             // a link's target
  int mode = 0;                 // permission bits, set-id bits included; 0 for the default
  int64_t size = -1;            // "zeros": how many; else the size the header states (-1: the data's)
  int64_t truncate_after = -1;  // the archive ends after this many bytes of the entry's data (-1: never)
  int major = 0, minor = 0;     // a device node's numbers
};

inline Entry File(const std::string& name, const std::string& data) { return {name, "file", data, "", "", 0}; }
inline Entry FileFrom(const std::string& name, const std::string& from, int mode = 0755) {
  return {name, "file", "", from, "", mode};
}
inline Entry Dir(const std::string& name) { return {name, "dir", "", "", "", 0}; }
inline Entry Symlink(const std::string& name, const std::string& link) { return {name, "symlink", "", "", link, 0}; }
inline Entry Hardlink(const std::string& name, const std::string& link) {
  return {name, "hardlink", "", "", link, 0};
}

inline Entry FileWithMode(const std::string& name, const std::string& data, int mode) {
  return {name, "file", data, "", "", mode};
}
// A file of `size` zero bytes, which compresses to almost nothing.
inline Entry Zeros(const std::string& name, int64_t size) {
  Entry e{name, "zeros", "", "", "", 0};
  e.size = size;
  return e;
}
// A file whose header states `stated` bytes, after `held` of which the
// archive ends.
inline Entry Truncated(const std::string& name, int64_t stated, int64_t held) {
  Entry e{name, "file", "", "", "", 0};
  e.size = stated;
  e.truncate_after = held;
  return e;
}
// A node of another kind: "fifo", "chardev", "blockdev" or "socket".
inline Entry Node(const std::string& name, const std::string& type, int major = 0, int minor = 0) {
  Entry e{name, type, "", "", "", 0};
  e.major = major;
  e.minor = minor;
  return e;
}

using larkspan::testing::Quote;

inline std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Writes the package `out` ("tar", "tgz" or "zip"); true when the script
// succeeded.
inline bool MakePackage(const std::string& out, const std::string& format, const std::vector<Entry>& entries) {
  std::string json = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    json += (i ? "," : "") + std::string("{\"name\":") + JsonText(e.name) + ",\"type\":" + JsonText(e.type);
    if (!e.from.empty()) json += ",\"from\":" + JsonText(e.from);
    if (!e.data.empty()) json += ",\"data\":" + JsonText(e.data);
    if (!e.link.empty()) json += ",\"link\":" + JsonText(e.link);
    if (e.mode != 0) json += ",\"mode\":" + std::to_string(e.mode);
    if (e.size >= 0) json += ",\"size\":" + std::to_string(e.size);
    if (e.truncate_after >= 0) json += ",\"truncate_after\":" + std::to_string(e.truncate_after);
    if (e.major != 0 || e.minor != 0) {
      json += ",\"major\":" + std::to_string(e.major) + ",\"minor\":" + std::to_string(e.minor);
    }
    json += "}";
  }
  json += "]";
  // Through a file: one argument holds at most 128 KiB.
  const std::string json_path = out + ".json";
  if (FILE* f = std::fopen(json_path.c_str(), "w")) {
    std::fputs(json.c_str(), f);
    std::fclose(f);
  }
  int status = 0;
  const std::string command = "python3 " + Quote(LARKSPAN_MAKE_PACKAGE) + " " + Quote(out) + " " + format + " <" +
                              Quote(json_path) + " 2>&1";
  const std::string output = platform::testing::RunAndCapture(command, &status);
  std::filesystem::remove(json_path);
  return status == 0 && output.empty();
}

// Every path below `root` (relative, with its kind and, for a link, its
// target), for comparing a tree before and after.
inline std::set<std::string> ListTree(const std::string& root) {
  namespace fs = std::filesystem;
  std::set<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    // Lexically: fs::relative would resolve a link to where it points.
    const std::string rel = p.lexically_relative(root).string();
    const fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_symlink(st)) {
      out.insert(rel + " -> " + fs::read_symlink(p, ec).string());
    } else if (fs::is_directory(st)) {
      out.insert(rel + "/");
    } else {
      out.insert(rel + " (" + std::to_string(fs::file_size(p, ec)) + ")");
    }
  }
  return out;
}

// `diff -r` of two trees: "" when they are equal, else its output.
inline std::string DiffTrees(const std::string& a, const std::string& b) {
  int status = 0;
  const std::string out = platform::testing::RunAndCapture("diff -r --no-dereference " + Quote(a) + " " + Quote(b),
                                                          &status);
  return status == 0 ? std::string() : out + "(status " + std::to_string(status) + ")";
}

// `bsdtar -x` of `package` into `folder` (made first); true on success.
inline bool BsdtarExtract(const std::string& package, const std::string& folder) {
  std::filesystem::create_directories(folder);
  int status = 0;
  (void)platform::testing::RunAndCapture("bsdtar -x -f " + Quote(package) + " -C " + Quote(folder), &status);
  return status == 0;
}

}  // namespace launcher_testing

namespace launcher_testing {

// The text of a log file (UTF-16LE, as the logger writes it), for the
// ASCII lines the tests look for.
inline std::string ReadLog(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::string();
  std::string out;
  int lo;
  while ((lo = std::fgetc(f)) != EOF) {
    const int hi = std::fgetc(f);
    if (hi == EOF) break;
    out += hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
  }
  std::fclose(f);
  return out;
}

}  // namespace launcher_testing
