/*
 * Drives single steps of the upload handler against a real event database and real files in a
 * temporary folder, without going through Handle or a server. Replies are PObjects filled in by
 * hand and refusals are plain codes. Each test writes a local file, calls Prepare to put an event
 * for that path into a new context, calls one or more handler steps, then checks the results in
 * the database, on disk or in the request. Steps share state through the context and the database,
 * so a row committed in one round is what the next Prepare loads.
 */
#include "client/core/handlers/upload-local-handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/helpers/pobject-helper.h"
#include "client/event/file-event.h"
#include "lib/platform/child-process.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;

// The unnamed stream is destroyed at the end of the statement, which flushes and closes it, so the
// bytes can be read as soon as this returns. An existing file is truncated first.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Repeatable bytes from a linear congruential generator: the same size and seed give the same
// content. The top byte of the state is taken because the low bits of such a generator modulo 2^32
// repeat after short periods. Unsigned arithmetic makes the overflow well defined.
std::string Content(size_t size, char seed) {
  std::string out(size, '\0');
  uint32_t x = static_cast<unsigned char>(seed) * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

class UploadLocalHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = new FileEventDB();
    ASSERT_EQ(db_->initialize(ustring(dir_.path() + "/config/db/event-db.sqlite")), 0);
    entry_.sess_id = 7;
    entry_.local_path = ustring(dir_.path() + "/local");
    entry_.remote_path = "/share";
    entry_.config_path = ustring(dir_.path() + "/config");
    entry_.working_dir = ustring(dir_.path() + "/local/.QuillmarWorkingDirectory");
    entry_.event_db = db_;
    // Creating the working folder also creates its parent, the local root, which the tests write
    // into without creating it themselves.
    fs::create_directories(entry_.working_dir.str());
    fs::create_directories(dir_.path() + "/config/db/sign");
  }

  // Starts a new round for the one handler_ the fixture holds. Tests that change entry_ do so
  // before this call, since the entry is handed to the context here. `path` starts with a slash
  // and is relative to the local root, the same form Local takes.
  void Prepare(const std::string& path) {
    auto* event = new FileModifyEvent(ustring(path));
    event->SetSession(entry_.sess_id);
    event->SetSource(EventBase::SOURCE_LOCAL);
    event->SetFileType(SFT_REGULAR_FILE);
    context_ = std::make_unique<EventContext>();
    context_->SetEvent(EventHandle(event));
    context_->SetEntry(entry_);
    context_->SetConnection(Connection());
    context_->Update();
    context_->SetAbortFlag(&abort_);
    handler_.SetContext(*context_);
  }

  std::string Local(const std::string& path) { return entry_.local_path.str() + path; }

  // Declared first and so destroyed last, after entry_, whose database file lies inside this
  // folder.
  larkspan::testing::TempDir dir_{"upload-handler"};
  FileEventDB* db_ = nullptr;  // owned by entry_
  Registry::Entry entry_;
  // The context holds a pointer to this flag, so it is declared before context_ in order to
  // outlive it.
  std::atomic<int> abort_{0};
  std::unique_ptr<EventContext> context_;
  UploadLocalHandler handler_;
};

