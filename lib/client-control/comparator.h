// Comparator: decides whether two states of one item are "the same" under a
// rule, and reports which attributes differ as a bit set. The handlers ask
// it whether a local file changed against its database record, against the
// server's event, against a finished download, and so whether a file is
// uploaded again or left alone.
//
// The rule comes from one fixed table, Comparator::RuleTable, indexed by the
// question asked (RuleType) and the backup task's attribute-check strength
// (UserConfig). A side that lacks an attribute (its presence bit is clear)
// counts as equal under a weak rule and as different under a strong one.
//
// Diagnostics go to the logger under the component "comparator".
//
// Threading: a Comparator belongs to the thread that made it. The rule table
// is built once, on first use, by the thread-safe initialisation of a
// function-local static, and only read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "lib/file/supported-file-type.h"

class Comparator {
 public:
  // Bits of a rule's policy: which attributes are compared.
  enum ComparePolicy : uint32_t {
    COMPARE_MTIME = 1,
    COMPARE_SIZE = 2,
    COMPARE_FILE_HASH = 4,
    COMPARE_ACL_HASH = 8,
    COMPARE_MAC_HASH = 16,
    COMPARE_SHARE_PRIV_HASH = 32,
    COMPARE_EXEC_BIT = 64,
    COMPARE_UNIX_PERMISSION = 128,
    COMPARE_MTIME_SIZE = 3,
    COMPARE_SIZE_HASH = 6,
    COMPARE_MTIME_SIZE_HASH = 7,
    COMPARE_ALL_WITHOUT_FILE_HASH = 251,
    COMPARE_ALL = 255,
  };

  // What a missing attribute means: different (strong) or equal (weak).
  enum AttrStrength {
    STRENGTH_STRONG = 0,
    STRENGTH_WEAK = 1,
  };

  // The question asked; indexes the rule table.
  enum RuleType {
    IS_LOCAL_EQUAL_TO_DB = 0,
    IS_LOCAL_EQUAL_TO_SERVER = 1,
    PREPARE_DOWNLOAD_RESPONSE_FROM_EVENT = 2,
    TEST_DOWNLOAD_CONFLICT = 3,
    IS_FAKE_DOWNLOAD_REMOTE_EVENT = 4,
    COMPARE_CONFLICT_LOCAL_MODIFY = 5,
    LOCALLY_MODIFIED = 6,
    RULE_MAX = 7,  // bound, not a question
  };

  // The backup task's attribute-check strength ("STRICT" or "LOOSE").
  enum UserConfig {
    USER_CONFIG_STRICT = 0,
    USER_CONFIG_LOOSE = 1,
    USER_CONFIG_MAX = 2,  // bound
  };

  // Bits of a comparison's outcome; RESULT_OK means equal under the rule.
  enum Result : uint32_t {
    RESULT_OK = 0,
    RESULT_TYPE_NOT_MATCH = 1,
    RESULT_MTIME_NOT_MATCH = 2,
    RESULT_SIZE_NOT_MATCH = 4,
    RESULT_FILE_HASH_NOT_MATCH = 8,
    RESULT_ACL_HASH_NOT_MATCH = 16,
    RESULT_MAC_HASH_NOT_MATCH = 32,
    RESULT_SHARE_PRIV_HASH_NOT_MATCH = 64,
    RESULT_EXEC_BIT_NOT_MATCH = 128,
    RESULT_UNIX_PERMISSION_NOT_MATCH = 256,
  };

  // Owner, group and mode of a Unix permission; equal only when all three are.
  struct UnixPermission {
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;
  };

  // The attributes of one side. Each setter stores its value and sets its
  // presence bit in the mask (SetFileType sets none: the type is always
  // present). A new set has SFT_UNKNOWN, zero numbers, empty texts, mask 0.
  class Attribute {
   public:
    void SetFileType(SupportedFileType type) { m_file_type = type; }
    void SetMtime(uint32_t mtime);
    void SetSize(uint64_t size);
    void SetFileHash(const std::string& hash);
    void SetACLHash(const std::string& hash);
    void SetMacHash(const std::string& hash);
    void SetSharePrivHash(const std::string& hash);
    void SetExecBit(uint32_t exec_bit);
    void SetUnixPermission(uint32_t uid, uint32_t gid, uint32_t mode);

    SupportedFileType GetFileType() const { return m_file_type; }
    uint32_t GetMtime() const { return m_mtime; }
    uint64_t GetSize() const { return m_size; }
    const std::string& GetFileHash() const { return m_file_hash; }
    const std::string& GetACLHash() const { return m_acl_hash; }
    const std::string& GetMacHash() const { return m_mac_hash; }
    const std::string& GetSharePrivHash() const { return m_share_priv_hash; }
    uint32_t GetExecBit() const { return m_exec_bit; }
    const UnixPermission& GetUnixPermission() const { return m_unix_permission; }
    uint32_t GetAttributeMask() const { return m_attribute_mask; }

    bool IsMtimeSet() const { return (m_attribute_mask & kMtimeBit) != 0; }
    bool IsSizeSet() const { return (m_attribute_mask & kSizeBit) != 0; }
    bool IsFileHashSet() const { return (m_attribute_mask & kFileHashBit) != 0; }
    bool IsACLHashSet() const { return (m_attribute_mask & kACLHashBit) != 0; }
    bool IsMacHashSet() const { return (m_attribute_mask & kMacHashBit) != 0; }
    bool IsSharePrivSet() const { return (m_attribute_mask & kSharePrivBit) != 0; }
    bool IsExecBitSet() const { return (m_attribute_mask & kExecBit) != 0; }
    bool IsUnixPermissionSet() const { return (m_attribute_mask & kUnixPermissionBit) != 0; }

