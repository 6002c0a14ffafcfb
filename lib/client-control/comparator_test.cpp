/*
 * Checks the comparator through its whole rule table, through hand-made edge cases and through its
 * exact diagnostic texts. The table test fetches each rule, feeds it file sides that are
 * identical, differ in one attribute or lack one, and works out the expected bits from the row
 * itself. The edge cases bring in folders, links and attributes that no table rule asks for. Two
 * helpers build the sides from the same base values, so a test changes only what it wants
 * reported.
 */
#include "lib/client-control/comparator.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using C = Comparator;

// One file side with every attribute present.
C::Attribute FullFile(SupportedFileType type = SFT_REGULAR_FILE) {
  // The type is a parameter so that a folder or link can carry the same values as a file: a
  // difference between such sides then comes from the type alone.
  C::Attribute a;
  a.SetFileType(type);
  a.SetMtime(1000);
  a.SetSize(42);
  a.SetFileHash("hash");
  a.SetACLHash("acl");
  a.SetMacHash("mac");
  a.SetSharePrivHash("share");
  a.SetExecBit(1);
  a.SetUnixPermission(10, 20, 0x755);
  return a;
}

// The attributes the table's rules may ask for, with a way to make a side
// that differs in it and a side that lacks it.
struct Attr {
  const char* name;
  uint32_t policy_bit;
  uint32_t result_bit;
  void (*differ)(C::Attribute*);
  uint32_t presence_bit;
};

// Policy and presence bits share their numbers (1, 2, 4), but result bits sit one place higher
// because result 1 means differing types: size is asked with 2 and reported with 4. These entries
// cover policy 7, the widest in the rule rows; a rule asking for more needs an entry here and its
// attribute in FileWithout.
const Attr kTableAttrs[] = {
    {"mtime", C::COMPARE_MTIME, C::RESULT_MTIME_NOT_MATCH, [](C::Attribute* a) { a->SetMtime(2000); },
     C::Attribute::kMtimeBit},
    {"size", C::COMPARE_SIZE, C::RESULT_SIZE_NOT_MATCH, [](C::Attribute* a) { a->SetSize(43); },
     C::Attribute::kSizeBit},
    {"file hash", C::COMPARE_FILE_HASH, C::RESULT_FILE_HASH_NOT_MATCH, [](C::Attribute* a) { a->SetFileHash("other"); },
     C::Attribute::kFileHashBit},
};

// A file side with every attribute but those in `absent`.
C::Attribute FileWithout(uint32_t absent) {
  // A set bit leaves the setter uncalled: FileWithout(2) has time and hash but no size. The ACL
  // hash and the other remaining attributes are absent in either case, which no row asks about.
  C::Attribute a;
  a.SetFileType(SFT_REGULAR_FILE);
  if (!(absent & C::Attribute::kMtimeBit)) a.SetMtime(1000);
  if (!(absent & C::Attribute::kSizeBit)) a.SetSize(42);
  if (!(absent & C::Attribute::kFileHashBit)) a.SetFileHash("hash");
  return a;
}

// The expected policy is a plain number, independent of the header's combined names: 2 is size, 3
// time and size, 6 size and content hash, 7 all three.
struct RuleRow {
  const char* name;
  C::RuleType type;
  C::UserConfig config;
  uint32_t policy;
  C::AttrStrength strength;
};