// The first version goes whole; once committed with its signature, a small
// change goes as a delta that rdiff applies to the old version; content
// unchanged refers to the stored version and sends nothing.
TEST_F(UploadLocalHandlerTest, FileBlockIsWholeThenDeltaThenRefer) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  const std::string old_bytes = Content(300000, 'a');
  Write(Local("/f.bin"), old_bytes);
  Prepare("/f.bin");
  const ustring sig1 = ustring(dir_.path() + "/config/db/sign/up1");
  PObject request;
  request["file_type"] = "file";
  ASSERT_EQ(handler_.PrepareFileBlock(request, sig1), 0);
  EXPECT_FALSE(request["file"]["refer"].asBool());
  EXPECT_FALSE(request["file"]["is_delta"].asBool());
  EXPECT_EQ(request["file"]["data"].asBinary().path.str(), Local("/f.bin"));
  EXPECT_EQ(request["file"]["real_size"].asUInt64(), old_bytes.size());
  EXPECT_EQ(request["file"]["hash"].asString().str().size(), 32u);

  PObject response;
  response["sync_id"] = static_cast<uint64_t>(5);
  response["max_id"] = static_cast<uint64_t>(5);
  response["file_type"] = "file";
  request["mtime"]["refer"] = false;
  request["mtime"]["mtime"] = static_cast<uint64_t>(1);
  ASSERT_EQ(handler_.CommitDatabase(request, response, DBFileInfo(), sig1), 0);

  // A change of 1 KiB in the middle.
  std::string new_bytes = old_bytes;
  // XOR with a nonzero value changes each of the 1024 bytes while the file keeps its length of
  // 300000.
  for (size_t i = 150000; i < 151024; ++i) new_bytes[i] = static_cast<char>(new_bytes[i] ^ 0x5a);
  Write(Local("/f.bin"), new_bytes);
  // Both writes can fall within the same second and the size is unchanged, so the time is moved by
  // hand to make it differ for certain.
  fs::last_write_time(Local("/f.bin"), fs::last_write_time(Local("/f.bin")) + std::chrono::seconds(10));
  Prepare("/f.bin");
  // A delta needs a committed version, so this first makes sure that Prepare loaded the row
  // written by CommitDatabase above.
  ASSERT_NE(context_->GetDatabaseInfo().syncID, 0u);
  PObject second;
  second["file_type"] = "file";
  ASSERT_EQ(handler_.PrepareFileBlock(second, ustring(dir_.path() + "/config/db/sign/up2")), 0);
  ASSERT_TRUE(second["file"]["is_delta"].asBool());
  const std::string delta = second["file"]["data"].asBinary().path.str();
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  EXPECT_TRUE(delta.rfind(entry_.working_dir.str() + "/", 0) == 0) << delta;
  // real_size counts the bytes that travel, size those of the resulting file. For the whole upload
  // real_size was 300000; here only the blocks around the changed 1 KiB need literal data, so it
  // must stay under 20000.
  EXPECT_LT(second["file"]["real_size"].asUInt64(), 20000u);
  EXPECT_EQ(second["file"]["size"].asUInt64(), new_bytes.size());
  // The local file already holds the new bytes, so the old version is written out again as the
  // base the delta is applied to.
  const std::string base = dir_.path("base"), out = dir_.path("out");
  Write(base, old_bytes);
  const std::string cmd = "rdiff patch '" + base + "' '" + delta + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(larkspan::testing::ReadFileBytes(out), new_bytes);

  // Releasing the request removes the delta, never the user's file.
  PObjectHelper::ClearPObject(second, context_->GetWorkingDirectory());
  EXPECT_FALSE(fs::exists(delta));
  EXPECT_TRUE(fs::exists(Local("/f.bin")));

  // Same content as the stored version under a new time: refer.
  Write(Local("/f.bin"), old_bytes);
  fs::last_write_time(Local("/f.bin"), fs::last_write_time(Local("/f.bin")) + std::chrono::seconds(20));
  // The second version was never committed, so the loaded row still describes the first one, whose
  // bytes the file now holds again.
  Prepare("/f.bin");
  PObject third;
  third["file_type"] = "file";
  ASSERT_EQ(handler_.PrepareFileBlock(third, ustring(dir_.path() + "/config/db/sign/up3")), 0);
  EXPECT_TRUE(third["file"]["refer"].asBool());
  EXPECT_FALSE(third["file"].hasMember("data"));
}

