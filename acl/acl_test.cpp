/*
 * Checks the permission rules and the rule text through the public methods of ACL and ACLRule.
 * Text writes a rule text from numbers, Level wraps it in one privilege and Chain adds such
 * privileges in the order given; two tables then run the same calls for each row. The default
 * owner uid 1 and gid 1 belong to none of the three sample users, so the owner's extra bits come
 * into play only where a test passes its own ids.
 */
#include "acl/acl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ACL_API::ACL;
using ACL_API::ACLRule;

constexpr uint32_t kUser = 1026;
constexpr uint32_t kGroup = 100;

ACL::UserInfo User() {
  ACL::UserInfo u;
  u.uid = kUser;
  // A member of kGroup too, so an entry for the user and one for the group can meet in one check.
  u.gids = {kGroup, 101};
  return u;
}

ACL::UserInfo GroupMember() {
  ACL::UserInfo u;
  u.uid = 2000;
  u.gids = {kGroup};
  return u;
}

ACL::UserInfo Stranger() {
  ACL::UserInfo u;
  u.uid = 3000;
  // In neither kGroup nor 101, which leaves this user the others class and the everyone entries.
  u.gids = {300};
  return u;
}

// One rule text from its header and entries.
struct E {
  // In the order of the rule text, so {1, kUser, 0x74, 0, 1, 0} reads like a printed entry; Text
  // writes the values in decimal, 0x74 as 116.
  uint32_t type, id, perm, inherit, allow, level;
};
std::string Text(uint32_t archive, const std::vector<E>& entries, int version = 1) {
  std::string t = std::to_string(version) + " " + std::to_string(archive) + " " + std::to_string(entries.size()) + " ";
  for (const E& e : entries) {
    // Each number gets a trailing blank, the last one too, which is the form get() prints. Entries
    // stay in the given order here and are sorted by the parser.
    for (uint32_t v : {e.type, e.id, e.perm, e.inherit, e.allow, e.level}) t += std::to_string(v) + " ";
  }
  return t;
}

ACL::Privilege Level(int32_t level, std::string acl, bool is_dir, uint32_t uid = 1, uint32_t gid = 1,
                     uint32_t mode = 0) {
  ACL::Privilege p;
  p.acl = std::move(acl);
  // The path follows from the level number, and AddACE finds its level by it: level 2 is
  // "/share/l2".
  p.path = "/share/l" + std::to_string(level);
  p.unix_perm = {uid, gid, mode};
  p.level = level;
  p.is_dir = is_dir;
  return p;
}

ACL Chain(const std::vector<ACL::Privilege>& levels) {
  ACL acl("/share");
  for (const auto& p : levels) acl.AddPrivilege(p);
  return acl;
}

constexpr uint32_t kInherit = 0x40;  // archive: also inherits from the parent
constexpr uint32_t kFilesAndDirs = 6;
// Written as numbers rather than taken from the header, so a change of the header's masks does not
// carry over to what these tests ask for.
constexpr uint32_t kRead = 0x74;
constexpr uint32_t kWrite = 0x18A;

struct CheckCase {
  const char* name;
  ACL chain;
  ACL::UserInfo user;
  uint32_t wanted;
  bool want;
};

