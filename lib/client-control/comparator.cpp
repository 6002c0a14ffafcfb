#include "lib/client-control/comparator.h"

#include <string>

#include "lib/log.h"

namespace {

constexpr const char kLog[] = "comparator";

const char* Bool(bool b) { return b ? "true" : "false"; }
const char* Bit(bool b) { return b ? "1" : "0"; }

// Equality when both sides hold the attribute; otherwise the strength says.
template <typename Same>
bool EqualUnder(bool weak, bool first_set, bool second_set, Same same) {
  if (first_set && second_set) return same();
  return weak;
}

}  // namespace

void Comparator::Attribute::SetMtime(uint32_t mtime) {
  m_mtime = mtime;
  m_attribute_mask |= kMtimeBit;
}
void Comparator::Attribute::SetSize(uint64_t size) {
  m_size = size;
  m_attribute_mask |= kSizeBit;
}
void Comparator::Attribute::SetFileHash(const std::string& hash) {
  m_file_hash = hash;
  m_attribute_mask |= kFileHashBit;
}
void Comparator::Attribute::SetACLHash(const std::string& hash) {
  m_acl_hash = hash;
  m_attribute_mask |= kACLHashBit;
}
void Comparator::Attribute::SetMacHash(const std::string& hash) {
  m_mac_hash = hash;
  m_attribute_mask |= kMacHashBit;
}
void Comparator::Attribute::SetSharePrivHash(const std::string& hash) {
  m_share_priv_hash = hash;
  m_attribute_mask |= kSharePrivBit;
}
void Comparator::Attribute::SetExecBit(uint32_t exec_bit) {
  m_exec_bit = exec_bit;
  m_attribute_mask |= kExecBit;
}
void Comparator::Attribute::SetUnixPermission(uint32_t uid, uint32_t gid, uint32_t mode) {
  m_unix_permission = UnixPermission{uid, gid, mode};
  m_attribute_mask |= kUnixPermissionBit;
}

std::string Comparator::Attribute::ToString() const {
  std::string s = "file_type = ";
  s += SupportedFileTypeName(m_file_type);
  s += ", mtime = " + std::to_string(m_mtime);
  s += ", size = " + std::to_string(m_size);
  s += ", file_hash = " + m_file_hash;
  s += ", acl_hash = " + m_acl_hash;
  s += ", mac_hash = " + m_mac_hash;
  s += ", share_priv_hash = " + m_share_priv_hash;
  s += ", exec_bit = " + std::to_string(m_exec_bit);
  s += ", unix_uid = " + std::to_string(m_unix_permission.uid);
  s += ", unix_gid = " + std::to_string(m_unix_permission.gid);
  s += ", unix_mode = " + std::to_string(m_unix_permission.mode);
  s += ", setting mask (mtime, size, file_hash, acl_hash, mac_hash, share_priv_hash, exec_bit, unix_permission) = (";
  s += Bit(IsMtimeSet());
  for (bool b : {IsSizeSet(), IsFileHashSet(), IsACLHashSet(), IsMacHashSet(), IsSharePrivSet(), IsExecBitSet(),
                 IsUnixPermissionSet()}) {
    s += ", ";
    s += Bit(b);
  }
  s += ")";
  return s;
}

std::string Comparator::Rule::ToString() const {
  // "comare" and "exet_bit" are the texts the logs have always carried.
  std::string s = "comare mtime = ";
  s += Bool(PolicyContainsMtime());
  s += ", compare size = ";
  s += Bool(PolicyContainsSize());
  s += ", compare file_hash = ";
  s += Bool(PolicyContainsFileHash());
  s += ", compare acl_hash = ";
  s += Bool(PolicyContainsACLHash());
  s += ", compare mac_hash = ";
  s += Bool(PolicyContainsMacHash());
  s += ", compare share_priv_hash = ";
  s += Bool(PolicyContainsSharePrivHash());
  s += ", compare exet_bit = ";
  s += Bool(PolicyContainsExecBit());
  s += ", compare unix_permission = ";
  s += Bool(PolicyContainsUnixPermission());
  s += ", compare strength = ";
  s += IsStrengthWeak() ? "weak" : "strong";
  return s;
}

Comparator::RuleTable::RuleTable() {
  struct Row {
    RuleType type;
    uint32_t strict_policy;
    AttrStrength strict_strength;
    uint32_t loose_policy;
    AttrStrength loose_strength;
  };
  static constexpr Row kRows[] = {
      {IS_LOCAL_EQUAL_TO_DB, COMPARE_MTIME_SIZE, STRENGTH_STRONG, COMPARE_MTIME_SIZE, STRENGTH_STRONG},
      {IS_LOCAL_EQUAL_TO_SERVER, COMPARE_SIZE_HASH, STRENGTH_WEAK, COMPARE_SIZE, STRENGTH_STRONG},
      {PREPARE_DOWNLOAD_RESPONSE_FROM_EVENT, COMPARE_MTIME_SIZE_HASH, STRENGTH_WEAK, COMPARE_MTIME_SIZE,
       STRENGTH_STRONG},
      {TEST_DOWNLOAD_CONFLICT, COMPARE_SIZE_HASH, STRENGTH_WEAK, COMPARE_MTIME_SIZE, STRENGTH_WEAK},
      {IS_FAKE_DOWNLOAD_REMOTE_EVENT, COMPARE_MTIME_SIZE_HASH, STRENGTH_STRONG, COMPARE_MTIME_SIZE_HASH,
       STRENGTH_STRONG},
      {COMPARE_CONFLICT_LOCAL_MODIFY, COMPARE_MTIME_SIZE, STRENGTH_STRONG, COMPARE_MTIME_SIZE, STRENGTH_STRONG},
      {LOCALLY_MODIFIED, COMPARE_MTIME_SIZE, STRENGTH_STRONG, COMPARE_MTIME_SIZE, STRENGTH_STRONG},
  };
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == RULE_MAX, "one row per rule type");
  for (const Row& row : kRows) {
    m_rules[row.type][USER_CONFIG_STRICT] = Rule{row.strict_policy, row.strict_strength};
    m_rules[row.type][USER_CONFIG_LOOSE] = Rule{row.loose_policy, row.loose_strength};
  }
}