// The upload reply's access list and share privileges are recorded with
// the item (read back from the task's database file with sqlite3), so that
// later privilege checks judge it by them.
TEST_F(UploadLocalHandlerTest, CommitRecordsTheReplysAccessListAndSharePrivileges) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Write(Local("/shared.txt"), "x");
  Prepare("/shared.txt");
  PObject request;
  request["file_type"] = "file";
  request["mtime"]["refer"] = false;
  request["mtime"]["mtime"] = static_cast<uint64_t>(1);
  PObject response;
  response["sync_id"] = static_cast<uint64_t>(9);
  response["max_id"] = static_cast<uint64_t>(9);
  response["file_type"] = "file";
  response["quillmar_acl"]["acl"] = "user:alice:allow:rw";
  response["quillmar_acl"]["hash"] = "acl-hash-1";
  response["share_priv"]["disabled"] = true;
  response["share_priv"]["deny_list"] = "mallory";
  response["share_priv"]["ro_list"] = "bob";
  response["share_priv"]["rw_list"] = "alice";
  response["share_priv"]["hash"] = "priv-hash-1";
  ASSERT_EQ(handler_.CommitDatabase(request, response, DBFileInfo(), ustring()), 0);
  platform::ProgramResult r;
  // A separate process reads the columns, so the values must have reached the database file and
  // not just the handler's memory. The boolean `disabled` comes back as 1.
  ASSERT_EQ(platform::RunProgram({"sqlite3", "-separator", "|", dir_.path() + "/config/db/event-db.sqlite",
                                  "SELECT serverAclAttribute, serverAclHash, serverSharePrivDisabled, "
                                  "serverSharePrivDenyList, serverSharePrivRoList, serverSharePrivRwList, "
                                  "serverSharePrivHash FROM event_table WHERE path = '/shared.txt'"},
                                 "", &r),
            0);
  EXPECT_EQ(r.out, "user:alice:allow:rw|acl-hash-1|1|mallory|bob|alice|priv-hash-1\n") << r.err;
}

// Runs each refusal code against a path that has both a row and a local file. row_kept tells
// whether the row survives: 0x9001 and 0x6002 drop it, the others leave it. The local file must
// survive every code.
TEST_F(UploadLocalHandlerTest, ServerRefusalsMapToOutcomes) {
  struct Case {
    uint32_t code;
    int result;
    bool row_kept;
    bool filtered;
  };
  const Case cases[] = {
      {0x9001, -1, false, false}, {0x6002, -1, false, false}, {0x9002, 0, true, false},
      {0x6001, 0, true, false},   {0x9006, -1, true, false},  {0xb002, -1, true, false},
      {0x9004, -27, true, true},  {0x9005, -32, true, true},  {0x7000, -1, true, false},
  };
  Write(Local("/g.txt"), "hello");
  for (const Case& c : cases) {
    // The trace prints the code in decimal, so a failure for 0x9001 shows 36865.
    SCOPED_TRACE(c.code);
    Prepare("/g.txt");
    DBFileInfo row;
    row.path = "/g.txt";
    row.syncID = 9;
    row.maxSyncID = 9;
    row.fileType = DBFileInfo::FT_REGULAR_FILE;
    row.isExist = 1;
    // The row is stored anew in each round because an earlier code may have removed it.
    ASSERT_EQ(context_->UpdateDatabaseInfo(row), 0);
    EXPECT_EQ(handler_.HandleUploadResponseError(c.code), c.result);
    DBFileInfo read;
    // A row that is still found but has a syncID of 0 counts as dropped, just like a missing one.
    EXPECT_EQ(db_->getEventInfo(ustring("/g.txt"), read) == 1 && read.syncID != 0, c.row_kept);
    EXPECT_TRUE(fs::exists(Local("/g.txt")));
  }
}

// Several refusals share the result -1, so the error action is checked as well: ACTION_DONE shows
// that the event ends here.
TEST_F(UploadLocalHandlerTest, ConflictWithoutRenameDropsTheEventAndKeepsTheName) {
  entry_.rename_conflict = false;
  Write(Local("/h.txt"), "x");
  Prepare("/h.txt");
  EXPECT_EQ(handler_.HandleUploadResponseError(0x6003), -1);
  EXPECT_EQ(context_->GetErrorAction(), ACTION_DONE);
  EXPECT_TRUE(fs::exists(Local("/h.txt")));
}

