// The fixture the download handlers' tests share: the server's version of
// an item as its event and the download response describe it, tasks with
// their working folder beside the local folder, synced rows written
// through the real event database and read back with the sqlite3 tool,
// and MD4 checksums of contents. Files lie under the test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "client/core/helpers/file-helper.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event-db.h"
#include "lib/file/file.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/object.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace larkspan::testing {

inline constexpr uint32_t kLocalTime = 1700000000;  // the local file's time where a row sets it
inline constexpr uint32_t kOldTime = 1600000000;    // the server time the row recorded for the synced state
inline const std::string kOld = "synced version";
inline const std::string kServer = "the server's new version";
inline const std::string kChanged = "changed locally, a longer text";

// The MD4 checksum text of `bytes`, through the file `scratch` (removed).
inline std::string Md4(const std::string& bytes, const std::string& scratch) {
  WriteFileBytes(scratch, bytes);
  ustring hash;
  EXPECT_EQ(FileHelper::CalculateMd4FromFile(ustring(scratch), hash, nullptr), 0);
  std::filesystem::remove(scratch);
  return hash.c_str_utf8();
}

inline void SetTime(const std::string& path, uint32_t mtime) {
  File file{ustring(path)};
  ASSERT_TRUE(file.SetLastModifiedTime(mtime)) << path;
}

// The server's version as the event and the download response describe it.
struct Version {
  SupportedFileType type = SFT_REGULAR_FILE;
  std::string bytes;  // a file's (or a link's) content
  uint32_t mtime = kLocalTime;
};

inline EventHandle ServerEventOf(const std::string& path, const Version& v, const std::string& hash,
                                 uint64_t sess_id, uint64_t sync_id, bool force = false) {
  auto* event = new FileModifyEvent(ustring(path));
  event->SetSyncId(sync_id);
  event->SetMaxSyncId(sync_id);
  event->SetFileSize(v.type == SFT_DIRECTORY ? 0 : v.bytes.size());
  event->SetFileHash(ustring(hash));
  event->SetFileMTime(v.mtime);
  event->SetForce(force);
  return FileEventOf(event, sess_id, true, v.type);
}

inline PObject ResponseOf(const std::string& path, const Version& v, const std::string& hash, uint64_t sync_id) {
  PObject response;
  response["path"] = ustring(path);
  response["file_type"] = v.type == SFT_DIRECTORY ? "dir" : v.type == SFT_SYMBOLIC_LINK ? "symlink" : "file";
  response["sync_id"] = sync_id;
  response["max_id"] = sync_id;
  if (v.type != SFT_DIRECTORY) {
    response["file"]["size"] = static_cast<uint64_t>(v.bytes.size());
    response["file"]["hash"] = ustring(hash);
  }
  response["mtime"]["refer"] = false;
  response["mtime"]["mtime"] = v.mtime;
  return response;
}

class DownloadFixture : public ::testing::Test {
 public:
  static void SetUpTestSuite() { AddTestConnection(); }
  void SetUp() override { LARKSPAN_REQUIRE_PROGRAM("sqlite3"); }

 protected:
  // `scratch_name` names the test's own folder.
  explicit DownloadFixture(const char* scratch_name) : dir_(scratch_name) {}

  // Task `sess_id` with its working folder beside the local folder.
  static std::unique_ptr<ResumedTask> NewTaskWith(uint64_t sess_id, Comparator::UserConfig strength,
                                                  const char* policy, bool rename_conflict) {
    auto task = std::make_unique<ResumedTask>(sess_id);
    const std::string root = std::filesystem::path(task->db_file()).parent_path().parent_path().string();
    task->EditEntry([&](Registry::Entry& e) {
      e.attribute_check_strength = strength;
      e.conflict_policy = policy;
      e.rename_conflict = rename_conflict;
      e.working_dir = ustring(root + "/work");
      e.config_path = ustring(root);
    });
    std::filesystem::create_directories(root + "/work");
    return task;
  }
  static std::string Local(const ResumedTask& task, const std::string& path = "") {
    return std::string(task.entry().local_path.c_str_utf8()) + path;
  }
  static std::string Work(const ResumedTask& task, const std::string& name) {
    return std::string(task.entry().working_dir.c_str_utf8()) + "/" + name;
  }
  std::string Hash(const std::string& bytes) { return Md4(bytes, dir_.path("md4-scratch")); }

  // A synced row of a file of `bytes` whose local time was `local_mtime`.
  void StoreFileRow(ResumedTask& task, const std::string& path, const std::string& bytes, uint32_t local_mtime,
                    uint32_t server_mtime = kOldTime) {
    DBFileInfo row;
    row.path = ustring(path);
    row.fileType = DBFileInfo::FT_REGULAR_FILE;
    row.syncID = row.maxSyncID = 5;
    row.fileSize = bytes.size();
    row.fileCheckSum = ustring(Hash(bytes));
    row.fileModTime = server_mtime;
    row.localFileModTime = local_mtime;
    ASSERT_EQ(task.db().setEventInfo(row), 0);
  }
  // A synced row of `type` without content.
  static void StoreRow(ResumedTask& task, const std::string& path, DBFileInfo::FileType type) {
    DBFileInfo row;
    row.path = ustring(path);
    row.fileType = type;
    row.syncID = row.maxSyncID = 5;
    ASSERT_EQ(task.db().setEventInfo(row), 0);
  }

  // Runs `body` on a `Handler` bound to the context the real pipeline
  // built for `event`, as the event's main handler: the error policy acts
  // on the body's result and runs the callback.
  template <typename Handler>
  static std::unique_ptr<Activation> RunAs(ResumedTask& task, const EventHandle& event,
                                           const std::function<int(std::type_identity_t<Handler>&)>& body) {
    EXPECT_EQ(task.pool()->PushEvent(event), 1);
    return RunOnce(task.pool(), Always([&body](EventHandler& base) {
                     Handler handler;
                     handler.SetContext(base.GetContext());
                     return body(handler);
                   }));
  }

  // What the sqlite3 tool prints for `query` on the task's event database.
  std::string Sql(const ResumedTask& task, const std::string& query) {
    const std::string script = dir_.path("q-" + std::to_string(++scripts_) + ".sql");
    WriteFileBytes(script, query + "\n");
    return platform::testing::RunAndCapture("sqlite3 -batch '" + task.db_file() + "' < '" + script + "'");
  }

  TempDir dir_;
  int scripts_ = 0;
};

}  // namespace larkspan::testing
