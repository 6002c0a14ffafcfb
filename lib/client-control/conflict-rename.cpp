#include "lib/client-control/conflict-rename.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char kLog[] = "conflict_rename_debug";

// The tag "_<client>_<time>_<reason>" is cut to this many bytes.
constexpr size_t kMaxTagBytes = 2047;

// A path split where the tag goes: candidate n is head + tag + "_n" + tail.
struct NameSplit {
  std::string head;
  std::string tail;  // the full stop and extension, or empty
};

NameSplit SplitForTag(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (slash != std::string::npos && dot != std::string::npos && dot > slash && dot + 1 != path.size()) {
    return NameSplit{path.substr(0, dot), path.substr(dot)};
  }
  return NameSplit{path, std::string()};
}

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string* text, size_t max) {
  if (text->size() <= max) return;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
  text->resize(end);
}

std::string MakeTag(const ustring& client_name, const ustring& reason, const ConflictClock& clock) {
  const int64_t now = clock ? clock() : platform::WallClockSeconds();
  std::string tag = "_" + SanitizeConflictClientName(client_name.str()) + "_" + ConflictTimeText(now) + "_" +
                    reason.str();
  CutUtf8(&tag, kMaxTagBytes);
  return tag;
}

std::string Candidate(const NameSplit& split, const std::string& tag, int number) {
  std::string name = split.head + tag;
  if (number > 0) name += "_" + std::to_string(number);
  return name + split.tail;
}

// Tries the plain conflict name of `target_path` and then _1 .. _100, each
// with a rename that refuses to replace. Only "name taken" moves on to the
// next number; any other failure (the file system refusing the flag, a
// missing item, a name too long) ends the attempt at once. `*to` is the
// last name tried.
int RenameToFreeConflictName(const std::string& from, const std::string& target_path, const std::string& tag,
                             std::string* to) {
  const NameSplit split = SplitForTag(target_path);
  int rc = -EEXIST;
  for (int n = 0; n <= kConflictNameMaxNumber; ++n) {
    *to = Candidate(split, tag, n);
    rc = platform::RenameNoReplace(from, *to);
    if (rc != -EEXIST) return rc;
  }
  return rc;
}

}  // namespace

std::string SanitizeConflictClientName(const std::string& client_name) {
  std::string name;
  name.reserve(client_name.size());
  for (char c : client_name) {
    if (c != '/' && c != '\\' && c != '\0') name.push_back(c);
  }
  // Removing one ".." may join two dots into a new one ("...." or ".x.."),
  // so repeat until none is left.
  for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..")) name.erase(at, 2);
  return name;
}

std::string ConflictTimeText(int64_t epoch_s) {
  // Month names are spelt out here rather than taken from strftime's %b,
  // which follows the process locale.
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t t = static_cast<time_t>(epoch_s);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) local = tm{};
  const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  char text[64];
  std::snprintf(text, sizeof(text), "%s-%02d-%02d%02d%02d-%04d", kMonths[month], local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, local.tm_year + 1900);
  return text;
}

ustring GenerateNewFileName(const ustring& old_path, const ustring& client_name, const ustring& reason,
                            const ConflictClock& clock) {
  const std::string tag = MakeTag(client_name, reason, clock);
  const NameSplit split = SplitForTag(old_path.str());
  std::string name = Candidate(split, tag, 0);
  for (int n = 1; n <= kConflictNameMaxNumber && IsFileExist(ustring(name), true); ++n) {
    name = Candidate(split, tag, n);
  }
  return ustring(name);
}

int ConflictRename(const ustring& old_path, const ustring& client_name, const ustring& reason,
                   const ConflictClock& clock) {
  const std::string from = old_path.str();
  std::string to;
  const int rc = RenameToFreeConflictName(from, from, MakeTag(client_name, reason, clock), &to);
  if (rc == 0) {
    LK_LOG(Logger::L_INFO, kLog, "ConflictRename from [%s] to [%s], reason = [%s].\n", from.c_str(), to.c_str(),
           reason.c_str_utf8());
  } else {
    LK_LOG(Logger::L_ERR, kLog, "ConflictRename failed. From:[%s] To:[%s] err = [%d]\n", from.c_str(), to.c_str(),
           -rc);
  }
  return rc;
}

int TailCharacterConflictRename(const ustring& full_path, const ustring& base_name, const ustring& client_name,
                                char character, const ConflictClock& clock) {
  const std::string from = full_path.str();
  const size_t slash = from.find_last_of('/');
  std::string trimmed = base_name.str();
  while (!trimmed.empty() && trimmed.back() == character) trimmed.pop_back();
  // Without a folder in the path the target stays relative, never "/name".
  const std::string plain = slash == std::string::npos ? trimmed : from.substr(0, slash) + "/" + trimmed;

  // An empty trimmed name names the folder itself, which is taken.
  if (!trimmed.empty() && platform::RenameNoReplace(from, plain) == 0) {
    LK_LOG(Logger::L_INFO, kLog, "TailCharacterConflictRename from [%s] to [%s].\n", from.c_str(), plain.c_str());
    return 0;
  }

  const ustring reason = character == ' ' ? "WhiteSpaceConflict" : "TailCharacterConflict";
  std::string to;
  const int rc = RenameToFreeConflictName(from, plain, MakeTag(client_name, reason, clock), &to);
  if (rc == 0) {
    LK_LOG(Logger::L_INFO, kLog, "TailCharacterConflictRename from [%s] to [%s].\n", from.c_str(), to.c_str());
  } else {
    LK_LOG(Logger::L_ERR, kLog, "TailCharacterConflictRename failed. From:[%s] To:[%s] err=[%d]\n", from.c_str(),
           to.c_str(), -rc);
  }
  return rc;
}