const RuleRow kRuleTable[] = {
    {"local vs db, strict", C::IS_LOCAL_EQUAL_TO_DB, C::USER_CONFIG_STRICT, 3, C::STRENGTH_STRONG},
    {"local vs db, loose", C::IS_LOCAL_EQUAL_TO_DB, C::USER_CONFIG_LOOSE, 3, C::STRENGTH_STRONG},
    {"local vs server, strict", C::IS_LOCAL_EQUAL_TO_SERVER, C::USER_CONFIG_STRICT, 6, C::STRENGTH_WEAK},
    {"local vs server, loose", C::IS_LOCAL_EQUAL_TO_SERVER, C::USER_CONFIG_LOOSE, 2, C::STRENGTH_STRONG},
    {"download response, strict", C::PREPARE_DOWNLOAD_RESPONSE_FROM_EVENT, C::USER_CONFIG_STRICT, 7,
     C::STRENGTH_WEAK},
    {"download response, loose", C::PREPARE_DOWNLOAD_RESPONSE_FROM_EVENT, C::USER_CONFIG_LOOSE, 3,
     C::STRENGTH_STRONG},
    {"download conflict, strict", C::TEST_DOWNLOAD_CONFLICT, C::USER_CONFIG_STRICT, 6, C::STRENGTH_WEAK},
    {"download conflict, loose", C::TEST_DOWNLOAD_CONFLICT, C::USER_CONFIG_LOOSE, 3, C::STRENGTH_WEAK},
    {"fake download, strict", C::IS_FAKE_DOWNLOAD_REMOTE_EVENT, C::USER_CONFIG_STRICT, 7, C::STRENGTH_STRONG},
    {"fake download, loose", C::IS_FAKE_DOWNLOAD_REMOTE_EVENT, C::USER_CONFIG_LOOSE, 7, C::STRENGTH_STRONG},
    {"conflict local modify, strict", C::COMPARE_CONFLICT_LOCAL_MODIFY, C::USER_CONFIG_STRICT, 3,
     C::STRENGTH_STRONG},
    {"conflict local modify, loose", C::COMPARE_CONFLICT_LOCAL_MODIFY, C::USER_CONFIG_LOOSE, 3, C::STRENGTH_STRONG},
    {"locally modified, strict", C::LOCALLY_MODIFIED, C::USER_CONFIG_STRICT, 3, C::STRENGTH_STRONG},
    {"locally modified, loose", C::LOCALLY_MODIFIED, C::USER_CONFIG_LOOSE, 3, C::STRENGTH_STRONG},
};

// Every row of the table: its rule, and what that rule does with a
// differing attribute and with an attribute one side lacks (equal under a
// weak rule, different under a strong one), in either order of the sides.
TEST(ComparatorTest, EveryRowOfTheRuleTable) {
  // Seven questions times two strengths make 14 rows, so a new question or strength stops the
  // build until its rows are added.
  static_assert(sizeof(kRuleTable) / sizeof(kRuleTable[0]) == static_cast<size_t>(C::RULE_MAX) * static_cast<size_t>(C::USER_CONFIG_MAX));
  for (const RuleRow& row : kRuleTable) {
    SCOPED_TRACE(row.name);
    const C::Rule& rule = C::RuleTable::GetInstanse().Get(row.type, row.config);
    EXPECT_EQ(rule.m_policy, row.policy);
    EXPECT_EQ(rule.m_strength, row.strength);

    C cmp(row.type, row.config);
    cmp.SetAttribute(FileWithout(0), FileWithout(0));
    EXPECT_EQ(cmp.CompareResult(), C::RESULT_OK) << "identical sides";

    for (const Attr& attr : kTableAttrs) {
      SCOPED_TRACE(attr.name);
      // Strict local-versus-server has policy 6: 6 & 1 is 0, so a differing time must give 0,
      // while 6 & 2 is set and a differing size must give 4.
      const bool asked = (row.policy & attr.policy_bit) != 0;
      C::Attribute other = FileWithout(0);
      attr.differ(&other);
      cmp.SetAttribute(FileWithout(0), other);
      EXPECT_EQ(cmp.CompareResult(), asked ? attr.result_bit : 0u) << "differing value";

      // A gap shows only where the rule asks for the attribute and is strong. Strict
      // local-versus-db (3, strong) reports a missing size as 4 and a missing hash as 0.
      const uint32_t gap = asked && row.strength == C::STRENGTH_STRONG ? attr.result_bit : 0u;
      cmp.SetAttribute(FileWithout(0), FileWithout(attr.presence_bit));
      EXPECT_EQ(cmp.CompareResult(), gap) << "second side lacks it";
      cmp.SetAttribute(FileWithout(attr.presence_bit), FileWithout(0));
      EXPECT_EQ(cmp.CompareResult(), gap) << "first side lacks it";
      // Absence on both sides is still a gap, not a match: a strong rule needs the value from
      // both.
      cmp.SetAttribute(FileWithout(attr.presence_bit), FileWithout(attr.presence_bit));
      EXPECT_EQ(cmp.CompareResult(), gap) << "both lack it";
    }
  }
}

