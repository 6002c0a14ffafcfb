// The download handler of servers of build 3111 and older: its fixed
// conflict, echo and time rules on real files and a real event database
// (read back with the sqlite3 tool), its road at "/" and on a missing
// path, its commit of links, and the dispatch by build against the
// stand-in NAS over TLS on loopback set to builds 3111 and 3112.

#include "client/core/handlers/download-remote-handler-v0.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/handlers/download-remote-handler.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/testing/download-fixture.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "lib/log.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;  // the download fixture and the pipeline helpers
using V0 = DownloadRemoteHandlerV0;

// The engine's log lines of the component "worker_debug" at every level
// while `body` runs.
std::string LogOf(const std::string& scratch_dir, const std::function<void()>& body) {
  const std::string levels = scratch_dir + "/levels";
  std::ofstream(levels) << "worker_debug=7\n";
  EXPECT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, "", ustring(levels)), 0);
  ::testing::internal::CaptureStderr();
  body();
  const std::string log = ::testing::internal::GetCapturedStderr();
  std::ofstream(levels) << "worker_debug=4\n";
  EXPECT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, "", ustring(levels)), 0);
  return log;
}

class DownloadV0Test : public DownloadFixture {
 public:
  DownloadV0Test() : DownloadFixture("download-v0") {}

  std::unique_ptr<ResumedTask> NewTask(Comparator::UserConfig strength = Comparator::USER_CONFIG_STRICT) {
    return NewTaskWith(++next_sess_id_, strength, "overwrite_client", true);
  }

  // Runs `body` on a handler of `Handler` bound to the context the real
  // pipeline built for the event; the body's result is the chain's.
  template <typename Handler = V0>
  static std::unique_ptr<Activation> Run(ResumedTask& task, const EventHandle& event,
                                         const std::function<int(std::type_identity_t<Handler>&)>& body) {
    return RunAs<Handler>(task, event, body);
  }
  // Runs the event through the real pipeline with `Handler` as its main
  // handler.
  template <typename Handler = V0>
  static std::unique_ptr<larkspan::testing::Activation> Road(ResumedTask& task, const EventHandle& event) {
    EXPECT_EQ(task.pool()->PushEvent(event), 1);
    return RunOnce(task.pool(), [](const EventHandle&, int) { return new Handler(); });
  }

  // Server link events never pass the chain's preliminary filter (the
  // engine syncs no links), so the handler's own link rules are reached by
  // running a regular-file event of the path through the pipeline and
  // handing the handler `event` in its place.
  template <typename Handler = V0>
  static void RunPastTheChainFilter(ResumedTask& task, const EventHandle& event,
                                    const std::function<void(std::type_identity_t<Handler>&)>& body) {
    const FileEvent& given = *EventContext::AsFileEvent(event);
    auto* twin = new FileModifyEvent(given.GetPath());
    twin->SetSyncId(given.GetSyncId());
    EXPECT_EQ(task.pool()->PushEvent(FileEventOf(twin, task.id(), true)), 1);
    (void)RunOnce(task.pool(), larkspan::testing::Always([&](EventHandler& base) {
                    EventContext& context = base.GetContext();
                    const EventHandle pulled = context.GetEvent();
                    context.SetEvent(event);
                    Handler handler;
                    handler.SetContext(context);
                    body(handler);
                    context.SetEvent(pulled);
                    return 0;
                  }));
  }

  static inline uint64_t next_sess_id_ = 4300;
};

