// Faults end to end: the real engine program, linked by engine-ctl as the
// GUI, backs up a task folder under the build tree to the real stand-in NAS
// program while something goes wrong: an upload the stand-in cuts, a full
// data folder, a file that grows while it is sent, a file the engine may
// not read, names the file system keeps byte for byte, paths at the
// system's limit. Each case checks what
// the GUI's listener (engine-ctl listen) was told, that nothing was lost
// (the stand-in's export against the folder, each stored version against
// its bytes) and that the engine still runs under the pid it started with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/lease-holder.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/platform/testing/private-run.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/rsapi-cpp/md4.h"
#include "lib/testing/another-user.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

constexpr uint64_t kTask = 11;
// Set in the environment of a case's child that runs as another local
// user: the folder of hers in which the case's engine and stand-in work.
constexpr const char* kUserRootEnv = "LARKSPAN_E2E_USER_ROOT";

std::string Md4HexOf(const std::string& bytes) {
  uint8_t digest[MD4_DIGEST_BYTES];
  md4Digest(bytes.data(), bytes.size(), digest);
  return md4Hex(digest);
}

class FaultE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  }

  // A failed case shows the end of the engine's log and what the GUI got.
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- the GUI's records ---\n"
                << e2e_.engine().Read("gui.out") << "--- end of the engine's log ---\n"
                << e2e_.LogTail(40000);
    }
  }

  // The stand-in and the engine (after `engine_prefix`, for example
  // setpriv), linked; the engine's pid is kept for EngineStillRuns.
  // `system_filter`: the engine's system black lists.
  void Start(const std::string& engine_prefix = "", const std::string& system_filter = "") {
    e2e_.engine().SetEnginePrefix(engine_prefix);
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine("", system_filter)) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
    engine_pid_ = e2e_.engine().engine_pid();
    ASSERT_GT(engine_pid_, 0);
  }

  // Adds and resumes task kTask for folder `name` and waits for its first
  // backup.
  void StartTask(const std::string& name) {
    ASSERT_EQ(e2e_.AddTask(kTask, 1, name), "");
    ASSERT_EQ(e2e_.Resume(kTask), "");
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
  }

  // The engine that Start started still runs, under the same pid (the one
  // its pid file names), and answers a command.
  void ExpectEngineStillRuns() {
    EXPECT_EQ(::kill(engine_pid_, 0), 0) << "the engine ended";
    EXPECT_EQ(std::atoi(ReadFileBytes(e2e_.engine().pid_path()).c_str()), engine_pid_);
    EXPECT_FALSE(e2e_.TaskStatus(kTask).isNull()) << "the engine does not answer get_status";
  }

  // Mounts `tmpfs`, 4 MiB, over the test's folder; false, for the test to
  // skip, where no private tmpfs can be mounted (it needs root and a mount
  // namespace of its own).
  bool MountSmallDataFolder(platform::testing::PrivateTmpfs& tmpfs) {
    return geteuid() == 0 && tmpfs.Mount(dir_->path(), 4u << 20);
  }
  // Starts the engine with task `task`'s data folder (its databases and
  // signatures) on `tmpfs`, backs one file up, then fills what is left;
  // `filler` names the file that fills it.
  void StartOnAFilledDataFolder(const std::string& task, platform::testing::PrivateTmpfs& tmpfs, std::string* filler) {
    Start();
    fs::create_directories(e2e_.root() + "/" + task);
    fs::create_symlink(tmpfs.path(), e2e_.Config(task));
    StartTask(task);
    ASSERT_EQ(e2e_.Shell(task, "printf before > before.txt").exit_code, 0);
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
    // Fills what is left (head ends with ENOSPC).
    *filler = tmpfs.path() + "/filler";
    (void)e2e_.Shell(task, "head -c 8M /dev/zero > '" + *filler + "'");
    ASSERT_GT(fs::file_size(*filler), 0u);
  }

  // The records the GUI's listener printed so far, parsed.
  std::vector<PObject> Records() {
    std::vector<PObject> records;
    std::istringstream in(e2e_.engine().Read("gui.out"));
    std::string line;
    while (std::getline(in, line)) {
      PObject record;
      std::string error;
      if (ParseJsonToPObject(line, &record, &error) == 0) records.push_back(record);
    }
    return records;
  }
  // The engine's whole log so far: its rotated files (oldest first), then
  // the live one.
  std::string WholeLog() {
    std::string text;
    for (int i = 9; i >= 0; --i) {
      const std::string rotated = e2e_.engine().log_path() + "_" + std::to_string(i);
      if (fs::exists(rotated)) text += larkspan::testing::EngineHarness::ReadUtf16File(rotated);
    }
    return text + e2e_.Log();
  }
  // How many times the engine's whole log holds `text`.
  size_t LogCount(const std::string& text) {
    const std::string log = WholeLog();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
  }
  // The "error" records among `records` from index `from` on.
  static std::vector<PObject> ErrorRecords(const std::vector<PObject>& records, size_t from) {
    std::vector<PObject> errors;
    for (size_t i = from; i < records.size(); ++i) {
      if (records[i]["notify"].asString() == ustring("error")) errors.push_back(records[i]);
    }
    return errors;
  }
  static uint64_t Code(int code) { return static_cast<uint64_t>(static_cast<int64_t>(code)); }
  // Milliseconds until `done` holds (checked every 20 ms), or -1 after
  // `ceiling_ms`.
  template <typename Done>
  static int64_t MillisecondsUntil(Done done, int ceiling_ms = EngineE2E::kIdleCeilingMs) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(ceiling_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }

  // Waits until the listener printed a record for which `match` holds.
  bool WaitForRecord(const std::function<bool(const PObject&)>& match, int ceiling_ms = 30000) {
    return EngineE2E::Eventually(
        [&] {
          for (const PObject& r : Records()) {
            if (match(r)) return true;
          }
          return false;
        },
        ceiling_ms);
  }
  static bool IsFileRecord(const PObject& r, const char* notify, const std::string& path) {
    return r["notify"].asString() == ustring(notify) && std::string(r["path"].asString().c_str_utf8()) == path;
  }
  // An "error" record of task kTask with `code`.
  static bool IsTaskError(const PObject& r, int code) {
    return r["notify"].asString() == ustring("error") && r["session_id"].asUInt64() == kTask &&
           r["error_type"].asUInt64() == static_cast<uint64_t>(static_cast<int64_t>(code));
  }

  // One stored version of a file, as the stand-in's database holds it.
  struct StoredVersion {
    uint64_t sync_id = 0;
    std::string path;   // relative, no leading "/"
    uint64_t size = 0;
    std::string md4;
    std::string bytes;  // its blob
  };
  // Every version of a file the stand-in holds (removals left out), oldest
  // first; only those of `path` (relative, no leading "/") when given. The
  // stand-in may be writing its database: the read waits for its lock.
  std::vector<StoredVersion> Versions(const std::string& path = "") const {
    platform::ProgramResult r;
    const std::string where = path.empty() ? "" : " AND path = '" + path + "'";
    const std::string db = e2e_.nas_data() + "/nas.db";
    EXPECT_EQ(platform::RunProgram({"sqlite3", "-cmd", ".timeout 10000", "-separator", "\t", db,
                                    "SELECT sync_id, CASE blob_id WHEN 0 THEN sync_id ELSE blob_id END, size, md4, "
                                    "hex(path) FROM versions WHERE is_removed = 0 AND file_type = 'file'" +
                                        where + " ORDER BY sync_id"},
                                   "", &r),
              0);
    EXPECT_EQ(r.err, "");
    std::vector<StoredVersion> versions;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      StoredVersion v;
      std::string sync_id, blob_id, size, hex_path;
      std::getline(fields, sync_id, '\t');
      v.sync_id = std::strtoull(sync_id.c_str(), nullptr, 10);
      std::getline(fields, blob_id, '\t');
      std::getline(fields, size, '\t');
      v.size = std::strtoull(size.c_str(), nullptr, 10);
      std::getline(fields, v.md4, '\t');
      std::getline(fields, hex_path, '\t');
      for (size_t i = 0; i + 1 < hex_path.size(); i += 2) {
        v.path += static_cast<char>(std::stoi(hex_path.substr(i, 2), nullptr, 16));
      }
      v.bytes = ReadFileBytes(e2e_.nas_data() + "/blobs/" + blob_id);
      versions.push_back(v);
    }
    return versions;
  }
  // Each stored version's size and MD4 are those of its bytes: "" or the
  // versions that are not.
  std::string VersionsThatAreNotWhole() const {
    std::string bad;
    for (const StoredVersion& v : Versions()) {
      if (v.bytes.size() != v.size || Md4HexOf(v.bytes) != v.md4) {
        bad += v.path + " (sync id " + std::to_string(v.sync_id) + ", " + std::to_string(v.bytes.size()) + " of " +
               std::to_string(v.size) + " bytes)\n";
      }
    }
    return bad;
  }

  // The case's folder: a fresh one under the build tree, or, in the
  // child of a case that runs the engine as another local user, hers that
  // the parent made (kUserRootEnv).
  static std::unique_ptr<larkspan::testing::TempDir> OwnDir() {
    if (std::getenv(kUserRootEnv) != nullptr) return nullptr;
    return std::make_unique<larkspan::testing::TempDir>("fault-e2e");
  }

  std::unique_ptr<larkspan::testing::TempDir> dir_ = OwnDir();
  EngineE2E e2e_{dir_ ? dir_->path() : std::string(std::getenv(kUserRootEnv))};
  pid_t engine_pid_ = -1;
};

