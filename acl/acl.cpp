/*
 * Answers whether a user holds a set of permission bits on an item, working on a chain of levels
 * that runs from the item upward. MakeLevel parses a level when it is added or replaced, and an
 * added entry goes through the rule into the text and is parsed back. CheckPermission settles what
 * it can at one level and hands the bits still open to CheckInheritedPermission, which climbs the
 * chain. The checks address levels by position, UpdateLevelInfo by the stored level number; the
 * two agree when levels run 0, 1, 2 without gaps or repeats.
 */
#include "acl/acl.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sys/types.h>

#include "lib/log.h"

namespace ACL_API {
namespace {

constexpr const char kLog[] = "acl_debug";

// An owner entry ignores its id and relies on the caller's is_owner. Types are compared as whole
// values, not as bits: 10 is not 8 plus 2, so it reaches the default and neither grants nor
// denies.
bool EntryApplies(const ACLRule::Entry& e, const ACL::UserInfo& user, bool is_owner) {
  switch (e.type) {
    case QUILSDK_ACL_OWNER: return is_owner;
    case QUILSDK_ACL_USER: return e.id == user.uid;
    case QUILSDK_ACL_GROUP: return user.gids.count(e.id) != 0;
    case QUILSDK_ACL_GROUP_EVERYONE: return true;
    default: return false;
  }
}

// The rule an ancestor without ACL text stands for: one allow entry per
// class that its mode grants anything, inherited by files and folders. Its
// archive word is 0, so inheritance stops there.
ACLRule RuleFromUnixPermission(const ACL::UnixPermission& perm) {
  ACLRule rule;
  rule.setHeader(1, 0);
  const struct {
    uint32_t type;
    uint32_t id;
    const char* role;
  } kClasses[] = {
      {QUILSDK_ACL_USER, perm.uid, "owner"},
      {QUILSDK_ACL_GROUP, perm.gid, "group"},
      {QUILSDK_ACL_GROUP_EVERYONE, kEveryoneId, "others"},
  };
  for (const auto& c : kClasses) {
    const uint32_t bits = mode_to_perm(perm.mode, c.role);
    // No deny entry is made for missing bits, so the classes add up for descendants: below a
    // folder of mode 0x045, a member of its group gets read from the group entry and read and
    // execute from the everyone entry.
    if (bits == 0) continue;
    ACLRule::Entry e;
    e.type = c.type;
    e.id = c.id;
    e.perm = bits;
    e.inherit = QUILSDK_ACL_INHERIT_FILE | QUILSDK_ACL_INHERIT_DIR;
    e.is_allow = true;
    e.level = 0;
    rule.addACE(e);
  }
  return rule;
}

// Deny is taken out before the comparison: allow 0x75 with deny 0x4 leaves 0x71, which lacks a bit
// of wanted 0x74.
bool Covers(uint32_t allow, uint32_t deny, uint32_t wanted) { return ((allow & ~deny) & wanted) == wanted; }

}  // namespace

uint32_t mode_to_perm(uint32_t mode, const std::string& role) {
  unsigned shift = 0;
  if (role == "owner") {
    shift = 8;
  } else if (role == "group") {
    shift = 4;
  }
  // With 0x755 the owner digit is 7 and yields 0x74 | 0x58A | 0x1 = 0x5FF. Bit 0x8 of a digit is
  // ignored.
  const uint32_t digit = (mode >> shift) & 0xF;
  uint32_t perm = 0;
  if (digit & 0x4) perm |= QUILSDK_MODE_READ;
  if (digit & 0x2) perm |= QUILSDK_MODE_WRITE;
  if (digit & 0x1) perm |= QUILSDK_ACL_PERM_EXEC;
  return perm;
}

ACL::Level ACL::MakeLevel(const Privilege& privilege) {
  Level level;
  level.privilege = privilege;
  if (privilege.acl.empty()) {
    level.rule = RuleFromUnixPermission(privilege.unix_perm);
  } else {
    // set() keeps the entries read before a fault, so the rule may be partly filled; the flag
    // keeps the checks from using it.
    level.is_malformed = level.rule.set(privilege.acl) != 0;
  }
  return level;
}

void ACL::AddPrivilege(const Privilege& privilege) {
  // After every level not above it: the chain stays sorted and equal
  // levels keep the order they were added in.
  auto at = std::upper_bound(chain_.begin(), chain_.end(), privilege.level,
                             [](int32_t level, const Level& l) { return level < l.privilege.level; });
  chain_.insert(at, MakeLevel(privilege));
}

void ACL::UpdateLevelInfo(int32_t level, const Privilege& privilege) {
  // Storing a privilege under another number would break the ascending order that AddPrivilege's
  // binary search needs.
  if (privilege.level != level) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid arg\n");
    return;
  }
  if (chain_.empty()) {
    LK_LOG(Logger::L_INFO, kLog, "No acl entry\n");
    return;
  }
  for (Level& l : chain_) {
    if (l.privilege.level != level) continue;
    // Same level, so the chain stays sorted.
    l = MakeLevel(privilege);
    return;
  }
}