// Each row asks about chain index 0; further levels matter only through inheritance.
TEST(ACLTest, PermissionEdgeCases) {
  // Where the parent's deny is inherited, the item decides 0x70 of 0x74 and leaves 0x4; the
  // parent's allow and deny both reach that bit and deny wins. The malformed own text holds one
  // complete allow of 116 (0x74) for the user before it breaks off, so the refusal shows that such
  // entries are not used. The malformed parent text lacks just the last number of its entry.
  const CheckCase kCases[] = {
      {"unix 0x755, owner reads", Chain({Level(0, "", false, kUser, 1, 0x755)}), User(), kRead, true},
      {"unix 0x755, owner writes", Chain({Level(0, "", false, kUser, 1, 0x755)}), User(), kWrite, true},
      {"unix 0x755, group member reads", Chain({Level(0, "", false, 1, kGroup, 0x755)}), GroupMember(), kRead,
       true},
      {"unix 0x755, group member cannot write", Chain({Level(0, "", false, 1, kGroup, 0x755)}), GroupMember(),
       kWrite, false},
      {"unix 0x755, others read", Chain({Level(0, "", false, 1, 1, 0x755)}), Stranger(), kRead, true},
      {"unix octal 0755 gives the owner no read", Chain({Level(0, "", false, kUser, 1, 0755)}), User(), kRead,
       false},
      {"unix 0x700, others get nothing", Chain({Level(0, "", false, 1, 1, 0x700)}), Stranger(), 0x4, false},
      {"deny for the group beats allow for the user",
       Chain({Level(0, Text(0, {{1, kUser, 0x74, 0, 1, 0}, {4, kGroup, 0x4, 0, 0, 0}}), false)}), User(), kRead,
       false},
      {"allow for the user alone grants read", Chain({Level(0, Text(0, {{1, kUser, 0x74, 0, 1, 0}}), false)}),
       User(), kRead, true},
      {"owner without entries holds 0x1820", Chain({Level(0, Text(0, {}), false, kUser)}), User(), 0x1820, true},
      {"owner without entries cannot read", Chain({Level(0, Text(0, {}), false, kUser)}), User(), kRead, false},
      {"non-owner does not hold 0x1820", Chain({Level(0, Text(0, {}), false, 1)}), User(), 0x20, false},
      {"group owner by gid", Chain({Level(0, Text(0x80, {{2, 0, 0x74, 0, 1, 0}}), false, 1, kGroup)}),
       GroupMember(), kRead | 0x1820, true},
      {"owner entry for the owner", Chain({Level(0, Text(0, {{2, 0, 0x74, 0, 1, 0}}), false, kUser)}), User(),
       kRead, true},
      {"owner entry for someone else", Chain({Level(0, Text(0, {{2, 0, 0x74, 0, 1, 0}}), false, 1)}), User(), kRead,
       false},
      {"everyone entry", Chain({Level(0, Text(0, {{8, ACL_API::kEveryoneId, 0x74, 0, 1, 0}}), false)}), Stranger(),
       kRead, true},
      {"unknown entry type never applies", Chain({Level(0, Text(0, {{10, kUser, 0x74, 0, 1, 0}}), false)}), User(),
       kRead, false},
      {"inherit-only entry has no effect on the item",
       Chain({Level(0, Text(0, {{1, kUser, 0x74, 1 | kFilesAndDirs, 1, 0}}), false)}), User(), kRead, false},
      {"undecided bits come from the parent",
       Chain({Level(0, Text(kInherit, {{1, kUser, 0x70, 0, 1, 0}}), false),
              Level(1, Text(0, {{1, kUser, 0x4, kFilesAndDirs, 1, 0}}), true)}),
       User(), kRead, true},
      {"no inheritance without the archive bit",
       Chain({Level(0, Text(0, {{1, kUser, 0x70, 0, 1, 0}}), false),
              Level(1, Text(0, {{1, kUser, 0x4, kFilesAndDirs, 1, 0}}), true)}),
       User(), kRead, false},
      {"parent's folder-only entry does not reach a file",
       Chain({Level(0, Text(kInherit, {}), false), Level(1, Text(0, {{1, kUser, 0x74, 4, 1, 0}}), true)}), User(),
       kRead, false},
      {"parent's folder-only entry reaches a folder",
       Chain({Level(0, Text(kInherit, {}), true), Level(1, Text(0, {{1, kUser, 0x74, 4, 1, 0}}), true)}), User(),
       kRead, true},
      {"parent's deny inherited",
       Chain({Level(0, Text(kInherit, {{1, kUser, 0x70, 0, 1, 0}}), false),
              Level(1, Text(0, {{1, kUser, 0x4, kFilesAndDirs, 0, 0}, {1, kUser, 0x4, kFilesAndDirs, 1, 0}}), true)}),
       User(), kRead, false},
      {"bit decided nearer is not changed farther",
       Chain({Level(0, Text(kInherit, {{1, kUser, 0x70, 0, 1, 0}}), false),
              Level(1, Text(kInherit, {{1, kUser, 0x4, kFilesAndDirs, 1, 0}}), true),
              Level(2, Text(0, {{1, kUser, 0x4, kFilesAndDirs, 0, 0}}), true)}),
       User(), kRead, true},
      {"grandparent's no-propagate entry does not reach the item",
       Chain({Level(0, Text(kInherit, {{1, kUser, 0x70, 0, 1, 0}}), false), Level(1, Text(kInherit, {}), true),
              Level(2, Text(0, {{1, kUser, 0x4, kFilesAndDirs | 8, 1, 0}}), true)}),
       User(), kRead, false},
      {"parent's no-propagate entry reaches the item",
       Chain({Level(0, Text(kInherit, {{1, kUser, 0x70, 0, 1, 0}}), false),
              Level(1, Text(0, {{1, kUser, 0x4, kFilesAndDirs | 8, 1, 0}}), true)}),
       User(), kRead, true},
      {"inheritance from a unix-mode parent",
       Chain({Level(0, Text(kInherit, {}), false), Level(1, "", true, kUser, 1, 0x700)}), User(), kRead, true},
      {"unix-mode parent ends inheritance",
       Chain({Level(0, Text(kInherit, {}), false), Level(1, "", true, 1, 1, 0x000),
              Level(2, Text(0, {{1, kUser, 0x74, kFilesAndDirs, 1, 0}}), true)}),
       User(), kRead, false},
      {"inheritance stops at a rule without the archive bit",
       Chain({Level(0, Text(kInherit, {}), false), Level(1, Text(0, {}), true),
              Level(2, Text(0, {{1, kUser, 0x74, kFilesAndDirs, 1, 0}}), true)}),
       User(), kRead, false},
      {"malformed own text grants nothing",
       Chain({Level(0, "1 0 2 1 1026 116 0 1 0 8 4294967295", false)}), User(), kRead, false},
      {"malformed parent text decides nothing",
       Chain({Level(0, Text(kInherit, {}), false), Level(1, "1 0 1 1 1026 116 6 1", true)}), User(), kRead, false},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.chain.CheckPermission(c.user, c.wanted, 0), c.want);
  }
}