// Each bound equals the size of its table dimension, so used as an index it would read past the
// end; Get must answer with the default rule instead.
TEST(ComparatorTest, OutOfRangeQuestionGivesTheDefaultRule) {
  const C::Rule& rule = C::RuleTable::GetInstanse().Get(C::RULE_MAX, C::USER_CONFIG_STRICT);
  EXPECT_EQ(rule.m_policy, static_cast<uint32_t>(C::COMPARE_MTIME_SIZE));
  EXPECT_EQ(rule.m_strength, C::STRENGTH_STRONG);
  const C::Rule& rule2 = C::RuleTable::GetInstanse().Get(C::IS_LOCAL_EQUAL_TO_DB, C::USER_CONFIG_MAX);
  EXPECT_EQ(rule2.m_policy, static_cast<uint32_t>(C::COMPARE_MTIME_SIZE));
}

C MakeComparator(uint32_t policy, C::AttrStrength strength) {
  C cmp;
  cmp.SetRule(C::Rule{policy, strength});
  return cmp;
}

struct EdgeCase {
  const char* name;
  C cmp;
  C::Attribute first;
  C::Attribute second;
  uint32_t want;
};

TEST(ComparatorTest, EdgeCases) {
  C::Attribute file = FullFile();
  C::Attribute dir = FullFile(SFT_DIRECTORY);
  // Time and size differ, yet a strong rule on both must find the folders equal, since neither is
  // compared for folders.
  C::Attribute dir_later = dir;
  dir_later.SetMtime(5000);
  dir_later.SetSize(7);

  C::Attribute link = FullFile(SFT_SYMBOLIC_LINK);
  // Only attributes skipped for links are changed. Mac hash and Unix permission stay equal,
  // because they are compared for links too and would show under COMPARE_ALL.
  C::Attribute link_other = link;
  link_other.SetACLHash("x");
  link_other.SetSharePrivHash("x");
  link_other.SetExecBit(0);

  C::Attribute no_size = FileWithout(C::Attribute::kSizeBit);
  C::Attribute server_no_hash = FileWithout(C::Attribute::kFileHashBit);
  C::Attribute other_hash = FileWithout(0);
  other_hash.SetFileHash("other");

  C::Attribute gid_other = file;
  gid_other.SetUnixPermission(10, 21, 0x755);

  // The four changes must be reported together: 16 | 32 | 64 | 128 = 240.
  C::Attribute file_other_meta = file;
  file_other_meta.SetACLHash("x");
  file_other_meta.SetSharePrivHash("x");
  file_other_meta.SetExecBit(0);
  file_other_meta.SetMacHash("x");

  // File and folder hold equal values in the first two cases, so only the type can give a result.
  // In the last, two empty sides meet a strong rule: as files their gaps would give 2 + 4 + 8 =
  // 14, but an unknown type is neither file nor link, so none of the three is compared.
  const EdgeCase kCases[] = {
      {"file against folder, default rule", C(), file, dir, C::RESULT_TYPE_NOT_MATCH},
      {"file against folder, everything asked", MakeComparator(C::COMPARE_ALL, C::STRENGTH_WEAK), file, dir,
       C::RESULT_TYPE_NOT_MATCH},
      {"two folders ignore time and size", MakeComparator(C::COMPARE_MTIME_SIZE, C::STRENGTH_STRONG), dir, dir_later,
       C::RESULT_OK},
      {"locally modified: record without size", C(C::LOCALLY_MODIFIED, C::USER_CONFIG_STRICT), FileWithout(0),
       no_size, C::RESULT_SIZE_NOT_MATCH},
      {"download conflict, loose: record without size", C(C::TEST_DOWNLOAD_CONFLICT, C::USER_CONFIG_LOOSE),
       FileWithout(0), no_size, C::RESULT_OK},
      {"local vs server, strict: server without hash", C(C::IS_LOCAL_EQUAL_TO_SERVER, C::USER_CONFIG_STRICT),
       FileWithout(0), server_no_hash, C::RESULT_OK},
      {"local vs server, strict: other hash", C(C::IS_LOCAL_EQUAL_TO_SERVER, C::USER_CONFIG_STRICT), FileWithout(0),
       other_hash, C::RESULT_FILE_HASH_NOT_MATCH},
      {"link never reports acl, share privilege or exec bit", MakeComparator(C::COMPARE_ALL, C::STRENGTH_STRONG),
       link, link_other, C::RESULT_OK},
      {"file reports acl, mac, share privilege and exec bit", MakeComparator(C::COMPARE_ALL, C::STRENGTH_STRONG),
       file, file_other_meta,
       C::RESULT_ACL_HASH_NOT_MATCH | C::RESULT_MAC_HASH_NOT_MATCH | C::RESULT_SHARE_PRIV_HASH_NOT_MATCH |
           C::RESULT_EXEC_BIT_NOT_MATCH},
      {"permissions differing only in gid", MakeComparator(C::COMPARE_UNIX_PERMISSION, C::STRENGTH_STRONG), file,
       gid_other, C::RESULT_UNIX_PERMISSION_NOT_MATCH},
      {"unknown types match on type alone", MakeComparator(C::COMPARE_MTIME_SIZE_HASH, C::STRENGTH_STRONG),
       C::Attribute(), C::Attribute(), C::RESULT_OK},
  };
  for (const EdgeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // SetAttribute changes the comparator and the case is const, so the test works on a copy.
    C cmp = c.cmp;
    cmp.SetAttribute(c.first, c.second);
    EXPECT_EQ(cmp.CompareResult(), c.want);
  }
}