// The fixed conflict rule, row by row, with the line that tells why; the
// task's attribute-check strength takes no part.
TEST_F(DownloadV0Test, ConflictTable) {
  enum class Item { kNone, kOld, kOldSizeOtherBytes, kServerSizeOtherBytes, kServerBytes, kChanged, kFolder };
  enum class Row { kNone, kFile, kFolder };
  struct Case {
    const char* name;
    Item local;
    Row row;
    Version server;
    int want;
    const char* want_line;  // null: the test logs nothing
  };
  const Version kFile{SFT_REGULAR_FILE, kServer};
  const Version kDir{SFT_DIRECTORY, ""};
  const Version kOldSizeVersion{SFT_REGULAR_FILE, std::string(kOld.size(), 'q')};
  const Case kCases[] = {
      {"no row, the local file is the server's version", Item::kServerBytes, Row::kNone, kFile, V0::CONFLICT_IGNORE,
       "TestDownloadConflict: 'item' Base doesn't appear in database."},
      {"no row, a local file of the server's size with another MD4", Item::kServerSizeOtherBytes, Row::kNone, kFile,
       V0::CONFLICT_CONTENT, "TestDownloadConflict: 'item' Base doesn't appear in database."},
      {"no row, nothing local", Item::kNone, Row::kNone, kFile, V0::CONFLICT_NONE,
       "TestDownloadConflict: 'item' Base is not changed."},
      {"no row, a local folder where the server has a file", Item::kFolder, Row::kNone, kFile, V0::CONFLICT_TYPE,
       "TestDownloadConflict: 'item' Base doesn't appear in database."},
      {"synced, then removed", Item::kNone, Row::kFile, kFile, V0::CONFLICT_REMOVED,
       "TestDownloadConflict: Base is vanished."},
      {"a synced file turned into a folder, the server's a file", Item::kFolder, Row::kFile, kFile,
       V0::CONFLICT_TYPE, "Base appears a FILE in database, but now it's a directory."},
      {"a synced file turned into a folder, the server's a folder too", Item::kFolder, Row::kFile, kDir,
       V0::CONFLICT_IGNORE, "CheckBasisFile: Basis is now directory, ignore modification."},
      {"a synced folder turned into a file", Item::kOld, Row::kFolder, kDir, V0::CONFLICT_TYPE,
       "TestDownloadConflict: Base appears a DIR in database, but now it is a file."},
      {"a synced folder, the server's a folder", Item::kFolder, Row::kFolder, kDir, V0::CONFLICT_NONE,
       "TestDownloadConflict: Base is unchanged."},
      {"a synced folder that is a file on the server now", Item::kFolder, Row::kFolder, kFile, V0::CONFLICT_TYPE,
       "TestDownloadConflict: Base is a directory, but the server's version is not."},
      {"a file of another size than the row's", Item::kChanged, Row::kFile, kFile, V0::CONFLICT_CONTENT,
       "TestDownloadConflict: Base file is modified. (size not match)"},
      {"the row's size, another MD4, the server's another still", Item::kOldSizeOtherBytes, Row::kFile,
       kOldSizeVersion, V0::CONFLICT_CONTENT, "CheckBasisFile: Basis file is locally modified"},
      {"the row's size and MD4, the server's of another size", Item::kOld, Row::kFile, kFile, V0::CONFLICT_NONE,
       nullptr},
      {"the row's size, another MD4 that is the server's", Item::kOldSizeOtherBytes, Row::kFile,
       Version{SFT_REGULAR_FILE, std::string(kOld.size(), 'o')}, V0::CONFLICT_IGNORE,
       "CheckBasisFile: Basis file is the same as the remote file, we are done."},
  };
  for (const Comparator::UserConfig strength : {Comparator::USER_CONFIG_STRICT, Comparator::USER_CONFIG_LOOSE}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (strength == Comparator::USER_CONFIG_STRICT ? " (STRICT)" : " (LOOSE)"));
      auto task = NewTask(strength);
      const std::string target = Local(*task, "/item");
      switch (c.local) {
        case Item::kNone: break;
        case Item::kOld: WriteFileBytes(target, kOld); break;
        case Item::kOldSizeOtherBytes: WriteFileBytes(target, std::string(kOld.size(), 'o')); break;
        case Item::kServerSizeOtherBytes: WriteFileBytes(target, std::string(kServer.size(), 'z')); break;
        case Item::kServerBytes: WriteFileBytes(target, kServer); break;
        case Item::kChanged: WriteFileBytes(target, kChanged); break;
        case Item::kFolder: fs::create_directory(target); break;
      }
      // The time never decides: every local item keeps the row's.
      if (c.local != Item::kNone) SetTime(target, kLocalTime);
      if (c.row == Row::kFile) StoreFileRow(*task, "/item", kOld, kLocalTime);
      if (c.row == Row::kFolder) StoreRow(*task, "/item", DBFileInfo::FT_DIRECTORY);
      const std::string hash = Hash(c.server.bytes);
      int kind = -99;
      const std::string log = LogOf(dir_.path(), [&] {
        (void)Run(*task, ServerEventOf("/item", c.server, hash, task->id(), 9), [&](V0& h) {
                    kind = h.TestDownloadConflict(File(ustring(target)), h.GetContext().GetDatabaseInfo(),
                                                  ResponseOf("/item", c.server, hash, 9));
                    return 0;
                  });
      });
      EXPECT_EQ(kind, c.want);
      if (c.want_line != nullptr) {
        EXPECT_NE(log.find(c.want_line), std::string::npos) << log;
      } else {
        EXPECT_EQ(log.find("TestDownloadConflict:"), std::string::npos) << log;
        EXPECT_EQ(log.find("CheckBasisFile:"), std::string::npos) << log;
      }
    }
  }
}

