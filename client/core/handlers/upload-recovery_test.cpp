// The upload handler through the real pipeline against the stand-in NAS's
// own actions and store, for a path the task has no row of: the engine may
// have ended after the stand-in committed its upload and before its own
// commit. A version the stand-in already holds at the path with this
// content is recorded as it is; anything else is uploaded as a new version.
// The server is asked first only where that can be: after a cut-off run
// (the task's run marker left behind) or a lost reply in this run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/handlers/upload-local-handler.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/core/registry.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/file-event.h"
#include "client/upload-outcomes.h"
#include "lib/platform/fs.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

class UploadRecoveryTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7361;
  static constexpr uint64_t kView = 1;  // alice's home on the stand-in
  static constexpr uint32_t kMtime = 1700000000;

  void SetUp() override {
    StandinTest::SetUp();
    Connection conn;
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(kConnId, 4421), &conn), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    Registry::Entry entry = task_->entry();
    entry.view_id = kView;
    entry.working_dir = entry.local_path + "/" + EventContext::WORKING_DIRECTORY;
    entry.remote_path = "/";
    // A backup: one way, the local side wins, as the engine sets it.
    entry.sync_direction = ONE_WAY_UPLOAD;
    entry.conflict_policy = "overwrite_server";
    entry.config_path = ustring(fs::path(entry.local_path.str()).parent_path().string());
    fs::create_directories(entry.config_path.str() + "/db/sign");
    fs::create_directories(entry.working_dir.str());
    Registry::getInstance().Set(entry);
    root_ = entry.local_path.str();
  }
  void TearDown() override {
    task_.reset();
    StandinTest::TearDown();
  }

  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(root_ + path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Runs an upload of `path` through the pipeline.
  void Upload(const std::string& path) {
    EventManager::getInstance().PushLocalEvent(FileEventOf(new FileModifyEvent(ustring(path)), kTask, false));
    (void)RunOnce(task_->pool());
  }
  uint64_t Sent(const std::string& action) {
    const auto counts = Counts();
    const auto it = counts.requests.find(action);
    return it == counts.requests.end() ? 0 : it->second;
  }
  nas::FileVersion Newest(const std::string& path) {
    nas::FileVersion version;
    (void)server_->storage().Latest(kView, path.substr(1), &version);
    return version;
  }

  std::unique_ptr<ResumedTask> task_;
  std::string root_;
};

TEST_F(UploadRecoveryTest, APathWithoutRowIsRecordedWhenTheServerHoldsItsContent) {
  const std::string small(3000, 's');
  std::string big(3 * UploadLocalHandler::kResumableAbove, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + i / 7);
  struct Case {
    const char* name;
    const char* path;
    const std::string& local;
    const char* there;      // the stand-in's version at the path; null: none
    const char* elsewhere;  // the same content at another path; null: none
    bool recorded;          // recorded without an upload
  };
  const std::string other = "other content";
  const Case kCases[] = {
      {"the stand-in holds this content: recorded as it is", "/same.txt", small, "", nullptr, true},
      {"a big file the stand-in holds: no transfer either", "/same.bin", big, "", nullptr, true},
      {"other content there: a new version", "/other.txt", small, "other", nullptr, false},
      {"this content elsewhere only: a version here", "/moved.txt", small, nullptr, "/copy.txt", false},
      {"nothing there: the first version", "/new.txt", small, nullptr, nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path;
    Write(path, c.local);
    nas::FileVersion before;
    if (c.there != nullptr) {
      const std::string& content = std::string(c.there).empty() ? c.local : other;
      ASSERT_EQ(server_->storage().PutVersion(kView, path.substr(1), content, kMtime, &before), 0);
    }
    if (c.elsewhere != nullptr) {
      nas::FileVersion copy;
      ASSERT_EQ(server_->storage().PutVersion(kView, std::string(c.elsewhere).substr(1), c.local, kMtime, &copy), 0);
    }
    const uint64_t uploads = Sent("upload") + Sent("resume_upload");
    Upload(path);

    const nas::FileVersion newest = Newest(path);
    ASSERT_NE(newest.sync_id, 0u);
    EXPECT_EQ(newest.size, c.local.size());
    DBFileInfo row;
    ASSERT_EQ(task_->db().getEventInfo(ustring(path), row), 1);
    EXPECT_EQ(row.syncID, newest.sync_id);
    EXPECT_EQ(row.fileCheckSum.str(), newest.md4);
    EXPECT_EQ(row.fileSize, c.local.size());
    if (c.recorded) {
      EXPECT_EQ(newest.sync_id, before.sync_id) << "no second version";
      EXPECT_EQ(newest.version, 1);
      EXPECT_EQ(row.fileModTime, kMtime) << "the stand-in's time is recorded";
      EXPECT_EQ(Sent("upload") + Sent("resume_upload"), uploads);
    } else {
      EXPECT_EQ(newest.version, c.there != nullptr ? 2 : 1);
      EXPECT_GT(Sent("upload") + Sent("resume_upload"), uploads);
    }
  }
  // The signature of a recorded file is kept for the deltas of its next
  // changes, as after an upload.
  DBFileInfo row;
  ASSERT_EQ(task_->db().getEventInfo(ustring("/same.bin"), row), 1);
  EXPECT_FALSE(row.signaturePath.empty());
  EXPECT_TRUE(fs::exists(row.signaturePath.str()));
}

}  // namespace