// The texts are compared character for character, so a respelt label, another order or a new
// attribute fails here.
TEST(ComparatorTest, DiagnosticTextsKeepTheirSpelling) {
  C::Rule rule{C::COMPARE_MTIME | C::COMPARE_EXEC_BIT, C::STRENGTH_WEAK};
  EXPECT_EQ(rule.ToString(),
            "comare mtime = true, compare size = false, compare file_hash = false, compare acl_hash = false, "
            "compare mac_hash = false, compare share_priv_hash = false, compare exet_bit = true, "
            "compare unix_permission = false, compare strength = weak");

  // Unset attributes still print a zero or empty value; only the mask at the end tells "never set"
  // from "set to 0". Here places 2 and 8, size and Unix permission, are 1.
  C::Attribute a;
  a.SetFileType(SFT_SYMBOLIC_LINK);
  a.SetSize(12);
  a.SetUnixPermission(1, 2, 3);
  EXPECT_EQ(a.ToString(),
            "file_type = symlink, mtime = 0, size = 12, file_hash = , acl_hash = , mac_hash = , "
            "share_priv_hash = , exec_bit = 0, unix_uid = 1, unix_gid = 2, unix_mode = 3, setting mask (mtime, "
            "size, file_hash, acl_hash, mac_hash, share_priv_hash, exec_bit, unix_permission) = "
            "(0, 1, 0, 0, 0, 0, 0, 1)");
  EXPECT_EQ(C::Attribute().ToString().substr(0, 22), "file_type = unknown, m");
}

TEST(ComparatorTest, SettersMarkPresenceButTypeDoesNot) {
  C::Attribute a;
  EXPECT_EQ(a.GetAttributeMask(), 0u);
  a.SetFileType(SFT_DIRECTORY);
  EXPECT_EQ(a.GetAttributeMask(), 0u);
  EXPECT_TRUE(a.IsDir());
  EXPECT_EQ(FullFile().GetAttributeMask(), 255u);
}

}  // namespace
