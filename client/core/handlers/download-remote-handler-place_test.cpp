// The download handler's comparison, conflict rules, placing and commit, on
// real files under the build tree and a real event database read back with
// the sqlite3 tool.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/handlers/download-remote-handler.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/testing/download-fixture.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "lib/platform/fs.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/unprivileged.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;  // the download fixture and the pipeline helpers


// The tests run handler methods on a real worker context instead of calling them on a bare object,
// because the methods read the path, row, entry and event from that context.
class DownloadPlaceTest : public DownloadFixture {
 public:
  DownloadPlaceTest() : DownloadFixture("download-place") {}

  // The defaults are the strictest set: hashes are compared, the newer version wins and the losing
  // local file is renamed. A test names only what it changes.
  std::unique_ptr<ResumedTask> NewTask(Comparator::UserConfig strength = Comparator::USER_CONFIG_STRICT,
                                       const char* policy = "compare_mtime", bool rename_conflict = true) {
    // The id is raised before use, so the first task gets 4701 and the tasks made in a loop do not
    // share a session.
    return NewTaskWith(++next_sess_id_, strength, policy, rename_conflict);
  }
  static void StoreFolderRow(ResumedTask& task, const std::string& path) {
    StoreRow(task, path, DBFileInfo::FT_DIRECTORY);
  }

  // Runs `body` as the main handler of the server event through the real
  // pipeline, so the error policy acts on its result and runs the callback.
  static std::unique_ptr<Activation> Run(ResumedTask& task, const EventHandle& event,
                                         const std::function<int(DownloadRemoteHandler&)>& body) {
    return RunAs<DownloadRemoteHandler>(task, event, body);
  }

  // A server "readme.txt" meets the local "Readme.txt" the test made: the
  // conflict kind the test finds, then the result of placing the server's
  // version.
  std::pair<int, int> ServerReadmeMeetsLocalReadme(ResumedTask& task) {
    const Version server{SFT_REGULAR_FILE, kServer};
    const std::string hash = Hash(kServer);
    // The received file lies in the task's working folder, as it does after a download, and
    // MoveFileToTarget renames it from there.
    WriteFileBytes(Work(task, "new"), kServer);
    // No expected result equals -99, so a body that did not run shows up in the caller's
    // assertion.
    int kind = -99;
    int placed = -99;
    (void)Run(task, ServerEventOf("/readme.txt", server, hash, task.id(), 9), [&](DownloadRemoteHandler& handler) {
      const PObject response = ResponseOf("/readme.txt", server, hash, 9);
      // The kind has to be asked first: MoveFileToTarget runs the same test itself and then
      // changes the disk, after which the answer would be another.
      kind = handler.TestDownloadConflict(File(handler.GetContext().GetFullPath()),
                                          handler.GetContext().GetDatabaseInfo(), response);
      placed = handler.MoveFileToTarget(ustring(Work(task, "new")), response);
      // The body reports success to the pipeline whatever was placed; the caller judges the two
      // numbers instead.
      return 0;
    });
    return {kind, placed};
  }

  // Names in the folder of `path` holding `tag`, with their content.
  static std::vector<std::pair<std::string, std::string>> NamesWith(const std::string& folder, const std::string& tag) {
    std::vector<std::pair<std::string, std::string>> found;
    // The folder is read without its subfolders, in no fixed order. A folder among the hits is
    // listed as "<dir>", which lets a test tell a renamed folder from a renamed file.
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      if (name.find(tag) == std::string::npos) continue;
      found.emplace_back(name, item.is_regular_file() ? ReadFileBytes(item.path().string()) : "<dir>");
    }
    return found;
  }

  // Shared by the tests of this fixture within one process. The two tests that name their own
  // sessions use 4699 and 4698, below this range.
  static inline uint64_t next_sess_id_ = 4700;
};

