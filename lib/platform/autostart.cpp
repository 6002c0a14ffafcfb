/*
 * Builds a desktop entry as text and puts it into the autostart folder, or unlinks it again.
 * Writing checks the name and both paths first, then finds or makes the folder, and only then
 * composes the body and hands it to ReplaceFileWholeVia, so a refused argument leaves the disk
 * untouched. Writing and removing both take the file name from AutostartEntryPath, so they agree
 * on which file a name means.
 */
#include "lib/platform/autostart.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/owner-only.h"

namespace platform {
namespace {

// Keeps the temporary names of one process apart; only uniqueness matters, so relaxed order is
// enough.
std::atomic<unsigned> g_entry_serial{0};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end is refused: a
    // lone C3 has 0 + 1 >= 1.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // `min` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
    // reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Makes the entry's folder when it is missing; an existing one is used as
// the user keeps it.
int EnsureFolder(const std::string& dir) {
  NodeInfo info;
  // A link to a folder passes. Any failure to stat, not just a missing folder, goes on to the
  // making, whose result is then returned.
  if (StatFollow(dir, &info) == 0) return info.kind == NodeKind::kDirectory ? 0 : -ENOTDIR;
  return MakeOwnerOnlyFolders(dir);
}

}  // namespace

std::string AutostartEntryPath(const std::string& name) {
  const std::string dir = StartupDir();
  return dir.empty() ? "" : dir + "/" + name + ".desktop";
}

std::string DesktopExecArgument(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // The string-key rule comes on top of the quoting rule: every backslash
  // of the quoted argument is written as two; '%' starts a field code.
  std::string value;
  // Example: /a$b is quoted as "/a\$b" and leaves here as "/a\\$b"; a backslash in the path ends
  // up as four.
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value.push_back(c);
    }
  }
  return value;
}

int WriteAutostartEntry(const std::string& name, const std::string& program, const std::string& icon) {
  if (program.empty() || program[0] != '/') return -EINVAL;
  if (!icon.empty() && icon[0] != '/') return -EINVAL;
  for (const std::string* path : {&program, &icon}) {
    for (char c : *path) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return -EINVAL;
    }
  }
  // A slash would lead the entry out of the folder, and a line break would start another key.
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') return -EINVAL;
  }
  if (!IsUtf8(program) || !IsUtf8(name) || !IsUtf8(icon)) return -EILSEQ;
  const std::string path = AutostartEntryPath(name);
  if (path.empty()) return -ENOENT;
  int rc = EnsureFolder(StartupDir());
  if (rc != 0) return rc;
  std::string body = "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=" + name + "\n"
                     "Exec=" + DesktopExecArgument(program) + "\n";
  if (!icon.empty()) {
    // A string key: a backslash is written as two.
    std::string value;
    // Exec quoting does not apply to this key, so '%' and '$' stay as they are.
    for (char c : icon) {
      if (c == '\\') value.push_back('\\');
      value.push_back(c);
    }
    body += "Icon=" + value + "\n";
  }
  body += "Terminal=false\n";
  // The process id and the serial keep concurrent writers off each other's temporary file; being
  // in the same folder lets it be renamed over the entry.
  const std::string tmp = StartupDir() + "/." + name + ".desktop." + std::to_string(getpid()) + "-" +
                          std::to_string(g_entry_serial.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
  return ReplaceFileWholeVia(tmp, path, body.data(), body.size(), 0644);
}

int RemoveAutostartEntry(const std::string& name) {
  const std::string path = AutostartEntryPath(name);
  if (path.empty()) return -ENOENT;
  return Unlink(path);
}

}  // namespace platform
