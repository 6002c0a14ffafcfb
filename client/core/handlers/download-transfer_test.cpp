// The download handler's transfer against the stand-in NAS over TLS on
// loopback: whole files and rdiff patches (with the kept signature checked
// against rdiff), local copies that need no transfer, a transfer cut and
// resumed, a saved transfer dropped for a newer version, a corrupt patch
// given up on, a folder that cannot be made and a full volume. Contents
// reach the stand-in by nas-client; the server events are pushed
// in-process and run through the worker pipeline.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/handlers/download-remote-handler.h"
#include "client/core/registry.h"
#include "client/core/resume-mgr.h"
#include "client/core/settings.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/core/ui-ipc.h"
#include "client/event/file-event.h"
#include "client/testing/engine-harness.h"
#include "client/testing/gui-messages.h"
#include "lib/platform/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/testing/peers.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

constexpr uint64_t kView = 1;  // alice's home on the stand-in

std::string Bytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `dir` (none when it is missing).
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
  return names;
}

class DownloadTransferTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7411;
  static constexpr uint64_t kConn = kConnId;

  // The "file"."offset" of every "resume_download" the stand-in got.
  void RegisterActions(nas::NasServer& server) override {
    const nas::Action* original = server.FindAction("resume_download");
    ASSERT_NE(original, nullptr);
    nas::Action wrapped = *original;
    wrapped.run = [this, run = original->run](const nas::ActionContext& ctx, const PObject& request, PObject* reply,
                                              std::string* reason) {
      {
        std::lock_guard<std::mutex> guard(mu_);
        offsets_.push_back(request["file"]["offset"].asUInt64());
        sessions_.push_back(request["session"].asString().str());
      }
      return run(ctx, request, reply, reason);
    };
    server.RegisterAction("resume_download", wrapped);
  }

  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    StandinTest::SetUp();
    ResumeTransMgr::GetInstance().Clear();
    Relink();
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([](Registry::Entry& e) {
      e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
      e.config_path = e.local_path + "/../config";
      e.remote_path = "/";
      e.view_id = kView;
    });
    root_ = task_->entry().local_path.str();
    working_ = task_->entry().working_dir.str();
    fs::create_directories(working_);
    fs::create_directories(task_->entry().config_path.str() + "/db/sign");
    ASSERT_EQ(task_->db().updateConfigStrByKey("is_admin", "1"), 0);
  }

  void TearDown() override {
    ResumeTransMgr::GetInstance().Clear();
    task_.reset();
    StandinTest::TearDown();
  }

  std::string Local(const std::string& path) const { return root_ + path; }

  // A cut connection makes the engine search its route again: the route
  // is set up anew, as the next search would find it.
  void Relink() {
    Connection conn;
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(kConn, 4421), &conn), 0);
  }

  // Uploads `bytes` as `remote` with nas-client; the newest version.
  nas::FileVersion Upload(const std::string& remote, const std::string& bytes) {
    const std::string staged = dir_.path("upload-" + std::to_string(++uploads_));
    WriteFile(staged, bytes);
    platform::ProgramResult r;
    EXPECT_EQ(platform::RunProgram({"env", "LARKSPAN_PASSWORD=wonder", LARKSPAN_BINARY_DIR "/bin/nas-client", "--host",
                                    "127.0.0.1", "--port", std::to_string(server_->port()), "--user", "alice",
                                    "--ca", server_->cert_path(), "upload", staged, remote},
                                   "", &r),
              0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    nas::FileVersion v;
    EXPECT_EQ(server_->storage().Latest(kView, remote.substr(1), &v), 0);
    return v;
  }

  // A server event for the version `v` of `path`.
  static EventHandle EventOf(const std::string& path, const nas::FileVersion& v, bool modify = false) {
    FileEvent* event = modify ? static_cast<FileEvent*>(new FileModifyEvent(ustring(path)))
                              : static_cast<FileEvent*>(new FileAddEvent(ustring(path)));
    event->SetSyncId(v.sync_id);
    event->SetMaxSyncId(v.max_id);
    event->SetFileSize(v.size);
    event->SetFileHash(ustring(v.md4));
    event->SetFileMTime(v.mtime);
    return FileEventOf(event, kTask, true, v.is_dir() ? SFT_DIRECTORY : SFT_REGULAR_FILE);
  }

  struct Outcome {
    int result = 0;
    ErrorAction action = ACTION_DEFAULT;
    int32_t error_count = 0;
  };
  // Runs `event` through the pipeline with the download handler as its
  // main handler; the handler's result and action are recorded and the
  // event is finished (no redo delay in the tests).
  Outcome Run(const EventHandle& event, int32_t error_count = 0) {
    static_cast<FileEvent*>(event.Get())->SetErrorCount(error_count);
    Outcome out;
    EXPECT_EQ(task_->pool()->PushEvent(event), 1);
    (void)RunOnce(task_->pool(), Always([&out](EventHandler& base) {
      DownloadRemoteHandler handler;
      handler.SetContext(base.GetContext());
      out.result = handler.Handle();
      out.action = base.GetContext().GetErrorAction();
      out.error_count = EventContext::AsFileEvent(base.GetContext().GetEvent())->GetErrorCount();
      base.GetContext().SetErrorAction(ACTION_DONE);
      return 0;
    }));
    return out;
  }

  // Runs `event` through the pipeline's own dispatch table; the main
  // handler's result.
  int Dispatch(const EventHandle& event) {
    EXPECT_EQ(task_->pool()->PushEvent(event), 1);
    const auto run = RunOnce(task_->pool());
    return run->context->GetError();
  }

  uint64_t FileBytes(const std::string& action) { return Counts().file_bytes_by_action[action]; }
  uint64_t AllFileBytes() { return FileBytes("download") + FileBytes("resume_download"); }

  DBFileInfo Record(const std::string& path) {
    DBFileInfo info;
    EXPECT_EQ(task_->db().getEventInfo(ustring(path), info), 1) << path;
    return info;
  }
  bool HasRecord(const std::string& path) {
    DBFileInfo info;
    return task_->db().getEventInfo(ustring(path), info) == 1;
  }
  std::vector<uint64_t> Offsets() {
    std::lock_guard<std::mutex> guard(mu_);
    return offsets_;
  }
  std::vector<std::string> Sessions() {
    std::lock_guard<std::mutex> guard(mu_);
    return sessions_;
  }
  // Files in the working folder, the recycle folder aside.
  std::vector<std::string> WorkingFiles() {
    std::vector<std::string> names;
    for (const std::string& name : Names(working_)) {
      if (name != EventContext::RECYCLE_BIN) names.push_back(name);
    }
    return names;
  }
  ustring Token(const std::string& path) {
    return ResumeTransMgr::GenToken(kTask, ustring(path), ustring("Download"));
  }

  // The signature kept in the row of `path` is the one rdiff makes of the
  // local file with the block length for its size.
  void ExpectRdiffsSignature(const std::string& path) {
    const DBFileInfo row = Record(path);
    ASSERT_FALSE(row.signaturePath.empty()) << path;
    const std::string kept = row.signaturePath.str();
    ASSERT_TRUE(fs::exists(kept)) << kept;
    const std::string ours = dir_.path("rdiff-" + std::to_string(++signatures_) + ".sig");
    const uint32_t block = FileReader::getSuggestedBlockSize(fs::file_size(Local(path)));
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram({"rdiff", "-H", "md4", "-R", "rollsum", "-b", std::to_string(block), "-S", "8",
                                    "signature", Local(path), ours, "--force"},
                                   "", &r),
              0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(ReadFile(kept) == ReadFile(ours)) << path;
  }

  std::unique_ptr<ResumedTask> task_;
  int signatures_ = 0;
  std::string root_;
  std::string working_;
  int uploads_ = 0;
  std::mutex mu_;
  std::vector<uint64_t> offsets_;      // guarded by mu_
  std::vector<std::string> sessions_;  // guarded by mu_
};