// On a volume that folds case a local "Readme.txt" meets the server's
// "readme.txt": a case conflict, with a stored row and without one.
TEST_F(DownloadV0Test, CaseConflictRowsOnAVolumeThatFoldsCase) {
  LARKSPAN_REQUIRE_PROGRAM("mkfs.vfat");
  platform::testing::LoopVolume volume;
  const std::string mount_point = dir_.path("fat");
  if (!volume.Mount(dir_.path("fat.img"), mount_point, 8, "mkfs.vfat")) {
    GTEST_SKIP() << "this kernel cannot loop-mount a FAT volume";
  }
  for (const bool with_row : {true, false}) {
    SCOPED_TRACE(with_row ? "with a row" : "without a row");
    auto task = NewTask();
    const std::string local = mount_point + "/local" + (with_row ? "1" : "2");
    fs::create_directories(local);
    task->EditEntry([&](Registry::Entry& e) {
      e.local_path = ustring(local);
      e.isMSDOS = true;
    });
    WriteFileBytes(local + "/Readme.txt", kOld);
    if (with_row) StoreFileRow(*task, "/readme.txt", kOld, kLocalTime);
    const Version server{SFT_REGULAR_FILE, kServer};
    const std::string hash = Hash(kServer);
    int kind = -99;
    const std::string log = LogOf(dir_.path(), [&] {
      (void)Run(*task, ServerEventOf("/readme.txt", server, hash, task->id(), 9), [&](V0& h) {
                  kind = h.TestDownloadConflict(File(h.GetContext().GetFullPath()), h.GetContext().GetDatabaseInfo(),
                                                ResponseOf("/readme.txt", server, hash, 9));
                  return 0;
                });
    });
    EXPECT_EQ(kind, V0::CONFLICT_CASE);
    EXPECT_NE(log.find(with_row ? "TestDownloadConflict: Base case changed ('readme.txt' <-> "
                                : "TestDownloadConflict: 'readme.txt' Base doesn't appear in database."),
              std::string::npos)
        << log;
  }
}