// The response parts the comparison writes: which the local item keeps
// ("refer_local") and which the server must send ("refer" false).
TEST_F(DownloadPlaceTest, ResponseFromTheComparison) {
  // kOtherBytesSameSize is as long as the server's content, so size cannot tell the two apart and
  // only the hash or the time is left to decide.
  enum class Item { kNone, kSameBytes, kOtherBytesSameSize, kFolder };
  struct Case {
    const char* name;
    Comparator::UserConfig strength;
    bool synced;
    bool msdos;
    Item local;
    SupportedFileType event_type;
    uint32_t local_mtime;
    uint32_t event_mtime;
    // The expected response as text: "file" if that part is there, then each other part with
    // ":local" for "refer_local" or ":refer" for "refer" false.
    const char* want;
  };
  constexpr auto kStrict = Comparator::USER_CONFIG_STRICT;
  constexpr auto kLoose = Comparator::USER_CONFIG_LOOSE;
  const char* const kAllKept = "file mtime:local exec_bit:local unix_perm:local quillmar_acl:local share_priv:local";
  // No "file" in front: content that has to come from the server shows as a missing part, not as
  // "file:refer".
  const char* const kNothingKept = "mtime:refer exec_bit:refer unix_perm:refer quillmar_acl:refer share_priv:refer";
  // Neighbouring rows change one thing at a time. The pair with 1000000 and 1000001 differs only
  // in the FAT flag, which shows that the masking of the odd second makes the difference.
  const Case kCases[] = {
      {"a missing item keeps nothing", kStrict, true, false, Item::kNone, SFT_REGULAR_FILE, 0, kLocalTime,
       kNothingKept},
      {"a folder of the event's type keeps everything", kStrict, true, false, Item::kFolder, SFT_DIRECTORY,
       kLocalTime, kLocalTime + 9, kAllKept},
      {"a folder where the event has a file keeps nothing", kStrict, true, false, Item::kFolder, SFT_REGULAR_FILE,
       kLocalTime, kLocalTime, kNothingKept},
      {"STRICT: same size, other bytes", kStrict, true, false, Item::kOtherBytesSameSize, SFT_REGULAR_FILE,
       kLocalTime, kLocalTime, "mtime:local exec_bit:local unix_perm:local quillmar_acl:local share_priv:local"},
      {"STRICT: same size, other bytes, other time", kStrict, true, false, Item::kOtherBytesSameSize,
       SFT_REGULAR_FILE, kLocalTime, kLocalTime + 1,
       "mtime:refer exec_bit:local unix_perm:local quillmar_acl:local share_priv:local"},
      {"STRICT: same bytes, other time", kStrict, true, false, Item::kSameBytes, SFT_REGULAR_FILE, kLocalTime,
       kLocalTime + 1, "file mtime:refer exec_bit:local unix_perm:local quillmar_acl:local share_priv:local"},
      {"LOOSE, never synced: same size, other time", kLoose, false, false, Item::kOtherBytesSameSize,
       SFT_REGULAR_FILE, kLocalTime, kLocalTime + 1,
       "file mtime:refer exec_bit:local unix_perm:local quillmar_acl:local share_priv:local"},
      {"LOOSE, synced: same size, other time", kLoose, true, false, Item::kSameBytes, SFT_REGULAR_FILE, kLocalTime,
       kLocalTime + 1, "mtime:refer exec_bit:local unix_perm:local quillmar_acl:local share_priv:local"},
      {"LOOSE on FAT: an odd server second is the even local one", kLoose, true, true, Item::kOtherBytesSameSize,
       SFT_REGULAR_FILE, 1000000, 1000001, kAllKept},
      {"LOOSE elsewhere: an odd server second differs", kLoose, true, false, Item::kOtherBytesSameSize,
       SFT_REGULAR_FILE, 1000000, 1000001,
       "mtime:refer exec_bit:local unix_perm:local quillmar_acl:local share_priv:local"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask(c.strength);
    // The flag alone switches the handling of FAT times, so these rows need no FAT volume.
    task->EditEntry([&](Registry::Entry& e) { e.isMSDOS = c.msdos; });
    const std::string target = Local(*task, "/cmp");
    if (c.local == Item::kSameBytes) WriteFileBytes(target, kServer);
    if (c.local == Item::kOtherBytesSameSize) WriteFileBytes(target, std::string(kServer.size(), 'z'));
    if (c.local == Item::kFolder) fs::create_directory(target);
    // The time is set after the item is made, since writing would move it to the present.
    if (c.local != Item::kNone) SetTime(target, c.local_mtime);
    // The row gives the path a syncID. Under LOOSE that makes the mtime count; without a row the
    // size alone decides.
    if (c.synced) StoreFileRow(*task, "/cmp", kServer, c.local_mtime);
    const Version server{c.event_type, c.event_type == SFT_REGULAR_FILE ? kServer : "", c.event_mtime};
    PObject response;
    uint32_t compared = 0;
    (void)Run(*task, ServerEventOf("/cmp", server, Hash(kServer), task->id(), 9), [&](DownloadRemoteHandler& h) {
      const File local_file(h.GetContext().GetFullPath());
      h.PrepareDownloadResponseFromEvent(local_file, response);
      // Compared a second time to get the raw bits, which the response no longer shows.
      compared = h.CompareLocalAndEvent(local_file, *EventContext::AsFileEvent(h.GetContext().GetEvent()));
      return 0;
    });
    std::string summary = response.hasMember("file") ? "file " : "";
    for (const char* part : {"mtime", "exec_bit", "unix_perm", "quillmar_acl", "share_priv"}) {
      const PObject& p = response[part];
      // Two flags that are unequal mean exactly one of the keys is present, which is the rule that
      // MarkPart keeps.
      EXPECT_NE(p.hasMember("refer"), p.hasMember("refer_local")) << part;
      summary += std::string(part) + (p["refer_local"].asBool() ? ":local " : ":refer ");
    }
    // Drops the space after the last part, so that the text can be compared with the table.
    summary.pop_back();
    EXPECT_EQ(summary, c.want);
    if (std::string(c.want) == kNothingKept) {
      // Ties the response to the constant: an item that keeps nothing must give this very value,
      // not merely a set of bits with the same effect.
      EXPECT_EQ(compared, DownloadRemoteHandler::kCompareNothingKept);
    }
    if (response.hasMember("file")) {
      EXPECT_TRUE(response["file"]["refer_local"].asBool());
      // The size comes from the event, so the folder row expects 0 although a folder on disk may
      // report a size of its own.
      EXPECT_EQ(response["file"]["size"].asUInt64(), c.event_type == SFT_REGULAR_FILE ? kServer.size() : 0u);
    }
    EXPECT_EQ(response["sync_id"].asUInt64(), 9u);
    EXPECT_EQ(response["file_type"].asString(), ustring(c.event_type == SFT_DIRECTORY ? "dir" : "file"));
  }
}

// The six kinds of the conflict test, under both strengths.
TEST_F(DownloadPlaceTest, ConflictKinds) {
  enum class Item { kNone, kOld, kChanged, kServerBytes, kFolder };
  // The row is independent of the local item, so the table can pair a local folder with the row of
  // a file and a missing item with a row.
  enum class Row { kNone, kFile, kFolder };
  struct Case {
    const char* name;
    Item local;
    Row row;
    Version server;
    int want_strict;
    int want_loose;
  };
  using H = DownloadRemoteHandler;
  const Version kFile{SFT_REGULAR_FILE, kServer};
  // As long as kOld but with other bytes. Against an unsynced local kOld the size test passes, and
  // the two strengths part: STRICT reads the hash and finds a conflict, LOOSE accepts the file.
  const Version kSameSizeFile{SFT_REGULAR_FILE, std::string(kOld.size(), 'x')};
  const Version kDir{SFT_DIRECTORY, ""};
  // The strengths differ in two rows. In the last one the local file has become the server's
  // version: its size no longer matches the row but matches the server, so the content test runs.
  // STRICT sees equal hashes and ignores the change; LOOSE sees a time 50 seconds off and reports
  // CONFLICT_CONTENT.
  const Case kCases[] = {
      {"never synced, nothing local", Item::kNone, Row::kNone, kFile, H::CONFLICT_NONE, H::CONFLICT_NONE},
      {"never synced, a local file of the server's size", Item::kOld, Row::kNone, kSameSizeFile,
       H::CONFLICT_CONTENT, H::CONFLICT_NONE},
      {"never synced, a local file of another size", Item::kChanged, Row::kNone, kFile, H::CONFLICT_CONTENT,
       H::CONFLICT_CONTENT},
      {"synced and unchanged", Item::kOld, Row::kFile, kFile, H::CONFLICT_NONE, H::CONFLICT_NONE},
      {"changed since the sync", Item::kChanged, Row::kFile, kFile, H::CONFLICT_CONTENT, H::CONFLICT_CONTENT},
      {"removed since the sync", Item::kNone, Row::kFile, kFile, H::CONFLICT_REMOVED, H::CONFLICT_REMOVED},
      {"a local folder where the server has a file", Item::kFolder, Row::kFile, kFile, H::CONFLICT_TYPE,
       H::CONFLICT_TYPE},
      {"a local file where the server has a folder", Item::kOld, Row::kFile, kDir, H::CONFLICT_TYPE,
       H::CONFLICT_TYPE},
      {"both folders, synced", Item::kFolder, Row::kFolder, kDir, H::CONFLICT_NONE, H::CONFLICT_NONE},
      {"both folders, never synced", Item::kFolder, Row::kNone, kDir, H::CONFLICT_IGNORE, H::CONFLICT_IGNORE},
      {"changed into the server's version", Item::kServerBytes, Row::kFile, kFile, H::CONFLICT_IGNORE,
       H::CONFLICT_CONTENT},
  };
  for (const Comparator::UserConfig strength : {Comparator::USER_CONFIG_STRICT, Comparator::USER_CONFIG_LOOSE}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (strength == Comparator::USER_CONFIG_STRICT ? " (STRICT)" : " (LOOSE)"));
      auto task = NewTask(strength);
      const std::string target = Local(*task, "/item");
      switch (c.local) {
        case Item::kNone: break;
        case Item::kOld: WriteFileBytes(target, kOld); break;
        case Item::kChanged: WriteFileBytes(target, kChanged); break;
        case Item::kServerBytes: WriteFileBytes(target, kServer); break;
        case Item::kFolder: fs::create_directory(target); break;
      }
      // An unchanged file keeps the time the row recorded; a changed one
      // has a newer time.
      if (c.local == Item::kOld) SetTime(target, kLocalTime);
      // Fifty seconds later than the row's time, so LOOSE, which has no hash, can see the change.
      if (c.local == Item::kChanged || c.local == Item::kServerBytes) SetTime(target, kLocalTime + 50);
      // The row describes kOld in every case, whatever lies on disk; the difference between the
      // two is what the test has to find.
      if (c.row == Row::kFile) StoreFileRow(*task, "/item", kOld, kLocalTime);
      if (c.row == Row::kFolder) StoreFolderRow(*task, "/item");
      const std::string hash = Hash(c.server.bytes);
      int kind = -99;
      (void)Run(*task, ServerEventOf("/item", c.server, hash, task->id(), 9), [&](DownloadRemoteHandler& handler) {
        // Only the test is called and nothing is placed, so the kinds are checked apart from what
        // the policies do with them.
        kind = handler.TestDownloadConflict(File(ustring(target)), handler.GetContext().GetDatabaseInfo(),
                                            ResponseOf("/item", c.server, hash, 9));
        return 0;
      });
      EXPECT_EQ(kind, strength == Comparator::USER_CONFIG_STRICT ? c.want_strict : c.want_loose);
    }
  }
}

