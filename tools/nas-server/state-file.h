// What the stand-in NAS says about users and paths beyond its store, from
// "state.conf" in its data folder, read again before every request (like
// faults.conf), so a test can change the answers while the server runs.
// One entry per line, '#' starts a comment; "key=value" words after the
// entry's name, an "acl=" word taking the rest of the line:
//   user <name> [admin=0|1] [groups=100,101] [profiles=F,G] [on_write_profiles=H]
//   path <path> [uid=N] [gid=N] [mode=0x750] [acl=TEXT]
//   super_node <path> [uid=N] [gid=N] [mode=0x755] [acl=TEXT]
//   view <id> [name=NAME] [node_id=N|none] [privilege=read-write|read-only|none]
//        [encrypted=0|1] [mounted=0|1]
// A view entry overrides what "query_user_info" reports of the view with
// that id (a name is one word; node_id=none leaves the member out); the
// view's files and its access stay as the store keeps them.
// Profiles name files in the data folder's "profiles" folder; a name with
// a "/" or one of "." and ".." is refused, so no entry reaches outside it.
// Paths are view-relative with a leading "/" ("/" is the view's root).
// Modes are the hexadecimal access layout of the store (owner read 0x400).
// Thread contract: a loaded StateFile is a value; Load runs on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nas {

struct UserState {
  bool is_admin = false;
  std::vector<uint64_t> groups;              // empty: the default group only
  std::vector<std::string> profiles;          // file names in profiles/
  std::vector<std::string> on_write_profiles;
};

struct PathState {
  std::optional<uint32_t> uid, gid, mode;
  std::optional<std::string> acl;
};

// What "query_user_info" says of one view instead of the store's values;
// an unset member keeps the default answer.
struct ViewState {
  std::optional<std::string> name;
  bool node_id_none = false;          // leave "node_id" out of the reply
  std::optional<uint64_t> node_id;
  std::optional<std::string> privilege;   // "read-write", "read-only" or "none"
  std::optional<bool> encrypted, mounted;
};

class StateFile {
 public:
  // Reads `path`; a missing file is an empty state. 0, or -1 at the first
  // bad line (`*error` names it; the state is then empty).
  [[nodiscard]] int Load(const std::string& path, std::string* error);

  // The user's entry, or the defaults.
  UserState User(const std::string& name) const;
  // The entry of exactly `path`, or none.
  const PathState* Path(const std::string& path) const;
  // The entry of view `view_id`, or none.
  const ViewState* View(uint64_t view_id) const;
  // The super nodes at and above `path`, nearest first, with their paths.
  std::vector<std::pair<std::string, PathState>> SuperNodes(const std::string& path) const;

  // True for a profile name that stays inside the profiles folder.
  static bool IsPlainName(const std::string& name);

 private:
  std::map<std::string, UserState> users_;
  std::map<std::string, PathState> paths_;
  std::map<std::string, PathState> super_nodes_;
  std::map<uint64_t, ViewState> views_;
};

}  // namespace nas
