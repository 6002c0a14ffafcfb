/*
 * Checks the rules with tables of small cases, without a registry or a scheduler. The selection
 * tests build a request, read it into id sets and run these over a fixed list of tasks; the policy
 * and event tests feed rows of input and expected output to one function. SCOPED_TRACE names the
 * row in a failure, as the loops share their assertions. Only the volume test touches the real
 * file system.
 */
#include "client/core/session-rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"

namespace {

// The array comes into being with the first asArray() call, so an empty list of ids would return a
// default PObject rather than an empty array.
PObject Ids(std::initializer_list<uint64_t> ids) {
  PObject list;
  for (uint64_t id : ids) list.asArray().push_back(PObject(id));
  return list;
}

// Sets just the three fields the selectors read; the rest keep their defaults.
Registry::Entry Task(uint64_t sess_id, uint64_t conn_id, bool paused) {
  Registry::Entry entry;
  entry.sess_id = sess_id;
  entry.conn_id = conn_id;
  entry.pause = paused;
  return entry;
}

// Three connections: 0 (tasks 1, 2), 1 (tasks 5, 6, 7), 2 (task 9).
std::vector<Registry::Entry> Tasks(bool paused) {
  return {Task(1, 0, paused), Task(2, 0, paused), Task(5, 1, paused), Task(6, 1, paused),
          Task(7, 1, paused), Task(9, 2, paused)};
}

// Takes a request through the same two steps as a command: read the ids once, then ask the
// selector about each task. The reason for a match is dropped here, so the differing test order of
// pause and resume cannot show; a separate test covers it.
std::set<uint64_t> Selected(const PObject& request, bool pause, bool paused) {
  const AbortFilter ids = ReadSessionSelection(request);
  std::set<uint64_t> out;
  for (const Registry::Entry& entry : Tasks(paused)) {
    const SessionSelection how = pause ? SelectForPause(entry, ids) : SelectForResume(entry, ids);
    if (how != SessionSelection::kNone) out.insert(entry.sess_id);
  }
  return out;
}

TEST(SessionSelectionTest, PauseAndResumePickTheSameTasksOfEveryRequest) {
  struct Case {
    const char* name;
    PObject request;
    std::set<uint64_t> selected;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing named", PObject(), {}});
  {
    PObject r;
    r["connection_id"] = uint64_t{0};
    cases.push_back({"connection 0 is no wildcard", r, {1, 2}});
  }
  {
    PObject r;
    r["session_id"] = uint64_t{5};
    // Task 5 comes from the single id, 6 and 7 from the list. Losing 5 would mean that the list
    // replaced the set instead of extending it.
    r["session_id_list"] = Ids({6, 7});
    cases.push_back({"an id and a list add up", r, {5, 6, 7}});
  }
  {
    PObject r;
    r["connection_id"] = uint64_t{2};
    r["connection_id_list"] = Ids({1});
    cases.push_back({"connections add up", r, {5, 6, 7, 9}});
  }
  {
    PObject r;
    r["session_id"] = uint64_t{1};
    // The two sets are joined by "or": task 1 matches by its id and task 9 by connection 2.
    // Requiring both would select nothing, as task 1 is on connection 0.
    r["connection_id"] = uint64_t{2};
    cases.push_back({"by id or by connection", r, {1, 9}});
  }
  {
    PObject r;
    r["session_id"] = uint64_t{42};
    // Task 5 exists, so it would appear in the result if the text were read as an id. Id 42
    // matches no task and is simply ignored.
    r["session_id_list"] = PObject("5");
    cases.push_back({"unknown id, a list that is no list", r, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Selected(c.request, /*pause=*/true, /*paused=*/false), c.selected);
    EXPECT_EQ(Selected(c.request, /*pause=*/false, /*paused=*/true), c.selected);
    // A task already in the wanted state is skipped.
    EXPECT_TRUE(Selected(c.request, /*pause=*/true, /*paused=*/true).empty());
    EXPECT_TRUE(Selected(c.request, /*pause=*/false, /*paused=*/false).empty());
  }
}

// Task 5 on connection 1 matches both sets, so its result shows which test runs first. Task 6, and
// task 5 moved to connection 3, match one set each and show that the second test is still reached.
TEST(SessionSelectionTest, PauseTellsTheTaskIdFirstAndResumeTheConnection) {
  PObject r;
  r["session_id"] = uint64_t{5};
  r["connection_id"] = uint64_t{1};
  const AbortFilter ids = ReadSessionSelection(r);
  EXPECT_EQ(SelectForPause(Task(5, 1, false), ids), SessionSelection::kBySession);
  EXPECT_EQ(SelectForPause(Task(6, 1, false), ids), SessionSelection::kByConnection);
  EXPECT_EQ(SelectForResume(Task(5, 1, true), ids), SessionSelection::kByConnection);
  EXPECT_EQ(SelectForResume(Task(5, 3, true), ids), SessionSelection::kBySession);
}

TEST(ConflictPolicyTest, DirectionThenServerBuildDecide) {
  struct Case {
    SyncDirection direction;
    int64_t build;
    const char* asked;
    bool rename;
    const char* policy;
    bool renamed;
  };
  // Builds 3999 and 4000 sit on either side of the limit. At 4000 and above the two-way rows keep
  // the policy asked for, while the one-way rows have theirs replaced without a change to
  // rename_conflict.
  const Case kCases[] = {
      {TWO_WAY, 4000, "compare_mtime", false, "compare_mtime", false},
      {TWO_WAY, 4421, "overwrite_server", false, "overwrite_server", false},
      {ONE_WAY_UPLOAD, 4000, "compare_mtime", false, "overwrite_server", false},
      {ONE_WAY_DOWNLOAD, 4000, "overwrite_server", false, "overwrite_client", false},
      // Below 4000 the build is checked last and wins over the direction.
      {TWO_WAY, 3999, "compare_mtime", false, "overwrite_client", true},
      {ONE_WAY_UPLOAD, 3500, "compare_mtime", false, "overwrite_client", true},
      {ONE_WAY_DOWNLOAD, 3999, "compare_mtime", true, "overwrite_client", true},
      {TWO_WAY, 0, "compare_mtime", false, "overwrite_client", true},  // unknown server
  };
  for (const Case& c : kCases) {
    // The direction appears in the trace as its enum number, not its name.
    SCOPED_TRACE(std::to_string(c.direction) + " at " + std::to_string(c.build));
    Registry::Entry entry;
    entry.sync_direction = c.direction;
    entry.conflict_policy = c.asked;
    entry.rename_conflict = c.rename;
    ForceConflictPolicy(entry, c.build);
    // The expected policy is a C string, so the std::string on the other side makes this compare
    // text rather than addresses.
    EXPECT_EQ(std::string(entry.conflict_policy.c_str_utf8()), c.policy);
    EXPECT_EQ(entry.rename_conflict, c.renamed);
  }
}

TEST(InjectedEventTest, PathsAndFileTypesAreChecked) {
  struct Case {
    const char* type;
    const char* path;
    SupportedFileType file_type;
    const char* error;
  };
  // Upload and remove rows with a bad path carry a known file type, so their error can come from
  // the path check alone. The "/a..b/c." row guards against searching for dots anywhere in the
  // text, and "/dir/.." against missing a last component that has no slash after it. "Upload" with
  // a capital counts as another type, so its bad path is not looked at.
  const Case kCases[] = {
      {"upload", "/a.txt", SFT_REGULAR_FILE, ""},
      {"remove", "/dir/sub", SFT_DIRECTORY, ""},
      {"upload", "/link", SFT_SYMBOLIC_LINK, ""},
      {"rescan", "/", SFT_UNKNOWN, ""},
      {"upload", "/a..b/c.", SFT_REGULAR_FILE, ""},
      {"upload", "/a.txt", SFT_UNKNOWN, "Invalid file type."},
      {"remove", "/a.txt", SFT_UNKNOWN, "Invalid file type."},
      {"upload", "", SFT_REGULAR_FILE, "Invalid path."},
      {"rescan", "", SFT_UNKNOWN, "Invalid path."},
      {"upload", "a.txt", SFT_REGULAR_FILE, "Invalid path."},
      {"upload", "/../etc/passwd", SFT_REGULAR_FILE, "Invalid path."},
      {"remove", "/dir/..", SFT_DIRECTORY, "Invalid path."},
      {"rescan", "/./dir", SFT_UNKNOWN, "Invalid path."},
      {"upload", "/dir/./a", SFT_REGULAR_FILE, "Invalid path."},
      // Other types do nothing, whatever they name.
      {"Upload", "../x", SFT_UNKNOWN, ""},
      {"download", "", SFT_UNKNOWN, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.path);
    EXPECT_EQ(std::string(CheckInjectedEvent(c.type, c.path, c.file_type).c_str_utf8()), c.error);
  }
}

// Unrecognised text is no error: a different letter case and the empty text both fall back to the
// same mode.
TEST(PermissionModeTest, ExactTextsOnly) {
  EXPECT_EQ(GetPermissionMode("sync-all"), PERM_SYNC_ALL);
  EXPECT_EQ(GetPermissionMode("domain-only"), PERM_SYNC_DOMAIN_ONLY);
  EXPECT_EQ(GetPermissionMode("Sync-All"), PERM_SYNC_EXEC_BIT_ONLY);
  EXPECT_EQ(GetPermissionMode(""), PERM_SYNC_EXEC_BIT_ONLY);
}

// The first check needs the temporary folder to lie on a volume other than vfat or exfat, and
// would fail on a machine where it does not. The second names a folder that was never created,
// which must give false rather than an error.
TEST(MSDOSVolumeTest, AnOrdinaryFolderIsNoFatVolume) {
  larkspan::testing::TempDir dir("msdos");
  EXPECT_FALSE(IsMSDOSVolume(dir.path().c_str()));
  EXPECT_FALSE(IsMSDOSVolume((dir.path() + "/missing").c_str()));
}

}  // namespace