// The first version arrives whole; the next as an rdiff patch against the
// local file, rebuilt byte for byte, and the signature kept for it is the
// one rdiff makes of the new content.
TEST_F(DownloadTransferTest, WholeThenPatchAndTheKeptSignatureIsRdiffs) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  const std::string first = Bytes(700000, 1);
  const nas::FileVersion v1 = Upload("/docs/f.bin", first);
  // The dispatcher's handler for a server add on this build.
  ASSERT_EQ(Dispatch(EventOf("/docs/f.bin", v1)), 0);
  EXPECT_EQ(ReadFile(Local("/docs/f.bin")), first);
  EXPECT_EQ(FileBytes("resume_download"), first.size()) << "sent whole";
  EXPECT_EQ(Record("/docs/f.bin").syncID, v1.sync_id);

  std::string second = first;
  for (size_t i = 300000; i < 302000; ++i) second[i] = static_cast<char>(second[i] ^ 0x5a);
  const nas::FileVersion v2 = Upload("/docs/f.bin", second);
  Faults("download_delta=rdiff\n");
  const uint64_t before = FileBytes("resume_download");
  ASSERT_EQ(Dispatch(EventOf("/docs/f.bin", v2, true)), 0);
  EXPECT_EQ(ReadFile(Local("/docs/f.bin")), second);
  EXPECT_LT(FileBytes("resume_download") - before, second.size() / 10) << "a patch, not the whole file";
  const DBFileInfo row = Record("/docs/f.bin");
  EXPECT_EQ(row.syncID, v2.sync_id);
  ASSERT_FALSE(row.signaturePath.empty());
  const std::string kept = row.signaturePath.str();
  ASSERT_TRUE(fs::exists(kept)) << kept;

  const std::string ours = dir_.path("rdiff.sig");
  const uint32_t block = FileReader::getSuggestedBlockSize(second.size());
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"rdiff", "-H", "md4", "-R", "rollsum", "-b", std::to_string(block), "-S", "8",
                                  "signature", Local("/docs/f.bin"), ours, "--force"},
                                 "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(kept), ReadFile(ours));
  EXPECT_TRUE(WorkingFiles().empty()) << "no received file or patch result left behind";
}