// Names whose bytes differ though they may look alike: both normal forms
// of one name side by side, characters outside the BMP (four UTF-8 bytes,
// a surrogate pair on the Windows side), stacked combining marks, in file
// and folder names. Each comes back from the stand-in byte for byte.
TEST_F(FaultE2ETest, NamesComeBackByteForByte) {
  Start();
  StartTask("names");
  const std::vector<std::string> kNames = {
      "caf\xC3\xA9.txt",                    // NFC: e with acute, one code point
      "cafe\xCC\x81.txt",                   // NFD: e, then the combining acute
      "\xF0\x9F\x98\x80 smile.txt",         // U+1F600, outside the BMP
      "a\xCC\x88\xCC\xA3\xCC\x81.txt",      // three combining marks on one letter
      "Mu\xCC\x88nchen/bl\xC3\xA5.txt",     // an NFD folder, an NFC file in it
      "M\xC3\xBCnchen/bl\x61\xCC\x8A.txt",  // the NFC folder beside it, an NFD file
      "\xF0\x90\x8D\x88\xF0\x9D\x84\x9E/\xF0\x9F\x8E\xB5.txt",  // non-BMP folder and file
  };
  for (size_t i = 0; i < kNames.size(); ++i) {
    const std::string path = e2e_.Local("names") + "/" + kNames[i];
    fs::create_directories(fs::path(path).parent_path());
    WriteFileBytes(path, "content " + std::to_string(i) + "\n");
  }
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("names"), "");
  const std::string out = e2e_.root() + "/names-export";
  ASSERT_EQ(e2e_.Export(out), "");
  std::set<std::string> exported;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (entry.is_regular_file()) exported.insert(entry.path().lexically_relative(out).string());
  }
  const std::set<std::string> want(kNames.begin(), kNames.end());
  EXPECT_EQ(exported, want);
  for (size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadFileBytes(out + "/" + kNames[i]), "content " + std::to_string(i) + "\n");
  }
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  EXPECT_EQ(Versions().size(), kNames.size()) << "one version each";
  ExpectEngineStillRuns();
}