namespace {

// The lookup before a first upload, by what the task knows of its runs.
class UploadLookupTest : public UploadRecoveryTest {
 protected:
  std::string DbFolder() {
    Registry::Entry entry;
    EXPECT_TRUE(Registry::getInstance().Find(kTask, entry));
    return entry.config_path.str() + "/db";
  }
  std::string Marker() { return DbFolder() + "/" + UploadOutcomes::kRunMarkerName; }
  UploadOutcomes& Outcomes() { return task_->db().upload_outcomes(); }
};

TEST_F(UploadLookupTest, OnlyAfterACutOffRunOrALostReplyIsTheServerAskedFirst) {
  const std::string content(3000, 'c');
  struct Case {
    const char* name;
    bool marker_left;     // the run before this one was cut off
    bool lost_reply;      // this run's first upload of the path lost its reply
    uint64_t lookups;     // "query_node" requests sent
    int versions;         // versions of the path on the stand-in at the end
  };
  const Case kCases[] = {
      {"a clean run: sent at once", false, false, 0, 1},
      {"after a cut-off run: asked, recorded as it is", true, false, 1, 1},
      {"after a lost reply in this run: asked on the retry, recorded", false, true, 1, 1},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)platform::Unlink(Marker());
    if (c.marker_left) std::ofstream(Marker()) << "";
    ASSERT_EQ(Outcomes().BeginRun(DbFolder()), c.marker_left ? 1 : 0);
    const std::string path = "/f" + std::to_string(++n) + ".txt";
    Write(path, content);
    if (c.marker_left) {
      // What the cut-off run had sent before it ended.
      nas::FileVersion sent;
      ASSERT_EQ(server_->storage().PutVersion(kView, path.substr(1), content, kMtime, &sent), 0);
    }
    const uint64_t lookups = Sent("query_node");
    if (c.lost_reply) {
      // The stand-in takes the upload, then cuts the connection before its
      // reply: the engine cannot know the outcome.
      Faults("drop_after_bytes.upload=0\n");
      Upload(path);
      Faults("");
      DBFileInfo none;
      ASSERT_EQ(task_->db().getEventInfo(ustring(path), none), 0) << "no row without a reply";
      ASSERT_TRUE(Outcomes().MayHoldUnrecordedVersion(path));
      // The event comes back after the error handler's wait for a retry.
      DBFileInfo row;
      for (int pulls = 0; pulls < 300 && task_->db().getEventInfo(ustring(path), row) != 1; ++pulls) {
        (void)RunOnce(task_->pool());
      }
    } else {
      Upload(path);
    }
    EXPECT_EQ(Sent("query_node") - lookups, c.lookups);
    std::vector<nas::FileVersion> versions;
    ASSERT_EQ(server_->storage().ListVersions(kView, path.substr(1), &versions), 0);
    EXPECT_EQ(static_cast<int>(versions.size()), c.versions);
    DBFileInfo row;
    ASSERT_EQ(task_->db().getEventInfo(ustring(path), row), 1);
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(row.syncID, versions.back().sync_id);
    if (!c.marker_left) EXPECT_FALSE(Outcomes().MayHoldUnrecordedVersion(path)) << "the outcome is known now";
  }
}

// The run marker: kept while anything of a run may be unrecorded.
TEST_F(UploadLookupTest, TheRunMarkerGoesOnlyWhenNothingCanBeUnrecorded) {
  struct Case {
    const char* name;
    bool marker_left;
    bool unknown_outcome;
    bool settled;
    bool marker_after;
  };
  const Case kCases[] = {
      {"a clean run ends", false, false, false, false},
      {"an upload without an outcome", false, true, true, true},
      {"a recovery cut short", true, false, false, true},
      {"a recovery that settled", true, false, true, false},
      {"a settled recovery with an unknown outcome", true, true, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    (void)platform::Unlink(Marker());
    if (c.marker_left) std::ofstream(Marker()) << "";
    UploadOutcomes outcomes;
    EXPECT_TRUE(outcomes.MayHoldUnrecordedVersion("/a")) << "before a run nothing is known";
    ASSERT_EQ(outcomes.BeginRun(DbFolder()), c.marker_left ? 1 : 0);
    EXPECT_TRUE(fs::exists(Marker()));
    EXPECT_EQ(outcomes.MayHoldUnrecordedVersion("/a"), c.marker_left);
    if (c.unknown_outcome) outcomes.NoteSending("/a");
    outcomes.EndRun(c.settled);
    EXPECT_EQ(fs::exists(Marker()), c.marker_after);
  }
}

}  // namespace
