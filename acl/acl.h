// The access-control chain of a server item: the item (level 0) and each
// folder above it (levels 1, 2, ...), each with either an ACL rule text or
// only Unix owner, group and mode bits. The download handlers build one
// chain per check from the server's information, ask whether the signed-in
// user may read, write or reach the item, and drop it; nothing is cached
// between checks.
//
// The checks, in short:
// - A level without ACL text is judged by its mode bits, one hexadecimal
//   digit per class (owner 0x400 read, 0x200 write, 0x100 execute; group
//   0x40/0x20/0x10; others 0x4/0x2/0x1). 0x755 is "rwxr-xr-x"; an octal
//   0755 reads as 0x1ED and gives the owner no read bit.
// - With ACL text, the entries that apply to the user are gathered into an
//   allow and a deny set; the owner also holds QUILSDK_MODE_OWNER. Deny
//   wins over allow.
// - When the rule inherits from its parent (archive bit 0x40), the bits not
//   yet decided are taken from the ancestors' inheritable entries, nearest
//   first; a bit decided at a nearer level is never changed by a farther
//   one. An entry marked NO_PROPOGATE reaches the immediate children only.
// - A malformed ACL text grants nothing: its level, or an ancestor's text
//   that fails to parse, decides no bit for the user.
//
// Log lines go under the component "acl_debug".
// Plain values, used by one worker thread at a time.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "acl/acl-rule.h"

namespace ACL_API {

// Check masks.
constexpr uint32_t kReadMask = 0x74;        // QUILSDK_MODE_READ
constexpr uint32_t kReadMaskFolder = 0x75;  // read and traverse
constexpr uint32_t kWriteMask = 0x18A;      // write, append, write attributes, write ext. attributes

// The permission bits that Unix `mode` (hexadecimal digits, see above)
// gives the class `role`: "owner", "group", or anything else for others.
uint32_t mode_to_perm(uint32_t mode, const std::string& role);

class ACL {
 public:
  // The verdict the download handlers derive from the checks.
  enum PRIVILEGE_SET {
    PRIV_NA = 0,
    PRIV_RO = 1,
    PRIV_RW = 2,
  };

  struct UserInfo {
    uint32_t uid = 0;
    std::set<uint32_t> gids;  // groups the user belongs to
  };

  struct UnixPermission {
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;  // one hexadecimal digit per class
  };

  // One level of the chain.
  struct Privilege {
    std::string acl;         // the rule text; empty: Unix mode bits only
    std::string path;
    UnixPermission unix_perm;
    int32_t level = 0;       // 0 the item, each ancestor one more
    bool is_dir = false;
  };

  ACL() = default;
  explicit ACL(std::string root_path) : root_path_(std::move(root_path)) {}

  // Appends a copy and re-sorts the chain by level.
  void AddPrivilege(const Privilege& privilege);
  // Overwrites the first privilege of `level` with `privilege`'s fields;
  // "Invalid arg" when privilege.level differs from `level`.
  void UpdateLevelInfo(int32_t level, const Privilege& privilege);
  // Adds `entry` to the ACL text of the first privilege at `path` that has
  // one; no such privilege changes nothing.
  void AddACE(const std::string& path, const ACLRule::Entry& entry);
  // The same on the topmost level, when it has ACL text.
  void AddACEToRoot(const ACLRule::Entry& entry);

  // Whether that level has no ACL text; false (and an ERROR) out of range.
  bool IsUnixMode(int32_t level) const;

  // "{{"Level":0, "Path":/a, "Type":File, "ACL":..., "UID":1, "GID":2, "Unix Mode":0x755}, }".
  std::string ToString() const;

  // Whether the user holds every bit of `wanted` at chain index `level`.
  bool CheckPermission(const UserInfo& user, uint32_t wanted, int32_t level) const;
  // Read (0x74, 0x75 for a folder) and write (0x18A) at level 0; false on
  // an empty chain.
  bool IsReadable(const UserInfo& user) const;
  bool IsWritable(const UserInfo& user) const;
  // Read or write at `level`, and traverse (0x75) or write at every level
  // above it.
  bool IsAccessible(const UserInfo& user, int32_t level) const;

  size_t size() const { return chain_.size(); }
  // The privilege at chain index `index` (< size()).
  const Privilege& privilege(size_t index) const { return chain_[index].privilege; }
  const std::string& root_path() const { return root_path_; }

 private:
  // One level with its rule parsed when the level is stored, so that the
  // checks, which visit a level once per level below it, never parse.
  struct Level {
    Privilege privilege;
    // The parsed ACL text; for a level without text, the rule its Unix
    // bits stand for when descendants inherit from it.
    ACLRule rule;
    bool is_malformed = false;  // the ACL text did not parse whole
  };
  static Level MakeLevel(const Privilege& privilege);

  bool IsValidLevel(int32_t level) const;
  bool CheckInheritedPermission(const UserInfo& user, uint32_t wanted, int32_t level, bool is_owner,
                                uint32_t* allow, uint32_t* deny) const;
  static void AddEntryToText(Level* level, const ACLRule::Entry& entry);

  std::string root_path_;
  std::vector<Level> chain_;  // sorted by level ascending
};

}  // namespace ACL_API