// A whole file is verified and signed as it arrives: the row takes the
// server's checksum and rdiff's signature of the content, for files of one
// block, of several blocks and of several of the receive's pieces (which
// end anywhere in a block of the last one).
TEST_F(DownloadTransferTest, WholeFilesKeepRdiffsSignature) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  struct Case {
    const char* path;
    size_t size;
  };
  const Case cases[] = {
      {"/one-block.bin", 100},
      {"/blocks.bin", 300001},
      {"/pieces.bin", (20 << 20) + 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string content = Bytes(c.size, static_cast<uint32_t>(c.size));
    const nas::FileVersion v = Upload(c.path, content);
    ASSERT_EQ(Dispatch(EventOf(c.path, v)), 0);
    EXPECT_TRUE(ReadFile(Local(c.path)) == content);
    EXPECT_EQ(Record(c.path).fileCheckSum.str(), v.md4);
    ExpectRdiffsSignature(c.path);
  }
  EXPECT_TRUE(WorkingFiles().empty()) << "no received file or signature left behind";
}

// Content the machine already holds, in the recycle folder or in another
// file of the task, is copied locally: nothing is transferred. A source
// whose content no longer has the checksum is not used, and the recycle
// folder is asked before the task's files.
TEST_F(DownloadTransferTest, LocalCopiesNeedNoTransfer) {
  const std::string content = Bytes(200000, 2);
  const nas::FileVersion a = Upload("/a.bin", content);
  const nas::FileVersion b = Upload("/b.bin", content);
  const nas::FileVersion c = Upload("/c.bin", content);

  // A task file recorded with the checksum but changed since: the server
  // is asked.
  WriteFile(Local("/other.bin"), Bytes(200000, 3));
  DBFileInfo other;
  other.isExist = 1;
  other.path = "/other.bin";
  other.syncID = 1;
  other.maxSyncID = 1;
  other.fileType = DBFileInfo::FT_REGULAR_FILE;
  other.fileSize = content.size();
  other.fileCheckSum = ustring(a.md4);
  ASSERT_EQ(task_->db().setEventInfo(other), 0);
  uint64_t before = AllFileBytes();
  ASSERT_EQ(Run(EventOf("/a.bin", a)).result, 0);
  EXPECT_EQ(ReadFile(Local("/a.bin")), content);
  EXPECT_EQ(AllFileBytes() - before, content.size());

  // Every task file with the checksum changed, a kept copy in the recycle
  // folder: taken from there (asking the task's files first would have
  // found a changed one and gone to the server).
  WriteFile(Local("/a.bin"), Bytes(200000, 4));
  const std::string recycle = working_ + "/" + EventContext::RECYCLE_BIN;
  WriteFile(recycle + "/kept1", content);
  ASSERT_GE(task_->db().addFileToRecycleBin(ustring("kept1"), ustring("/gone.bin"), content.size(), ustring(b.md4),
                                            ustring()),
            0);
  before = AllFileBytes();
  ASSERT_EQ(Run(EventOf("/b.bin", b)).result, 0);
  EXPECT_EQ(ReadFile(Local("/b.bin")), content);
  EXPECT_EQ(AllFileBytes(), before) << "copied from the recycle folder";
  EXPECT_TRUE(fs::exists(recycle + "/kept1")) << "the kept copy stays";

  // No recycle copy; the task's files hold the content again.
  ASSERT_EQ(task_->db().resetRecycleBin(), 0);
  WriteFile(Local("/a.bin"), content);
  WriteFile(Local("/other.bin"), content);
  ASSERT_EQ(Run(EventOf("/c.bin", c)).result, 0);
  EXPECT_EQ(ReadFile(Local("/c.bin")), content);
  EXPECT_EQ(AllFileBytes(), before) << "copied from a task file";
  EXPECT_TRUE(WorkingFiles().empty());
}

