// A hostile NAS end to end: the real engine program, linked by engine-ctl
// as the GUI, backs up to the real stand-in NAS program, which is then
// replaced on the same port by a stand-in that presents a forged chain for
// the pinned certificate (the genuine certificate's signature bytes in a
// certificate of the attacker's key, and an issuer whose key makes them
// verify). The engine must refuse it before its session goes out, and back
// up again once the genuine server is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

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
using larkspan::testing::WriteFileBytes;

constexpr uint64_t kTask = 11;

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
  EXPECT_NE(e2e_.Log().find("code: -25"), std::string::npos) << "refused as a changed certificate";

  // The genuine server is back (its sessions did not outlive it: the GUI
  // signs in and reloads the connection): the engine backs the new file up.
  e2e_.StopNas();
  ASSERT_TRUE(e2e_.StartNas({}, {"--port", port})) << e2e_.engine().Read("../nas.err");
  ASSERT_EQ(e2e_.LinkConnection(1, pin, "reload_connection"), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("docs").empty(); }));
  EXPECT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("docs"), "");
}

}  // namespace