TEST(ACLTest, EmptyChainAndInvalidLevels) {
  ACL empty;
  EXPECT_FALSE(empty.IsReadable(User()));
  EXPECT_FALSE(empty.IsWritable(User()));
  EXPECT_FALSE(empty.IsAccessible(User(), 0));
  EXPECT_FALSE(empty.IsUnixMode(0));

  // Mode 0x777 grants read to each class, so the refusals below can come only from the level
  // number.
  ACL one = Chain({Level(0, "", false, kUser, 1, 0x777)});
  EXPECT_TRUE(one.CheckPermission(User(), kRead, 0));
  EXPECT_FALSE(one.CheckPermission(User(), kRead, 1));
  EXPECT_FALSE(one.CheckPermission(User(), kRead, -1));
  EXPECT_FALSE(one.IsAccessible(User(), 1));
  EXPECT_TRUE(one.IsUnixMode(0));
}

TEST(ACLTest, ReadableUsesTheFolderMask) {
  // 0x74 without execute: a file is readable, a folder (0x75) is not.
  const std::string read_only = Text(0, {{1, kUser, 0x74, 0, 1, 0}});
  EXPECT_TRUE(Chain({Level(0, read_only, false)}).IsReadable(User()));
  EXPECT_FALSE(Chain({Level(0, read_only, true)}).IsReadable(User()));
  EXPECT_TRUE(Chain({Level(0, Text(0, {{1, kUser, 0x75, 0, 1, 0}}), true)}).IsReadable(User()));
  EXPECT_FALSE(Chain({Level(0, read_only, false)}).IsWritable(User()));
  EXPECT_TRUE(Chain({Level(0, Text(0, {{1, kUser, 0x18A, 0, 1, 0}}), false)}).IsWritable(User()));
}

TEST(ACLTest, AccessibleNeedsTraverseOrWriteAbove) {
  const std::string read = Text(0, {{1, kUser, 0x74, 0, 1, 0}});
  const std::string traverse = Text(0, {{1, kUser, 0x75, 0, 1, 0}});
  const std::string write = Text(0, {{1, kUser, 0x18A, 0, 1, 0}});
  // Level 2 passes by write alone: 0x18A fails the 0x75 check, but the write check after it
  // succeeds.
  EXPECT_TRUE(Chain({Level(0, read, false), Level(1, traverse, true), Level(2, write, true)})
                  .IsAccessible(User(), 0));
  // Level 1 holds 0x74 without 0x1, so it cannot be passed through, although level 2 above it can.
  EXPECT_FALSE(Chain({Level(0, read, false), Level(1, read, true), Level(2, traverse, true)})
                   .IsAccessible(User(), 0));
  // Nothing is granted at the item, so the open parent does not help; the user is not uid 1 and
  // gets no owner bits either.
  EXPECT_FALSE(Chain({Level(0, Text(0, {}), false), Level(1, traverse, true)}).IsAccessible(User(), 0));
  // Level 1 checked by itself ignores the item below it.
  EXPECT_TRUE(Chain({Level(0, Text(0, {}), false), Level(1, traverse, true)}).IsAccessible(User(), 1));
}