// Names that are not valid UTF-8 cannot be named on the server: each such
// path (one there before the task's first backup, one made later) is
// reported to the GUI once, its invalid bytes written as \xNN, and left
// out; renaming a backed-up file to such a name takes the old copy off the
// stand-in, and renaming such a file to a proper name backs it up.
TEST_F(FaultE2ETest, NamesThatAreNotUtf8AreReportedOnceAndRenamesAcrossThemArrive) {
  Start();
  const std::string local = e2e_.Local("latin");
  fs::create_directories(local);
  WriteFileBytes(local + "/old\xE9.txt", "there before");
  WriteFileBytes(local + "/keep.txt", "kept");
  StartTask("latin");
  WriteFileBytes(local + "/new\xFF.txt", "made later");
  WriteFileBytes(local + "/ok.txt", "ok");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  const std::string out = e2e_.root() + "/latin-export";
  auto exported = [&] {
    std::set<std::string> names;
    if (!e2e_.Export(out).empty()) return names;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(out).string());
    }
    return names;
  };
  EXPECT_EQ(exported(), (std::set<std::string>{"keep.txt", "ok.txt"}));

  ASSERT_EQ(rename((local + "/keep.txt").c_str(), (local + "/gone\xFE.txt").c_str()), 0);
  ASSERT_EQ(rename((local + "/new\xFF.txt").c_str(), (local + "/fixed.txt").c_str()), 0);
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(exported(), (std::set<std::string>{"fixed.txt", "ok.txt"}));
  EXPECT_EQ(ReadFileBytes(out + "/fixed.txt"), "made later");

  std::map<std::string, int> left_out;
  for (const PObject& r : Records()) {
    if (r["notify"].asString() == ustring("noop_file")) ++left_out[r["path"].asString().c_str_utf8()];
  }
  EXPECT_EQ(left_out["/old\\xE9.txt"], 1);
  EXPECT_EQ(left_out["/new\\xFF.txt"], 1);
  EXPECT_EQ(left_out["/gone\\xFE.txt"], 1);
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  ExpectEngineStillRuns();
}

// A file the engine may not read (mode 000, the engine without the
// capabilities that pass permission bits) is reported to the GUI once as
// no access (not as locked), the rest of the folder is backed up and the
// task settles; the chmod that makes it readable is the change that backs
// it up.
TEST_F(FaultE2ETest, AnUnreadableFileIsReportedOnceAndTheTaskSettles) {
  const std::string prefix = platform::testing::WithoutFileAccessOverride();
  if (!prefix.empty()) LARKSPAN_REQUIRE_PROGRAM("setpriv");
  Start(prefix);
  StartTask("shut");
  const std::string local = e2e_.Local("shut");
  // Made unreadable beside the folder and moved in: one change, so one
  // report (a chmod inside the folder would be a change of its own).
  const std::string made = e2e_.root() + "/secret.txt";
  WriteFileBytes(made, "secret");
  ASSERT_EQ(chmod(made.c_str(), 0), 0);
  ASSERT_EQ(rename(made.c_str(), (local + "/secret.txt").c_str()), 0);
  ASSERT_EQ(e2e_.Shell("shut", "mkdir -p open && printf a > a.txt && printf b > open/b.txt").exit_code, 0);
  EXPECT_TRUE(WaitForRecord([](const PObject& r) { return IsFileRecord(r, "no_perm_file", "/secret.txt"); }));
  ASSERT_TRUE(e2e_.WaitIdle(kTask)) << "the task never settled";
  const std::string out = e2e_.root() + "/shut-export";
  ASSERT_EQ(e2e_.Export(out), "");
  EXPECT_EQ(ReadFileBytes(out + "/a.txt"), "a");
  EXPECT_EQ(ReadFileBytes(out + "/open/b.txt"), "b");
  EXPECT_FALSE(fs::exists(out + "/secret.txt"));
  size_t no_access = 0;
  for (const PObject& r : Records()) {
    EXPECT_FALSE(IsFileRecord(r, "locked_file", "/secret.txt")) << "reported for the wrong reason";
    no_access += IsFileRecord(r, "no_perm_file", "/secret.txt") ? 1 : 0;
  }
  EXPECT_EQ(no_access, 1u) << "reported again and again";
  ExpectEngineStillRuns();
  ASSERT_EQ(chmod((local + "/secret.txt").c_str(), 0644), 0);
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("shut").empty(); }, 60000))
      << e2e_.DiffWithExport("shut");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
}

// A file that cannot be opened, with shadow copies allowed, in a real
// installation: the machine's shadow-copy service (larkspan-vss, run as
// root) on a loop-mounted volume, the engine, the stand-in and the GUI's
// listener run as another local user (a child of this case through
// setpriv, without root's capabilities), the file held under her other
// program's write lease whose holder ignores the kernel's call to let go,
// so that every open by others waits for the system's lease-break time.
// The engine reports it locked and asks the service, found through the
// superuser's port block in /run/larkspan-vss (a /run of this case's own),
// for a snapshot of the task's volume: a btrfs snapshot, or a copy of an
// ext4 volume. The held event is read from the snapshot, the task
// settles, and the snapshot is deleted afterwards. A btrfs snapshot opens
// no file: the bytes reach the stand-in within seconds of the event, long
// before the lease breaks. A copy must open the held file, which waits for
// the kernel to break the lease (the system's lease-break time, which the
// engine's first attempt started): its bytes come from the copy then.
struct ShadowVolume {
  const char* name;
  const char* mkfs;
  int size_mib;
  const char* snapshots;  // where the snapshots lie: below the volume or the service's state folder
  bool opens_files;       // the snapshot is a copy, which opens every file
};

void PrintTo(const ShadowVolume& volume, std::ostream* out) { *out << volume.name; }