// On a case-sensitive volume a name that differs only in letter case is
// another file: no case conflict, and the server's file goes beside it.
TEST_F(DownloadPlaceTest, LetterCaseIsBytewiseOnCaseSensitiveVolumes) {
  auto task = NewTask();
  // Only the capitalised name is on disk while the row names "/readme.txt". A lookup by bytes
  // finds nothing at the synced path, which is why the kind below is CONFLICT_REMOVED.
  WriteFileBytes(Local(*task, "/Readme.txt"), kChanged);
  StoreFileRow(*task, "/readme.txt", kOld, kLocalTime);
  const auto [kind, placed] = ServerReadmeMeetsLocalReadme(*task);
  EXPECT_EQ(kind, DownloadRemoteHandler::CONFLICT_REMOVED);
  // The name "readme.txt" is free, so the rename that refuses taken names succeeds.
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(ReadFileBytes(Local(*task, "/Readme.txt")), kChanged);
  EXPECT_EQ(ReadFileBytes(Local(*task, "/readme.txt")), kServer);
  // The local file must not have been renamed either: a conflict name would mean that the two
  // spellings were taken for one item.
  EXPECT_TRUE(NamesWith(Local(*task), "Conflict").empty());
}

// On a volume that folds case, the synced "readme.txt" that the user
// renamed to "Readme.txt" is a case conflict: the local file is kept under
// a "CaseConflict" name whatever rename_conflict says, and the server's
// version takes the name.
TEST_F(DownloadPlaceTest, CaseConflictOnAVolumeThatFoldsCase) {
  LARKSPAN_REQUIRE_PROGRAM("mkfs.vfat");
  platform::testing::LoopVolume volume;
  const std::string mount_point = dir_.path("fat");
  // Not every kernel a test runs on can mount FAT (containers often lack
  // the module): the case then cannot arise, and the test has nothing to show.
  if (!volume.Mount(dir_.path("fat.img"), mount_point, 8, "mkfs.vfat")) {
    GTEST_SKIP() << "this kernel cannot loop-mount a FAT volume";
  }
  // With "overwrite_client" and no renaming, a content conflict would lose its name without a copy
  // beside it. The conflict name expected below therefore proves that case conflicts do not follow
  // the policy.
  auto task = NewTask(Comparator::USER_CONFIG_STRICT, "overwrite_client", false);
  // The working folder lies on the same volume as the task folder, because the rename that places
  // the file cannot cross volumes.
  fs::create_directories(mount_point + "/local");
  fs::create_directories(mount_point + "/work");
  task->EditEntry([&](Registry::Entry& e) {
    e.local_path = ustring(mount_point + "/local");
    e.working_dir = ustring(mount_point + "/work");
    e.isMSDOS = true;
  });
  // The file has the bytes that the row describes, so the spelling is the only difference and no
  // content conflict can hide the case conflict.
  WriteFileBytes(Local(*task, "/Readme.txt"), kOld);
  StoreFileRow(*task, "/readme.txt", kOld, kLocalTime);
  const auto [kind, placed] = ServerReadmeMeetsLocalReadme(*task);
  EXPECT_EQ(kind, DownloadRemoteHandler::CONFLICT_CASE);
  // The FUSE FAT driver does not know RENAME_NOREPLACE, so the conflict name
  // cannot be taken safely there: the placing fails and the local file stays.
  WriteFileBytes(mount_point + "/probe", "p");
  // A probe with two names that have nothing to do with the test shows whether the volume can
  // rename without replacing. If not, the placing has to fail and leave the local file whole.
  if (platform::RenameNoReplace(mount_point + "/probe", mount_point + "/probe2") == -EINVAL) {
    EXPECT_NE(placed, 0);
    EXPECT_EQ(ReadFileBytes(Local(*task, "/Readme.txt")), kOld);
    GTEST_SKIP() << "this FAT volume cannot rename without replacing; the case was found and nothing was lost";
  }
  EXPECT_EQ(placed, 0);
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(Local(*task))) names.push_back(item.path().filename().string());
  // Both versions must be there: the server's under its name and the local one under a conflict
  // name.
  ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
  // The order of a directory listing is not fixed, so the placed name is searched for and the
  // other of the two is the kept one.
  const auto placed_name = std::find(names.begin(), names.end(), "readme.txt");
  ASSERT_NE(placed_name, names.end()) << ::testing::PrintToString(names);
  // Checking the content matters here: on such a volume a read of "readme.txt" would also succeed
  // on the old file.
  EXPECT_EQ(ReadFileBytes(Local(*task, "/readme.txt")), kServer);
  const std::string& kept = names[placed_name == names.begin() ? 1 : 0];
  EXPECT_NE(kept.find("_CaseConflict"), std::string::npos) << kept;
  // The kept file holds the user's bytes, so it was renamed and not rewritten.
  EXPECT_EQ(ReadFileBytes(Local(*task, "/" + kept)), kOld);
}

