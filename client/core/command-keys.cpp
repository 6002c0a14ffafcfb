#include "client/core/command-keys.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

enum class Kind {
  kUnsigned,  // an integer from `min` to `max`
  kSigned32,  // an integer whose two's complement is a 32-bit signed value
  kSigned64,  // any integer, read as signed
  kBool,      // an integer 0 or 1
  kText,      // a text
  kIdList,    // an array of integers
};

struct KeyRule {
  const char* key;
  Kind kind;
  uint64_t min = 0;
  uint64_t max = std::numeric_limits<uint64_t>::max();
};

constexpr uint64_t kAnyId = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMaxPort = 65535;
// The last of SyncDirection's values (registry.h): two-way 0, one-way
// upload 1, one-way download 2.
constexpr uint64_t kLastSyncDirection = 2;
// Comparator's two strengths: 0 strict, 1 loose.
constexpr uint64_t kLastCheckStrength = 1;

// What a task's settings take, in "add_session" and "reload_session".
const KeyRule kTaskSettingRules[] = {
    {"recursive", Kind::kBool},
    {"sync_mode", Kind::kBool},
    {"perm_mode", Kind::kText},
    {"sync_direction", Kind::kUnsigned, 0, kLastSyncDirection},
    {"conflict_policy", Kind::kText},
    {"rename_conflict", Kind::kBool},
    {"ignore_server_remove", Kind::kBool},
    {"ignore_local_remove", Kind::kBool},
    {"attribute_check_strength", Kind::kUnsigned, 0, kLastCheckStrength},
    {"sync_temp_file", Kind::kBool},
};

// What a connection's description takes, in "link_connection" and
// "reload_connection". Connection id 0 stands for every connection where
// the long poll and the pause take one.
const KeyRule kConnectionRules[] = {
    {"connection_id", Kind::kUnsigned, 1, kAnyId},
    {"server_name", Kind::kText},
    {"connection_mode", Kind::kSigned32},
    {"server_ip", Kind::kText},
    {"server_port", Kind::kUnsigned, 1, kMaxPort},
    {"bh_id", Kind::kText},
    {"protocol_version", Kind::kSigned32},
    {"find_connection", Kind::kBool},
    {"use_ssl", Kind::kBool},
    {"ssl_allow_untrust", Kind::kBool},
    {"ssl_signature", Kind::kText},
    {"use_proxy", Kind::kBool},
    {"use_sys_proxy", Kind::kBool},
    {"proxy_ip", Kind::kText},
    {"proxy_port", Kind::kUnsigned, 0, kMaxPort},
    {"proxy_username", Kind::kText},
    {"proxy_password", Kind::kText},
    {"proxy_domain", Kind::kText},
    {"proxy_host", Kind::kText},
    {"tunnel_ip", Kind::kText},
    {"tunnel_port", Kind::kUnsigned, 0, kMaxPort},
    {"session", Kind::kText},
    {"username", Kind::kText},
    {"computer_name", Kind::kText},
    {"package_version", Kind::kSigned64},
    {"package_major", Kind::kSigned32},
    {"package_minor", Kind::kSigned32},
};

const KeyRule kLinkRules[] = {{"device_uuid", Kind::kText}};
const KeyRule kUnlinkConnectionRules[] = {{"connection_id", Kind::kUnsigned}};
const KeyRule kSelectionRules[] = {
    {"session_id", Kind::kUnsigned},
    {"connection_id", Kind::kUnsigned},
    {"session_id_list", Kind::kIdList},
    {"connection_id_list", Kind::kIdList},
};
const KeyRule kAddSessionRules[] = {
    // Task id 0 means "every task" to the registry, the long poll and
    // "remove_session"; no task is made under it.
    {"session_id", Kind::kUnsigned, 1, kAnyId},
    {"connection_id", Kind::kUnsigned, 1, kAnyId},
    {"view_id", Kind::kUnsigned},
    {"node_id", Kind::kUnsigned},
    {"config_path", Kind::kText},
    {"sync_folder", Kind::kText},
    {"share_name", Kind::kText},
    {"working_dir", Kind::kText},
    {"remote_path", Kind::kText},
};
const KeyRule kReloadSessionRules[] = {
    {"session_id", Kind::kUnsigned, 1, kAnyId},
    {"do_reload_filter", Kind::kBool},
};
// 0 (or no id) removes every task, as the GUI asks at unlink.
const KeyRule kRemoveSessionRules[] = {{"session_id", Kind::kUnsigned}};
const KeyRule kAddEventRules[] = {
    {"session_id", Kind::kUnsigned, 1, kAnyId},
    {"type", Kind::kText},
    {"path", Kind::kText},
    {"file_type", Kind::kText},
    {"is_dir", Kind::kBool},
};
const KeyRule kSessionOnlyRules[] = {{"session_id", Kind::kUnsigned, 1, kAnyId}};
const KeyRule kAddWatchRules[] = {{"session_id", Kind::kUnsigned, 1, kAnyId}, {"merge_mode", Kind::kBool}};
const KeyRule kDumpEventRules[] = {{"session_id", Kind::kUnsigned}};