class ShadowCopyE2ETest : public FaultE2ETest, public ::testing::WithParamInterface<ShadowVolume> {
 protected:
  static constexpr const char* kVolume = "/run/e2e-volume";
  static constexpr const char* kServiceState = "/run/larkspan-vss-state";

  // The child's part: the backup as she runs it.
  void BackUpAsTheUser() {
    e2e_.engine().SetEnginePrefix("");
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine("support_snapshot=true\n")) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
    engine_pid_ = e2e_.engine().engine_pid();
    StartTask("snap");

    // Made and leased beside the folder, then moved in.
    const std::string outside = e2e_.root() + "/outside.doc";
    WriteFileBytes(outside, "held content");
    platform::testing::ChildProcess holder;
    ASSERT_TRUE(platform::testing::HoldLease(holder, outside));
    ASSERT_EQ(rename(outside.c_str(), (e2e_.Local("snap") + "/report.doc").c_str()), 0);
    const auto event = std::chrono::steady_clock::now();
    ASSERT_TRUE(EngineE2E::Eventually([&] {
      const std::string out = e2e_.root() + "/snap-export";
      return e2e_.Export(out).empty() && ReadFileBytes(out + "/report.doc") == "held content";
    })) << "not backed up";
    int lease_break_s = 45;
    std::istringstream(ReadFileBytes("/proc/sys/fs/lease-break-time")) >> lease_break_s;
    // A provider that opens the held file waits for the lease break, and
    // the engine's next retry follows it; the margin is for a loaded
    // machine, where the retry and the copy take their time.
    const auto within = std::chrono::seconds(GetParam().opens_files ? lease_break_s + 45 : 10);
    EXPECT_LT(std::chrono::steady_clock::now() - event, within) << "not from a snapshot in time";
    EXPECT_TRUE(WaitForRecord([](const PObject& r) { return IsFileRecord(r, "locked_file", "/report.doc"); }));
    if (GetParam().opens_files) {
      // The copy provider has to open the held file too, which waits for
      // the kernel to break the lease; once it has, the engine's own retry
      // may read the file before the copy is done. A snapshot is still
      // taken, and goes once it is done.
      EXPECT_TRUE(EngineE2E::Eventually(
          [&] { return e2e_.Log().find("Done taking snapshot for 11") != std::string::npos; }))
          << "no snapshot was taken";
    } else {
      const std::string log = e2e_.Log();
      EXPECT_NE(log.find("Done taking snapshot for 11"), std::string::npos) << "no snapshot was taken";
      EXPECT_NE(log.find("Get snapshot path '" + std::string(GetParam().snapshots)), std::string::npos)
          << "not read from the snapshot";
    }
    // The snapshot goes once its held events are done (the parent looks
    // that it is gone).
    EXPECT_TRUE(EngineE2E::Eventually(
        [&] { return e2e_.Log().find("snapshot events are all finished") != std::string::npos; }));
    ASSERT_TRUE(holder.Signal(SIGKILL));
    (void)holder.Wait();
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
    EXPECT_EQ(e2e_.DiffWithExport("snap"), "");
    EXPECT_EQ(VersionsThatAreNotWhole(), "");
    ExpectEngineStillRuns();
  }
};

TEST_P(ShadowCopyE2ETest, AFileThatCannotBeOpenedIsBackedUpFromAShadowCopy) {
  if (std::getenv(kUserRootEnv) != nullptr) {
    BackUpAsTheUser();
    return;
  }
  const ShadowVolume& volume = GetParam();
  const std::string mkfs = std::string(volume.mkfs).substr(0, std::string(volume.mkfs).find(' '));
  LARKSPAN_REQUIRE_PROGRAM("python3");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM(mkfs);
  LARKSPAN_REQUIRE_PEER(geteuid() == 0 && platform::testing::MountPrivateRun(64),
                        "the machine's service and another user's engine need root and a private /run");
  LARKSPAN_REQUIRE_PEER(larkspan::testing::AnotherUserCanReach(LARKSPAN_BINARY_DIR "/test-tmp"),
                        "another user must reach the build tree's programs");
  platform::testing::LoopVolume loop;
  LARKSPAN_REQUIRE_PEER(loop.Mount(dir_->path() + "/volume.img", kVolume, volume.size_mib, volume.mkfs),
                        std::string("a loop-mounted ") + mkfs + " image needs root, loop devices and mount");
  ASSERT_EQ(chmod(kVolume, 0755), 0);
  const uid_t user = larkspan::testing::kAnotherUserUid;
  const std::string home = std::string(kVolume) + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(chown(home.c_str(), user, user), 0);
  // Her test program keeps a temporary folder of this name (test-main).
  std::string tmp = LARKSPAN_BINARY_DIR "/test-tmp/tmpdir-shadow-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmp.data()), nullptr);
  struct Remover {
    const std::string& path;
    ~Remover() { std::filesystem::remove_all(path); }
  } remover{tmp};
  ASSERT_EQ(chown(tmp.c_str(), user, user), 0);

  // The service, as an administrator runs it: its defaults but the state
  // folder, which lies where she reaches her copies.
  const std::string settings = dir_->path() + "/larkspan-vss.conf";
  WriteFileBytes(settings, "state_folder = " + std::string(kServiceState) + "\n");
  ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
  const std::string service_log = dir_->path() + "/larkspan-vss.log";
  platform::testing::ChildProcess service;
  ASSERT_TRUE(service.Start("'" + larkspan::testing::EngineHarness::Program("larkspan-vss") + "' '" + settings +
                            "' 2>'" + service_log + "'"));
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return ReadFileBytes(service_log).find("Start running service from port") != std::string::npos; }))
      << ReadFileBytes(service_log);

  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  char program[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", program, sizeof(program) - 1), 0);
  platform::testing::ChildProcess child;
  ASSERT_TRUE(child.Start("env -u XDG_RUNTIME_DIR TMPDIR='" + tmp + "' " + kUserRootEnv + "='" + home + "' " +
                          larkspan::testing::AsAnotherUser(user) + "'" + program + "' --gtest_filter='" +
                          test->test_suite_name() + "." + test->name() + "'"));
  const std::string output = child.ReadAll();
  EXPECT_EQ(child.Wait(), 0) << output << "--- the service's log ---\n" << ReadFileBytes(service_log);
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

  for (const std::string& snapshots : {std::string(kVolume) + "/.larkspan-vss", std::string(kServiceState) + "/snapshots"}) {
    EXPECT_EQ(platform::testing::RunAndCapture("ls -A '" + snapshots + "' 2>/dev/null"), "")
        << "a snapshot was left in " << snapshots;
  }
  EXPECT_NE(ReadFileBytes(service_log).find("Destryo snapshot"), std::string::npos) << ReadFileBytes(service_log);
  ASSERT_TRUE(service.Signal(SIGTERM));
  int status = -1;
  EXPECT_TRUE(service.WaitWithin(30000, &status));
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ShadowCopyE2ETest,
                         ::testing::Values(ShadowVolume{"btrfs", "mkfs.btrfs -q -f", 128, "/run/e2e-volume/.larkspan-vss/", false},
                                           ShadowVolume{"ext4", "mkfs.ext4 -q -F", 64, "/run/larkspan-vss-state/snapshots/",
                                                        true}),
                         [](const ::testing::TestParamInfo<ShadowVolume>& info) { return info.param.name; });