// A transfer cut at 40% is saved with what arrived; the next event of the
// path asks from the bytes received, with the current session, and only
// the rest is sent.
TEST_F(DownloadTransferTest, CutTransferResumesFromTheBytesReceived) {
  const std::string content = Bytes(2000000, 5);
  const nas::FileVersion v = Upload("/big.bin", content);
  Faults("drop_after_bytes.resume_download=" + std::to_string(content.size() * 4 / 10) + "\n");
  const Outcome cut = Run(EventOf("/big.bin", v));
  EXPECT_EQ(cut.result, ERR_IO);
  EXPECT_FALSE(fs::exists(Local("/big.bin")));
  ASSERT_TRUE(ResumeTransMgr::GetInstance().HasToken(Token("/big.bin")));
  const std::vector<std::string> partial = WorkingFiles();
  ASSERT_EQ(partial.size(), 1u) << "the partly received file is kept";
  const uint64_t received = fs::file_size(working_ + "/" + partial[0]);
  EXPECT_GT(received, content.size() / 4);
  EXPECT_LT(received, content.size() / 2);
  EXPECT_EQ(ReadFile(working_ + "/" + partial[0]), content.substr(0, received));

  Faults("");
  Relink();
  const uint64_t before = FileBytes("resume_download");
  ASSERT_EQ(Run(EventOf("/big.bin", v)).result, 0);
  EXPECT_EQ(ReadFile(Local("/big.bin")), content);
  ASSERT_EQ(Offsets().size(), 2u);
  EXPECT_EQ(Offsets()[0], 0u);
  EXPECT_EQ(Offsets()[1], received);
  EXPECT_EQ(Sessions()[1], session_);
  EXPECT_EQ(FileBytes("resume_download") - before, content.size() - received);
  EXPECT_FALSE(ResumeTransMgr::GetInstance().HasToken(Token("/big.bin")));
  EXPECT_TRUE(WorkingFiles().empty());
  // Received in two parts, the file is still verified and signed whole.
  EXPECT_EQ(Record("/big.bin").fileCheckSum.str(), v.md4);
  if (ProgramOnPath("rdiff")) ExpectRdiffsSignature("/big.bin");
}

// A partial file that changed while the transfer was saved (here: lost
// its tail) is not written on: the transfer starts over.
TEST_F(DownloadTransferTest, ChangedPartialFileStartsOver) {
  const std::string content = Bytes(1500000, 11);
  const nas::FileVersion v = Upload("/t.bin", content);
  Faults("drop_after_bytes.resume_download=700000\n");
  EXPECT_EQ(Run(EventOf("/t.bin", v)).result, ERR_IO);
  const std::vector<std::string> partial = WorkingFiles();
  ASSERT_EQ(partial.size(), 1u);
  fs::resize_file(working_ + "/" + partial[0], 1000);

  Faults("");
  Relink();
  ASSERT_EQ(Run(EventOf("/t.bin", v)).result, 0);
  EXPECT_EQ(ReadFile(Local("/t.bin")), content);
  ASSERT_EQ(Offsets().size(), 2u);
  EXPECT_EQ(Offsets()[1], 0u);
  EXPECT_TRUE(WorkingFiles().empty());
}

