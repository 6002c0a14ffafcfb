#include <gtest/gtest.h>

#include "client/core/event-context.h"
#include "client/core/helpers/event-record.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

// A record's entry shares the task's lists and database: a list changed
// through the task is seen through the record, and the last copy to go
// releases them.
TEST(EventRecord, CopiesShareTheTasksListsAndDatabase) {
  larkspan::testing::TempDir dir("event-record");
  Registry::Entry entry;
  entry.sess_id = 9;
  entry.black_list = new BlackList2;
  entry.event_db = new FileEventDB;
  ASSERT_EQ(entry.event_db->initialize(ustring(dir.path("db/event-db.sqlite"))), 0);
  const BlackList2* list = entry.black_list.get();

  std::vector<EventRecord> records;
  records.emplace_back(entry, "/a", SFT_REGULAR_FILE, EventRecord::UPLOAD_LOCAL);
  records.push_back(records.front());
  EXPECT_EQ(records[1].entry.black_list.get(), list);
  EXPECT_EQ(records[1].entry.event_db.get(), entry.event_db.get());
  EXPECT_EQ(records[1].path, ustring("/a"));
  EXPECT_EQ(records[1].file_type, SFT_REGULAR_FILE);
  EXPECT_EQ(records[1].type, EventRecord::UPLOAD_LOCAL);

  const std::string rules = dir.path("black.filter");
  larkspan::testing::WriteFileBytes(rules, "[File]\nblack_ext = \"tmp\"\n");
  ASSERT_EQ(entry.black_list->Load(rules), 0);
  EXPECT_NE(records[1].entry.black_list->TestFilePath("/x.tmp"), 0);

  entry.clear();
  records.erase(records.begin());
  EXPECT_NE(records[0].entry.black_list->TestFilePath("/x.tmp"), 0);
  EXPECT_EQ(records[0].entry.event_db->setSyncId(5), 0);
  uint64_t sync_id = 0;
  EXPECT_EQ(records[0].entry.event_db->getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 5u);
}

TEST(EventContextNames, WorkingAreaFolders) {
  EXPECT_STREQ(EventContext::RECYCLE_BIN, "#QuilRecycle");
  EXPECT_STREQ(EventContext::WORKING_DIRECTORY, ".QuillmarWorkingDirectory");
}

}  // namespace
