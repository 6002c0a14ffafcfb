// FilterHelper: the two filter questions a handler asks before it acts on
// one path. TestSystemFilter asks the process-wide system black list of the
// server's version (and the valid-node test); TestCommonFilter asks the
// task's own white list, black list and server black lists (selective-sync
// profiles). A handler runs the system test first; any nonzero result means
// the path is filtered, and what follows is the handler's business.
//
// Lengths: the local path-length limits count the local full path in UTF-16
// code units (computed from its UTF-8 bytes, so a character outside the
// Basic Multilingual Plane counts two); the server black lists count the
// server path in UTF-8 bytes.
//
// Paths from the server reach IsValidNode too (removals, downloads), so it
// refuses a full path that does not lie at or below the local watch at a
// component boundary, that holds an empty, "." or ".." component, or a NUL
// byte, before the base library's test (links, special files, private
// folders) runs.
//
// Thread-safe: no state and no lock of its own; each list serialises its
// own tests. Log lines use the component "worker_debug".
#pragma once

#include <cstdint>
#include <string_view>

#include "filter/black-list.h"
#include "filter/white-list.h"
#include "lib/selective-sync/profile.h"
#include "lib/ustring/ustring.h"

class EventContext;

// Codes made here, besides the filter result codes of filter/filter.h.
constexpr int FILTER_COMMON_EXT_WHITE_LIST = -262;  // FILTER_COMMON_EXT: the white list rejects the file
constexpr int FILTER_INVALID_NODE = -2563;          // not a valid node under the local watch

// One filter question, built on the caller's stack. It refers to the lists
// and owns none of them: they belong to the task's Registry::Entry, which
// must outlive the test.
struct FilterContext {
  // Copies the three paths; `local_watch` empty, no lists, sync_temp_file
  // false.
  FilterContext(bool is_dir, const ustring& path, const ustring& full_path, const ustring& remote_path,
                int32_t version);

  void SetLocalWatch(const ustring& watch) { local_watch = watch; }
  void SetWhiteList(WhiteListCpp& list) { white_list = &list; }
  void SetBlackList(BlackList2& list) { black_list = &list; }
  void SetProfileSet(ProfileSet& set) { profile_set = &set; }
  void SetSyncTempFile(bool value) { sync_temp_file = value; }
  // The path was read from the listing of a folder that has passed the
  // valid-node test; `is_link` is what the listing read.
  void SetListedInValidFolder(bool is_link) {
    listed_in_valid_folder = true;
    listed_is_link = is_link;
  }

  ustring path;         // task-relative, beginning with "/": the black and white lists test it
  ustring full_path;    // local full path; its UTF-16 length meets the local length limits
  ustring remote_path;  // server path: the server black lists test it and its UTF-8 length
  bool is_dir = false;
  int32_t version = 0;  // server build number: selects the system black list
  ustring local_watch;  // the task's local folder; empty skips the valid-node test
  WhiteListCpp* white_list = nullptr;  // null: no white-list test
  BlackList2* black_list = nullptr;    // null: no black-list test
  ProfileSet* profile_set = nullptr;   // null: no server black lists
  bool sync_temp_file = false;         // files with the temporary attribute take part
  // Set: the valid-node test judges the path alone, by listed_is_link
  // (IsValidListedNode); unset: it reads every folder down to the path.
  bool listed_in_valid_folder = false;
  bool listed_is_link = false;
};

// The list's path-length test with `size`; when it passes, its file path
// test of `path`. BlackList2 and ProfileSet.
template <typename List>
[[nodiscard]] int TestFileInternal(List& list, const ustring& path, uint64_t size) {
  int code = list.TestFullPathSize(size);
  if (code != 0) return code;
  return list.TestFilePath(path);
}

// The same with the list's directory path test.
template <typename List>
[[nodiscard]] int TestDirectoryInternal(List& list, const ustring& path, uint64_t size) {
  int code = list.TestFullPathSize(size);
  if (code != 0) return code;
  return list.TestDirectoryPath(path);
}

class FilterHelper {
 public:
  // 0 when the path passes, else the first nonzero code of: the system
  // list's full-path length test, IsValidNode (when local_watch is set;
  // IsValidListedNode for a path listed in a valid folder), the system
  // list's path rules.
  [[nodiscard]] static int TestSystemFilter(FilterContext& context);
  // The same for the context's file event: its paths, the server's build,
  // the task's local folder (so the valid-node test always runs) and the
  // task's sync_temp_file. The context must hold a file event.
  [[nodiscard]] static int TestSystemFilter(EventContext& context);
  // The same for the gone item of a removal or a rename's source: what
  // stands at the path now may be an item that is never backed up (a
  // link, a FIFO, a socket, a device) that took the recorded item's place;
  // then the folders above the path must be valid nodes, and the path
  // itself is judged as the recorded item, not as what stands there.
  [[nodiscard]] static int TestSystemFilterOfGoneItem(EventContext& context);

  // 0 when the path passes the task's lists. A file: white list (-262),
  // then black list, then server black lists. A folder: black list, then
  // server black lists; never the white list. Absent lists are skipped.
  [[nodiscard]] static int TestCommonFilter(FilterContext& context);
  // The same for the context's file event with the task's white list,
  // black list and server black lists.
  [[nodiscard]] static int TestCommonFilter(EventContext& context);

  // 0 when `full_path` is a valid node under `local_watch`, else -2563.
  [[nodiscard]] static int IsValidNode(const ustring& local_watch, const ustring& full_path, bool sync_temp_file);
  // The same for a path read from the listing of a folder that has passed
  // IsValidNode: the path itself is judged by its listed kind alone.
  [[nodiscard]] static int IsValidListedNode(const ustring& local_watch, const ustring& full_path, bool is_link);

  // True when the system filter's `code` for `full_path` means that the
  // path is longer than the system takes: the system list's full-path
  // length limit, or an item that cannot be named because its full path
  // has PATH_MAX bytes or more (an invalid node). Such an item is kept
  // out for good, so the walks that skip it also tell the GUI.
  static bool IsBeyondPathLimit(int code, const ustring& full_path);

  // 0 when the white list admits the file's name (the text after the last
  // '/'), -1 when not; an empty path and "/" pass without a test.
  [[nodiscard]] static int TestFile(WhiteListCpp& list, const ustring& path);
  [[nodiscard]] static int TestFile(BlackList2& list, const ustring& path, uint64_t full_path_size);
  [[nodiscard]] static int TestDirectory(BlackList2& list, const ustring& path, uint64_t full_path_size);
  [[nodiscard]] static int TestFileRemote(ProfileSet& set, const ustring& remote_path, uint64_t path_size);
  [[nodiscard]] static int TestDirectoryRemote(ProfileSet& set, const ustring& remote_path, uint64_t path_size);

  // No zip bundles on this platform: false.
  static bool CheckIfiWorkZipFile(const ustring& path);
  // No platform rule: 0.
  [[nodiscard]] static int CheckFileByPlatform(const ustring& path);

  // UTF-16 code units of the UTF-8 text: one per character, two for a
  // character above U+FFFF; a byte that does not start a well-formed
  // sequence counts one, so malformed text is never shorter than it looks.
  static uint64_t Utf16Length(std::string_view utf8);
};