void ACL::AddEntryToText(Level* level, const ACLRule::Entry& entry) {
  // Rewriting a text we could not read whole would drop its unread entries
  // (a deny among them), so such a text is left as it is.
  if (level->is_malformed) {
    LK_LOG(Logger::L_WARNING, kLog, "Malformed acl text of [%s] left unchanged\n", level->privilege.path.c_str());
    return;
  }
  level->rule.addACE(entry);
  level->privilege.acl = level->rule.get();
  // The printed text keeps only entries of level 0; parse it back so that
  // the rule checked is the text stored.
  level->is_malformed = level->rule.set(level->privilege.acl) != 0;
}

void ACL::AddACE(const std::string& path, const ACLRule::Entry& entry) {
  for (Level& l : chain_) {
    // A level at this path with only mode bits is passed over, since CheckPermission stops using
    // those bits once there is text.
    if (l.privilege.path == path && !l.privilege.acl.empty()) {
      AddEntryToText(&l, entry);
      return;
    }
  }
}

void ACL::AddACEToRoot(const ACLRule::Entry& entry) {
  if (chain_.empty()) {
    LK_LOG(Logger::L_WARNING, kLog, "Try to add ACE to an empty chain\n");
    return;
  }
  Level& top = chain_.back();
  if (!top.privilege.acl.empty()) AddEntryToText(&top, entry);
}

bool ACL::IsValidLevel(int32_t level) const {
  if (level >= 0 && static_cast<size_t>(level) < chain_.size()) return true;
  LK_LOG(Logger::L_ERR, kLog, "Invalid argument: level_from = %d, acl chain size = %zd\n", level,
         static_cast<ssize_t>(chain_.size()));
  return false;
}

bool ACL::IsUnixMode(int32_t level) const {
  if (!IsValidLevel(level)) return false;
  return chain_[level].privilege.acl.empty();
}

std::string ACL::ToString() const {
  std::string out = "{";
  char buf[96];
  for (const Level& l : chain_) {
    const Privilege& p = l.privilege;
    std::snprintf(buf, sizeof(buf), "{\"Level\":%" PRId32 ", \"Path\":", p.level);
    out += buf;
    // Path and text can be of any length, so they bypass the fixed buffer, which takes numbers
    // only.
    out += p.path;
    out += ", \"Type\":";
    out += p.is_dir ? "Dir" : "File";
    out += ", \"ACL\":";
    out += p.acl;
    std::snprintf(buf, sizeof(buf), ", \"UID\":%" PRIu32 ", \"GID\":%" PRIu32 ", \"Unix Mode\":0x%" PRIx32 "}, ",
                  p.unix_perm.uid, p.unix_perm.gid, p.unix_perm.mode);
    out += buf;
  }
  out += "}";
  return out;
}

bool ACL::CheckPermission(const UserInfo& user, uint32_t wanted, int32_t level) const {
  if (!IsValidLevel(level)) return false;
  const Level& here = chain_[level];
  const Privilege& p = here.privilege;

  if (p.acl.empty()) {
    // One class is judged, the first that matches: with mode 0x077 the owner gets nothing, even
    // when also in the group.
    const char* role = "others";
    if (user.uid == p.unix_perm.uid) {
      role = "owner";
    } else if (user.gids.count(p.unix_perm.gid) != 0) {
      role = "group";
    }
    return (mode_to_perm(p.unix_perm.mode, role) & wanted) == wanted;
  }

  if (here.is_malformed) {
    LK_LOG(Logger::L_WARNING, kLog, "Malformed acl text at level %d grants nothing\n", level);
    return false;
  }
  const ACLRule& rule = here.rule;
  // With the group-owner bit, members of the item's group count as owner and the uid is not looked
  // at. Owner entries of ancestors are tested with this same result.
  const bool is_owner = rule.isGroupOwner() ? user.gids.count(p.unix_perm.gid) != 0 : user.uid == p.unix_perm.uid;

  uint32_t allow = 0;
  uint32_t deny = 0;
  for (const ACLRule::Entry& e : rule.entries()) {
    if ((e.inherit & QUILSDK_ACL_INHERIT_ONLY) != 0) continue;
    if (!EntryApplies(e, user, is_owner)) continue;
    (e.is_allow ? allow : deny) |= e.perm;
  }
  if (is_owner) allow |= QUILSDK_MODE_OWNER;

  // One denied bit settles the answer, because no ancestor can take a deny back.
  if ((deny & wanted) != 0) return false;
  if (rule.hasInheritedACL() && ((allow | deny) & wanted) != wanted) {
    return CheckInheritedPermission(user, wanted, level, is_owner, &allow, &deny);
  }
  return Covers(allow, deny, wanted);
}

