// A burst of new files through the real engine, the stand-in NAS and the
// GUI's listener (engine-ctl listen): what the file-status database and
// the GUI are left with once every file is backed up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

using larkspan::testing::EngineE2E;

class BurstE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }
  void StartTask(uint64_t sess, const std::string& name) {
    ASSERT_EQ(e2e_.AddTask(sess, 1, name), "");
    ASSERT_EQ(e2e_.Resume(sess), "");
  }

  larkspan::testing::TempDir dir_{"burst-e2e"};
  EngineE2E e2e_{dir_.path()};
};

// A path's records end in an outcome once it was uploaded: its last
// record is the upload, or a later pass's "nothing to do".
bool Finished(const std::vector<std::string>& kinds) {
  if (kinds.empty() || std::find(kinds.begin(), kinds.end(), "recent_file") == kinds.end()) return false;
  return kinds.back() == "recent_file" || kinds.back() == "noop_file";
}

// A burst of 10,000 new files while the task runs: every one is backed up,
// the file-status database keeps no row of them (a path whose work ended
// has none) and none of the task's root, and the GUI's listener hears of
// each path "syncing_file" first, its upload ("recent_file"), and an
// outcome last. On a loaded machine a file's creation and its write can be
// two events: the second finds the content backed up already and ends as
// "noop_file", after the upload.
TEST_F(BurstE2ETest, ABurstOfTenThousandFilesEndsWithNoStatusRowLeftAndEveryRecordInOrder) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  constexpr int kFiles = 10000;
  StartTask(12, "burst");
  ASSERT_TRUE(e2e_.WaitIdle(12));
  const std::string gui_out = e2e_.engine().Path("gui.out");
  const size_t burst_begins = static_cast<size_t>(std::filesystem::file_size(gui_out));
  const uint64_t uploads_before = e2e_.Counter("requests.upload");
  const platform::ProgramResult made = e2e_.Shell(
      "burst", "for d in $(seq 0 99); do mkdir d$d; for f in $(seq 0 99); do printf \"$d-$f\" > d$d/f$f; done; done");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return e2e_.Counter("requests.upload") >= uploads_before + kFiles + 100; }, 600000));
  ASSERT_TRUE(e2e_.WaitIdle(12));
  EXPECT_EQ(e2e_.DiffWithExport("burst"), "");

  const std::string fstat = e2e_.engine().Path("file-status.sqlite");
  const std::string root = e2e_.Local("burst");
  auto rows = [&](const std::string& where) {
    return platform::testing::RunAndCapture("sqlite3 -cmd '.timeout 10000' '" + fstat +
                                            "' \"SELECT count(*) FROM fstatinfo WHERE " + where + ";\"");
  };
  EXPECT_TRUE(EngineE2E::Eventually([&] { return rows("syncStatus = 2") == "0\n"; }, 60000)) << rows("1");
  EXPECT_EQ(rows("path = '" + root + "'"), "0\n") << "the task's root";
  EXPECT_EQ(rows("path GLOB '" + root + "/d*'"), "0\n");

  // Every record the listener printed since the burst began, by path, once
  // every path's last record is its outcome.
  std::map<std::string, std::vector<std::string>> by_path;
  auto read_records = [&] {
    by_path.clear();
    std::istringstream lines(larkspan::testing::ReadFileBytes(gui_out).substr(burst_begins));
    int finished = 0;
    for (std::string line; std::getline(lines, line);) {
      PObject record;
      std::string error;
      if (ParseJsonToPObject(line, &record, &error) != 0) continue;  // a line still being written
      const std::string path = record["path"].asString().str();
      if (record["session_id"].asUInt64() != 12 || path.rfind("/d", 0) != 0 || path.find("/f") == std::string::npos) {
        continue;
      }
      std::vector<std::string>& kinds = by_path[path];
      const bool was_finished = Finished(kinds);
      kinds.push_back(record["notify"].asString().str());
      finished += (Finished(kinds) ? 1 : 0) - (was_finished ? 1 : 0);
    }
    return finished == kFiles;
  };
  EXPECT_TRUE(EngineE2E::Eventually(read_records, 120000));
  EXPECT_EQ(by_path.size(), static_cast<size_t>(kFiles));
  int out_of_order = 0;
  for (const auto& [path, kinds] : by_path) {
    if (kinds.front() != "syncing_file" || !Finished(kinds)) {
      if (++out_of_order <= 5) ADD_FAILURE() << path << ": first " << kinds.front() << ", last " << kinds.back();
    }
  }
  EXPECT_EQ(out_of_order, 0);
}

}  // namespace
