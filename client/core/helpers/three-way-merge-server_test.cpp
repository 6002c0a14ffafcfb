#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/helpers/three-way-merge-helper.h"
#include "client/core/testing/standin-fixture.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

using FileInfo = ThreeWayMergeHelper::FileInfo;
using FileInfoList = ThreeWayMergeHelper::FileInfoList;

// A null path or name leaves the key out of the node, which is a different case from an empty
// string. The table needs both, as "missing name" and "empty name" are separate rows.
PObject Node(const char* path, const char* name, const char* type) {
  PObject node;
  if (path != nullptr) node["path"] = ustring(path);
  if (name != nullptr) node["name"] = ustring(name);
  node["file_type"] = ustring(type);
  return node;
}

PObject ListReply(const std::vector<PObject>& nodes) {
  PObject reply;
  reply["node_list"] = nodes;
  return reply;
}

// Keeps the order of the list, so comparing the result also checks that entries come out in reply
// order.
std::vector<std::string> Names(const FileInfoList& list) {
  std::vector<std::string> names;
  for (const FileInfo& info : list) names.push_back(info.m_name.str());
  return names;
}

TEST(ThreeWayMergeServerReply, ListAndQueryNodeReplies) {
  PObject rich = Node("/backup/a/f", "f", "file");
  rich["file_hash"] = ustring("md4");
  rich["file_size"] = uint64_t{4096};
  rich["sync_id"] = uint64_t{17};
  rich["max_id"] = uint64_t{19};
  rich["mtime"] = uint32_t{1234};
  rich["unix_perm_uid"] = uint32_t{1001};
  rich["quil_acl"] = ustring("acl");
  rich["share_priv_rw_list"] = ustring("alice");
  rich["share_priv_disabled"] = int32_t{1};

  // root_only selects the reply shape: false reads the "node_list" array, true reads the single
  // "node" of a query.
  struct Row {
    const char* name;
    PObject reply;
    bool root_only;
    int want_rc;
    std::vector<std::string> want_names;
  };
  // A node without a path is accepted as long as its name is good, as "B" shows. An absent
  // "node_list" gives no entries, while an absent "node" gives one entry with an empty name.
  const std::vector<Row> kRows = {
      {"a listing in reply order", ListReply({rich, Node("/backup/a/d", "d", "dir"), Node(nullptr, "B", "file")}),
       false, 0, {"f", "d", "B"}},
      {"the folder's own node gets the empty name", ListReply({Node("/backup/a", "a", "dir")}), false, 0, {""}},
      {"no node_list is an empty listing", PObject(), false, 0, {}},
      {"an empty name is refused", ListReply({Node("/backup/a/x", "", "file")}), false, ERR_PROTO, {}},
      {"a missing name is refused", ListReply({Node("/backup/a/x", nullptr, "file")}), false, ERR_PROTO, {}},
      {"'.' is refused", ListReply({Node("/backup/a/.", ".", "dir")}), false, ERR_PROTO, {}},
      {"'..' is refused, also after good nodes", ListReply({Node(nullptr, "ok", "file"), Node(nullptr, "..", "dir")}),
       false, ERR_PROTO, {}},
      {"a name with a slash is refused", ListReply({Node(nullptr, "../../etc", "file")}), false, ERR_PROTO, {}},
      {"query_node of the folder", [] {
         PObject r;
         r["node"] = Node("/backup/a", "a", "dir");
         return r;
       }(), true, 0, {""}},
      {"query_node answering another path is refused", [] {
         PObject r;
         r["node"] = Node("/backup/other", "other", "dir");
         return r;
       }(), true, ERR_PROTO, {}},
      {"query_node without a node: one unknown entry", PObject(), true, 0, {""}},
  };
  ThreeWayMergeHelper::Context context;
  ThreeWayMergeHelper helper(context);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FileInfoList list;
    EXPECT_EQ(helper.ReadServerReply(row.reply, row.root_only, ustring("/backup/a"), list), row.want_rc);
    EXPECT_EQ(Names(list), row.want_names);
  }

  FileInfoList list;
  // ASSERT rather than EXPECT, because front() below must not run after a failed read.
  ASSERT_EQ(helper.ReadServerReply(ListReply({rich}), false, ustring("/backup/a"), list), 0);
  const FileInfo& f = list.front();
  EXPECT_EQ(f.m_file_type, SFT_REGULAR_FILE);
  EXPECT_EQ(f.m_file_hash, "md4");
  EXPECT_EQ(f.m_file_size, 4096u);
  EXPECT_EQ(f.m_sync_id, 17u);
  EXPECT_EQ(f.m_max_sync_id, 19u);
  EXPECT_EQ(f.m_server_attr.mtime, 1234u);
  EXPECT_EQ(f.m_server_attr.uid, 1001u);
  EXPECT_EQ(f.m_server_attr.quil_acl, "acl");
  EXPECT_EQ(f.m_server_attr.share_priv_rw_list, "alice");
  EXPECT_EQ(f.m_server_attr.share_priv_disabled, 1);
  // What the reply did not carry stays zero, and the server's mtime of 1234 must not leak into the
  // local attributes.
  EXPECT_EQ(f.m_server_attr.mac_attr_size, 0u);
  EXPECT_EQ(f.m_local_attr.mtime, 0u);
}