// The echo by content: type, size, MD4 and the exact second of the row;
// one second off is a real change, on FAT too.
TEST_F(DownloadV0Test, FakeEventRule) {
  constexpr uint32_t kRowTime = 1000000;
  struct Case {
    const char* name;
    bool msdos;
    uint32_t event_mtime;
    bool other_bytes;
    bool force;
    bool want_fake;
  };
  const Case kCases[] = {
      {"the row's type, size, MD4 and second", false, kRowTime, false, false, true},
      {"the same on FAT", true, kRowTime, false, false, true},
      {"one second later", false, kRowTime + 1, false, false, false},
      {"one second later on FAT", true, kRowTime + 1, false, false, false},
      {"one second earlier on FAT", true, kRowTime - 1, false, false, false},
      {"another MD4 of the same size", false, kRowTime, true, false, false},
      {"a forced event", false, kRowTime, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask(Comparator::USER_CONFIG_LOOSE);
    task->EditEntry([&](Registry::Entry& e) { e.isMSDOS = c.msdos; });
    const std::string target = Local(*task, "/echo.txt");
    WriteFileBytes(target, kOld);
    SetTime(target, kLocalTime);
    StoreFileRow(*task, "/echo.txt", kOld, kLocalTime, kRowTime);
    const std::string bytes = c.other_bytes ? std::string(kOld.size(), 'x') : kOld;
    const Version server{SFT_REGULAR_FILE, bytes, c.event_mtime};
    bool fake = !c.want_fake;
    (void)Run(*task, ServerEventOf("/echo.txt", server, Hash(bytes), task->id(), 9, c.force),
              [&](V0& h) {
                fake = h.IsFakeDownloadRemoteEvent(*EventContext::AsFileEvent(h.GetContext().GetEvent()),
                                                   File(ustring(target)), h.GetContext().GetDatabaseInfo());
                return 0;
              });
    EXPECT_EQ(fake, c.want_fake);
  }
}

// The response the event and the local file give: "file" only for the
// local file with the event's content; "mtime" from the local file (its
// lowest bit ignored on FAT), else from the synced row, else the event's.
TEST_F(DownloadV0Test, ResponseFromTheEvent) {
  struct Case {
    const char* name;
    bool msdos;
    bool synced;
    uint32_t row_mtime;
    std::string local_bytes;  // empty: no local file
    uint32_t local_mtime;
    const char* want;  // file part, then mtime part
  };
  const Case kCases[] = {
      {"FAT: 1000001 against a local 1000000", true, false, 0, kOld, 1000000, "mtime:local=1000001"},
      {"elsewhere: 1000001 against a local 1000000, the row has 1000001", false, true, 1000001, kOld, 1000000,
       "mtime:refer"},
      {"elsewhere: 1000001 against a local 1000000, no row", false, false, 0, kOld, 1000000,
       "mtime:server=1000001"},
      {"elsewhere: the row has another second", false, true, 1000000, kOld, 1000000, "mtime:server=1000001"},
      {"the local file has the event's second", false, false, 0, kOld, 1000001, "mtime:local=1000001"},
      {"the local file holds the event's content", false, false, 0, kServer, 1000000,
       "file:local mtime:server=1000001"},
      {"no local file", false, true, 1000001, "", 0, "mtime:refer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    task->EditEntry([&](Registry::Entry& e) { e.isMSDOS = c.msdos; });
    const std::string target = Local(*task, "/t.txt");
    if (!c.local_bytes.empty()) {
      WriteFileBytes(target, c.local_bytes);
      SetTime(target, c.local_mtime);
    }
    if (c.synced) StoreFileRow(*task, "/t.txt", kOld, c.local_mtime, c.row_mtime);
    const Version server{SFT_REGULAR_FILE, kServer, 1000001};
    const std::string hash = Hash(kServer);
    PObject response;
    (void)Run(*task, ServerEventOf("/t.txt", server, hash, task->id(), 9), [&](V0& h) {
                h.PrepareDownloadResponseFromEvent(File(ustring(target)), response);
                return 0;
              });
    std::string summary;
    if (response.hasMember("file")) {
      const PObject& file = response["file"];
      EXPECT_TRUE(file["refer_local"].asBool());
      EXPECT_EQ(file["size"].asUInt64(), kServer.size());
      EXPECT_EQ(file["hash"].asString(), ustring(hash));
      summary += "file:local ";
    }
    const PObject& mtime = response["mtime"];
    if (mtime["refer_local"].asBool()) {
      summary += "mtime:local=" + std::to_string(mtime["mtime"].asUInt32());
    } else if (mtime["refer"].asBool()) {
      summary += "mtime:refer";
      EXPECT_FALSE(mtime.hasMember("mtime"));
    } else {
      EXPECT_TRUE(mtime.hasMember("refer"));
      summary += "mtime:server=" + std::to_string(mtime["mtime"].asUInt32());
    }
    EXPECT_EQ(summary, c.want);
    for (const char* part : {"exec_bit", "unix_perm", "quillmar_acl", "share_priv", "mac_attribute"}) {
      EXPECT_FALSE(response.hasMember(part)) << part;
    }
    EXPECT_EQ(response["path"].asString(), ustring("/t.txt"));
    EXPECT_EQ(response["file_type"].asString(), ustring("file"));
    EXPECT_EQ(response["sync_id"].asUInt64(), 9u);
  }
}

// The size comes first: only a local file of the event's size is read for
// its MD4. With the handler's abort flag raised every read fails and is
// logged, so a file of another size shows it was never opened.
TEST_F(DownloadV0Test, CanMergeFilePartReadsOnlyAFileOfTheEventsSize) {
  struct Case {
    const char* name;
    std::string local_bytes;
    bool want_read;
  };
  const Case kCases[] = {
      {"the event's size", std::string(kServer.size(), 's'), true},
      {"another size", kChanged, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    const std::string target = Local(*task, "/m.txt");
    WriteFileBytes(target, c.local_bytes);
    const Version server{SFT_REGULAR_FILE, kServer};
    bool merged = true;
    std::atomic<int> aborted{1};
    const std::string log = LogOf(dir_.path(), [&] {
      (void)Run(*task, ServerEventOf("/m.txt", server, Hash(kServer), task->id(), 9), [&](V0& h) {
        std::atomic<int>* const own_flag = h.GetContext().GetAbortFlag();
        h.GetContext().SetAbortFlag(&aborted);
        merged = h.CanMergeFilePart(File(ustring(target)), *EventContext::AsFileEvent(h.GetContext().GetEvent()));
        h.GetContext().SetAbortFlag(own_flag);
        return 0;
      });
    });
    EXPECT_FALSE(merged);
    EXPECT_EQ(log.find("Failed to calculate file hash of '" + target + "'") != std::string::npos, c.want_read)
        << log;
  }
}

// A link's row keeps no content identity on an older server; the newer
// handler records the reply's size and checksum.
TEST_F(DownloadV0Test, LinkCommitGivesSizeZero) {
  struct Case {
    const char* name;
    bool older;
    const char* type;
    const char* want;  // fileType|fileSize|fileCheckSum
  };
  const Case kCases[] = {
      {"older server: a link", true, "symlink", "2|0|"},
      {"older server: a file", true, "file", "0|6|newhash"},
      {"newer server: a link", false, "symlink", "2|6|newhash"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    DBFileInfo old;
    old.path = "/l";
    old.fileType = DBFileInfo::FT_SYMBOLIC_LINK;
    old.syncID = old.maxSyncID = 5;
    old.fileSize = 14;
    old.fileCheckSum = "oldhash";
    ASSERT_EQ(task->db().setEventInfo(old), 0);
    PObject response;
    response["file_type"] = c.type;
    response["sync_id"] = static_cast<uint64_t>(12);
    response["max_id"] = static_cast<uint64_t>(12);
    response["file"]["size"] = static_cast<uint64_t>(6);
    response["file"]["hash"] = "newhash";
    response["mtime"]["refer"] = false;
    response["mtime"]["mtime"] = static_cast<uint32_t>(1800000000);
    const EventHandle event = ServerEventOf("/l", Version{SFT_SYMBOLIC_LINK, "target"}, "", task->id(), 12);
    int rc = -99;
    if (c.older) {
      RunPastTheChainFilter(*task, event, [&](V0& h) {
        rc = h.CommitDatabaseDownload(response, h.GetContext().GetDatabaseInfo(), ustring());
      });
    } else {
      RunPastTheChainFilter<DownloadRemoteHandler>(*task, event, [&](DownloadRemoteHandler& h) {
        rc = h.CommitDatabaseDownload(response, h.GetContext().GetDatabaseInfo(), ustring());
      });
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Sql(*task, "SELECT fileType, fileSize, fileCheckSum, syncID FROM event_table WHERE path = '/l';"),
              std::string(c.want) + "|12\n");
  }
}

// Any event at "/" ends at once with 0, before the one-way test: nothing
// stored, nothing asked of the server (the test connection reaches none,
// so a transfer would fail), the local folder untouched.
TEST_F(DownloadV0Test, EventAtTheRootIsIgnored) {
  struct Case {
    const char* name;
    SupportedFileType type;
    bool one_way;
  };
  const Case kCases[] = {
      {"a regular-file event", SFT_REGULAR_FILE, false},
      {"a folder event", SFT_DIRECTORY, false},
      {"a regular-file event on a one-way upload task", SFT_REGULAR_FILE, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    if (c.one_way) task->EditEntry([](Registry::Entry& e) { e.sync_direction = ONE_WAY_UPLOAD; });
    WriteFileBytes(Local(*task, "/kept.txt"), kOld);
    const Version server{c.type, c.type == SFT_DIRECTORY ? "" : kServer};
    std::unique_ptr<larkspan::testing::Activation> run;
    const std::string log =
        LogOf(dir_.path(), [&] { run = Road(*task, ServerEventOf("/", server, Hash(kServer), task->id(), 9)); });
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_EQ(run->context->GetErrorAction(), ACTION_DONE);
    EXPECT_EQ(Sql(*task, "SELECT count(*) FROM event_table; SELECT count(*) FROM server_filter_table;"), "0\n0\n");
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(Local(*task))) names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
    EXPECT_NE(log.find("Ignore root folder event: sess_id = '" + std::to_string(task->id()) + "'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Commit server root folder event and abort."), std::string::npos);
    EXPECT_EQ(log.find("one-way uploading"), std::string::npos);
  }
}

// A missing local item resets the context's copy of the row; only a
// regular-file event also deletes the stored row. The road then goes on to
// the transfer, which the test connection cannot make. (A link event is
// handed to the handler past the chain's filter, see RunPastTheChainFilter.)
TEST_F(DownloadV0Test, MissingLocalPathDeletesTheRowOnlyForAFile) {
  struct Case {
    const char* name;
    bool older;
    SupportedFileType type;
    DBFileInfo::FileType row_type;
    bool want_row_kept;
  };
  const Case kCases[] = {
      {"older server: a regular file", true, SFT_REGULAR_FILE, DBFileInfo::FT_REGULAR_FILE, false},
      {"older server: a link", true, SFT_SYMBOLIC_LINK, DBFileInfo::FT_SYMBOLIC_LINK, true},
      {"newer server: a link", false, SFT_SYMBOLIC_LINK, DBFileInfo::FT_SYMBOLIC_LINK, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    ASSERT_EQ(task->db().updateConfigStrByKey("is_admin", "1"), 0);
    StoreRow(*task, "/gone", c.row_type);
    const EventHandle event = ServerEventOf("/gone", Version{c.type, "target"}, "h", task->id(), 9);
    int result = -99;
    if (c.older) {
      RunPastTheChainFilter(*task, event, [&](V0& h) { result = h.Handle(); });
    } else {
      RunPastTheChainFilter<DownloadRemoteHandler>(*task, event, [&](DownloadRemoteHandler& h) { result = h.Handle(); });
    }
    EXPECT_EQ(result, ERR_IO);
    EXPECT_EQ(Sql(*task, "SELECT count(*) FROM event_table WHERE path = '/gone';"), c.want_row_kept ? "1\n" : "0\n");
  }
}

// Links take the size tests as files do: a link the size rule blocks is
// filtered, on FAT with the large-file code under the system mark.
TEST_F(DownloadV0Test, LinksGoThroughTheSizeTests) {
  struct Case {
    const char* name;
    bool older;
    SupportedFileType type;
    int want_result;
    int want_type;
  };
  const Case kCases[] = {
      {"older server: a link of 4294967295 on FAT", true, SFT_SYMBOLIC_LINK, 0, -((-V0::kFilterFileSize) | 0x10000)},
      {"older server: a file of 4294967295 on FAT", true, SFT_REGULAR_FILE, 0, -((-V0::kFilterFileSize) | 0x10000)},
      {"older server: a folder passes", true, SFT_DIRECTORY, 1, 0},
      {"newer server: a link passes", false, SFT_SYMBOLIC_LINK, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = NewTask();
    task->EditEntry([](Registry::Entry& e) { e.isMSDOS = true; });
    auto* event = new FileModifyEvent(ustring("/big"));
    event->SetSyncId(9);
    event->SetFileSize(4294967295ull);
    const EventHandle handle = FileEventOf(event, task->id(), true, c.type);
    int result = -99;
    int filter_type = -99;
    if (c.older) {
      RunPastTheChainFilter(*task, handle, [&](V0& h) { result = h.TestDownloadRemoteFilter(filter_type); });
    } else {
      RunPastTheChainFilter<DownloadRemoteHandler>(*task, handle,
                                         [&](DownloadRemoteHandler& h) { result = h.TestDownloadRemoteFilter(filter_type); });
    }
    EXPECT_EQ(result, c.want_result);
    EXPECT_EQ(filter_type, c.want_type);
  }
}

// ------------------------------------------------------------ the stand-in

constexpr uint64_t kView = 1;  // alice's home on the stand-in

class DownloadV0StandinTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 4390;

  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    StandinTest::SetUp();
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([](Registry::Entry& e) {
      e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
      e.config_path = e.local_path + "/../config";
      e.remote_path = "/";
      e.view_id = kView;
      e.conflict_policy = "overwrite_client";
      e.rename_conflict = true;
    });
    root_ = task_->entry().local_path.str();
    fs::create_directories(task_->entry().working_dir.str());
    fs::create_directories(task_->entry().config_path.str() + "/db/sign");
    ASSERT_EQ(task_->db().updateConfigStrByKey("is_admin", "1"), 0);
  }
  void TearDown() override {
    task_.reset();
    StandinTest::TearDown();
  }

  // The stand-in reports `build`, and the connection knows it.
  void ServeAtBuild(int build) {
    Faults("build=" + std::to_string(build) + "\n");
    Connection conn;
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(larkspan::testing::kConnId, build), &conn), 0);
  }

  static EventHandle EventOf(const std::string& path, const nas::FileVersion& v) {
    auto* event = new FileModifyEvent(ustring(path));
    event->SetSyncId(v.sync_id);
    event->SetMaxSyncId(v.max_id);
    event->SetFileSize(v.size);
    event->SetFileHash(ustring(v.md4));
    event->SetFileMTime(v.mtime);
    return FileEventOf(event, kTask, true, v.is_dir() ? SFT_DIRECTORY : SFT_REGULAR_FILE);
  }

  // Runs `event` through the pipeline's own dispatch table: the main
  // handler's result and the log of the run.
  std::pair<int, std::string> Dispatch(const EventHandle& event) {
    int result = -99;
    const std::string log = LogOf(dir_.path(), [&] {
      EXPECT_EQ(task_->pool()->PushEvent(event), 1);
      result = RunOnce(task_->pool())->context->GetError();
    });
    return {result, log};
  }

  uint64_t FileBytesSent() {
    const auto counts = Counts();
    uint64_t sum = 0;
    for (const char* action : {"download", "resume_download"}) {
      const auto it = counts.file_bytes_by_action.find(action);
      if (it != counts.file_bytes_by_action.end()) sum += it->second;
    }
    return sum;
  }

  DBFileInfo Record(const std::string& path) {
    DBFileInfo info;
    EXPECT_EQ(task_->db().getEventInfo(ustring(path), info), 1) << path;
    return info;
  }

  std::unique_ptr<ResumedTask> task_;
  std::string root_;
};

// Build 3111 is served by the older handler, 3112 by the newer; the log
// names the handler. Both place the server's file and record it.
TEST_F(DownloadV0StandinTest, DispatchByBuildNamesTheHandler) {
  struct Case {
    int build;
    bool want_older;
  };
  for (const Case c : {Case{3111, true}, Case{3112, false}, Case{3111, true}}) {
    SCOPED_TRACE(c.build);
    ServeAtBuild(c.build);
    static int round = 0;
    const std::string content = "version " + std::to_string(++round) + " at build " + std::to_string(c.build);
    nas::FileVersion v;
    ASSERT_EQ(server_->storage().PutVersion(kView, "f.txt", content, kLocalTime, &v), 0);
    const auto [result, log] = Dispatch(EventOf("/f.txt", v));
    EXPECT_EQ(result, 0) << log;
    EXPECT_EQ(log.find("Handle event by 'DownloadRemoteHandlerV0'") != std::string::npos, c.want_older) << log;
    EXPECT_EQ(ReadFileBytes(root_ + "/f.txt"), content);
    EXPECT_EQ(Record("/f.txt").syncID, v.sync_id);
  }
}

// A synced folder that is a file on the server now: the folder is kept,
// with the file inside it that was never synced, under a conflict name,
// and the server's file takes the name; alike on both builds.
TEST_F(DownloadV0StandinTest, SyncedFolderTurnedIntoAFileKeepsTheFolder) {
  for (const int build : {3111, 3112}) {
    SCOPED_TRACE(build);
    ServeAtBuild(build);
    const std::string name = "d" + std::to_string(build);
    fs::create_directories(root_ + "/" + name);
    WriteFileBytes(root_ + "/" + name + "/unsynced.txt", "never uploaded");
    // The folder was synced at an earlier version of the server.
    nas::FileVersion earlier;
    ASSERT_EQ(server_->storage().PutVersion(kView, "before-" + name, "x", kLocalTime, &earlier), 0);
    DBFileInfo row;
    row.path = ustring("/" + name);
    row.fileType = DBFileInfo::FT_DIRECTORY;
    row.syncID = row.maxSyncID = earlier.sync_id;
    ASSERT_EQ(task_->db().setEventInfo(row), 0);
    nas::FileVersion v;
    ASSERT_EQ(server_->storage().PutVersion(kView, name, "now a file", kLocalTime, &v), 0);
    const auto [result, log] = Dispatch(EventOf("/" + name, v));
    EXPECT_EQ(result, 0) << log;
    EXPECT_EQ(ReadFileBytes(root_ + "/" + name), "now a file");
    std::vector<std::string> kept;
    for (const auto& item : fs::directory_iterator(root_)) {
      const std::string entry = item.path().filename().string();
      if (entry.rfind(name, 0) == 0 && entry.find("Conflict") != std::string::npos) kept.push_back(entry);
    }
    ASSERT_EQ(kept.size(), 1u) << log;
    EXPECT_EQ(ReadFileBytes(root_ + "/" + kept[0] + "/unsynced.txt"), "never uploaded");
    EXPECT_EQ(Record("/" + name).syncID, v.sync_id);
  }
}

// A local file that already holds the server's content is not
// transferred: it takes the server's time and its row is committed.
TEST_F(DownloadV0StandinTest, LocalFileWithTheServersContentIsOnlyCommitted) {
  ServeAtBuild(3111);
  const std::string content(200000, 'c');
  nas::FileVersion v;
  ASSERT_EQ(server_->storage().PutVersion(kView, "same.bin", content, kLocalTime, &v), 0);
  WriteFileBytes(root_ + "/same.bin", content);
  SetTime(root_ + "/same.bin", kOldTime);
  const uint64_t before = FileBytesSent();
  const auto [result, log] = Dispatch(EventOf("/same.bin", v));
  EXPECT_EQ(result, 0) << log;
  EXPECT_EQ(FileBytesSent(), before) << "no byte of the file was sent";
  EXPECT_NE(log.find("Prepare download from loacl successfully."), std::string::npos) << log;
  EXPECT_EQ(File(ustring(root_ + "/same.bin")).GetLastModifiedTime(), kLocalTime);
  const DBFileInfo row = Record("/same.bin");
  EXPECT_EQ(row.syncID, v.sync_id);
  EXPECT_EQ(row.fileSize, content.size());
  EXPECT_EQ(row.fileModTime, kLocalTime);
}

}  // namespace