TEST_F(UploadLocalHandlerTest, TrailingDotOrSpaceRenamesBeforeSending) {
  struct Case {
    const char* name;
    int result;
    const char* renamed;
  };
  // The unchanged name comes last: after two renames through the same handler it must still yield
  // 1, so a rename's outcome may not carry over to the next event.
  for (const Case& c : {Case{"/a.", 0, "/a"}, Case{"/b ", 0, "/b"}, Case{"/c.txt", 1, "/c.txt"}}) {
    SCOPED_TRACE(c.name);
    Write(Local(c.name), "x");
    Prepare(c.name);
    EXPECT_EQ(handler_.CheckAndHandleBaseNameConflict(), c.result);
    EXPECT_TRUE(fs::exists(Local(c.renamed)));
  }
}

// The task's data folder (its database and signatures) on a full volume:
// preparing the file block and committing the row fail as the local disk
// being full, which the GUI is told of, not as a generic failure it never
// hears of; once space is freed both succeed.
TEST_F(UploadLocalHandlerTest, AFullDataFolderIsALocalDiskFullError) {
  platform::testing::PrivateTmpfs volume;
  // Without root the first operand ends the test and no mount is tried. The volume holds 1 MiB.
  if (geteuid() != 0 || !volume.Mount(dir_.path(), 1u << 20)) {
    GTEST_SKIP() << "cannot mount a private tmpfs (needs root and a mount namespace of its own)";
  }
  auto* db = new FileEventDB();
  ASSERT_EQ(db->initialize(ustring(volume.path() + "/db/event-db.sqlite")), 0);
  entry_.event_db = db;
  Write(Local("/f.bin"), Content(300000, 'f'));
  Prepare("/f.bin");
  // Asking for 2 MiB on a 1 MiB volume makes head run out of space; its failure is expected and
  // its status ignored.
  const std::string filler = volume.path() + "/filler";
  (void)std::system(("head -c 2M /dev/zero > '" + filler + "' 2>/dev/null").c_str());
  // The database takes what its pages still hold.
  bool full = false;
  // Each row carries a path of over 3000 bytes, so the free room left inside the database file is
  // soon used up. 2000 rows would need about 6 MB, far more than the volume, so the loop reaches a
  // failing write before its bound.
  for (int i = 0; i < 2000 && !full; ++i) {
    DBFileInfo row;
    row.path = "/" + std::to_string(i) + std::string(3000, 'x');
    row.syncID = 100 + i;
    row.fileType = DBFileInfo::FT_REGULAR_FILE;
    full = db->setEventInfo(row) != 0;
  }
  ASSERT_TRUE(full);
  const ustring signature(volume.path() + "/up1");
  PObject request;
  request["file_type"] = "file";
  EXPECT_EQ(handler_.PrepareFileBlock(request, signature), ERR_LOCAL_DISKFULL);
  // Built by hand, because the failed PrepareFileBlock above leaves no request to commit.
  PObject commit;
  commit["file_type"] = "file";
  commit["file"]["size"] = static_cast<uint64_t>(300000);
  commit["file"]["hash"] = "0123456789abcdef0123456789abcdef";
  PObject response;
  response["sync_id"] = static_cast<uint64_t>(5);
  response["max_id"] = static_cast<uint64_t>(5);
  response["file_type"] = "file";
  EXPECT_LT(handler_.CommitDatabase(commit, response, DBFileInfo(), ustring()), 0);
  // Must be asked while the volume is still full: CommitDatabase itself reports only a negative
  // value, and the cause is found afterwards.
  EXPECT_EQ(handler_.CommitFailureCode(), ERR_LOCAL_DISKFULL);

  ASSERT_EQ(unlink(filler.c_str()), 0);
  PObject again;
  again["file_type"] = "file";
  // Uses the same signature path as the failed attempt, so whatever that attempt left behind must
  // not block a retry.
  EXPECT_EQ(handler_.PrepareFileBlock(again, signature), 0);
  EXPECT_EQ(handler_.CommitDatabase(commit, response, DBFileInfo(), ustring()), 0);
}

}  // namespace