class ThreeWayMergeStandinTest : public enginetest::StandinTest {};

TEST_F(ThreeWayMergeStandinTest, ListsAStandinFolder) {
  constexpr uint64_t kView = 1;
  nas::FileVersion version;
  // Stored with b before a, so the expected order below does not simply follow the order of
  // insertion.
  ASSERT_EQ(server_->storage().PutVersion(kView, "docs/b.txt", "hello", 1000, &version), 0);
  ASSERT_EQ(server_->storage().PutVersion(kView, "docs/a.txt", "abc", 1001, &version), 0);
  ASSERT_EQ(server_->storage().PutVersion(kView, "docs/sub/c.txt", "c", 1002, &version), 0);

  ThreeWayMergeHelper::Context context;
  ASSERT_EQ(Link(DirectConnection(1), &context.connection), 0);
  context.entry.view_id = kView;
  context.entry.remote_path = "/";
  context.current_dir_info.m_path = "/docs";
  ThreeWayMergeHelper helper(context);
  FileInfoList list;
  ASSERT_EQ(helper.GetServerFileList(list), 0);
  ThreeWayMergeHelper::Sort(list);
  std::vector<std::string> got;
  for (const FileInfo& info : list) {
    got.push_back(info.m_name.str() + " " + std::to_string(info.m_file_type) + " " +
                  std::to_string(info.m_file_size));
  }
  // Each entry is name, type and size: "hello" gives 5 bytes, and the folder shows type 1 and size
  // 0. Only "sub" itself appears, not c.txt inside it, so the listing is one level deep.
  EXPECT_EQ(got, (std::vector<std::string>{"a.txt 0 3", "b.txt 0 5", "sub 1 0"}));

  // Names the stand-in is made to send that would leave the folder
  // ("..", an absolute path, a "/" inside a name) fail the whole listing.
  Faults("bad_paths.list=1\n");
  FileInfoList hostile;
  EXPECT_EQ(ThreeWayMergeHelper(context).GetServerFileList(hostile), ERR_PROTO);
  EXPECT_TRUE(hostile.empty());
  // Cleared first, so that the next failure comes from the missing folder and not from the bad
  // names.
  Faults("");

  context.current_dir_info.m_path = "/missing";
  FileInfoList missing;
  const int rc = ThreeWayMergeHelper(context).GetServerFileList(missing);
  EXPECT_LT(rc, 0);
  EXPECT_TRUE(missing.empty());
}

}  // namespace