// Without a shadow-copy service, a locked file is reported to the GUI's
// listener once (a task error) and logged once; the engine asks again
// after a pause that doubles (a minute at first, here 1 s: "five minutes"
// are 5 s), reads the file the normal way as soon as its holder lets go,
// and then holds no event for a snapshot: the next pause ends without an
// attempt. Before, it asked every 10 s for good, and the held event stayed.
TEST_F(FaultE2ETest, WithoutAShadowCopyServiceALockedFileIsReportedOnceAndReadWhenLetGo) {
  constexpr int kRetryMs = 1000;
  LARKSPAN_REQUIRE_PROGRAM("python3");
  // A /run of its own holds no service's port block.
  LARKSPAN_REQUIRE_PEER(platform::testing::MountPrivateRun(8), "a private /run needs root and mount namespaces");
  e2e_.engine().SetEnginePrefix("");
  ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
  ASSERT_TRUE(e2e_.StartEngine("support_snapshot=true\nsnapshot_retry_ms=" + std::to_string(kRetryMs) + "\n"))
      << e2e_.engine().Read("engine.err");
  ASSERT_EQ(e2e_.LinkConnection(1), "");
  engine_pid_ = e2e_.engine().engine_pid();
  StartTask("held");

  const std::string outside = e2e_.root() + "/outside.doc";
  WriteFileBytes(outside, "held content");
  platform::testing::ChildProcess holder;
  ASSERT_TRUE(platform::testing::HoldLease(holder, outside));
  ASSERT_EQ(rename(outside.c_str(), (e2e_.Local("held") + "/report.doc").c_str()), 0);
  auto count = [&](const std::string& text) {
    const std::string log = e2e_.Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  auto absence_records = [&] {
    size_t n = 0;
    for (const PObject& r : Records()) n += IsTaskError(r, ERR_LOCKED_FILE) ? 1 : 0;
    return n;
  };
  const std::string attempt = "Start to take snapshot for 11";
  const std::string absent = "no shadow-copy service answers";
  ASSERT_TRUE(EngineE2E::Eventually([&] { return count(attempt) >= 1; })) << "no snapshot was asked for";
  const auto first = std::chrono::steady_clock::now();
  // Five pauses' worth: attempts at 0, 1 and 3 pauses (7 is beyond).
  while (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(5 * kRetryMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const size_t attempts = count(attempt);
  EXPECT_GE(attempts, 2u);
  EXPECT_LE(attempts, 4u) << "asked again and again";
  EXPECT_EQ(count(absent), 1u) << e2e_.LogTail(4000);
  EXPECT_EQ(count("[ERROR] snapshot-worker"), 1u) << "more than the one line: " << e2e_.LogTail(4000);
  EXPECT_TRUE(WaitForRecord([&](const PObject& r) { return IsTaskError(r, ERR_LOCKED_FILE); }));
  EXPECT_EQ(absence_records(), 1u);
  EXPECT_TRUE(WaitForRecord([](const PObject& r) { return IsFileRecord(r, "locked_file", "/report.doc"); }));

  // Let go: read the normal way within the error policy's pause.
  ASSERT_TRUE(holder.Signal(SIGKILL));
  (void)holder.Wait();
  const auto let_go = std::chrono::steady_clock::now();
  ASSERT_TRUE(EngineE2E::Eventually([&] {
    const std::string out = e2e_.root() + "/held-export";
    return e2e_.Export(out).empty() && ReadFileBytes(out + "/report.doc") == "held content";
  })) << "not backed up";
  EXPECT_LT(std::chrono::steady_clock::now() - let_go, std::chrono::seconds(10)) << "not read once let go";
  EXPECT_TRUE(EngineE2E::Eventually(
      [&] { return count("session 11 holds no event for a snapshot any more") >= 1; }, 60000))
      << "the held event stayed: " << e2e_.LogTail(4000);
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("held"), "");
  EXPECT_EQ(count(absent), 1u);
  EXPECT_EQ(absence_records(), 1u);
  ExpectEngineStillRuns();
}

// The longest full local path the system takes, in bytes (the names here
// are ASCII, so bytes and UTF-16 units agree), and the system black list
// that sets it.
struct PathLimit {
  const char* name;
  size_t longest_path;
  size_t folder_bytes;  // the length of each folder name on the way down
  const char* system_filter;
};

void PrintTo(const PathLimit& limit, std::ostream* out) { *out << limit.name; }

class PathLimitE2ETest : public FaultE2ETest, public ::testing::WithParamInterface<PathLimit> {};

// Full local paths up to the limit are backed up. A folder beyond it is
// kept out by the engine's system filter (beyond PATH_MAX it cannot even
// be named: an invalid node): the GUI gets the filtered item's record
// ("noop_file"), never one of an item backed up, and the task goes idle
// instead of trying it again and again.
TEST_P(PathLimitE2ETest, APathBeyondTheSystemLimitIsFilteredAndNotRetried) {
  const PathLimit limit = GetParam();
  Start("", limit.system_filter);
  StartTask("long");
  const std::string local = e2e_.Local("long");
  // Folders made each from inside the one above it (no call names the
  // whole path), down to where a file name of 50 to 250 bytes makes a full
  // path of exactly the longest length.
  const std::string component(limit.folder_bytes, 'd');
  ASSERT_GT(limit.longest_path, local.size() + 1 + 50);
  const size_t depth = (limit.longest_path - local.size() - 1 - 50) / (component.size() + 1);
  std::string deep;
  for (size_t i = 0; i < depth; ++i) deep += "/" + component;
  const size_t name_bytes = limit.longest_path - local.size() - deep.size() - 1;
  const std::string name = std::string(name_bytes - 4, 'i') + ".txt";
  const std::string inside = deep + "/" + name;
  ASSERT_EQ(local.size() + inside.size(), limit.longest_path);
  // Beside it a folder with the longest name, whose own path is beyond.
  const std::string over(255, 'o');
  ASSERT_GT(local.size() + deep.size() + 1 + over.size(), limit.longest_path);
  const std::string make = "for i in $(seq " + std::to_string(depth) + "); do mkdir " + component + " && cd " +
                           component + " || exit 1; done && printf inside > " + name + " && mkdir -p " + over +
                           "/sub && printf beyond > " + over + "/out.txt && printf beyond > " + over + "/sub/x.txt";
  const platform::ProgramResult made = e2e_.Shell("long", make);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  // A file made later in a folder the engine already holds is seen by the
  // watcher alone, which tells the GUI the same.
  const std::string later_name(255, 'z');
  const std::string later = deep + "/" + later_name;
  ASSERT_GT(local.size() + later.size(), limit.longest_path);
  ASSERT_EQ(e2e_.Shell("long", "cd ." + deep + " && printf later > " + later_name).exit_code, 0);
  EXPECT_TRUE(WaitForRecord([&](const PObject& r) {
    return r["notify"].asString() == ustring("noop_file") && std::string(r["path"].asString().c_str_utf8()) == later;
  }));
  ASSERT_TRUE(e2e_.WaitIdle(kTask));

  bool inside_stored = false;
  for (const StoredVersion& v : Versions()) {
    if ("/" + v.path == inside) inside_stored = v.bytes == "inside";
  }
  EXPECT_TRUE(inside_stored) << "the file inside the limit is backed up";
  platform::ProgramResult paths;
  ASSERT_EQ(platform::RunProgram({"sqlite3", "-cmd", ".timeout 10000", e2e_.nas_data() + "/nas.db",
                                  "SELECT max(length(path)) FROM versions"},
                                 "", &paths),
            0);
  EXPECT_EQ(std::strtoull(paths.out.c_str(), nullptr, 10), inside.size() - 1)
      << "nothing beyond the limit reached the stand-in";
  bool reported_filtered = false;
  for (const PObject& r : Records()) {
    const std::string path = r["path"].asString().c_str_utf8();
    const bool beyond = local.size() + path.size() > limit.longest_path;
    EXPECT_FALSE(r["notify"].asString() == ustring("recent_file") && beyond)
        << "reported as backed up: a path of " << path.size() << " bytes";
    if (beyond && r["notify"].asString() == ustring("noop_file") && path == deep + "/" + over) {
      reported_filtered = true;
    }
  }
  EXPECT_TRUE(reported_filtered) << "the GUI was not told that the folder beyond the limit is kept out";
  // Not retried: the task stays idle, and the stand-in hears nothing,
  // for longer than the engine's pause before a retry.
  const std::string counters = ReadFileBytes(e2e_.nas_data() + "/stats.conf");
  const size_t records = Records().size();
  EXPECT_FALSE(EngineE2E::Eventually(
      [&] {
        const PObject status = e2e_.TaskStatus(kTask);
        return status["status"].asString() != ustring("uptodate") ||
               ReadFileBytes(e2e_.nas_data() + "/stats.conf") != counters || Records().size() != records;
      },
      4000))
      << "the engine went on working on the folder";
  ExpectEngineStillRuns();
  // rm walks down folder by folder (a removal by full path would not
  // reach beyond PATH_MAX).
  EXPECT_EQ(e2e_.Shell("long", "rm -rf " + component).exit_code, 0);
}

const PathLimit kPathLimits[] = {
    {"PathMax", PATH_MAX - 1, 200, ""},
    {"SystemBlackListMaxPath", 400, 20, "[Common]\nmax_path = 400\n"},
};
INSTANTIATE_TEST_SUITE_P(Limits, PathLimitE2ETest, ::testing::ValuesIn(kPathLimits),
                         [](const ::testing::TestParamInfo<PathLimit>& info) { return info.param.name; });

// The engine's row of `path` in the event database below the task's
// configuration folder `config`: "<sync id> <size> <checksum>\n", or "".
std::string EventRow(const std::string& config, const std::string& path) {
  platform::ProgramResult r;
  (void)platform::RunProgram({"sqlite3", "-cmd", ".timeout 10000", "-separator", " ", config + "/db/event-db.sqlite",
                              "SELECT syncID, fileSize, fileCheckSum FROM event_table WHERE path = '" + path + "'"},
                             "", &r);
  return r.out;
}

// A file that grows while the engine sends it: each version the stand-in
// keeps is whole (its MD4 is that of its bytes) and a prefix of the file,
// the last equals the file, and the engine's row names that last version.
TEST_F(FaultE2ETest, AFileThatGrowsWhileItUploadsEndsAsItsLastState) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  Start();
  StartTask("grow");
  // 24 appends of 256 KiB, 100 ms apart: the first uploads start while it
  // still grows.
  const platform::ProgramResult grown = e2e_.Shell(
      "grow",
      "python3 -c 'import os, time\n"
      "with open(\"grow.bin\", \"ab\") as f:\n"
      "  for i in range(24):\n"
      "    f.write(os.urandom(256 * 1024)); f.flush(); time.sleep(0.1)'");
  ASSERT_EQ(grown.exit_code, 0) << grown.err;
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  const std::string file = ReadFileBytes(e2e_.Local("grow") + "/grow.bin");
  ASSERT_EQ(file.size(), 24u * 256 * 1024);
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  const std::vector<StoredVersion> versions = Versions("grow.bin");
  ASSERT_FALSE(versions.empty());
  for (const StoredVersion& v : versions) {
    EXPECT_EQ(file.compare(0, v.bytes.size(), v.bytes), 0) << "version " << v.sync_id << " is not what the file held";
  }
  EXPECT_EQ(versions.back().bytes.size(), file.size());
  EXPECT_TRUE(versions.back().bytes == file) << "the last version is the file";
  EXPECT_EQ(EventRow(e2e_.Config("grow"), "/grow.bin"),
            std::to_string(versions.back().sync_id) + " " + std::to_string(file.size()) + " " + Md4HexOf(file) +
                "\n");
  EXPECT_EQ(e2e_.DiffWithExport("grow"), "");
  ExpectEngineStillRuns();
}

// The task's data folder (its databases and signatures) on a small tmpfs
// that fills up: the GUI is told the local disk is full, nothing half-made
// is stored, and once space is freed the backup completes.
TEST_F(FaultE2ETest, AFullDataFolderStopsTheBackupUntilSpaceIsFreed) {
  platform::testing::PrivateTmpfs tmpfs;
  if (!MountSmallDataFolder(tmpfs)) {
    GTEST_SKIP() << "cannot mount a private tmpfs (needs root and a mount namespace of its own)";
  }
  std::string filler;
  StartOnAFilledDataFolder("full", tmpfs, &filler);
  if (HasFatalFailure()) return;
  const platform::ProgramResult made = e2e_.Shell(
      "full", "mkdir -p sub && for i in $(seq 20); do head -c 70000 /dev/urandom > sub/f$i.bin; done && "
              "head -c 3000000 /dev/urandom > big.bin && printf small > small.txt");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_TRUE(WaitForRecord([](const PObject& r) { return IsTaskError(r, ERR_LOCAL_DISKFULL); }));
  ExpectEngineStillRuns();
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  fs::remove(filler);
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("full"), "");
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  ExpectEngineStillRuns();
}