struct RuleList {
  const KeyRule* rules = nullptr;
  size_t count = 0;
};

template <size_t N>
constexpr RuleList List(const KeyRule (&rules)[N]) {
  return {rules, N};
}

// An action's own keys, then the keys it shares with another (none: empty).
struct ActionRules {
  const char* action;
  RuleList own;
  RuleList shared;
};

template <size_t N>
constexpr ActionRules Rules(const char* action, const KeyRule (&rules)[N], RuleList shared = {}) {
  return {action, List(rules), shared};
}

// The actions of LarkspanApp's table that read keys.
const ActionRules kActions[] = {
    Rules("link", kLinkRules),
    Rules("pause", kSelectionRules),
    Rules("resume", kSelectionRules),
    Rules("link_connection", kConnectionRules),
    Rules("reload_connection", kConnectionRules),
    Rules("unlink_connection", kUnlinkConnectionRules),
    Rules("reload_session", kReloadSessionRules, List(kTaskSettingRules)),
    Rules("add_session", kAddSessionRules, List(kTaskSettingRules)),
    Rules("remove_session", kRemoveSessionRules),
    Rules("add_event", kAddEventRules),
    Rules("remove_watch_session", kSessionOnlyRules),
    Rules("add_watch_session", kAddWatchRules),
    Rules("dump_event", kDumpEventRules),
};

std::string Number(uint64_t value) { return std::to_string(value); }

// What the rule wants, for the reply.
std::string Wanted(const KeyRule& rule) {
  switch (rule.kind) {
    case Kind::kUnsigned:
      if (rule.max == kAnyId) return "an integer from " + Number(rule.min);
      return "an integer from " + Number(rule.min) + " to " + Number(rule.max);
    case Kind::kSigned32: return "a 32-bit integer";
    case Kind::kSigned64: return "an integer";
    case Kind::kBool: return "a boolean (0 or 1)";
    case Kind::kText: return "a text";
    case Kind::kIdList: return "a list of integers";
  }
  return "a value";
}

bool Fits(const KeyRule& rule, const PObject& value) {
  switch (rule.kind) {
    case Kind::kUnsigned:
      return value.isInteger() && value.asUInt64() >= rule.min && value.asUInt64() <= rule.max;
    case Kind::kSigned32: {
      if (!value.isInteger()) return false;
      const int64_t v = value.asInt64();
      return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
    case Kind::kSigned64: return value.isInteger();
    case Kind::kBool: return value.isInteger() && value.asUInt64() <= 1;
    case Kind::kText: return value.isString();
    case Kind::kIdList:
      if (!value.isArray()) return false;
      for (const PObject& id : value.asArray()) {
        if (!id.isInteger()) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

ustring CheckCommandKeys(const ustring& action, const PObject& request) {
  for (const ActionRules& entry : kActions) {
    if (action != entry.action) continue;
    for (const RuleList& list : {entry.own, entry.shared}) {
      for (size_t i = 0; i < list.count; ++i) {
        const KeyRule& rule = list.rules[i];
        if (!request.hasMember(rule.key)) continue;
        if (Fits(rule, request[rule.key])) continue;
        return ustring("Invalid parameter '" + std::string(rule.key) + "': " + Wanted(rule) + ".");
      }
    }
    return ustring();
  }
  return ustring();
}
