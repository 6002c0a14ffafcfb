// A hostile NAS end to end: the real engine program, linked by engine-ctl
// as the GUI, backs up to the real stand-in NAS program, which is then
// replaced on the same port by a stand-in that presents a forged chain for
// the pinned certificate (the genuine certificate's signature bytes in a
// certificate of the attacker's key, and an issuer whose key makes them
// verify). The engine must refuse it before its session goes out, and back
// up again once the genuine server is back. And a stand-in whose fault plan
// attaches files to replies that carry none, sends a file longer than it
// announced, or announces one larger than any disk: the engine keeps
// nothing of them and downloads again once the server behaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "libquilcat/lib/bio/testing/forged-chain.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

constexpr uint64_t kTask = 11;
constexpr char kRemote[] = "/backup";

class HostileServerE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { LARKSPAN_REQUIRE_PROGRAM("diff"); }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  // The pin nas-client prints for the stand-in on `port` when it trusts it
  // on first use: ",\"ssl_signature\":...,\"ssl_certificate_sha256\":...".
  std::string PinMembers(int port) {
    platform::ProgramResult r;
    if (platform::RunProgram({EngineHarness::Program("nas-client"), "--host", "127.0.0.1", "--port",
                              std::to_string(port), "--user", EngineE2E::kUser, "--trust-on-first-use", "sign-in"},
                             e2e_.password() + "\n", &r) != 0 ||
        r.exit_code != 0) {
      return "";
    }
    const size_t s = r.out.find("signature ");
    const size_t h = r.out.find("sha256 ");
    if (s == std::string::npos || h == std::string::npos) return "";
    const std::string signature = r.out.substr(s + 10, r.out.find('\n', s) - s - 10);
    return ",\"ssl_allow_untrust\":true,\"ssl_signature\":\"" + signature + "\",\"ssl_certificate_sha256\":\"" +
           r.out.substr(h + 7, 64) + "\"";
  }

  larkspan::testing::TempDir dir_{"hostile-e2e"};
  EngineE2E e2e_{dir_.path()};
};

TEST_F(HostileServerE2ETest, ForgedChainForThePinGetsNoSessionAndBackupsGoOnWithTheGenuineServer) {
  ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
  const std::string port = std::to_string(e2e_.nas_port());
  const std::string pin = PinMembers(e2e_.nas_port());
  ASSERT_FALSE(pin.empty());
  ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
  ASSERT_EQ(e2e_.LinkConnection(1, pin), "");
  WriteFileBytes(e2e_.Local("docs") + "/first.txt", "first");
  ASSERT_EQ(e2e_.AddTask(kTask, 1, "docs"), "");
  ASSERT_EQ(e2e_.Resume(kTask), "");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  ASSERT_EQ(e2e_.DiffWithExport("docs"), "");

  // The same data and port behind the forged chain.
  const std::string chain = dir_.path() + "/forged-chain.pem", key = dir_.path() + "/forged.key";
  ASSERT_TRUE(cat::testing::WriteEcdsaForgedChain(e2e_.nas_data() + "/cert.pem", chain, key));
  e2e_.StopNas();
  fs::remove(e2e_.nas_data() + "/stats.conf");
  ASSERT_TRUE(e2e_.StartNas({}, {"--port", port, "--cert", chain, "--key", key})) << e2e_.engine().Read("../nas.err");
  WriteFileBytes(e2e_.Local("docs") + "/second.txt", "second");
  // Each try asks for TLS (counted), then refuses the certificate: a
  // second try means the first was refused.
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.Counter("requests.encrypt_channel") >= 2; }));
  EXPECT_EQ(e2e_.Counter("requests.connect"), 0u) << "the session went to the forged server";
  EXPECT_EQ(e2e_.Counter("password_checks"), 0u);
  EXPECT_EQ(e2e_.Counter("requests.upload"), 0u);
  // The refusal's log line may follow the stand-in's count by a moment.
  EXPECT_TRUE(EngineE2E::Eventually([&] {
    const std::string log = e2e_.Log();
    return log.find("code: -25") != std::string::npos || log.find("(-25)") != std::string::npos;
  })) << "refused as a changed certificate";

  // The genuine server is back (its sessions did not outlive it: the GUI
  // signs in and reloads the connection): the engine backs the new file up.
  e2e_.StopNas();
  ASSERT_TRUE(e2e_.StartNas({}, {"--port", port})) << e2e_.engine().Read("../nas.err");
  ASSERT_EQ(e2e_.LinkConnection(1, pin, "reload_connection"), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("docs").empty(); }));
  EXPECT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("docs"), "");
}