const Comparator::RuleTable& Comparator::RuleTable::GetInstanse() {
  static const RuleTable table;
  return table;
}

const Comparator::Rule& Comparator::RuleTable::Get(RuleType rule_type, UserConfig user_config) const {
  if (rule_type < 0 || rule_type >= RULE_MAX || user_config < 0 || user_config >= USER_CONFIG_MAX) {
    return m_default;
  }
  return m_rules[rule_type][user_config];
}

Comparator::Comparator(RuleType rule_type, UserConfig user_config)
    : m_rule(RuleTable::GetInstanse().Get(rule_type, user_config)) {}

void Comparator::SetPolicy(RuleType rule_type, UserConfig user_config) {
  m_rule = RuleTable::GetInstanse().Get(rule_type, user_config);
}

void Comparator::SetAttribute(const Attribute& first, const Attribute& second) {
  m_attr_1st = first;
  m_attr_2nd = second;
}

bool Comparator::IsMtimeEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare mtime\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsMtimeSet(), m_attr_2nd.IsMtimeSet(),
                    [&] { return m_attr_1st.GetMtime() == m_attr_2nd.GetMtime(); });
}

bool Comparator::IsSizeEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare file size\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsSizeSet(), m_attr_2nd.IsSizeSet(),
                    [&] { return m_attr_1st.GetSize() == m_attr_2nd.GetSize(); });
}

bool Comparator::IsFileHashEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare file hash\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsFileHashSet(), m_attr_2nd.IsFileHashSet(),
                    [&] { return m_attr_1st.GetFileHash() == m_attr_2nd.GetFileHash(); });
}

bool Comparator::IsACLHashEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare acl hash\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsACLHashSet(), m_attr_2nd.IsACLHashSet(),
                    [&] { return m_attr_1st.GetACLHash() == m_attr_2nd.GetACLHash(); });
}

bool Comparator::IsMacHashEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare mac hash\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsMacHashSet(), m_attr_2nd.IsMacHashSet(),
                    [&] { return m_attr_1st.GetMacHash() == m_attr_2nd.GetMacHash(); });
}

bool Comparator::IsSharePrivHashEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare share privilege hash\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsSharePrivSet(), m_attr_2nd.IsSharePrivSet(),
                    [&] { return m_attr_1st.GetSharePrivHash() == m_attr_2nd.GetSharePrivHash(); });
}

bool Comparator::IsExecBitEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare execution bit\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsExecBitSet(), m_attr_2nd.IsExecBitSet(),
                    [&] { return m_attr_1st.GetExecBit() == m_attr_2nd.GetExecBit(); });
}

bool Comparator::IsUnixPermissionEqual() const {
  LK_LOG(Logger::L_DEBUG, kLog, "start to compare unix permission\n");
  return EqualUnder(m_rule.IsStrengthWeak(), m_attr_1st.IsUnixPermissionSet(), m_attr_2nd.IsUnixPermissionSet(),
                    [&] {
                      const UnixPermission& a = m_attr_1st.GetUnixPermission();
                      const UnixPermission& b = m_attr_2nd.GetUnixPermission();
                      return a.uid == b.uid && a.gid == b.gid && a.mode == b.mode;
                    });
}

uint32_t Comparator::CompareResult() const {
  uint32_t result = RESULT_OK;
  const SupportedFileType type = m_attr_1st.GetFileType();
  if (type != m_attr_2nd.GetFileType()) {
    result = RESULT_TYPE_NOT_MATCH;
  } else {
    const bool is_link = type == SFT_SYMBOLIC_LINK;
    // Folders carry no meaningful time, size or content.
    if (type == SFT_REGULAR_FILE || is_link) {
      if (IsCompareMTime() && !IsMtimeEqual()) result |= RESULT_MTIME_NOT_MATCH;
      if (IsCompareSize() && !IsSizeEqual()) result |= RESULT_SIZE_NOT_MATCH;
      if (IsCompareFileHash() && !IsFileHashEqual()) result |= RESULT_FILE_HASH_NOT_MATCH;
    }
    if (IsCompareMachash() && !IsMacHashEqual()) result |= RESULT_MAC_HASH_NOT_MATCH;
    // A link has no ACL, share privilege or exec bit of its own.
    if (!is_link) {
      if (IsCompareACLHash() && !IsACLHashEqual()) result |= RESULT_ACL_HASH_NOT_MATCH;
      if (IsCompareSharePrivHash() && !IsSharePrivHashEqual()) result |= RESULT_SHARE_PRIV_HASH_NOT_MATCH;
      if (IsCompareExecBit() && !IsExecBitEqual()) result |= RESULT_EXEC_BIT_NOT_MATCH;
    }
    if (IsCompareUnixUnixPermission() && !IsUnixPermissionEqual()) result |= RESULT_UNIX_PERMISSION_NOT_MATCH;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Compare Result: %d\n", static_cast<int>(result));
  return result;
}

void Comparator::Dump() const {
  LK_LOG(Logger::L_INFO, kLog, "<rule> %s\n", m_rule.ToString().c_str());
  LK_LOG(Logger::L_INFO, kLog, "<1st attribute> %s\n", m_attr_1st.ToString().c_str());
  LK_LOG(Logger::L_INFO, kLog, "<2nd attribute> %s\n", m_attr_2nd.ToString().c_str());
}
