// The real larkspan-vss program in the foreground, each run with a port
// block of its own, through the fake provider over real snapshots of a
// tmpfs of the test's own (root; skipped without it, failed under CI).
#include "larkspan-vss/ws-service.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "larkspan-vss/testing/vss-service-process.h"
#include "lib/channel/channel.h"
#include "lib/ipc.h"
#include "lib/win-utils/share-memory.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/platform/testing/private-run.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/another-user.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/stream.h"
#include "lib/testing/peers.h"
#include "lib/testing/quiet-client.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::QuietClient;
using larkspan::testing::TempDir;
using vss::testing::Eventually;
using vss::testing::VssServiceProcess;

bool IsGuid(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (char c : text.substr(1, 36))
    if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// One request as the user `uid` (engine-ctl through setpriv) to the port
// `port`: the reply's JSON line, "" when none came; `*status` engine-ctl's.
std::string AskAs(uid_t uid, const std::string& json, int* status, int port) {
  return platform::testing::RunAndCapture(larkspan::testing::AsAnotherUser(uid) + "'" LARKSPAN_BINARY_DIR
                                          "/bin/engine-ctl' " + std::to_string(port) + " '" + json + "' 2>/dev/null",
                                          status);
}

// The text member `key` of a reply's JSON line (texts without escapes).
std::string JsonText(const std::string& line, const std::string& key) {
  const std::string prefix = "\"" + key + "\":\"";
  const size_t at = line.find(prefix);
  if (at == std::string::npos) return "";
  const size_t start = at + prefix.size();
  return line.substr(start, line.find('"', start) - start);
}

TEST(PortEncodingTest, ThePortIsLittleEndian) {
  unsigned char bytes[4];
  WS::EncodePort(0x0102c350, bytes);
  EXPECT_EQ(bytes[0], 0x50);
  EXPECT_EQ(bytes[1], 0xc3);
  EXPECT_EQ(bytes[2], 0x02);
  EXPECT_EQ(bytes[3], 0x01);
}

class RecordingHost : public vss::ServiceHost {
 public:
  using Report = std::pair<vss::ServiceState, int>;
  void ReportStatus(vss::ServiceState state, int exit_code) override {
    std::lock_guard<std::mutex> hold(mutex_);
    reports_.push_back({state, exit_code});
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> hold(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

class ServiceMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir_.path("state").c_str(), 0700), 0);
    options_.mapped_name = "Global\\LKSPBackupVSSMappingObject-main-" + std::to_string(getpid());
    options_.block_folder = dir_.path("run");
  }
  std::string BlockFile() const {
    return options_.block_folder + "/" + ShareMemory::FileNameFor(options_.mapped_name);
  }

  TempDir dir_{"service-main"};
  shadowcopy::SystemSnapshotProviders providers_{dir_.path("state/snapshots"), 0700};
  WS::VSSWindowsService service_{&providers_, dir_.path("state/snapshots.state"), 4};
  WS::ServiceOptions options_;
  WS::ServiceControl control_;
  RecordingHost host_;
};

TEST_F(ServiceMainTest, ReportsEachStateAndStopsOnASignalOnlyWhileRunning) {
  control_.OnSignal(SIGTERM);
  EXPECT_FALSE(control_.StopRequested()) << "a stop before the service runs is ignored";
  int rc = -2;
  std::thread main([&] { rc = WS::ServiceMain(&service_, options_, &host_, &control_); });
  ASSERT_TRUE(Eventually([&] { return host_.Reports().size() == 2; }));
  EXPECT_TRUE(Exists(BlockFile()));
  control_.OnSignal(SIGINT);
  main.join();
  EXPECT_EQ(rc, 0);
  const std::vector<RecordingHost::Report> want = {{vss::ServiceState::kStartPending, 0},
                                                   {vss::ServiceState::kRunning, 0},
                                                   {vss::ServiceState::kStopPending, 0},
                                                   {vss::ServiceState::kStopped, 0}};
  EXPECT_EQ(host_.Reports(), want);
  EXPECT_FALSE(Exists(BlockFile()));
}

TEST_F(ServiceMainTest, WithNoFreePortItStopsWithExitCodeMinusOneAndPublishesNothing) {
  // The last port is held (by us, or already by someone else).
  const int held = IPCListener::OpenSocket(65535);
  options_.first_port = 65535;
  EXPECT_EQ(WS::ServiceMain(&service_, options_, &host_, &control_), -1);
  IPCListener::CloseSocket(held);
  const std::vector<RecordingHost::Report> want = {{vss::ServiceState::kStartPending, 0},
                                                   {vss::ServiceState::kStopped, -1}};
  EXPECT_EQ(host_.Reports(), want);
  EXPECT_FALSE(Exists(BlockFile()));
}

class VssServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under a /run of its own, which other users reach.
    LARKSPAN_REQUIRE_PEER(platform::testing::MountPrivateRun(8) && volume_.Mount("/run", 4 << 20),
                          "a tmpfs mount needs root");
    std::ofstream(volume_.path() + "/a.txt") << "old";
  }
  std::string Source() const { return volume_.path(); }
  std::string AskAs(uid_t uid, const std::string& json, int* status) const {
    return ::AskAs(uid, json, status, service_.port());
  }
  std::string LastTakeLine() const {
    const std::string journal = service_.JournalText();
    const size_t at = journal.rfind("\ntake ");
    const size_t start = journal.compare(0, 5, "take ") == 0 && at == std::string::npos ? 0 : at + 1;
    return journal.substr(start, journal.find('\n', start) - start);
  }

  TempDir dir_{"vss-service"};
  platform::testing::PrivateTmpfs volume_;
  VssServiceProcess service_{dir_.path()};
};

TEST_F(VssServiceTest, PythonReadsThePortAndTheBlockGoesWithTheService) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  ASSERT_TRUE(service_.Start());
  struct stat st;
  ASSERT_EQ(stat(service_.BlockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_size, 32);
  const std::string script = "import struct\nwith open('" + service_.BlockFile() +
                             "', 'rb') as f:\n  print(struct.unpack('<i', f.read(4))[0])\n";
  const std::string port = platform::testing::RunAndCapture("python3 -c \"" + script + "\"");
  EXPECT_EQ(port, std::to_string(service_.port()) + "\n");
  EXPECT_EQ(service_.Stop(), 0);
  EXPECT_FALSE(Exists(service_.BlockFile()));
}