// A two-way task on kRemote holding one small file, the stand-in's
// account changing it from elsewhere (nas-client).
class HostileRepliesE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
    (void)NasClient({"mkdir", kRemote});
    Put("/f.txt", std::string(32, 'a'));
    fs::create_directories(e2e_.Local("two"));
    fs::create_directories(e2e_.Config("two") + "/conf");
    WriteFileBytes(e2e_.Config("two") + "/conf/blacklist.filter", "");
    WriteFileBytes(e2e_.Config("two") + "/conf/whitelist.filter", "[File]\nwhite_ext = \"*\"\n");
    WriteFileBytes(e2e_.Config("two") + "/conf/force-hash-check-list.filter", "");
    const PObject added = e2e_.Send(
        "{\"action\":\"add_session\",\"session_id\":" + std::to_string(kTask) + ",\"connection_id\":1,\"view_id\":" +
        std::to_string(EngineE2E::kHomeView) + ",\"config_path\":\"" + e2e_.Config("two") + "\",\"sync_folder\":\"" +
        e2e_.Local("two") + "\",\"sync_direction\":0,\"remote_path\":\"" + kRemote + "\"}");
    ASSERT_EQ(EngineE2E::Error(added), "");
    ASSERT_EQ(e2e_.Resume(kTask), "");
    ASSERT_TRUE(EngineE2E::Eventually([&] { return ReadFileBytes(e2e_.Local("two") + "/f.txt").size() == 32; }));
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  std::string NasClient(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {EngineHarness::Program("nas-client"), "--host", "127.0.0.1", "--port",
                                     std::to_string(e2e_.nas_port()), "--user", EngineE2E::kUser, "--ca",
                                     e2e_.nas_data() + "/cert.pem"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProgramResult r;
    EXPECT_EQ(platform::RunProgram(argv, e2e_.password() + "\n", &r), 0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r.out;
  }
  void Put(const std::string& remote, const std::string& contents) {
    const std::string staged = dir_.path() + "/staged-" + std::to_string(staged_++);
    WriteFileBytes(staged, contents);
    (void)NasClient({"upload", staged, std::string(kRemote) + remote});
  }
  // Files of at least `bytes` bytes anywhere the engine writes: its own
  // folder and the task's folders.
  std::vector<std::string> LargeEngineFiles(uint64_t bytes) {
    std::vector<std::string> found;
    for (const std::string& top : {e2e_.engine().Path(""), e2e_.root() + "/two"}) {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (it->is_regular_file(ec) && it->file_size(ec) >= bytes) found.push_back(it->path().string());
      }
    }
    return found;
  }
  std::vector<std::string> WorkingFolderFiles() {
    std::vector<std::string> found;
    const fs::path working = e2e_.Local("two") + "/.QuillmarWorkingDirectory";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(working, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec)) found.push_back(fs::relative(it->path(), working).string());
    }
    return found;
  }
  size_t LogCount(const std::string& text) {
    const std::string log = e2e_.Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  larkspan::testing::TempDir dir_{"hostile-replies-e2e"};
  EngineE2E e2e_{dir_.path()};
  int staged_ = 0;
};