// The task's policy against a local change, through the placing step and
// the error policy; each row checks what lies on disk afterwards.
TEST_F(DownloadPlaceTest, ConflictPolicies) {
  struct Case {
    const char* name;
    const char* policy;
    bool rename_conflict;
    uint32_t server_mtime;
    bool local_is_folder;
    // The -1 with which HandleContentConflict stops the placing is expected as ERR_INT. Together
    // with ACTION_DONE it means that the event is finished although nothing was placed.
    int want_result;
    ErrorAction want_action;
    bool want_local_wins;       // the local item stays, nothing placed, an upload queued
    const char* want_conflict;  // tag of the conflict name holding the local version; null: none
  };
  // The three compare_mtime rows lie one second around the local time and fix the boundary: at T-1
  // the local file wins, at T and T+1 the server's version does. The overwrite rows have times
  // that would decide the other way, so a policy that looked at them would fail.
  const Case kCases[] = {
      {"compare_mtime, the server's version is older", "compare_mtime", true, kLocalTime - 1, false, ERR_INT,
       ACTION_DONE, true, nullptr},
      {"compare_mtime, equal times: the server wins", "compare_mtime", true, kLocalTime, false, 0, ACTION_DONE,
       false, "_Conflict"},
      {"compare_mtime, the server's version is newer", "compare_mtime", true, kLocalTime + 1, false, 0,
       ACTION_DONE, false, "_Conflict"},
      {"overwrite_server", "overwrite_server", true, kLocalTime + 100, false, ERR_INT, ACTION_DONE, true, nullptr},
      {"overwrite_client with rename_conflict", "overwrite_client", true, kLocalTime - 100, false, 0, ACTION_DONE,
       false, "_Conflict"},
      {"overwrite_client without rename_conflict", "overwrite_client", false, kLocalTime - 100, false, 0,
       ACTION_DONE, false, nullptr},
      {"a type conflict is renamed aside whatever the policy", "overwrite_server", false, kLocalTime, true, 0,
       ACTION_DONE, false, "_Conflict"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask(Comparator::USER_CONFIG_STRICT, c.policy, c.rename_conflict);
    const std::string target = Local(*task, "/doc.txt");
    if (c.local_is_folder) {
      // The folder is not empty, so a plain rename over it could not succeed: it has to be moved
      // aside as a whole.
      fs::create_directories(target + "/inner");
    } else {
      WriteFileBytes(target, kChanged);
      SetTime(target, kLocalTime);
    }
    // The row holds kOld while the disk holds other bytes or a folder, which makes each case a
    // change since the last sync.
    StoreFileRow(*task, "/doc.txt", kOld, kOldTime);
    const Version server{SFT_REGULAR_FILE, kServer, c.server_mtime};
    const std::string hash = Hash(kServer);
    const std::string new_file = Work(*task, "received");
    WriteFileBytes(new_file, kServer);
    const auto run = Run(*task, ServerEventOf("/doc.txt", server, hash, task->id(), 9),
                         [&](DownloadRemoteHandler& handler) {
                           // The result of the placing is returned as the body's own, so that the
                           // error policy sees it and runs the callback that queues the upload.
                           return handler.MoveFileToTarget(ustring(new_file), ResponseOf("/doc.txt", server, hash, 9));
                         });
    EXPECT_EQ(run->context->GetError(), c.want_result);
    EXPECT_EQ(run->context->GetErrorAction(), c.want_action);

    std::vector<std::string> queued_uploads;
    EventHandle queued;
    // Empties the pool after the run and finishes what was pulled. Only local events count, as
    // those are the uploads that the callback made.
    while (task->pool()->PullEvent(queued) == 1) {
      const FileEvent* event = EventContext::AsFileEvent(queued);
      if (event != nullptr && event->IsLocalEvent()) queued_uploads.push_back(event->GetPath().c_str_utf8());
      (void)task->pool()->DoneEvent(queued);
    }
    const auto conflicts = NamesWith(Local(*task), "Conflict");
    if (c.want_local_wins) {
      // The local version wins: the target is untouched and the received file still lies in the
      // working folder.
      EXPECT_EQ(ReadFileBytes(target), kChanged);
      EXPECT_EQ(ReadFileBytes(new_file), kServer) << "the received file is the caller's to remove";
      EXPECT_EQ(queued_uploads, std::vector<std::string>{"/doc.txt"});
      // The server's version is recorded as synced, without a signature.
      EXPECT_EQ(Sql(*task, "SELECT syncID, fileSize, fileCheckSum = '" + hash +
                               "', localFileModTime FROM event_table WHERE path = '/doc.txt';"),
                "9|" + std::to_string(kServer.size()) + "|1|" + std::to_string(c.server_mtime) + "\n");
      EXPECT_TRUE(conflicts.empty());
      continue;
    }
    EXPECT_TRUE(queued_uploads.empty());
    EXPECT_EQ(ReadFileBytes(target), kServer);
    // The received file was renamed, not copied, so its old name must be gone.
    EXPECT_FALSE(fs::exists(new_file));
    if (c.want_conflict == nullptr) {
      // Without rename_conflict the local version leaves no copy in the task folder.
      EXPECT_TRUE(conflicts.empty());
      continue;
    }
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_NE(conflicts[0].first.find(c.want_conflict), std::string::npos) << conflicts[0].first;
    // A plain conflict and a case conflict share the word "Conflict", so the listing finds both;
    // this line makes sure that it was the plain one.
    EXPECT_EQ(conflicts[0].first.find("CaseConflict"), std::string::npos);
    // The copy aside holds the local bytes, or is the folder itself in the row with the type
    // conflict.
    EXPECT_EQ(conflicts[0].second, c.local_is_folder ? "<dir>" : kChanged);
  }
}

// The new row after each kind of response.
TEST_F(DownloadPlaceTest, CommittedRecordFields) {
  struct Case {
    const char* name;
    // Each case changes the same full response, so a row of the table shows the effect of that one
    // change.
    std::function<void(PObject&)> edit;  // applied to a full file response
    const char* want;  // fileType|fileSize|fileCheckSum|fileModTime|localFileModTime|serverSharePrivHash|
                       // serverSharePrivDisabled|serverExecBit|serverUnixMode|serverAclAttribute|macHash|syncID|maxSyncID
  };
  // Times starting with 18 come from the response and times starting with 16 from the old row, so
  // each row shows which side supplied the time. The "mac" column behaves unlike its neighbours: a
  // missing part keeps "oldmac", while the missing share, permission and ACL parts turn to 0 or
  // empty.
  const Case kCases[] = {
      {"a file whose time the local side holds", [](PObject& r) { r["mtime"]["refer_local"] = true; },
       "0|6|newhash|1800000000|1800000000|sp|1|1|493|acl|mac|12|14"},
      {"a file whose time is the server's", [](PObject& r) { r["mtime"]["refer"] = false; },
       "0|6|newhash|1800000000|1800000000|sp|1|1|493|acl|mac|12|14"},
      {"a time kept from the record", [](PObject& r) { r["mtime"]["refer"] = true; },
       "0|6|newhash|1600000000|1600000000|sp|1|1|493|acl|mac|12|14"},
      {"no time at all keeps the record's", [](PObject& r) { r.asMap().erase(ustring("mtime")); },
       "0|6|newhash|1600000000|1600000000|sp|1|1|493|acl|mac|12|14"},
      {"a folder has no size and no checksum",
       [](PObject& r) {
         r["file_type"] = "dir";
         r["mtime"]["refer"] = false;
       },
       "1|0||1800000000|1800000000|sp|1|1|493|acl|mac|12|14"},
      {"no file part keeps size and checksum",
       [](PObject& r) {
         r.asMap().erase(ustring("file"));
         r["mtime"]["refer"] = false;
       },
       "0|14|oldhash|1800000000|1800000000|sp|1|1|493|acl|mac|12|14"},
      {"no share_priv, exec_bit, unix_perm, quillmar_acl or mac_attribute",
       [](PObject& r) {
         for (const char* key : {"share_priv", "exec_bit", "unix_perm", "quillmar_acl", "mac_attribute"}) {
           r.asMap().erase(ustring(key));
         }
       },
       "0|6|newhash|1800000000|1800000000||0|0|0||oldmac|12|14"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    // Almost each value differs from its counterpart in the response, so a field that was wrongly
    // kept or wrongly taken shows in the result.
    DBFileInfo old;
    old.path = "/r.txt";
    old.fileType = DBFileInfo::FT_REGULAR_FILE;
    old.syncID = old.maxSyncID = 5;
    old.fileSize = 14;
    old.fileCheckSum = "oldhash";
    old.fileModTime = 1600000000;
    // Seven seconds off fileModTime and not expected in any row of the table: the commit sets the
    // local time equal to fileModTime even where the old fileModTime stays.
    old.localFileModTime = 1600000007;
    old.macHash = "oldmac";
    old.serverSharePrivHash = "oldsp";
    old.serverSharePrivDisabled = 1;
    old.serverAclAttribute = "oldacl";
    // No part of the response carries this field. It must come through unchanged, which the "|77"
    // at the end of the expected text checks for all cases.
    old.unixUid = 77;
    ASSERT_EQ(task->db().setEventInfo(old), 0);
    PObject response;
    response["file_type"] = "file";
    response["sync_id"] = static_cast<uint64_t>(12);
    response["max_id"] = static_cast<uint64_t>(14);
    response["file"]["refer_local"] = true;
    response["file"]["size"] = static_cast<uint64_t>(6);
    response["file"]["hash"] = "newhash";
    response["mtime"]["mtime"] = static_cast<uint32_t>(1800000000);
    response["exec_bit"]["exec_bit"] = static_cast<uint32_t>(1);
    response["unix_perm"]["mode"] = static_cast<uint32_t>(493);
    response["quillmar_acl"]["acl"] = "acl";
    response["share_priv"]["disabled"] = true;
    response["share_priv"]["hash"] = "sp";
    response["mac_attribute"]["hash"] = "mac";
    // Applied last, so that a case can also erase parts that were filled in above.
    c.edit(response);
    int rc = -99;
    (void)Run(*task, ServerEventOf("/r.txt", Version{}, "", task->id(), 12), [&](DownloadRemoteHandler& handler) {
      // The commit takes its values from the response, which is why the event can be an empty one.
      // The row is passed in as the context loaded it.
      rc = handler.CommitDatabaseDownload(response, handler.GetContext().GetDatabaseInfo(), ustring());
      return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Sql(*task,
                  "SELECT fileType, fileSize, fileCheckSum, fileModTime, localFileModTime, serverSharePrivHash, "
                  "serverSharePrivDisabled, serverExecBit, serverUnixMode, serverAclAttribute, macHash, syncID, "
                  "maxSyncID, unixUid FROM event_table WHERE path = '/r.txt';"),
              std::string(c.want) + "|77\n");
  }
}

// The signature file the old row names goes when the new row names none,
// and is replaced when it names a new one.
TEST_F(DownloadPlaceTest, CommitReplacesOrRemovesTheOldSignature) {
  // The two rounds differ only in whether a signature path is handed to the commit; the old row
  // and its file are the same.
  for (const bool with_new_signature : {false, true}) {
    SCOPED_TRACE(with_new_signature ? "a new signature" : "no new signature");
    auto task = NewTask();
    DBFileInfo old;
    old.path = "/s.txt";
    old.fileType = DBFileInfo::FT_REGULAR_FILE;
    old.syncID = old.maxSyncID = 5;
    old.signaturePath = ustring(Work(*task, "old-sig"));
    WriteFileBytes(old.signaturePath.c_str_utf8(), "OLD SIGNATURE");
    ASSERT_EQ(task->db().setEventInfo(old), 0);
    DBFileInfo stored;
    // The row is read back to learn where the signature lies, since the path after storing need
    // not be the one given. The checks below look at that path.
    ASSERT_EQ(task->db().getEventInfo("/s.txt", stored), 1);
    const std::string sign_file = stored.signaturePath.c_str_utf8();
    ASSERT_EQ(ReadFileBytes(sign_file), "OLD SIGNATURE");

    const std::string new_sig = Work(*task, "new-sig");
    if (with_new_signature) WriteFileBytes(new_sig, "NEW SIGNATURE");
    PObject response = ResponseOf("/s.txt", Version{SFT_REGULAR_FILE, kServer}, "h", 9);
    int rc = -99;
    (void)Run(*task, ServerEventOf("/s.txt", Version{}, "", task->id(), 9), [&](DownloadRemoteHandler& handler) {
      // An empty path stands for a download that made no signature.
      rc = handler.CommitDatabaseDownload(response, handler.GetContext().GetDatabaseInfo(),
                                          with_new_signature ? ustring(new_sig) : ustring());
      return 0;
    });
    EXPECT_EQ(rc, 0);
    if (with_new_signature) {
      // The new content is found at the path of the old signature, so the path that the row names
      // holds the signature of the new version.
      EXPECT_EQ(ReadFileBytes(sign_file), "NEW SIGNATURE");
    } else {
      // A signature of the former content must not stay behind once the row has moved on to
      // another version.
      EXPECT_FALSE(fs::exists(sign_file));
    }
    EXPECT_EQ(Sql(*task, "SELECT syncID FROM event_table WHERE path = '/s.txt';"), "9\n");
  }
}

// An echo by content takes the server's side and leaves the row's
// signature file where it lies, with its content.
TEST_F(DownloadPlaceTest, EchoCommitKeepsTheSignatureInPlace) {
  auto task = NewTask();
  ASSERT_EQ(task->db().updateConfigStrByKey("is_admin", "1"), 0);
  DBFileInfo root;
  root.path = "/";
  root.fileType = DBFileInfo::FT_DIRECTORY;
  root.syncID = 1;
  ASSERT_EQ(task->db().setEventInfo(root), 0);
  const std::string file = Local(*task, "/e.txt");
  WriteFileBytes(file, kOld);
  // The file's time equals the row's localFileModTime, so neither time nor hash gives a sign of a
  // local change.
  SetTime(file, kLocalTime);
  DBFileInfo row;
  row.path = "/e.txt";
  row.fileType = DBFileInfo::FT_REGULAR_FILE;
  row.syncID = row.maxSyncID = 5;
  row.fileSize = kOld.size();
  // Row, disk and server event agree on size and checksum. That is what makes the event an echo,
  // with nothing to download.
  row.fileCheckSum = ustring(Hash(kOld));
  row.fileModTime = kOldTime;
  row.localFileModTime = kLocalTime;
  row.signaturePath = ustring(Work(*task, "sig"));
  WriteFileBytes(row.signaturePath.c_str_utf8(), "SIGNATURE");
  ASSERT_EQ(task->db().setEventInfo(row), 0);
  DBFileInfo stored;
  ASSERT_EQ(task->db().getEventInfo("/e.txt", stored), 1);
  const std::string sign_file = stored.signaturePath.c_str_utf8();

  // The time is the row's fileModTime as well, so the event brings nothing new but its sync id, 12
  // after 5.
  const Version server{SFT_REGULAR_FILE, kOld, kOldTime};
  ASSERT_EQ(task->pool()->PushEvent(ServerEventOf("/e.txt", server, Hash(kOld), task->id(), 12)), 1);
  // The whole handler runs here, not one method, as the decision that the event is an echo is made
  // on that road.
  const auto run = RunOnce(task->pool(), [](const EventHandle&, int) { return new DownloadRemoteHandler(); });
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Sql(*task, "SELECT syncID FROM event_table WHERE path = '/e.txt';"), "12\n");
  EXPECT_EQ(ReadFileBytes(sign_file), "SIGNATURE");
  DBFileInfo after;
  ASSERT_EQ(task->db().getEventInfo("/e.txt", after), 1);
  // Both the path and the content are checked: a signature moved elsewhere or written anew would
  // fail one of the two.
  EXPECT_EQ(after.signaturePath, stored.signaturePath);
}

// A file the user makes at the target while the download runs is never
// overwritten: either it was there before the conflict test (and is judged
// by it) or the no-replace rename refuses to take its name (-28, the event
// is retried and the content kept for that try).
TEST_F(DownloadPlaceTest, AFileMadeAtTheTargetMeanwhileIsNeverOverwritten) {
  constexpr int kRounds = 16;
  // Counts the rounds in which the rename met a taken name. Timing decides how many there are, so
  // the number is printed at the end and not asserted.
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    auto task = NewTask(Comparator::USER_CONFIG_STRICT, "overwrite_client", true);
    const std::string target = Local(*task, "/race.txt");
    const std::string user_bytes = "the user's own file " + std::to_string(round);
    const Version server{SFT_REGULAR_FILE, kServer};
    const std::string hash = Hash(kServer);
    WriteFileBytes(Work(*task, "received"), kServer);
    std::atomic<bool> go{false};
    // A plain bool, written by the thread and read by the test only after join().
    bool user_made = false;
    std::thread user([&] {
      while (!go.load()) {
      }
      // A different moment of the download in each round.
      for (int pause = 0; pause < round * 40; ++pause) std::this_thread::yield();
      for (int i = 0; i < 2000 && !user_made; ++i) {
        // O_EXCL makes the open fail if the name exists. The user's thread therefore cannot write
        // into the placed file, and user_made means that the name was free at that moment.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // The name is taken, perhaps only for the moment, so the thread tries again, up to 2000
        // times.
        if (fd < 0) continue;
        EXPECT_EQ(::write(fd, user_bytes.data(), user_bytes.size()), static_cast<ssize_t>(user_bytes.size()));
        ::close(fd);
        user_made = true;
      }
    });
    int rc = -99;
    (void)Run(*task, ServerEventOf("/race.txt", server, hash, task->id(), 9), [&](DownloadRemoteHandler& handler) {
      // The thread is released right before the placing, so that both work on the name at the same
      // time.
      go = true;
      rc = handler.MoveFileToTarget(ustring(Work(*task, "received")), ResponseOf("/race.txt", server, hash, 9));
      return 0;
    });
    user.join();
    // The user's file did not get in, so nothing stood in the way and the placing must have
    // succeeded.
    if (!user_made) {
      EXPECT_EQ(rc, 0);
      continue;
    }
    // The user's bytes are at the target or under a conflict name.
    bool kept = ReadFileBytes(target) == user_bytes;
    // A user file that was there before the conflict test has no row and other bytes. Under STRICT
    // that is a content conflict, and with rename_conflict on, it moves to a conflict name.
    for (const auto& [name, bytes] : NamesWith(Local(*task), "Conflict")) kept = kept || bytes == user_bytes;
    EXPECT_TRUE(kept) << "result " << rc;
    // The refused rename leaves the user's file at the target, and the received content is on
    // record in the recycle table under its checksum.
    if (rc == ERR_CONFLICT_DOWNLOAD) {
      ++refused;
      EXPECT_EQ(ReadFileBytes(target), user_bytes);
      EXPECT_EQ(Sql(*task, "SELECT relPath, fileCheckSum = '" + hash + "' FROM recycle_bin_table;"), "/race.txt|1\n");
    }
  }
  std::printf("no-replace refusals: %d of %d rounds\n", refused, kRounds);
}

// The no-replace placing step itself: a taken name gives -28 and both files
// stay as they were.
TEST_F(DownloadPlaceTest, NoReplaceRenameRefusesATakenName) {
  auto task = NewTask();
  WriteFileBytes(Local(*task, "/taken.txt"), "mine");
  WriteFileBytes(Work(*task, "new"), kServer);
  int rc = -99;
  (void)Run(*task, ServerEventOf("/taken.txt", Version{}, "", task->id(), 9), [&](DownloadRemoteHandler& handler) {
    // Called without the conflict test, which would have moved the file aside; `false` asks for
    // the rename that does not replace.
    rc = handler.MoveFileW(ustring(Work(*task, "new")), ustring(Local(*task, "/taken.txt")), false);
    return 0;
  });
  EXPECT_EQ(rc, ERR_CONFLICT_DOWNLOAD);
  EXPECT_EQ(ReadFileBytes(Local(*task, "/taken.txt")), "mine");
  // MoveFileW itself does not touch the source on failure. Moving it to the recycle folder is the
  // work of MoveFileToTarget.
  EXPECT_EQ(ReadFileBytes(Work(*task, "new")), kServer);
}

// A name the file system cannot hold: -100, nothing placed, the received
// file left to the caller, the GUI told; the road finishes the event.
TEST_F(DownloadPlaceTest, OverLongNameIsReportedAndPlacesNothing) {
  auto task = NewTask();
  // 300 bytes in one component, above the 255 that common Linux file systems allow. The path as a
  // whole is short, so it is the name that is refused.
  const std::string path = "/" + std::string(300, 'n');
  WriteFileBytes(Work(*task, "new"), kServer);
  const Version server{SFT_REGULAR_FILE, kServer};
  int rc = -99;
  const auto run = Run(*task, ServerEventOf(path, server, "h", task->id(), 9), [&](DownloadRemoteHandler& handler) {
    rc = handler.MoveFileToTarget(ustring(Work(*task, "new")), ResponseOf(path, server, "h", 9));
    // The body returns success, so the notification found below was set by MoveFileToTarget and
    // not by the error policy.
    return 0;
  });
  EXPECT_EQ(rc, FS_ERR_NAME_TOO_LONG);
  EXPECT_EQ(ReadFileBytes(Work(*task, "new")), kServer);
  ASSERT_NE(run->context->GetUINotification(), nullptr);
  EXPECT_EQ(run->context->GetUINotification()->GetType(), UINotify::NoAccessNotification::GetTypeTraits());
  // The function returns before the recycle step: a copy kept for another try would serve nothing,
  // since the name would be refused again.
  EXPECT_EQ(Sql(*task, "SELECT count(*) FROM recycle_bin_table;"), "0\n");
}

// A working folder on another volume than the task folder (EXDEV): the
// received content is kept in the recycle folder for the next try.
TEST_F(DownloadPlaceTest, PlacementAcrossVolumesKeepsContent) {
  platform::testing::PrivateTmpfs volume;
  if (!volume.Mount(dir_.path(), 1 << 20)) GTEST_SKIP() << "a private tmpfs needs root";
  auto task = NewTask();
  // Only the task folder moves to the new volume. The working folder stays on the old one, which
  // makes the final rename cross volumes.
  task->EditEntry([&](Registry::Entry& e) { e.local_path = ustring(volume.path()); });
  const Version server{SFT_REGULAR_FILE, kServer};
  const std::string hash = Hash(kServer);
  WriteFileBytes(Work(*task, "new"), kServer);
  int rc = -99;
  (void)Run(*task, ServerEventOf("/x.txt", server, hash, task->id(), 9), [&](DownloadRemoteHandler& handler) {
    rc = handler.MoveFileToTarget(ustring(Work(*task, "new")), ResponseOf("/x.txt", server, hash, 9));
    return 0;
  });
  // A cross-volume rename has no code of its own in MoveFileW, so it arrives as the general error.
  EXPECT_EQ(rc, ERR_SYS);
  EXPECT_FALSE(fs::exists(volume.path() + "/x.txt"));
  // The received file has left its place; the row and the file checked below show that it was
  // moved to the recycle folder and not lost.
  EXPECT_FALSE(fs::exists(Work(*task, "new")));
  EXPECT_EQ(Sql(*task, "SELECT relPath, fileSize, fileCheckSum = '" + hash + "' FROM recycle_bin_table;"),
            "/x.txt|" + std::to_string(kServer.size()) + "|1\n");
  ustring kept;
  ASSERT_EQ(task->db().getFilePathByHashFromRecycle(ustring(hash), kept), 1);
  // The path from the database starts with a slash, so it is appended to the folder's name
  // directly.
  EXPECT_EQ(ReadFileBytes(Work(*task, std::string("#QuilRecycle") + kept.c_str_utf8())), kServer);
}

// A file that cannot be placed in a read-only folder keeps its content, once
// per checksum, and the next try places it.
TEST(DownloadPlaceReadOnlyTest, FailedPlacementKeepsContentOncePerChecksum) {
  // Root ignores permission bits, so with its rights the read-only folder below would not stop the
  // rename.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  AddTestConnection();
  ResumedTask task(4699);
  // This test has no fixture to supply its folders, so they are derived from the database file,
  // two levels up.
  const std::string root = fs::path(task.db_file()).parent_path().parent_path().string();
  task.EditEntry([&](Registry::Entry& e) {
    e.working_dir = ustring(root + "/work");
    e.config_path = ustring(root);
  });
  const std::string local = task.entry().local_path.c_str_utf8();
  const std::string work = root + "/work";
  fs::create_directories(local + "/ro");
  fs::create_directories(work);
  // Mode 0555 allows listing and entering the folder but not creating names in it: the parent
  // exists, and the rename is the step that fails.
  ASSERT_EQ(chmod((local + "/ro").c_str(), 0555), 0);
  const std::string hash = Md4(kServer, work + "/scratch");
  const Version server{SFT_REGULAR_FILE, kServer};
  // One try of the same event with newly written bytes. The source name differs between calls,
  // while the checksum and the target stay the same.
  auto place = [&](const std::string& received) {
    WriteFileBytes(received, kServer);
    int rc = -99;
    EXPECT_EQ(task.pool()->PushEvent(ServerEventOf("/ro/f.txt", server, hash, task.id(), 9)), 1);
    (void)RunOnce(task.pool(), larkspan::testing::Always([&](EventHandler& base) {
                    DownloadRemoteHandler handler;
                    // The handler under test borrows the context of the one that the worker runs,
                    // so it sees the event that was just pulled.
                    handler.SetContext(base.GetContext());
                    rc = handler.MoveFileToTarget(ustring(received), ResponseOf("/ro/f.txt", server, hash, 9));
                    return 0;
                  }));
    return rc;
  };
  EXPECT_EQ(place(work + "/first"), ERR_SYS);
  // The second failure meets a checksum that is already on record. addFileToRecycleBin then
  // returns 1 and the second copy is removed, which is why one file is expected below.
  EXPECT_EQ(place(work + "/second"), ERR_SYS);
  EXPECT_FALSE(fs::exists(local + "/ro/f.txt"));
  // Both sources must be gone, the one that was kept as well as the duplicate.
  EXPECT_FALSE(fs::exists(work + "/first"));
  EXPECT_FALSE(fs::exists(work + "/second"));
  // One kept copy, recorded once, found by its checksum.
  std::vector<std::string> kept;
  for (const auto& item : fs::directory_iterator(work + "/#QuilRecycle")) kept.push_back(item.path().string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFileBytes(kept[0]), kServer);
  // The query contains single quotes, which would end the shell's own quoting, so sqlite3 reads it
  // from a file.
  const std::string script = work + "/q.sql";
  // The last column joins the folder and the stored path and compares the result with the file
  // found on disk, so row and file are shown to belong together.
  WriteFileBytes(script, "SELECT count(*), relPath, fileSize, fileCheckSum = '" + hash +
                             "', '" + work + "/#QuilRecycle' || path = '" + kept[0] + "' FROM recycle_bin_table;\n");
  EXPECT_EQ(platform::testing::RunAndCapture("sqlite3 -batch '" + task.db_file() + "' < '" + script + "'"),
            "1|/ro/f.txt|" + std::to_string(kServer.size()) + "|1|1\n");
  ustring found;
  EXPECT_EQ(task.db().getFilePathByHashFromRecycle(ustring(hash), found), 1);

  // Once the folder is writable the next try places the file.
  ASSERT_EQ(chmod((local + "/ro").c_str(), 0755), 0);
  // The earlier failures left nothing at the target and no row for it, so the third try finds the
  // name free.
  EXPECT_EQ(place(work + "/third"), 0);
  EXPECT_EQ(ReadFileBytes(local + "/ro/f.txt"), kServer);
}

// The whole road against the stand-in: the first download cannot be placed
// in a read-only folder and keeps its content; once the folder is writable
// the next try copies the kept content and the stand-in sends no byte.
class DownloadPlaceStandinTest : public enginetest::StandinTest {};

// The only test here that goes through Handle() against a server: it counts the bytes that were
// sent in order to prove that the second try used the kept copy.
TEST_F(DownloadPlaceStandinTest, FailedDownloadIsCopiedFromTheRecycleFolder) {
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  Connection conn;
  ASSERT_EQ(Link(DirectConnection(larkspan::testing::kConnId, 4421), &conn), 0);
  ResumedTask task(4698);
  task.EditEntry([](Registry::Entry& e) {
    // The working folder lies inside the task folder and so on the same volume. The read-only
    // folder is then the sole reason for the failed rename.
    e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
    e.config_path = e.local_path + "/../config";
    e.remote_path = "/";
    e.view_id = 1;
  });
  const std::string local = task.entry().local_path.c_str_utf8();
  fs::create_directories(task.entry().working_dir.c_str_utf8());
  fs::create_directories(std::string(task.entry().config_path.c_str_utf8()) + "/db/sign");
  ASSERT_EQ(task.db().updateConfigStrByKey("is_admin", "1"), 0);
  // Large enough that a second transfer could not be missed in the byte counts.
  const std::string content(300000, 'k');
  nas::FileVersion v;
  ASSERT_EQ(server_->storage().PutVersion(1, "ro/f.bin", content, kLocalTime, &v), 0);
  fs::create_directories(local + "/ro");
  ASSERT_EQ(chmod((local + "/ro").c_str(), 0555), 0);
  // Each call builds a new event for the same version, as the retry of a failed event would bring
  // the same ids, size and hash.
  auto road = [&] {
    auto* event = new FileAddEvent(ustring("/ro/f.bin"));
    event->SetSyncId(v.sync_id);
    event->SetMaxSyncId(v.max_id);
    event->SetFileSize(v.size);
    event->SetFileHash(ustring(v.md4));
    event->SetFileMTime(v.mtime);
    EXPECT_EQ(task.pool()->PushEvent(FileEventOf(event, task.id(), true)), 1);
    int result = -99;
    (void)RunOnce(task.pool(), larkspan::testing::Always([&](EventHandler& base) {
                    DownloadRemoteHandler handler;
                    handler.SetContext(base.GetContext());
                    result = handler.Handle();
                    return 0;
                  }));
    return result;
  };
  // Adds up the file bytes of full and resumed downloads, so a second try that resumed the
  // transfer would show as well. An action that was not used has no entry and counts as 0. The
  // counts run on across calls.
  auto sent = [&] {
    const auto counts = Counts();
    auto bytes = [&](const char* action) {
      const auto it = counts.file_bytes_by_action.find(action);
      return it == counts.file_bytes_by_action.end() ? uint64_t{0} : it->second;
    };
    return bytes("download") + bytes("resume_download");
  };

  EXPECT_EQ(road(), ERR_SYS);
  // The first try received the whole file; the failure came afterwards, when it was placed.
  EXPECT_EQ(sent(), content.size());
  EXPECT_FALSE(fs::exists(local + "/ro/f.bin"));
  ustring kept;
  // The content is on record under its checksum, which is how the second try finds it.
  ASSERT_EQ(task.db().getFilePathByHashFromRecycle(ustring(v.md4), kept), 1);

  ASSERT_EQ(chmod((local + "/ro").c_str(), 0755), 0);
  EXPECT_EQ(road(), 0);
  // The total is the same as after the first try, so the second one sent nothing.
  EXPECT_EQ(sent(), content.size()) << "the second try sent bytes";
  EXPECT_EQ(ReadFileBytes(local + "/ro/f.bin"), content);
  DBFileInfo record;
  ASSERT_EQ(task.db().getEventInfo("/ro/f.bin", record), 1);
  // The road went through to the commit: the row now names the server's version as synced.
  EXPECT_EQ(record.syncID, v.sync_id);
}

// A parent folder that cannot be made: the walk goes up by components,
// stops at the task folder, and is off below server build 4000.
TEST_F(DownloadPlaceTest, MkDirFailureRecovery) {
  struct Case {
    const char* name;
    int32_t build;
    std::string failed;       // task-relative folder that could not be made
    bool want_forgotten;      // its rows are gone and a merge is queued
  };
  // The builds 3999 and 4000 lie on both sides of the limit. The last row has a failed folder
  // whose parent is the task folder, where the walk ends at once.
  const Case kCases[] = {
      {"below build 4000 nothing happens", 3999, "/a/b", false},
      {"the nearest makeable ancestor is made, the folder forgotten", 4000, "/a/b", true},
      {"a folder right in the task folder is left alone", 4000, "/a", false},
  };
  // Each case registers a connection with its own id, from 41 on, because the build number is read
  // from the task's connection.
  uint64_t conn_id = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConnectionInfo info;
    info.conn_id = ++conn_id;
    info.version_info.build_number = c.build;
    (void)ConnectionManager::getInstance().add(info, ProxyInfo(), TunnelInfo());
    auto task = NewTask();
    task->EditEntry([&](Registry::Entry& e) { e.conn_id = conn_id; });
    StoreFolderRow(*task, c.failed);
    // A row below the failed folder shows whether forgetting the folder takes its content along;
    // "/keep.txt" shows that it goes no further.
    StoreFileRow(*task, c.failed + "/f.txt", kOld, kLocalTime);
    StoreFileRow(*task, "/keep.txt", kOld, kLocalTime);
    (void)Run(*task, ServerEventOf(c.failed + "/f.txt", Version{}, "", task->id(), 9),
              [&](DownloadRemoteHandler& handler) {
                // The method is called directly, with the absolute path, instead of provoking a
                // folder that cannot be made. Nothing of the path exists on disk, so "/a" can
                // appear only through this call.
                handler.HandleMkDirFailed(ustring(Local(*task, c.failed)));
                return 0;
              });
    // A first three-way merge waits in the database's scan table.
    const std::string merges = Sql(*task, "SELECT path FROM scan_path_table WHERE path != '/';");
    const std::string rows = Sql(*task, "SELECT path FROM event_table WHERE path != '/' ORDER BY path;");
    if (c.want_forgotten) {
      // The row of "/a" stays, as that folder was made; "/a/b" and the file below it are gone, so
      // the merge looks at them afresh.
      EXPECT_EQ(rows, "/a\n/keep.txt\n");
      EXPECT_TRUE(fs::is_directory(Local(*task, "/a")));
      // The merge is queued for the forgotten folder and not for the ancestor that was made.
      EXPECT_EQ(merges, c.failed + "\n");
    } else {
      // Storing "/a/b" is expected to bring a row for "/a" as well, so that case lists one more
      // folder than was stored by name.
      EXPECT_EQ(rows, c.failed == "/a" ? "/a\n/a/f.txt\n/keep.txt\n" : "/a\n/a/b\n/a/b/f.txt\n/keep.txt\n");
      EXPECT_FALSE(fs::exists(Local(*task, "/a")));
      EXPECT_EQ(merges, "");
    }
  }
}

}  // namespace