// `allow` and `deny` come in with the item's own decisions and grow level by level. Wanted 0x74
// with 0x70 allowed leaves 0x4 undecided; if the parent both allows and denies 0x4, it lands in
// both sets and the final Covers fails.
bool ACL::CheckInheritedPermission(const UserInfo& user, uint32_t wanted, int32_t level, bool is_owner,
                                   uint32_t* allow, uint32_t* deny) const {
  const Privilege& item = chain_[level].privilege;
  for (size_t i = static_cast<size_t>(level) + 1; i < chain_.size(); ++i) {
    const uint32_t undecided = wanted & ~(*allow | *deny);
    // Tested before the ancestor is looked at, so malformed text above the point of decision has
    // no influence.
    if (undecided == 0) break;

    const Level& ancestor = chain_[i];
    if (ancestor.is_malformed) {
      // Its unread entries might deny; decide nothing from here upward.
      LK_LOG(Logger::L_WARNING, kLog, "Malformed acl text at level %zu grants nothing\n", i);
      // At least one wanted bit is still undecided here, so the answer becomes false.
      break;
    }
    // NO_PROPOGATE is counted from the item's parent only.
    const bool is_parent = ancestor.privilege.level == item.level + 1;

    // Every entry of this level sees the same undecided set, so an allow
    // and a deny of one bit here leave it denied.
    uint32_t level_allow = 0;
    uint32_t level_deny = 0;
    for (const ACLRule::Entry& e : ancestor.rule.entries()) {
      const bool inherits = item.is_dir ? (e.inherit & QUILSDK_ACL_INHERIT_DIR) != 0
                                        : (e.inherit & QUILSDK_ACL_INHERIT_FILE) != 0;
      if (!inherits) continue;
      if (!is_parent && (e.inherit & QUILSDK_ACL_INHERIT_NO_PROPOGATE) != 0) continue;
      // is_owner is about the item, so an ancestor's owner entry applies to the item's owner, not
      // the folder's.
      if (!EntryApplies(e, user, is_owner)) continue;
      (e.is_allow ? level_allow : level_deny) |= e.perm & undecided;
    }
    *allow |= level_allow;
    *deny |= level_deny;

    // A rule made from Unix bits has archive word 0 and ends the walk.
    if (!ancestor.rule.hasInheritedACL()) break;
  }
  return Covers(*allow, *deny, wanted);
}

bool ACL::IsReadable(const UserInfo& user) const {
  if (chain_.empty()) return false;
  return CheckPermission(user, chain_[0].privilege.is_dir ? kReadMaskFolder : kReadMask, 0);
}

bool ACL::IsWritable(const UserInfo& user) const {
  if (chain_.empty()) return false;
  return CheckPermission(user, kWriteMask, 0);
}

bool ACL::IsAccessible(const UserInfo& user, int32_t level) const {
  // chain_[level] is read below before CheckPermission would test the range.
  if (!IsValidLevel(level)) return false;
  const Privilege& p = chain_[level].privilege;
  if (!CheckPermission(user, p.is_dir ? kReadMaskFolder : kReadMask, level) &&
      !CheckPermission(user, kWriteMask, level)) {
    LK_LOG(Logger::L_INFO, kLog, "Access deny: level = %d, is_dir = %d\n", level, p.is_dir ? 1 : 0);
    return false;
  }
  for (size_t i = static_cast<size_t>(level) + 1; i < chain_.size(); ++i) {
    const int32_t above = static_cast<int32_t>(i);
    // Each folder is judged as an item of its own, including what it inherits from the levels
    // above it.
    if (!CheckPermission(user, kReadMaskFolder, above) && !CheckPermission(user, kWriteMask, above)) {
      LK_LOG(Logger::L_INFO, kLog, "Access deny: level = %d\n", above);
      return false;
    }
  }
  return true;
}

}  // namespace ACL_API