TEST_F(HostileRepliesE2ETest, FilesTheServerSendsOutOfPlaceOrOverlongAreNotKept) {
  constexpr uint64_t kAttachment = 8u << 20;
  struct Case {
    const char* name;
    std::string faults;
    std::string refusal;   // the engine's log line that shows the refusal
    // The other refusals end once the server behaves; a download refused
    // for a full disk is retried as it was announced (the engine cannot
    // tell a lying size from a full disk), so it comes last and only shows
    // that nothing was asked for.
    bool recovers = true;
  };
  const Case kCases[] = {
      {"files in the handshake, the page and the download",
       "binary_member.connect=" + std::to_string(kAttachment) + "\nbinary_member.pull_event=" +
           std::to_string(kAttachment) + "\nbinary_member.download=" + std::to_string(kAttachment) + "\n",
       "where it carries none; nothing of them is kept"},
      {"a 32-byte file sent as 60 MB", "download_bytes=62914560\n", "expected; refused before receiving"},
      {"a file announced as 2^62 bytes", "announce_size=4611686018427387904\n", "No enough free space to download", false},
  };
  int version = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t refusals = LogCount(c.refusal);
    const uint64_t downloads = e2e_.Counter("requests.download") + e2e_.Counter("requests.resume_download");
    e2e_.Faults(c.faults);
    const std::string contents(32, static_cast<char>('b' + version++));
    Put("/f.txt", contents);
    ASSERT_TRUE(EngineE2E::Eventually([&] { return LogCount(c.refusal) >= refusals + 2; }, 60000))
        << "the engine did not try twice";
    EXPECT_NE(ReadFileBytes(e2e_.Local("two") + "/f.txt"), contents) << "nothing of the bad reply was placed";
    EXPECT_EQ(LargeEngineFiles(kAttachment), std::vector<std::string>{});
    EXPECT_EQ(WorkingFolderFiles(), std::vector<std::string>{});
    if (!c.recovers) {
      EXPECT_EQ(e2e_.Counter("requests.download") + e2e_.Counter("requests.resume_download"), downloads)
          << "the file was asked for";
      continue;
    }
    // The server behaves again: the new version arrives.
    e2e_.Faults("");
    EXPECT_TRUE(EngineE2E::Eventually([&] { return ReadFileBytes(e2e_.Local("two") + "/f.txt") == contents; }));
    EXPECT_TRUE(e2e_.WaitIdle(kTask));
    EXPECT_EQ(WorkingFolderFiles(), std::vector<std::string>{});
  }
}

// The server names paths inside the engine's working folder: a new file
// there, a new folder in its recycle bin, and removals of the recycle bin
// and of the folder itself. The filter lists are empty (as scripts/demo
// writes them); the download handler refuses the new items in code (so no
// record of them is ever kept that a removal could act on), the folder
// stays, and the task still takes the server's next change.
TEST_F(HostileRepliesE2ETest, ServerPathsInsideTheWorkingFolderAreRefused) {
  const std::string working = e2e_.Local("two") + "/.QuillmarWorkingDirectory";
  ASSERT_TRUE(fs::is_directory(working));
  const size_t download_refusals = LogCount("outside the task folder");
  e2e_.Faults("working_folder_records=1\n");
  Put("/g.txt", "ggg");
  ASSERT_TRUE(EngineE2E::Eventually([&] {
    return LogCount("outside the task folder") >= download_refusals + 2;
  }, 60000));
  EXPECT_FALSE(fs::exists(working + "/planted.txt"));
  EXPECT_TRUE(fs::is_directory(working));
  EXPECT_FALSE(fs::exists(working + "/#QuilRecycle/planted-folder"));
  e2e_.Faults("");
  Put("/h.txt", "hhh");
  EXPECT_TRUE(EngineE2E::Eventually([&] { return ReadFileBytes(e2e_.Local("two") + "/h.txt") == "hhh"; }));
  EXPECT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(ReadFileBytes(e2e_.Local("two") + "/g.txt"), "ggg");
  EXPECT_TRUE(fs::is_directory(working));
}

}  // namespace