// Uploads the stand-in cuts part-way through their body (the plain upload
// of a small file; the resumable one is in upload-e2e_test): the GUI hears
// of the lost connection, no partial version is stored, and the retry
// once the stand-in takes uploads whole again stores the file.
TEST_F(FaultE2ETest, ACutPlainUploadStoresNoPartialVersion) {
  Start();
  StartTask("cut");
  constexpr size_t kSize = 400000;
  e2e_.Faults("cut_request.upload=" + std::to_string(kSize / 2) + "\n");
  // Made beside the folder and moved in whole, so that no upload of a
  // half-written file comes first.
  const std::string make = "head -c " + std::to_string(kSize) + " /dev/urandom > ../cut.new && mv ../cut.new cut.bin";
  ASSERT_EQ(e2e_.Shell("cut", make).exit_code, 0);
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.Counter("requests.upload") >= 2; }, 30000));
  EXPECT_TRUE(Versions("cut.bin").empty()) << "a cut upload stored a version";
  for (const PObject& r : Records()) EXPECT_FALSE(IsFileRecord(r, "recent_file", "/cut.bin")) << "told done while cut";
  ExpectEngineStillRuns();
  e2e_.Faults("");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_TRUE(WaitForRecord([](const PObject& r) { return IsFileRecord(r, "recent_file", "/cut.bin"); }));
  EXPECT_EQ(e2e_.DiffWithExport("cut"), "");
  const std::vector<StoredVersion> versions = Versions("cut.bin");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].bytes, ReadFileBytes(e2e_.Local("cut") + "/cut.bin"));
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  ExpectEngineStillRuns();
}