// A saved transfer serves only its own version: a newer version's event
// drops it with its file and downloads the newer content from the start.
TEST_F(DownloadTransferTest, SavedTransferIsDroppedForANewerVersion) {
  const std::string old_content = Bytes(1500000, 6);
  const nas::FileVersion v1 = Upload("/v.bin", old_content);
  Faults("drop_after_bytes.resume_download=600000\n");
  EXPECT_EQ(Run(EventOf("/v.bin", v1)).result, ERR_IO);
  ASSERT_TRUE(ResumeTransMgr::GetInstance().HasToken(Token("/v.bin")));
  ASSERT_EQ(WorkingFiles().size(), 1u);

  Faults("");
  Relink();
  const std::string new_content = Bytes(1400000, 7);
  const nas::FileVersion v2 = Upload("/v.bin", new_content);
  ASSERT_EQ(Run(EventOf("/v.bin", v2, true)).result, 0);
  EXPECT_EQ(ReadFile(Local("/v.bin")), new_content);
  EXPECT_EQ(Record("/v.bin").syncID, v2.sync_id);
  ASSERT_EQ(Offsets().size(), 2u);
  EXPECT_EQ(Offsets()[1], 0u) << "started over";
  EXPECT_TRUE(WorkingFiles().empty()) << "the old partial file went with its transfer";
}

// A patch that does not rebuild the server's content on an unchanged local
// file counts against the event; the fourth failure gives the event up and
// tells the GUI.
TEST_F(DownloadTransferTest, CorruptPatchIsGivenUpOnTheFourthFailure) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  EngineHarness gui(dir_.path());
  const int port = gui.StartGui();
  ASSERT_GT(port, 0);
  const std::string conf = dir_.path("engine.conf");
  std::ofstream(conf) << "ui_port=" << port << "\nsupport_snapshot=false\n";
  ASSERT_EQ(Settings::getInstance().loadConfigSettings(conf), 0);

  const std::string first = Bytes(400000, 8);
  const nas::FileVersion v1 = Upload("/p.bin", first);
  ASSERT_EQ(Run(EventOf("/p.bin", v1)).result, 0);
  std::string second = first;
  second.replace(100000, 5000, Bytes(5000, 9));
  const nas::FileVersion v2 = Upload("/p.bin", second);

  // The stand-in keeps the patch it made; one byte of it is flipped.
  const std::string patch = dir_.path("deltas/" + std::to_string(v1.blob_id) + "-" + std::to_string(v2.blob_id) +
                                      ".delta");
  const std::string old_blob = dir_.path("old.bin"), sig = dir_.path("old.sig");
  WriteFile(old_blob, first);
  WriteFile(dir_.path("new.bin"), second);
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"rdiff", "signature", old_blob, sig, "--force"}, "", &r), 0);
  fs::create_directories(dir_.path("deltas"));
  ASSERT_EQ(platform::RunProgram({"rdiff", "delta", sig, dir_.path("new.bin"), patch, "--force"}, "", &r), 0);
  std::string bytes = ReadFile(patch);
  ASSERT_GT(bytes.size(), 5000u);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  WriteFile(patch, bytes);
  Faults("download_delta=rdiff\n");

  // The error policy counts each failed try with the event (it is not in
  // this chain); the handler leaves the count to it.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    const Outcome o = Run(EventOf("/p.bin", v2, true), attempt - 1);
    EXPECT_EQ(o.result, ERR_SYS);
    EXPECT_EQ(o.error_count, attempt - 1);
    EXPECT_EQ(o.action, attempt < 4 ? ACTION_DEFAULT : ACTION_DONE);
    EXPECT_EQ(ReadFile(Local("/p.bin")), first) << "the local file is untouched";
    EXPECT_EQ(Record("/p.bin").syncID, v1.sync_id);
  }
  EXPECT_TRUE(WorkingFiles().empty());
  bool told = false;
  for (PObject message = NextGuiMessage(gui); !message.isNull(); message = NextGuiMessage(gui)) {
    if (message["notify"].asString() == "error" && message["session_id"].asUInt64() == kTask) {
      told = true;
      break;
    }
  }
  EXPECT_TRUE(told) << "the GUI heard of the given-up event";
}