TEST(ACLTest, ChainIsSortedByLevel) {
  // Given out of order; the levels must come back as 0, 1, 2, since the checks take index 0 for
  // the item and climb by position.
  ACL acl = Chain({Level(2, "", true), Level(0, "", false), Level(1, "", true)});
  ASSERT_EQ(acl.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(acl.privilege(i).level, i);
}

TEST(ACLRuleTest, ParsesAndPrints) {
  // Allow entries of types 1, 4 and 8, already in sorted order, so printing must return the text
  // exactly. 1535 is 0x5FF and 117 is 0x75.
  const std::string example = "1 0 3 1 1026 1535 6 1 0 4 100 117 6 1 0 8 4294967295 117 6 1 0 ";
  ACLRule rule;
  ASSERT_EQ(rule.set(example), 0);
  EXPECT_EQ(rule.version(), 1);
  ASSERT_EQ(rule.getEntryNum(), 3u);
  ACLRule::Entry e;
  ASSERT_EQ(rule.getEntry(0, &e), 0);
  EXPECT_EQ(e.type, 1u);
  EXPECT_EQ(e.id, 1026u);
  EXPECT_EQ(e.perm, 0x5FFu);
  EXPECT_EQ(rule.getEntry(3, &e), -1);
  EXPECT_EQ(rule.get(), example);
  // The log form shows perm and inherit in hexadecimal and puts level before them, unlike the rule
  // text. The doubled outer braces come from the pair around the whole list.
  EXPECT_EQ(rule.toString(),
            "{{\"Type\": 1, \"ID\": 1026, \"Level\": 0, \"Permission\": 0x5ff, \"Inherit\": 0x6, \"Allow\": True},"
            "{\"Type\": 4, \"ID\": 100, \"Level\": 0, \"Permission\": 0x75, \"Inherit\": 0x6, \"Allow\": True},"
            "{\"Type\": 8, \"ID\": 4294967295, \"Level\": 0, \"Permission\": 0x75, \"Inherit\": 0x6, "
            "\"Allow\": True},}");
}

TEST(ACLRuleTest, TextEdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    int want_rc;
    // Counts the parsed entries of every level, so it can exceed the count that get() prints,
    // which covers level 0 alone.
    size_t want_entries;
    std::string want_get;
  };
  // A rejected number leaves its field as clear() set it: a version beyond 32 bits stays -1 and
  // get() prints nothing, while a missing count keeps the version and archive word read before it.
  // Id 4294968322 is 2^32 + 1026 and becomes 1026. Count 4000000000 fits 32 bits; the reserve is
  // bounded by the 13 bytes that follow, 13 / 12 + 1 = 2 entries, and parsing stops after the one
  // present.
  const Case kCases[] = {
      {"empty text is no rule", "", 0, 0, ""},
      {"only white space", " \n\t", 0, 0, ""},
      {"entry of another level is not printed", "1 0 1 1 5 116 6 1 2 ", 0, 1, "1 0 0 "},
      {"deny sorts before allow", "1 0 2 1 5 116 6 1 0 1 5 4 6 0 0 ", 0, 2, "1 0 2 1 5 4 6 0 0 1 5 116 6 1 0 "},
      {"id -1 is everyone's 4294967295", "1 0 1 8 -1 117 6 1 0", 0, 1, "1 0 1 8 4294967295 117 6 1 0 "},
      {"id keeps its low 32 bits", "1 0 1 1 4294968322 7 0 1 0", 0, 1, "1 0 1 1 1026 7 0 1 0 "},
      {"allow is any non-zero", "1 0 1 1 5 7 0 9 0", 0, 1, "1 0 1 1 5 7 0 1 0 "},
      {"count larger than the entries", "1 0 4000000000 1 5 7 0 1 0 ", -1, 1, "1 0 1 1 5 7 0 1 0 "},
      {"entry cut short", "1 0 2 1 5 7 0 1 0 1 5 7", -1, 1, "1 0 1 1 5 7 0 1 0 "},
      {"non-numeric field", "1 0 1 1 x 7 0 1 0", -1, 0, "1 0 0 "},
      {"digits followed by letters", "1 0 1 1 5a 7 0 1 0", -1, 0, "1 0 0 "},
      {"missing count", "1 0", -1, 0, "1 0 0 "},
      {"version beyond 32 bits", "99999999999 0 0", -1, 0, ""},
      {"perm beyond 32 bits", "1 0 1 1 5 4294967296 0 1 0", -1, 0, "1 0 0 "},
      {"number beyond 64 bits", "1 0 1 1 99999999999999999999 7 0 1 0", -1, 0, "1 0 0 "},
      {"nothing numeric", "garbage", -1, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ACLRule rule;
    EXPECT_EQ(rule.set(c.text), c.want_rc);
    EXPECT_EQ(rule.getEntryNum(), c.want_entries);
    EXPECT_EQ(rule.get(), c.want_get);
  }
}

TEST(ACLRuleTest, SetClearsTheEarlierRule) {
  ACLRule rule;
  ASSERT_EQ(rule.set("1 64 1 1 5 7 0 1 0"), 0);
  EXPECT_TRUE(rule.hasInheritedACL());
  ASSERT_EQ(rule.set(""), 0);
  // set() clears before it reads, so nothing of the first text may survive; otherwise the rule
  // would go on inheriting by the bit 0x40 of the earlier archive word 64.
  EXPECT_EQ(rule.version(), -1);
  EXPECT_EQ(rule.getEntryNum(), 0u);
  EXPECT_FALSE(rule.hasInheritedACL());
}

TEST(ACLTest, AddACEEditsTheTextOfThatPath) {
  ACL acl = Chain({Level(0, Text(0, {}), false), Level(1, "", true), Level(2, Text(0x40, {}), true)});
  ACLRule::Entry e;
  // is_allow and level keep their defaults, true and 0. An entry of another level would not be
  // printed and so would not reach the text.
  e.type = ACL_API::QUILSDK_ACL_USER;
  e.id = kUser;
  e.perm = 0x74;
  e.inherit = kFilesAndDirs;
  acl.AddACE("/share/l0", e);
  EXPECT_EQ(acl.privilege(0).acl, "1 0 1 1 1026 116 6 1 0 ");
  acl.AddACE("/share/l1", e);  // Unix-mode level: unchanged
  EXPECT_EQ(acl.privilege(1).acl, "");
  // Level 2 is the last in the chain; its archive word 64 must come through the parse and the
  // print unchanged.
  acl.AddACEToRoot(e);
  EXPECT_EQ(acl.privilege(2).acl, "1 64 1 1 1026 116 6 1 0 ");

  // A text that cannot be read whole is not rewritten (its unread part
  // may hold a deny).
  ACL bad = Chain({Level(0, "1 0 2 1 5 7 0 1 0 1 5", false)});
  // The count promises two entries and the second ends after two numbers, so the text counts as
  // malformed though its first entry was read.
  bad.AddACE("/share/l0", e);
  EXPECT_EQ(bad.privilege(0).acl, "1 0 2 1 5 7 0 1 0 1 5");

  ACL empty;
  empty.AddACEToRoot(e);
  EXPECT_EQ(empty.size(), 0u);
}

TEST(ACLTest, UpdateLevelInfo) {
  ACL acl = Chain({Level(0, "", false), Level(1, "", true)});
  // Differs from the stored level 1 in text, kind, owner, group and mode; text, uid and kind are
  // compared below.
  ACL::Privilege p = Level(1, Text(0, {}), false, 7, 8, 0x700);
  acl.UpdateLevelInfo(0, p);  // level mismatch: nothing changes
  EXPECT_EQ(acl.privilege(0).acl, "");
  acl.UpdateLevelInfo(1, p);
  EXPECT_EQ(acl.privilege(1).acl, "1 0 0 ");
  EXPECT_EQ(acl.privilege(1).unix_perm.uid, 7u);
  EXPECT_FALSE(acl.privilege(1).is_dir);
}

TEST(ACLTest, ModeToPermReadsOneHexDigitPerClass) {
  EXPECT_EQ(ACL_API::mode_to_perm(0x755, "owner"), 0x74u | 0x58Au | 0x1u);
  EXPECT_EQ(ACL_API::mode_to_perm(0x755, "group"), 0x74u | 0x1u);
  EXPECT_EQ(ACL_API::mode_to_perm(0x755, "others"), 0x74u | 0x1u);
  // The digits 6, 4 and 2 all differ, so reading the wrong class would give another result.
  EXPECT_EQ(ACL_API::mode_to_perm(0x642, "group"), 0x74u);
  EXPECT_EQ(ACL_API::mode_to_perm(0x642, "x"), 0x58Au);
  EXPECT_EQ(ACL_API::mode_to_perm(0755, "owner"), 0x1u);  // octal 0755 is 0x1ED
}

TEST(ACLTest, ToStringForTheLog) {
  // The header-only text ends in a blank and is appended without quotes, hence the blank before
  // the comma in the result.
  ACL acl = Chain({Level(0, "1 0 0 ", false, 5, 6, 0x755)});
  EXPECT_EQ(acl.ToString(),
            "{{\"Level\":0, \"Path\":/share/l0, \"Type\":File, \"ACL\":1 0 0 , \"UID\":5, \"GID\":6, "
            "\"Unix Mode\":0x755}, }");
}

}  // namespace