// A NAS restart forgets the engine's session, so every request fails its
// sign-in; the GUI signs in again and links the connection with the fresh
// session, which the engine then uses.
TEST_F(FaultE2ETest, AFreshSessionFromLinkConnectionIsUsedAfterTheNasForgotTheOldOne) {
  Start();
  ASSERT_TRUE(fs::create_directories(e2e_.Local("relink")));
  WriteFileBytes(e2e_.Local("relink") + "/before.txt", "before");
  StartTask("relink");
  const int port = e2e_.nas_port();
  e2e_.StopNas();
  ASSERT_TRUE(e2e_.StartNas({}, {"--port", std::to_string(port)})) << e2e_.engine().Read("../nas.err");
  ASSERT_EQ(e2e_.nas_port(), port);
  const size_t mark = e2e_.Log().size();
  WriteFileBytes(e2e_.Local("relink") + "/after.txt", "after");
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return e2e_.Log().find("Authentication failure", mark) != std::string::npos; }, 60000))
      << "the old session is still taken";
  ASSERT_EQ(e2e_.LinkConnection(1), "");
  EXPECT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("relink").empty(); }))
      << e2e_.DiffWithExport("relink");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  WriteFileBytes(e2e_.Local("relink") + "/later.txt", "later");
  EXPECT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("relink").empty(); }))
      << e2e_.DiffWithExport("relink");
  ExpectEngineStillRuns();
}