    bool IsFile() const { return m_file_type == SFT_REGULAR_FILE; }
    bool IsDir() const { return m_file_type == SFT_DIRECTORY; }
    bool IsSymbolicLink() const { return m_file_type == SFT_SYMBOLIC_LINK; }

    // "file_type = file, mtime = ..., setting mask (mtime, ...) = (1, 0, ...)".
    std::string ToString() const;

    // Presence bits of m_attribute_mask.
    static constexpr uint32_t kMtimeBit = 1;
    static constexpr uint32_t kSizeBit = 2;
    static constexpr uint32_t kFileHashBit = 4;
    static constexpr uint32_t kACLHashBit = 8;
    static constexpr uint32_t kMacHashBit = 16;
    static constexpr uint32_t kSharePrivBit = 32;
    static constexpr uint32_t kExecBit = 64;
    static constexpr uint32_t kUnixPermissionBit = 128;

   private:
    SupportedFileType m_file_type = SFT_UNKNOWN;
    uint32_t m_mtime = 0;  // seconds since 1970
    uint64_t m_size = 0;   // bytes
    std::string m_file_hash;
    std::string m_acl_hash;
    std::string m_mac_hash;
    std::string m_share_priv_hash;
    uint32_t m_exec_bit = 0;
    UnixPermission m_unix_permission;
    uint32_t m_attribute_mask = 0;
  };

  // Which attributes to compare and what a missing one means. The default
  // rule is COMPARE_MTIME_SIZE, strong.
  struct Rule {
    uint32_t m_policy = COMPARE_MTIME_SIZE;
    AttrStrength m_strength = STRENGTH_STRONG;

    bool PolicyContainsMtime() const { return (m_policy & COMPARE_MTIME) != 0; }
    bool PolicyContainsSize() const { return (m_policy & COMPARE_SIZE) != 0; }
    bool PolicyContainsFileHash() const { return (m_policy & COMPARE_FILE_HASH) != 0; }
    bool PolicyContainsACLHash() const { return (m_policy & COMPARE_ACL_HASH) != 0; }
    bool PolicyContainsMacHash() const { return (m_policy & COMPARE_MAC_HASH) != 0; }
    bool PolicyContainsSharePrivHash() const { return (m_policy & COMPARE_SHARE_PRIV_HASH) != 0; }
    bool PolicyContainsExecBit() const { return (m_policy & COMPARE_EXEC_BIT) != 0; }
    bool PolicyContainsUnixPermission() const { return (m_policy & COMPARE_UNIX_PERMISSION) != 0; }
    bool IsStrengthWeak() const { return m_strength == STRENGTH_WEAK; }

    // "comare mtime = true, compare size = ..., compare strength = strong".
    std::string ToString() const;
  };

  // The fixed table of rules, one constant instance per process.
  class RuleTable {
   public:
    static const RuleTable& GetInstanse();
    // The rule for a question under a strength. Out-of-range arguments give
    // the default rule.
    const Rule& Get(RuleType rule_type, UserConfig user_config) const;

   private:
    RuleTable();
    Rule m_rules[RULE_MAX][USER_CONFIG_MAX];
    Rule m_default;
  };

  Comparator() = default;
  Comparator(RuleType rule_type, UserConfig user_config);

  // Replaces the rule by the table's.
  void SetPolicy(RuleType rule_type, UserConfig user_config);
  // A rule of the caller's own (for the attributes no table rule asks for).
  void SetRule(const Rule& rule) { m_rule = rule; }
  const Rule& GetRule() const { return m_rule; }

  // Copies both attribute sets in.
  void SetAttribute(const Attribute& first, const Attribute& second);

  bool IsCompareMTime() const { return m_rule.PolicyContainsMtime(); }
  bool IsCompareSize() const { return m_rule.PolicyContainsSize(); }
  bool IsCompareFileHash() const { return m_rule.PolicyContainsFileHash(); }
  bool IsCompareACLHash() const { return m_rule.PolicyContainsACLHash(); }
  bool IsCompareMachash() const { return m_rule.PolicyContainsMacHash(); }
  bool IsCompareSharePrivHash() const { return m_rule.PolicyContainsSharePrivHash(); }
  bool IsCompareExecBit() const { return m_rule.PolicyContainsExecBit(); }
  bool IsCompareUnixUnixPermission() const { return m_rule.PolicyContainsUnixPermission(); }

  // One attribute: the values when both sides have it, else the strength
  // decides (weak: equal, strong: different).
  bool IsMtimeEqual() const;
  bool IsSizeEqual() const;
  bool IsFileHashEqual() const;
  bool IsACLHashEqual() const;
  bool IsMacHashEqual() const;
  bool IsSharePrivHashEqual() const;
  bool IsExecBitEqual() const;
  bool IsUnixPermissionEqual() const;

  // The Result bits under the rule. Differing file types give
  // RESULT_TYPE_NOT_MATCH alone. Time, size and content hash are compared
  // for files and links only; ACL, share-privilege and exec-bit never for
  // a symbolic link; mac hash and Unix permission for every type.
  uint32_t CompareResult() const;

  // Three INFO lines: the rule and both attribute sets.
  void Dump() const;

 private:
  Rule m_rule;
  Attribute m_attr_1st;
  Attribute m_attr_2nd;
};