// A folder that cannot be made is not recorded: a record would make the
// next rescan remove the folder on the server.
TEST_F(DownloadTransferTest, FolderThatCannotBeMadeCommitsNothing) {
  uint64_t node_id = 0;
  ASSERT_EQ(server_->storage().MakeFolder(kView, "blocked", &node_id), 0);
  ASSERT_EQ(server_->storage().MakeFolder(kView, "blocked/sub", &node_id), 0);
  nas::FileVersion dir;
  ASSERT_EQ(server_->storage().Latest(kView, "blocked/sub", &dir), 0);
  WriteFile(Local("/blocked"), "a file where the folder's parent should be");
  const Outcome o = Run(EventOf("/blocked/sub", dir));
  EXPECT_EQ(o.result, ERR_SYS);
  EXPECT_FALSE(HasRecord("/blocked/sub"));
  EXPECT_TRUE(fs::is_regular_file(Local("/blocked")));
}

// A server folder with content, its items pushed as the server's events
// (folders before what they hold), converges: the task folder equals the
// stand-in's export.
TEST_F(DownloadTransferTest, ServerFolderWithContentConverges) {
  (void)Upload("/docs/a.txt", "alpha");
  (void)Upload("/docs/deep/b.bin", Bytes(300000, 12));
  (void)Upload("/docs/deep/b.bin", Bytes(310000, 13));
  (void)Upload("/c.txt", "");
  uint64_t node_id = 0;
  ASSERT_EQ(server_->storage().MakeFolder(kView, "empty", &node_id), 0);
  std::vector<nas::FileVersion> items;
  ASSERT_EQ(server_->storage().ListLatest(kView, "", false, &items), 0);
  ASSERT_GE(items.size(), 6u);
  for (const nas::FileVersion& v : items) {
    SCOPED_TRACE(v.path);
    EXPECT_EQ(Dispatch(EventOf("/" + v.path, v)), 0);
  }
  const std::string exported = dir_.path("export");
  std::string error;
  ASSERT_EQ(server_->storage().Export(kView, exported, &error), 0) << error;
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"diff", "-r", "-x", EventContext::WORKING_DIRECTORY, exported, root_}, "", &r), 0);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const nas::FileVersion& v : items) EXPECT_EQ(Record("/" + v.path).syncID, v.sync_id) << v.path;
}

// Receiving onto a full volume ends with the local disk-full code, leaves
// no partial file and no saved transfer, and the local file as it was.
class DownloadFullVolumeTest : public DownloadTransferTest {
 protected:
  void SetUp() override {
    // The private mount namespace needs a process without threads yet.
    volume_dir_ = std::string(LARKSPAN_BINARY_DIR) + "/test-volumes/dl-full-" + std::to_string(::getpid());
    fs::create_directories(volume_dir_);
    mounted_ = volume_.Mount(volume_dir_ + "/image", volume_dir_ + "/mnt", 8);
    DownloadTransferTest::SetUp();
  }
  void TearDown() override {
    DownloadTransferTest::TearDown();
  }
  platform::testing::LoopVolume volume_;
  std::string volume_dir_;
  bool mounted_ = false;
};

TEST_F(DownloadFullVolumeTest, ReceivingOntoAFullVolumeGivesLocalDiskFull) {
  LARKSPAN_REQUIRE_PEER(mounted_, "a loop-mounted ext4 volume (root, loop devices, mkfs.ext4)");
  // The task's folder is on the small volume.
  const std::string mnt = volume_dir_ + "/mnt";
  task_->EditEntry([&](Registry::Entry& e) {
    e.local_path = ustring(mnt + "/task");
    e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
  });
  root_ = mnt + "/task";
  working_ = root_ + "/" + EventContext::WORKING_DIRECTORY;
  fs::create_directories(working_);
  WriteFile(Local("/big.bin"), "the user's own version");

  const std::string content = Bytes(12 << 20, 10);
  const nas::FileVersion v = Upload("/big.bin", content);
  const Outcome o = Run(EventOf("/big.bin", v, true));
  EXPECT_EQ(o.result, ERR_LOCAL_DISKFULL);
  EXPECT_EQ(ReadFile(Local("/big.bin")), "the user's own version");
  EXPECT_TRUE(WorkingFiles().empty()) << "the partial file is removed";
  EXPECT_FALSE(ResumeTransMgr::GetInstance().HasToken(Token("/big.bin")));
  EXPECT_FALSE(HasRecord("/big.bin") && Record("/big.bin").syncID == v.sync_id);
}

}  // namespace