// Errors reach the GUI once per change of state, not at each retry. A NAS
// that restarted has forgotten the engine's session, so every request of
// the connection fails its sign-in while three new files wait: the GUI is
// told once, by the connection's error record, however often the files
// are tried again (each about every 3 s), and never by the files' own
// records. Once the GUI links the connection with a fresh session, every
// waiting file is backed up within 5 s, and no further error is told.
TEST_F(FaultE2ETest, AForgottenSessionIsToldOnceAndTheWaitingFilesGoOnceRelinked) {
  Start();
  ASSERT_TRUE(fs::create_directories(e2e_.Local("forgot")));
  WriteFileBytes(e2e_.Local("forgot") + "/before.txt", "before");
  StartTask("forgot");
  // Counted from before the restart: the long poll may meet the forgotten
  // session first.
  const size_t from = Records().size();
  const int port = e2e_.nas_port();
  e2e_.StopNas();
  ASSERT_TRUE(e2e_.StartNas({}, {"--port", std::to_string(port)})) << e2e_.engine().Read("../nas.err");
  const size_t failures_before = LogCount("Handle error: Authentication failure.");
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) WriteFileBytes(e2e_.Local("forgot") + "/" + name, name);
  // Every file tried at least four times.
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("Handle error: Authentication failure.") >= failures_before + 12; }, 90000));
  const std::vector<PObject> told = ErrorRecords(Records(), from);
  ASSERT_EQ(told.size(), 1u) << e2e_.engine().Read("gui.out");
  EXPECT_EQ(told[0]["connection_id"].asUInt64(), 1u);
  EXPECT_EQ(told[0]["error_type"].asUInt64(), Code(ERR_AUTH));

  const size_t fixed_at = Records().size();
  ASSERT_EQ(e2e_.LinkConnection(1), "");
  const int64_t backed_up_ms = MillisecondsUntil([&] { return e2e_.DiffWithExport("forgot").empty(); });
  ASSERT_GE(backed_up_ms, 0) << e2e_.DiffWithExport("forgot");
  EXPECT_LE(backed_up_ms, 5000) << "the waiting files went " << backed_up_ms << " ms after the fresh session";
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_TRUE(ErrorRecords(Records(), fixed_at).empty()) << e2e_.engine().Read("gui.out");
  ExpectEngineStillRuns();
}

// The task's databases on a full volume: eleven new files all fail their
// commit with the engine's own full disk (-22), again at each retry. The
// GUI is told once; once space is freed every file is backed up within
// 5 s.
TEST_F(FaultE2ETest, AFullDataFolderIsToldOnceAndTheWaitingFilesGoOnceFreed) {
  platform::testing::PrivateTmpfs tmpfs;
  if (!MountSmallDataFolder(tmpfs)) {
    GTEST_SKIP() << "cannot mount a private tmpfs (needs root and a mount namespace of its own)";
  }
  std::string filler;
  StartOnAFilledDataFolder("filled", tmpfs, &filler);
  if (HasFatalFailure()) return;
  const size_t from = Records().size();
  const size_t failures_before = LogCount("Handle error: Local Disk is full.");
  ASSERT_EQ(e2e_.Shell("filled", "for i in $(seq 11); do head -c 70000 /dev/urandom > f$i.bin; done").exit_code, 0);
  // Every file tried at least three times.
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("Handle error: Local Disk is full.") >= failures_before + 33; }, 90000));
  const std::vector<PObject> told = ErrorRecords(Records(), from);
  ASSERT_EQ(told.size(), 1u) << e2e_.engine().Read("gui.out");
  EXPECT_TRUE(IsTaskError(told[0], ERR_LOCAL_DISKFULL)) << e2e_.engine().Read("gui.out");

  const size_t fixed_at = Records().size();
  fs::remove(filler);
  const int64_t backed_up_ms = MillisecondsUntil([&] { return e2e_.DiffWithExport("filled").empty(); });
  ASSERT_GE(backed_up_ms, 0) << e2e_.DiffWithExport("filled");
  EXPECT_LE(backed_up_ms, 5000) << "the waiting files went " << backed_up_ms << " ms after the space was freed";
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_TRUE(ErrorRecords(Records(), fixed_at).empty()) << e2e_.engine().Read("gui.out");
  EXPECT_EQ(VersionsThatAreNotWhole(), "");
  ExpectEngineStillRuns();
}

// A file's own failure is told once too: a file under another program's
// write lease cannot be opened, and its retries bring one "locked_file"
// record, not one each; released, it is backed up.
TEST_F(FaultE2ETest, ALockedFileIsToldOnceWhileItsRetriesFail) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  Start();
  StartTask("leased");
  const std::string outside = e2e_.root() + "/outside.doc";
  WriteFileBytes(outside, "leased content");
  platform::testing::ChildProcess holder;
  ASSERT_TRUE(platform::testing::HoldLease(holder, outside));
  const size_t from = Records().size();
  const size_t failures_before = LogCount("Handle error: file locked or no permission.");
  ASSERT_EQ(e2e_.Shell("leased", "mv '" + outside + "' report.doc").exit_code, 0);
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("Handle error: file locked or no permission.") >= failures_before + 3; }, 90000));
  const std::vector<PObject> records = Records();
  size_t locked = 0;
  for (size_t i = from; i < records.size(); ++i) locked += IsFileRecord(records[i], "locked_file", "/report.doc") ? 1 : 0;
  EXPECT_EQ(locked, 1u) << e2e_.engine().Read("gui.out");
  ASSERT_TRUE(holder.Signal(SIGKILL));
  (void)holder.Wait();
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("leased"), "");
  ExpectEngineStillRuns();
}

}  // namespace
