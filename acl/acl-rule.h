// The access-control rule of one server item: its version, archive word and
// entries, parsed from and printed to the server's rule text.
//
// Rule text: decimal numbers, each followed by one space (the last too);
// read as whitespace-separated decimal numbers:
//   version archive n  (type id perm inherit is_allow level) x n
// e.g. "1 0 1 1 1026 1535 6 1 0 " is version 1, archive word 0 and one
// allow entry for user 1026 with 0x5FF, inherited by files and folders.
// The empty text means the level has no ACL, only Unix mode bits.
//
// The text comes from the server. The parser reads at most what the text
// holds: a missing or non-numeric number, or an entry count larger than the
// entries present, ends the parse at that point; the entries read completely
// are kept and set() reports the text as malformed.
//
// Plain values, used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ACL_API {

// Permission bits.
enum QUIL_ACL_PERM : uint32_t {
  QUILSDK_ACL_PERM_EXEC = 0x1,
  QUILSDK_ACL_PERM_WRITE = 0x2,
  QUILSDK_ACL_PERM_READ = 0x4,
  QUILSDK_ACL_PERM_APPEND = 0x8,
  QUILSDK_ACL_PERM_READ_EXT_ATTR = 0x10,
  QUILSDK_ACL_PERM_READ_PERMISSION = 0x20,
  QUILSDK_ACL_PERM_READ_ATTR = 0x40,
  QUILSDK_ACL_PERM_WRITE_ATTR = 0x80,
  QUILSDK_ACL_PERM_WRITE_EXT_ATTR = 0x100,
  QUILSDK_ACL_PERM_DEL = 0x200,
  QUILSDK_ACL_PERM_DEL_CHILD = 0x400,
  QUILSDK_ACL_PERM_WRITE_PERMISSION = 0x800,
  QUILSDK_ACL_PERM_GET_OWNER_SHIP = 0x1000,
  QUILSDK_ACL_PERM_FULL_CONTROL = 0x1FFF,
  QUILSDK_ACL_PERM_MODIFY = 0x3FF,
  QUILSDK_MODE_READ = 0x74,    // read, read attributes, read ext. attributes, read permissions
  QUILSDK_MODE_WRITE = 0x58A,  // write, append, write attributes, write ext. attributes, delete
  QUILSDK_MODE_OWNER = 0x1820, // read permissions, write permissions, take ownership
  QUILSDK_SHARE_RW = 0x7FF,
  QUILSDK_SHARE_RO = 0x75,
};

// Entry types.
enum QUIL_ACL_ID_TYPE : uint32_t {
  QUILSDK_ACL_UNKNOWN = 0,
  QUILSDK_ACL_USER = 1,
  QUILSDK_ACL_OWNER = 2,
  QUILSDK_ACL_GROUP = 4,
  QUILSDK_ACL_GROUP_EVERYONE = 8,
  QUILSDK_ACL_ID_BUILT_IN = 10,
};

// Inheritance bits.
enum QUIL_ACL_INHERIT : uint32_t {
  QUILSDK_ACL_INHERIT_ONLY = 1,          // descendants only, not the item itself
  QUILSDK_ACL_INHERIT_FILE = 2,
  QUILSDK_ACL_INHERIT_DIR = 4,
  QUILSDK_ACL_INHERIT_NO_PROPOGATE = 8,  // immediate children only
  QUILSDK_ACL_INHERIT_ALL = 15,
};

// Archive flags as the server declares them.
enum QUILACL_ARCHIVE : uint32_t {
  QUILACL_ARCHIVE_INHERIT = 1,
  QUILACL_ARCHIVE_READONLY = 2,
  QUILACL_ARCHIVE_OWNER_GROUP = 4,
  QUILACL_ARCHIVE_HAS_ACL = 8,
  QUILACL_ARCHIVE_SUPPORT_ACL = 16,
  QUILACL_ARCHIVE_ALL = 31,
};

// The id of the everyone entry.
constexpr uint32_t kEveryoneId = 4294967295u;

class ACLRule {
 public:
  struct Entry {
    uint32_t type = QUILSDK_ACL_UNKNOWN;  // QUIL_ACL_ID_TYPE
    uint32_t id = 0;                      // user or group id
    uint32_t perm = 0;                    // QUIL_ACL_PERM bits
    uint32_t inherit = 0;                 // QUIL_ACL_INHERIT bits
    bool is_allow = true;                 // allow, else deny
    uint32_t level = 0;                   // 0: the item's own list

    // Deny before allow, then type, id, perm, inherit, level ascending.
    bool operator<(const Entry& other) const;
    bool operator==(const Entry& other) const = default;
  };

  // Archive word bits read here.
  static constexpr uint32_t kArchiveInheritsFromParent = 0x40;
  static constexpr uint32_t kArchiveGroupOwner = 0x80;

  ACLRule() = default;

  // Back to version -1, archive word 0, no entries.
  void clear();

  // Clears, then parses `text` (the empty text gives the cleared rule) and
  // sorts the entries. 0, or -1 when the text is malformed; then the fields
  // and the entries read completely before the fault are kept.
  int set(std::string_view text);

  // The rule text: "" when the version is -1; else version, archive word,
  // the number of level-0 entries and those entries in order. Entries of
  // other levels are not printed.
  std::string get() const;

  // "{{"Type": 1, "ID": 1026, "Level": 0, "Permission": 0x5ff,
  // "Inherit": 0x6, "Allow": True},}" for the log.
  std::string toString() const;

  size_t getEntryNum() const { return entries_.size(); }
  // 0 and `*entry`, or -1 when `index` is out of range (`*entry` untouched).
  int getEntry(size_t index, Entry* entry) const;
  // Appends and re-sorts.
  void addACE(const Entry& entry);

  bool hasInheritedACL() const { return (archive_ & kArchiveInheritsFromParent) != 0; }
  bool isGroupOwner() const { return (archive_ & kArchiveGroupOwner) != 0; }

  int32_t version() const { return version_; }
  uint32_t archive() const { return archive_; }
  const std::vector<Entry>& entries() const { return entries_; }

  // For rules built in code rather than parsed.
  void setHeader(int32_t version, uint32_t archive) {
    version_ = version;
    archive_ = archive;
  }

 private:
  int32_t version_ = -1;  // -1: no rule
  uint32_t archive_ = 0;
  std::vector<Entry> entries_;  // kept sorted
};

}  // namespace ACL_API