// Each pair of flags gives its context, handed to the provider; the flags
// are truth values (an integer is true when not 0, a text when not empty).
TEST_F(VssServiceTest, TheFlagsGiveTheContextTable) {
  ASSERT_TRUE(service_.Start());
  struct Case {
    const char* name;
    PObject persistent, with_writer;  // null: absent
    const char* context;
  };
  PObject zero, one, text_false, empty_text;
  zero = static_cast<int32_t>(0);
  one = static_cast<int32_t>(1);
  text_false = "false";
  empty_text = "";
  const Case kCases[] = {
      {"no flags: not persistent, with writers", PObject(), PObject(), "0x0"},
      {"without writers", zero, zero, "0x10"},
      {"persistent with writers", one, one, "0x9"},
      {"persistent without writers", one, zero, "0x19"},
      {"the text \"false\" counts as true", text_false, PObject(), "0x9"},
      {"an empty text counts as false", PObject(), empty_text, "0x10"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PObject request;
    request["action"] = "take_snapshot";
    request["source"] = ustring(Source());
    if (!c.persistent.isNull()) request["persistent"] = c.persistent;
    if (!c.with_writer.isNull()) request["with-writer"] = c.with_writer;
    const PObject reply = service_.Ask(request);
    ASSERT_EQ(reply["success"].asInteger(), 1u);
    const std::string id = reply["snapshot_id"].asString().str();
    EXPECT_TRUE(IsGuid(id)) << id;
    EXPECT_EQ(vss::testing::ReadFileText(reply["destination"].asString().str() + "/a.txt"), "old");
    EXPECT_EQ(LastTakeLine(), "take " + Source() + " context " + c.context + " ok " + id.substr(1, 36));
    EXPECT_EQ(service_.Delete(id)["success"].asInteger(), 1u);
    EXPECT_FALSE(Exists(reply["destination"].asString().str()));
  }
}

TEST_F(VssServiceTest, MalformedRequestsGetTheNullReplyAndBadSourcesFail) {
  ASSERT_TRUE(service_.Start());
  struct NullCase {
    const char* name;
    PObject request;
  };
  std::vector<NullCase> nulls(5);
  nulls[0] = {"an integer", PObject()};
  nulls[0].request = uint64_t{7};
  nulls[1] = {"a text", PObject()};
  nulls[1].request = "take_snapshot";
  nulls[2] = {"a map without action", PObject()};
  nulls[2].request["source"] = ustring(Source());
  nulls[3] = {"an unknown action", PObject()};
  nulls[3].request["action"] = "TAKE_SNAPSHOT";
  nulls[4] = {"a null request", PObject()};
  for (const NullCase& c : nulls) {
    SCOPED_TRACE(c.name);
    int rc = -1;
    const PObject reply = service_.Ask(c.request, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(reply.isNull()) << reply.toString().str();
  }
  const std::string name = Source().substr(Source().rfind('/') + 1);
  const std::string kBadSources[] = {
      Source().substr(1),                         // relative
      dir_.path(),                                // a folder, not a mount point
      Source() + "/../" + name,                   // holds ".."
      Source() + "/",                             // not as the mount table lists it
      "",                                         // absent
      "/proc",                                    // the kernel's own file systems
      "/sys",
  };
  for (const std::string& source : kBadSources) {
    SCOPED_TRACE(source);
    EXPECT_EQ(service_.Take(source)["success"].asInteger(), 0u);
    EXPECT_FALSE(service_.Take(source).hasMember("snapshot_id"));
  }
  EXPECT_EQ(service_.JournalText().find("take "), std::string::npos) << "a bad source reached the provider";
  PObject forged;
  forged["action"] = "take_snapshot";
  forged["source"] = "x\nservice-host(18)Service status: stopped, exit code 0\n";
  EXPECT_EQ(service_.Ask(forged)["success"].asInteger(), 0u);
  EXPECT_EQ(service_.Count("\nservice-host(18)Service status: stopped"), 0u) << "a request wrote a log line";
  EXPECT_EQ(service_.Take(Source())["success"].asInteger(), 1u) << "the service kept serving";
}

TEST_F(VssServiceTest, OnlyTheExactIdDeletesASnapshot) {
  ASSERT_TRUE(service_.Start());
  const PObject taken = service_.Take(Source());
  ASSERT_EQ(taken["success"].asInteger(), 1u);
  const std::string id = taken["snapshot_id"].asString().str();
  const std::string destination = taken["destination"].asString().str();
  std::string upper = id;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  const std::string kNothing[] = {upper, "{00000000-0000-4000-8000-000000000000}", id.substr(1, 36), "../" + id};
  for (const std::string& other : kNothing) {
    SCOPED_TRACE(other);
    EXPECT_EQ(service_.Delete(other)["success"].asInteger(), 1u);
    EXPECT_TRUE(Exists(destination));
  }
  PObject without_id;
  without_id["action"] = "delete_snapshot";
  EXPECT_EQ(service_.Ask(without_id)["success"].asInteger(), 1u);
  EXPECT_EQ(service_.JournalText().find("remove "), std::string::npos);
  EXPECT_EQ(service_.Delete(id)["success"].asInteger(), 1u);
  EXPECT_FALSE(Exists(destination));
  EXPECT_EQ(service_.Delete(id)["success"].asInteger(), 1u) << "a second delete changes nothing";
}

// The reply says whether the snapshot is gone: a failed removal answers 0
// and keeps the snapshot, so that it can be asked again.
TEST_F(VssServiceTest, AFailedRemovalAnswersZeroAndCanBeAskedAgain) {
  ASSERT_TRUE(service_.Start("fake_fail_removes = 1\n"));
  const PObject taken = service_.Take(Source(), 1, 1);
  ASSERT_EQ(taken["success"].asInteger(), 1u);
  const std::string id = taken["snapshot_id"].asString().str();
  EXPECT_EQ(service_.Delete(id)["success"].asInteger(), 0u);
  EXPECT_TRUE(Exists(taken["destination"].asString().str()));
  EXPECT_EQ(service_.Delete(id)["success"].asInteger(), 1u);
  EXPECT_FALSE(Exists(taken["destination"].asString().str()));
}

TEST_F(VssServiceTest, AClientThatResetsBeforeTheReplyLeavesNoSnapshot) {
  const std::string gate = dir_.path("gate");
  ASSERT_TRUE(service_.Start("fake_take_gate = " + gate + "\n"));
  {
    Channel channel(81920);
    ASSERT_EQ(channel.Open("127.0.0.1", service_.port()), 0);
    PObject request;
    request["action"] = "take_snapshot";
    request["source"] = ustring(Source());
    PStream stream;
    ASSERT_EQ(stream.Send(channel, request), 0);
    ASSERT_TRUE(Eventually([&] { return service_.JournalText().find("take-started") != std::string::npos; }));
    // A reset, not a close: linger with a time of 0.
    struct linger reset = {1, 0};
    ASSERT_EQ(setsockopt(channel.GetFd(), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
    channel.Close();
  }
  std::ofstream(gate) << "";
  ASSERT_TRUE(Eventually([&] { return service_.JournalText().find("remove ") != std::string::npos; }));
  EXPECT_NE(service_.JournalText().find(" ok\n", service_.JournalText().find("remove ")), std::string::npos);
  EXPECT_TRUE(service_.Snapshots().empty());
  EXPECT_EQ(service_.Take(Source())["success"].asInteger(), 1u) << "the service kept serving";
}

TEST_F(VssServiceTest, ASigtermDuringASlowTakeEndsTheServiceSoonAfterItsAnswer) {
  const std::string gate = dir_.path("gate");
  ASSERT_TRUE(service_.Start("fake_take_gate = " + gate + "\n"));
  PObject reply;
  std::chrono::steady_clock::time_point answered;
  std::thread client([&] {
    reply = service_.Take(Source());
    answered = std::chrono::steady_clock::now();
  });
  ASSERT_TRUE(Eventually([&] { return service_.JournalText().find("take-started") != std::string::npos; }));
  ASSERT_TRUE(service_.Signal(SIGTERM));
  ASSERT_TRUE(Eventually([&] { return service_.Count("Catch signal 15") == 1; }));
  std::ofstream(gate) << "";
  client.join();
  EXPECT_EQ(service_.Reap(), 0);
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(reply["success"].asInteger(), 1u) << "the take in progress is answered";
  // The listener looks at the stop flag each second it waits: ending
  // within a few of those is soon, and a service that waited for another
  // request would not end at all.
  EXPECT_LT(ended - answered, std::chrono::seconds(5));
  EXPECT_TRUE(service_.Snapshots().empty()) << "a non-persistent snapshot outlived the service";
  EXPECT_FALSE(Exists(service_.BlockFile()));
}

// A connection of an allowed user that says nothing held every other
// request for the channel's 60 s. Each connection's request is now read
// beside the others, within a few seconds of its accept: the next client
// is answered while the silent ones are still connected, and they are
// dropped at their own deadline.
TEST_F(VssServiceTest, SilentClientsHoldNoOtherRequest) {
  ASSERT_TRUE(service_.Start());
  std::vector<std::unique_ptr<QuietClient>> quiet;
  for (int i = 0; i < 3; ++i) quiet.push_back(std::make_unique<QuietClient>(service_.port()));
  PObject take;
  take["action"] = "take_snapshot";
  take["source"] = ustring(Source());
  MemoryStreamIO encoded;
  PStream stream;
  ASSERT_EQ(stream.Send(encoded, take), PStream::ERR_OK);
  quiet.push_back(std::make_unique<QuietClient>(service_.port()));
  ASSERT_TRUE(quiet.back()->Write(encoded.output().substr(0, encoded.output().size() / 2)));
  for (auto& client : quiet) ASSERT_TRUE(client->connected());

  // An answer that needs no snapshot: the silent ones are past nothing but
  // their accept by then.
  EXPECT_EQ(service_.Delete("{00000000-0000-4000-8000-000000000000}")["success"].asInteger(), 1u);
  for (auto& client : quiet) EXPECT_FALSE(client->ClosedByServer()) << "answered only after a silent client went";

  EXPECT_TRUE(Eventually([&] { return service_.Count("Failed to recieve message from channel.") >= quiet.size(); }))
      << vss::testing::ReadFileText(service_.Log());
  for (auto& client : quiet) EXPECT_TRUE(client->ClosedByServer());
  const PObject taken = service_.Take(Source());
  ASSERT_EQ(taken["success"].asInteger(), 1u) << "the service kept serving";
  EXPECT_EQ(service_.Delete(taken["snapshot_id"].asString().str())["success"].asInteger(), 1u);
}

TEST_F(VssServiceTest, AKilledServiceRemovesItsLeftoversAtTheNextStart) {
  ASSERT_TRUE(service_.Start());
  const PObject plain = service_.Take(Source());
  const PObject persistent = service_.Take(Source(), 1, 1);
  ASSERT_EQ(plain["success"].asInteger(), 1u);
  ASSERT_EQ(persistent["success"].asInteger(), 1u);
  ASSERT_TRUE(service_.Signal(SIGKILL));
  service_.Reap();
  EXPECT_EQ(service_.Snapshots().size(), 2u);
  ASSERT_TRUE(service_.Start());
  EXPECT_FALSE(Exists(plain["destination"].asString().str()));
  EXPECT_TRUE(Exists(persistent["destination"].asString().str()));
  EXPECT_EQ(service_.Delete(persistent["snapshot_id"].asString().str())["success"].asInteger(), 1u);
  EXPECT_TRUE(service_.Snapshots().empty());
}

// A persistent snapshot whose reply never left is known to nobody: a kill
// during its take leaves nothing once the service has started again.
TEST_F(VssServiceTest, AKillDuringATakeLeavesNothingAfterTheRestart) {
  const std::string gate = dir_.path("gate");
  ASSERT_TRUE(service_.Start("fake_take_gate = " + gate + "\n"));
  std::thread client([&] { (void)service_.Take(Source(), 1, 0); });
  // Made, held before its reply.
  ASSERT_TRUE(Eventually([&] { return service_.JournalText().find(" ok ") != std::string::npos; }));
  EXPECT_EQ(service_.Snapshots().size(), 1u);
  ASSERT_TRUE(service_.Signal(SIGKILL));
  service_.Reap();
  client.join();
  std::ofstream(gate) << "";
  ASSERT_TRUE(service_.Start());
  EXPECT_TRUE(service_.Snapshots().empty()) << service_.JournalText();
  EXPECT_NE(service_.Count("left by the last run"), 0u);
}

// The machine's service serves every local user unless the settings list
// who; each user deletes only her own snapshots and gets one only of a
// volume whose root she can read herself.
TEST_F(VssServiceTest, EveryUserIsServedUnlessListedOutAndTouchesOnlyItsOwn) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "a client of another user needs root (setpriv)");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  int status = 0;
  auto as_her = [&](const std::string& json) { return AskAs(larkspan::testing::kAnotherUserUid, json, &status); };
  ASSERT_TRUE(service_.Start("allowed_uids = " + std::to_string(geteuid()) + "\n"));
  const PObject own = service_.Take(Source());
  ASSERT_EQ(own["success"].asInteger(), 1u);
  const std::string own_id = own["snapshot_id"].asString().str();
  EXPECT_EQ(as_her("{\"action\": \"delete_snapshot\", \"snapshot_id\": \"" + own_id + "\"}"), "");
  EXPECT_NE(status, 0) << "a connection of an unlisted user was served";
  EXPECT_EQ(service_.Stop(), 0);

  ASSERT_TRUE(service_.Start());
  const PObject kept = service_.Take(Source(), 1, 1);
  ASSERT_EQ(kept["success"].asInteger(), 1u);
  const std::string kept_id = kept["snapshot_id"].asString().str();
  EXPECT_NE(as_her("{\"action\": \"delete_snapshot\", \"snapshot_id\": \"" + kept_id + "\"}")
                .find("\"success\":1"),
            std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Exists(kept["destination"].asString().str())) << "another user deleted our snapshot";
  const std::string take = "{\"action\": \"take_snapshot\", \"source\": \"" + Source() + "\"}";
  const std::string theirs = as_her(take);
  EXPECT_NE(theirs.find("\"success\":1"), std::string::npos) << theirs;
  struct stat st;
  ASSERT_EQ(stat((service_.State() + "/snapshots").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0711u) << "users reach their snapshots but list none";
  platform::testing::RunAndCapture(larkspan::testing::AsAnotherUser() + "ls '" + service_.State() +
                                       "/snapshots' >/dev/null 2>&1",
                                   &status);
  EXPECT_NE(status, 0) << "another user lists the snapshots";
  // A volume whose root she cannot read: nothing is taken for her, and
  // the service goes on serving.
  ASSERT_EQ(chmod(Source().c_str(), 0700), 0);
  const size_t takes = service_.Count("- Taking snapshot");
  EXPECT_NE(as_her(take).find("\"success\":0"), std::string::npos);
  EXPECT_EQ(service_.Count("- Taking snapshot"), takes) << "a snapshot was taken of what she cannot read";
  EXPECT_NE(service_.Count("cannot read '" + Source() + "'"), 0u);
  EXPECT_EQ(service_.Delete(kept_id)["success"].asInteger(), 1u);
  EXPECT_FALSE(Exists(kept["destination"].asString().str()));
}

// Two users ask for a snapshot of the same volume, with each provider:
// each gets her own, which keeps every file's owner and mode, in a folder
// only she enters; neither reads through hers what she cannot read on the
// volume, nor anything through the other's, nor deletes the other's.
TEST(TwoUsersSnapshotTest, EachGetsHerOwnAndReadsOnlyWhatTheVolumeLetsHer) {
  struct Case {
    const char* name;
    const char* mkfs;
    int size_mib;
    const char* layout;  // where the snapshot lies, below the volume or the service's folder
  };
  const Case kCases[] = {
      {"btrfs snapshot", "mkfs.btrfs -q -f", 128, "/.larkspan-vss/"},
      {"copy of an ext4 volume", "mkfs.ext4 -q -F", 16, "/state/snapshots/"},
  };
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0 && platform::testing::MountPrivateRun(),
                        "other users' snapshots need root and a private /run");
  const uid_t alice = larkspan::testing::kAnotherUserUid, bob = alice + 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string mkfs = std::string(c.mkfs).substr(0, std::string(c.mkfs).find(' '));
    LARKSPAN_REQUIRE_PROGRAM(mkfs);
    TempDir images("two-users");
    // The volume and the service's folder under /run, which both users
    // reach wherever the tree is cloned.
    const std::string vol = "/run/vol", folder = "/run/vss";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    platform::testing::LoopVolume volume;
    LARKSPAN_REQUIRE_PEER(volume.Mount(images.path("vol.img"), vol, c.size_mib, c.mkfs),
                          std::string("a loop-mounted ") + mkfs + " image needs root, loop devices and mount");
    ASSERT_EQ(chmod(vol.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((vol + "/alice").c_str(), 0755), 0);
    std::ofstream(vol + "/alice/secret.txt") << "alice's secret";
    std::ofstream(vol + "/alice/open.txt") << "alice's open file";
    ASSERT_EQ(chmod((vol + "/alice/secret.txt").c_str(), 0600), 0);
    ASSERT_EQ(system(("chown -R " + std::to_string(alice) + ":" + std::to_string(alice) + " " + vol + "/alice").c_str()),
              0);
    {
      VssServiceProcess service(folder);
      ASSERT_TRUE(service.Start());
      const std::string take = "{\"action\": \"take_snapshot\", \"source\": \"" + vol + "\"}";
      int status = 0;
      const std::string hers = AskAs(alice, take, &status, service.port());
      const std::string his = AskAs(bob, take, &status, service.port());
      const std::string her_copy = JsonText(hers, "destination"), her_id = JsonText(hers, "snapshot_id");
      const std::string his_copy = JsonText(his, "destination"), his_id = JsonText(his, "snapshot_id");
      ASSERT_NE(her_copy, "") << hers;
      ASSERT_NE(his_copy, "") << his;
      EXPECT_NE(her_copy.find(c.layout), std::string::npos) << her_copy;
      struct stat st;
      ASSERT_EQ(stat((her_copy + "/alice/secret.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, alice);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      auto cat_as = [&](uid_t uid, const std::string& path) {
        return platform::testing::RunAndCapture(larkspan::testing::AsAnotherUser(uid) + "cat '" + path +
                                                "' 2>/dev/null");
      };
      EXPECT_EQ(cat_as(alice, her_copy + "/alice/secret.txt"), "alice's secret\n");
      EXPECT_EQ(cat_as(bob, his_copy + "/alice/open.txt"), "alice's open file\n");
      EXPECT_EQ(cat_as(bob, his_copy + "/alice/secret.txt"), "") << "bob read alice's 0600 file";
      EXPECT_EQ(cat_as(bob, her_copy + "/alice/open.txt"), "") << "bob entered alice's snapshot";
      EXPECT_EQ(cat_as(alice, his_copy + "/alice/open.txt"), "") << "alice entered bob's snapshot";
      EXPECT_NE(AskAs(bob, "{\"action\": \"delete_snapshot\", \"snapshot_id\": \"" + her_id + "\"}", &status,
                      service.port())
                    .find("\"success\":1"),
                std::string::npos);
      EXPECT_TRUE(Exists(her_copy)) << "bob deleted alice's snapshot";
      for (const auto& [uid, id, copy] : {std::make_tuple(alice, her_id, her_copy), std::make_tuple(bob, his_id, his_copy)}) {
        EXPECT_NE(AskAs(uid, "{\"action\": \"delete_snapshot\", \"snapshot_id\": \"" + id + "\"}", &status,
                        service.port())
                      .find("\"success\":1"),
                  std::string::npos);
        EXPECT_FALSE(Exists(copy));
        EXPECT_FALSE(Exists(copy.substr(0, copy.rfind('/')))) << "the snapshot's folder was left";
      }
      EXPECT_EQ(service.Stop(), 0);
    }
    ASSERT_EQ(system(("rm -rf " + folder).c_str()), 0);
  }
}

}  // namespace
