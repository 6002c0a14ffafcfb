// The real larkspan-updater from the staged tree, in roots of the test's
// own, on an Xvfb display of its own with trayer as the system tray,
// against the stand-in update server (HTTPS with its test CA), nginx as a
// real Range peer and tinyproxy as the proxy. The updater it downloads is
// the fake updater, which records its arguments, working folder and
// environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/another-user.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "updater/testing/update-peers.h"
#include "updater/testing/updater-root.h"

namespace {

using larkspan::testing::kXdotool;

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;
using platform::testing::RunAndCapture;
using updatertest::Exists;
using updatertest::Quote;
using updatertest::UpdaterProcess;
using updatertest::UpdaterRoot;
using updatertest::WaitFor;

// A release of version 4500 naming the fake updater at `url`, with the
// members of `more`, signed by the stand-in's key (the build's test key
// unless it was given another) over the reply as it is served; the old
// per-file "signature" beside it, which nothing reads any more.
std::string UpdaterReply(const std::string& url, const std::string& more = "", bool permit = false,
                         const std::string& name = "fake-updater", const std::string& release_signature = "@release-sig@",
                         const std::string& version = "4500") {
  return R"({"version": )" + version + R"(, "updater": {"name": ")" + name + R"(", "url": ")" + url +
         R"(", "checksum": "@md5:fake-updater@", "sha256": "@sha256:fake-updater@", "size": @size:fake-updater@,)"
         R"( "signature": "@sig:fake-updater@", "need_user_permit": )" +
         (permit ? "true" : "false") + "}" + more + R"(, "release_signature": ")" + release_signature + R"("})";
}

// The "update_pack" member for files/FILE at `url`, saved under `name`.
std::string PackMember(const std::string& url, const std::string& file = "pack.bin", const std::string& name = "") {
  return R"(, "update_pack": {"name": ")" + (name.empty() ? file : name) + R"(", "url": ")" + url +
         R"(", "checksum": "@md5:)" + file + R"(@", "sha256": "@sha256:)" + file + R"(@", "size": @size:)" + file +
         "@}";
}

// The updater runs as the copy in a run folder of its own: "run-" and six
// letters or digits in the temp folder.
bool IsRunCopy(const std::string& path, const std::string& temp, const std::string& name) {
  const std::string prefix = temp + "/run-";
  return path.size() == prefix.size() + 6 + 1 + name.size() && path.rfind(prefix, 0) == 0 &&
         path.substr(prefix.size() + 6) == "/" + name;
}

int Mode(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class LarkspanUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("Xvfb");
    LARKSPAN_REQUIRE_PROGRAM("trayer");
    LARKSPAN_REQUIRE_PROGRAM("xdotool");
    ASSERT_TRUE(display_.Start());
    ASSERT_TRUE(StartTray());
    ASSERT_TRUE(server_.Start());
    server_.AddFile("fake-updater", ReadFileBytes(LARKSPAN_FAKE_UPDATER));
    root_.WriteUpdateConf("[server]\nhost=" + server_.https() + "\npath=/query\nca_bundle=" + server_.caPath() + "\n");
  }

  bool StartTray() {
    if (!trayer_.Start("env DISPLAY=" + display_.display() +
                       " trayer --edge top --align right --widthtype pixel --width 120 --height 32"
                       " --transparent false --tint 0x404040")) {
      return false;
    }
    int status = 0;
    RunAndCapture("env DISPLAY=" + display_.display() + " " + LARKSPAN_TRAY_PROBE + " 2>&1", &status);
    return status == 0;
  }

  // Runs the program to its end; its exit status.
  int Run(const std::vector<std::string>& args, const std::string& env = "") {
    UpdaterProcess updater;
    if (!updater.Start(root_, display_.display(), args, env)) return -2;
    return updater.WaitExit();
  }

  // Clicks `button` on the updater's tray icon (the small window of its
  // class; the balloon and the dialog are larger).
  bool ClickTray(int button) {
    const std::string d = "DISPLAY=" + display_.display() + " ";
    std::istringstream ids(RunAndCapture(d + kXdotool + "search --onlyvisible --classname larkspan-updater"));
    for (std::string id; ids >> id;) {
      const std::string shell = RunAndCapture(d + kXdotool + "getwindowgeometry --shell " + id);
      int x = -1, y = -1, w = 0, h = 0;
      std::istringstream lines(shell);
      for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "X=%d", &x);
        std::sscanf(line.c_str(), "Y=%d", &y);
        std::sscanf(line.c_str(), "WIDTH=%d", &w);
        std::sscanf(line.c_str(), "HEIGHT=%d", &h);
      }
      if (w > 0 && w <= 64 && h > 0 && h <= 64 && x >= 0) {
        int status = 0;
        RunAndCapture(d + kXdotool + "mousemove " + std::to_string(x + w / 2) + " " +
                          std::to_string(y + h / 2) + " click " + std::to_string(button),
                      &status);
        return status == 0;
      }
    }
    return false;
  }

  // A window of the updater named `title`, or "".
  std::string WindowNamed(const std::string& title) {
    std::istringstream ids(
        RunAndCapture("DISPLAY=" + display_.display() + " " + kXdotool + "search --onlyvisible --name " +
                      Quote(title)));
    std::string id;
    ids >> id;
    return id;
  }

  void Screenshot(const std::string& window, const std::string& name) {
    const char* out = std::getenv("LARKSPAN_SCREENSHOTS");
    if (out == nullptr || *out == '\0') return;
    RunAndCapture("DISPLAY=" + display_.display() + " import -window " + window + " " + Quote(std::string(out) + "/" + name));
  }

  larkspan::testing::XvfbDisplay display_;
  platform::testing::ChildProcess trayer_;
  updatertest::UpdateServerPeer server_;
  UpdaterRoot root_;
};

TEST_F(LarkspanUpdaterTest, AnEmptyReplyEndsWithZeroAndShowsNoTrayIcon) {
  server_.SetReply("{}");
  EXPECT_EQ(Run({"--client-version", "4421"}), 0) << root_.Log();
  EXPECT_NE(root_.Log().find("Updater return empty response. No need to update."), std::string::npos);
  EXPECT_EQ(root_.Log().find("Tray icon shown."), std::string::npos);
  EXPECT_NE(root_.Log().find("Use server url: '" + server_.https() + "/query'."), std::string::npos);
  EXPECT_FALSE(root_.FakeRan());
}

// Each row: the server's path, its reply and extra options; the exit code.
// Nothing runs in any of them.
TEST_F(LarkspanUpdaterTest, RepliesAndAnswersThatEndTheRun) {
  struct Case {
    const char* name;
    std::string path;
    std::string reply;
    std::vector<std::string> args;
    int want;
  };
  const std::string files = server_.https() + "/files/fake-updater";
  const Case kCases[] = {
      {"a JSON array", "/query", "[1, 2]", {}, 4},
      {"HTML", "/html", "", {}, 4},
      {"empty text", "/query", "", {}, 4},
      {"no updater", "/query", R"({"update_pack": {}})", {}, 4},
      {"an updater without checksum", "/query", R"({"updater": {"name": "u", "url": ")" + files + R"("}})", {}, 4},
      {"an update pack without checksum", "/query",
       UpdaterReply(files, R"(, "update_pack": {"name": "p", "url": ")" + files + R"("})"), {}, 4},
      {"a name of '.'", "/query", UpdaterReply(files, "", false, "."), {}, 6},
      {"a name of '..'", "/query", UpdaterReply(files, "", false, "sub/.."), {}, 6},
      {"an empty name", "/query", UpdaterReply(files, "", false, ""), {}, 6},
      {"a name that a NUL would end as '..'", "/query", UpdaterReply(files, "", false, "..\\u0000x"), {}, 6},
      {"the updater and the pack under one name", "/query",
       UpdaterReply(files, PackMember(files, "pack.bin", "elsewhere/fake-updater")), {}, 6},
      {"the query's 404", "/status/404", "", {}, 3},
      {"the query's 500", "/status/500", "", {}, 5},
      {"the 34th redirect", "/redirect/33/drop-query/query", "{}", {}, 4},
      {"an unknown option", "/query", "{}", {"--no-such-option", "x"}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    root_.WriteUpdateConf("[server]\nhost=" + server_.https() + "\npath=" + c.path + "\nca_bundle=" +
                          server_.caPath() + "\n");
    server_.SetReply(c.reply);
    EXPECT_EQ(Run(c.args), c.want) << root_.Log();
    EXPECT_FALSE(root_.FakeRan());
    EXPECT_FALSE(Exists(root_.temp() + "/fake-updater"));
  }
}

// The eight items in order from the options; 33 redirects still arrive.
TEST_F(LarkspanUpdaterTest, TheQueryCarriesTheEightItemsInOrder) {
  root_.WriteUpdateConf("[server]\nhost=" + server_.https() + "\npath=/redirect/32/query\nca_bundle=" +
                        server_.caPath() + "\n");
  ASSERT_EQ(Run({"--identify", "lksp", "--client-version", "4421", "--server-version", "4200", "--server-version",
                 "nan", "--server-version", "3100", "--os", "linux", "--arch", "x86_64", "--osversion", "12",
                 "--installer", "deb", "--proxy-port", "3128"}),
            0)
      << root_.Log();
  const std::vector<std::string> queries = server_.RequestsTo("/query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0],
            "https /query?identify=lksp&type=updater&client=4421&server=4200,0,3100&os=linux&arch=x86_64"
            "&osversion=12&installer=deb range=-");
  EXPECT_EQ(server_.RequestsTo("/redirect/").size(), 33u);
}

TEST_F(LarkspanUpdaterTest, ElevenNetworkErrorsEndWithOne) {
  root_.WriteUpdateConf("[server]\nhost=" + server_.https() + "\npath=/close/\nca_bundle=" + server_.caPath() + "\n");
  EXPECT_EQ(Run({}), 1) << root_.Log();
  // Eleven tries of the updater's own (Qt may send a request once more on
  // a connection closed unanswered, so the server's count is not theirs).
  EXPECT_EQ(root_.CountInLog("Request failed. (code: 2"), 11u) << root_.Log();
  EXPECT_EQ(root_.CountInLog("Query failed, try again. (code: 1"), 10u);
  EXPECT_FALSE(server_.RequestsTo("/close/").empty());
}

// The proxy fails eleven times for the querier, which alone goes direct;
// the downloader still tries the proxy until its own eleven have failed.
TEST_F(LarkspanUpdaterTest, AStoppedProxySwitchesTheQuerierAloneToADirectConnection) {
  LARKSPAN_REQUIRE_PROGRAM("tinyproxy");
  uint16_t port = 0;
  {
    proxytest::TinyproxyPeer proxy;
    ASSERT_TRUE(proxy.Start());
    port = proxy.port();
  }  // stopped: its port refuses
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater"));
  EXPECT_EQ(Run({"--proxy-server", "127.0.0.1", "--proxy-port", std::to_string(port)}), 0) << root_.Log();
  const std::string log = root_.Log();
  const size_t querier_fallback = log.find("Querier connect proxy failed, fallback to no proxy.");
  const size_t first_download_retry = log.find("Download failed, try again. (code: 2");
  const size_t downloader_fallback = log.find("Downlaoder connect proxy failed, fallback to no proxy.");
  ASSERT_NE(querier_fallback, std::string::npos) << log;
  ASSERT_NE(first_download_retry, std::string::npos) << log;
  ASSERT_NE(downloader_fallback, std::string::npos) << log;
  EXPECT_LT(querier_fallback, first_download_retry);
  EXPECT_LT(first_download_retry, downloader_fallback);
  EXPECT_EQ(root_.CountInLog("Query failed, try again. (code: 2"), 10u);
  EXPECT_EQ(root_.CountInLog("Download failed, try again. (code: 2"), 10u);
  EXPECT_EQ(server_.RequestsTo("/query").size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
}

// Through tinyproxy with Basic authentication, the password from the
// environment only: in neither the command line nor the log, and not
// handed to the updater. The run waits for a click on the icon; the menu
// button does not count.
TEST_F(LarkspanUpdaterTest, APermitWaitsForAClickAndThePasswordStaysHidden) {
  LARKSPAN_REQUIRE_PROGRAM("tinyproxy");
  const std::string password = "pw-Wq8Zr2-secret";
  proxytest::TinyproxyPeer proxy;
  ASSERT_TRUE(proxy.Start("alice", password));
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater", "", /*permit=*/true));
  UpdaterProcess updater;
  ASSERT_TRUE(updater.Start(root_, display_.display(),
                            {"--proxy-server", "127.0.0.1", "--proxy-port", std::to_string(proxy.port()),
                             "--proxy-username", "alice", "--proxy-password", ""},
                            "LARKSPAN_PROXY_PASSWORD=" + password));
  ASSERT_TRUE(root_.WaitForLog("Wait for the user to permit the update.")) << root_.Log();
  const std::string cmdline = ReadFileBytes("/proc/" + std::to_string(updater.pid()) + "/cmdline");
  EXPECT_NE(cmdline.find("--proxy-password"), std::string::npos);
  EXPECT_EQ(cmdline.find(password), std::string::npos);
  EXPECT_NE(ReadFileBytes(proxy.LogPath()).find("CONNECT"), std::string::npos) << "the proxy carried the requests";

  ASSERT_TRUE(ClickTray(3));
  ASSERT_TRUE(root_.WaitForLog("Tray icon activated. (reason: 1)")) << root_.Log();
  EXPECT_FALSE(root_.FakeRan());
  EXPECT_EQ(updater.WaitExit(0), -1) << "still waiting";

  // A press on the icon while the message shows is both a click on the
  // message and an activation: the updater starts once.
  ASSERT_TRUE(ClickTray(1));
  EXPECT_EQ(updater.WaitExit(), 0) << root_.Log();
  ASSERT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  EXPECT_EQ(root_.CountInLog("Start running updater."), 1u);
  for (const std::string& entry : root_.FakeEnv()) {
    EXPECT_EQ(entry.find("LARKSPAN_PROXY_PASSWORD"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(password), std::string::npos) << entry;
  }
  EXPECT_EQ(root_.Log().find(password), std::string::npos);
  EXPECT_EQ(ReadFileBytes(root_.path("updater.out")).find(password), std::string::npos);
}

// nginx as the Range peer: a 1000-byte ".download" is resumed from byte
// 1000 and the result matches md5sum; a 200 to the Range (nginx with
// ranges off) is written from byte 0 and succeeds as well.
TEST_F(LarkspanUpdaterTest, AResumedDownloadFromNginxMatchesMd5sum) {
  LARKSPAN_REQUIRE_PROGRAM("md5sum");
  LARKSPAN_REQUIRE_PEER(!updatertest::NginxProgram().empty(), "nginx is not installed (scripts/setup installs it)");
  updatertest::NginxPeer nginx;
  ASSERT_TRUE(nginx.Start(server_.filesFolder(), server_.certsFolder()));
  const std::string original = ReadFileBytes(LARKSPAN_FAKE_UPDATER);
  const std::string want_md5 = RunAndCapture("md5sum < " + Quote(LARKSPAN_FAKE_UPDATER)).substr(0, 32);
  std::filesystem::create_directories(root_.temp());
  ASSERT_EQ(chmod(root_.temp().c_str(), 0700), 0);

  struct Case {
    const char* name;
    const char* location;
    std::string held;  // what the ".download" file holds before
    const char* want_log;
  };
  const Case kCases[] = {
      {"206 appended", "/files/", original.substr(0, 1000), "GET /files/fake-updater HTTP/1.1|bytes=1000-|206"},
      {"200 to the Range", "/norange/", std::string(1000, 'x'), "GET /norange/fake-updater HTTP/1.1|bytes=1000-|200"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(root_.temp() + "/fake-updater");
    std::filesystem::remove(root_.record() + ".env");
    WriteFileBytes(root_.temp() + "/fake-updater.download", c.held);
    server_.SetReply(UpdaterReply(nginx.https() + c.location + "fake-updater"));
    EXPECT_EQ(Run({}), 0) << root_.Log();
    EXPECT_TRUE(Contains(nginx.AccessLog(), c.want_log));
    EXPECT_EQ(RunAndCapture("md5sum < " + Quote(root_.temp() + "/fake-updater")).substr(0, 32), want_md5);
    EXPECT_FALSE(Exists(root_.temp() + "/fake-updater.download"));
    EXPECT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  }
}

// Nothing runs that the installation's key did not sign, here a key the
// installation names in update.conf in place of the one it ships: a file
// that does not match its digest, a release signature over other bytes, by
// the build's test key (not this installation's) or none, a download that
// steps down to plain HTTP. The good signature runs.
TEST_F(LarkspanUpdaterTest, FilesTheKeyDidNotSignNeverRun) {
  LARKSPAN_REQUIRE_PROGRAM("openssl");
  const std::string key = root_.path("sign.key");
  int status = 0;
  RunAndCapture("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + key +
                    " && openssl pkey -in " + key + " -pubout -out " + root_.app() + "/conf/sign.pub",
                &status);
  ASSERT_EQ(status, 0);
  updatertest::UpdateServerPeer signing;
  ASSERT_TRUE(signing.Start(key));
  signing.AddFile("fake-updater", ReadFileBytes(LARKSPAN_FAKE_UPDATER));
  struct Case {
    const char* name;
    const updatertest::UpdateServerPeer* server;
    std::string reply;
    int want;
  };
  const std::string base = signing.https();
  const Case kCases[] = {
      {"a tampered file", &signing, UpdaterReply(base + "/tampered/fake-updater"), 6},
      {"a signature over other bytes", &signing,
       UpdaterReply(base + "/files/fake-updater", "", false, "fake-updater", "@badsig:fake-updater@"), 4},
      {"no signature", &signing, UpdaterReply(base + "/files/fake-updater", "", false, "fake-updater", ""), 4},
      {"another key's signature", &server_, UpdaterReply(server_.https() + "/files/fake-updater"), 4},
      {"a step down to plain HTTP", &signing, UpdaterReply(base + "/to-http/files/fake-updater"), 4},
      {"the good signature", &signing, UpdaterReply(base + "/files/fake-updater"), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    root_.WriteUpdateConf("[server]\nhost=" + c.server->https() + "\npath=/query\nca_bundle=" + c.server->caPath() +
                          "\nsigning_key=sign.pub\n");
    c.server->SetReply(c.reply);
    EXPECT_EQ(Run({}), c.want) << root_.Log();
    if (c.want == 0) {
      EXPECT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
    } else {
      EXPECT_FALSE(root_.FakeRan());
      EXPECT_FALSE(Exists(root_.temp() + "/fake-updater")) << "an untrusted file is not kept";
    }
  }
  EXPECT_TRUE(signing.RequestsTo("/files/fake-updater").size() >= 1u);
  for (const std::string& line : signing.Requests()) EXPECT_EQ(line.rfind("https ", 0), 0u) << line;
}

// The update pack downloads with the dialog, which reads "Completed" at
// 100% and stays while the run waits for the user; a second start stops
// both: it ends with 32, the first with 0, and nothing runs.
TEST_F(LarkspanUpdaterTest, TheDialogReadsCompletedAndASecondStartStopsBoth) {
  std::string pack(512 * 1024, '\0');
  for (size_t i = 0; i < pack.size(); ++i) pack[i] = static_cast<char>(i * 7 + i / 251);
  server_.AddFile("pack.bin", pack);
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater", PackMember(server_.https() + "/files/pack.bin"),
                                /*permit=*/true));
  UpdaterProcess first;
  ASSERT_TRUE(first.Start(root_, display_.display(), {"--show-dialog"}));
  ASSERT_TRUE(root_.WaitForLog("Wait for the user to permit the update.")) << root_.Log();
  EXPECT_NE(root_.Log().find("Progress dialog: 100% 'Completed'"), std::string::npos) << root_.Log();
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowNamed("Larkspan Backup")).empty(); }));
  Screenshot(dialog, "updater-dialog.png");
  Screenshot("root", "updater-screen.png");

  UpdaterProcess second;
  ASSERT_TRUE(second.Start(root_, display_.display(), {}));
  EXPECT_EQ(second.WaitExit(), 32);
  EXPECT_EQ(first.WaitExit(), 0) << root_.Log();
  EXPECT_NE(root_.Log().find("auto updater is already running, stop both."), std::string::npos);
  EXPECT_FALSE(root_.FakeRan());
  EXPECT_TRUE(ReadFileBytes(root_.temp() + "/pack.bin") == pack);
}

// A pack whose size the server does not tell shows a busy dialog.
TEST_F(LarkspanUpdaterTest, APackOfUntoldSizeShowsABusyDialog) {
  server_.AddFile("pack.bin", std::string(300 * 1024, 'q'));
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater",
                                PackMember(server_.https() + "/nolength/pack.bin"), /*permit=*/true));
  UpdaterProcess first;
  ASSERT_TRUE(first.Start(root_, display_.display(), {"--show-dialog"}));
  ASSERT_TRUE(root_.WaitForLog("Wait for the user to permit the update.")) << root_.Log();
  EXPECT_NE(root_.Log().find("Progress dialog: busy (size not told)"), std::string::npos) << root_.Log();
  EXPECT_EQ(root_.Log().find("Progress dialog: 1"), std::string::npos) << "no percentage of an unknown size";
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowNamed("Larkspan Backup")).empty(); }));
  Screenshot(dialog, "updater-dialog-busy.png");
  UpdaterProcess second;
  ASSERT_TRUE(second.Start(root_, display_.display(), {}));
  EXPECT_EQ(second.WaitExit(), 32);
  EXPECT_EQ(first.WaitExit(), 0) << root_.Log();
}

// Without a system tray the run ends with 1 before any database is read.
TEST_F(LarkspanUpdaterTest, NoTrayEndsWithOneBeforeTheDatabase) {
  trayer_.Signal(SIGTERM);
  (void)trayer_.Wait();
  std::filesystem::create_directories(root_.path("data/db"));
  EXPECT_EQ(Run({}), 1) << root_.Log();
  EXPECT_NE(root_.Log().find("Does not detect any system tray on this system."), std::string::npos);
  EXPECT_FALSE(Exists(root_.path("data/db/sys.sqlite")));
  EXPECT_TRUE(server_.Requests().empty());
}

// The fake updater gets exactly its arguments, each one whole (no shell,
// no quoting), runs in the temp folder from a file of mode 0700 saved
// under the name's last component.
TEST_F(LarkspanUpdaterTest, TheUpdaterGetsExactlyItsArguments) {
  server_.AddFile("pack.bin", "pack bytes");
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater",
                                PackMember(server_.https() + "/files/pack.bin", "pack.bin", "../packs/pack.bin") +
                                    R"x(, "updater_args": ["with space", "quote\"s'", "", 7, "$(touch pwned)", "--flag=x;y"])x",
                                false, "sub/dir/fake-updater"));
  // The system database asks for the black-and-white tray icon.
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  std::filesystem::create_directories(root_.path("data/db"));
  int status = 0;
  RunAndCapture("sqlite3 " + Quote(root_.path("data/db/sys.sqlite")) +
                    " \"CREATE TABLE system_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);"
                    " INSERT INTO system_table VALUES ('use_black_white_icon', '1');\"",
                &status);
  ASSERT_EQ(status, 0);
  const std::string portable = root_.path("per user");
  EXPECT_EQ(Run({"--root-path", "/opt/Larkspan Backup", "--portable-path", portable}), 0) << root_.Log();
  EXPECT_NE(root_.Log().find("Tray icon picture: :/images/win-linux-black/icon_upgrade.png"), std::string::npos);
  EXPECT_EQ(root_.Log().find("Progress dialog"), std::string::npos) << "no dialog without --show-dialog";
  ASSERT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  std::vector<std::string> args = root_.FakeArgs();
  ASSERT_FALSE(args.empty());
  EXPECT_TRUE(IsRunCopy(args[0], root_.temp(), "fake-updater")) << args[0];
  EXPECT_EQ(Mode(args[0]), 0700);
  EXPECT_EQ(Mode(args[0].substr(0, args[0].rfind('/'))), 0700);
  args[0] = "(the copy)";
  const std::vector<std::string> want = {"(the copy)",
                                         "--root-path",
                                         "/opt/Larkspan Backup",
                                         "--portable-path",
                                         portable,
                                         "--update-pack-path",
                                         root_.temp() + "/pack.bin",
                                         "with space",
                                         "quote\"s'",
                                         "",
                                         "",
                                         "$(touch pwned)",
                                         "--flag=x;y"};
  EXPECT_EQ(args, want);
  EXPECT_EQ(root_.FakeCwd(), root_.temp());
  EXPECT_EQ(Mode(root_.temp()), 0700);
  EXPECT_FALSE(Exists(root_.temp() + "/pwned"));
  EXPECT_FALSE(Exists(root_.path("data/tmp/sub")));
}

// A temp folder that anyone else could change is refused before any
// request; the default one is made 0700.
TEST_F(LarkspanUpdaterTest, TempFoldersThatOthersCanWriteAreRefused) {
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater"));
  const std::string open_folder = root_.path("open");
  std::filesystem::create_directories(open_folder);
  ASSERT_EQ(chmod(open_folder.c_str(), 0777), 0);
  const std::string group_folder = root_.path("group");
  std::filesystem::create_directories(group_folder);
  ASSERT_EQ(chmod(group_folder.c_str(), 0770), 0);
  const std::string private_folder = root_.path("private");
  std::filesystem::create_directories(private_folder);
  ASSERT_EQ(chmod(private_folder.c_str(), 0700), 0);
  std::filesystem::create_directory_symlink(private_folder, root_.path("link"));
  struct Case {
    const char* name;
    std::string folder;
  };
  // A private folder below one that others may write, as data/tmp left
  // 0777 by an older release: she could move ours aside and put hers there.
  const std::string below_open = root_.path("open-data/tmp/updater");
  std::filesystem::create_directories(below_open);
  ASSERT_EQ(chmod(root_.path("open-data/tmp").c_str(), 0777), 0);
  ASSERT_EQ(chmod(below_open.c_str(), 0700), 0);
  std::vector<Case> cases = {{"writable by all", open_folder},
                             {"writable by the group", group_folder},
                             {"a link to a private folder", root_.path("link")},
                             {"private, below a folder others may write", below_open}};
  if (geteuid() == 0) {
    const std::string theirs = root_.path("theirs");
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(chmod(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    cases.push_back({"another user's", theirs});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run({"--temp-path", c.folder}), 6) << root_.Log();
    EXPECT_TRUE(server_.Requests().empty());
  }
  EXPECT_EQ(Run({}), 0) << root_.Log();
  EXPECT_EQ(Mode(root_.temp()), 0700);
  EXPECT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
}

// An updater already in the temp folder with the right digest is used as
// it is; one with another digest is downloaded again and replaced.
TEST_F(LarkspanUpdaterTest, AnUpdaterAlreadyHeldIsUsedOnlyWhenItMatches) {
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater"));
  std::filesystem::create_directories(root_.temp());
  ASSERT_EQ(chmod(root_.temp().c_str(), 0700), 0);
  WriteFileBytes(root_.temp() + "/fake-updater", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(Run({}), 0) << root_.Log();
  EXPECT_EQ(server_.RequestsTo("/files/").size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return root_.FakeRan(); }));

  // An empty update pack names nothing: nothing fetched, no pack path.
  std::filesystem::remove(root_.record() + ".env");
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater", R"(, "update_pack": {})"));
  EXPECT_EQ(Run({}), 0) << root_.Log();
  EXPECT_EQ(server_.RequestsTo("/files/").size(), 1u) << "not downloaded again";
  EXPECT_NE(root_.Log().find("Updater file exists, use local file."), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  std::vector<std::string> args = root_.FakeArgs();
  ASSERT_FALSE(args.empty());
  EXPECT_TRUE(IsRunCopy(args[0], root_.temp(), "fake-updater")) << args[0];
  const std::vector<std::string> want = {"--root-path", "", "--portable-path", ""};
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()), want);
}

// Under umask 000, the widest, the updater's log folder (one an older
// release left 0777 is narrowed) and its temp folder with the folders it
// makes on the way are the user's alone, and so is its log.
TEST_F(LarkspanUpdaterTest, UnderUmaskZeroTheUpdatersFoldersAreTheUsersAlone) {
  server_.SetReply("{}");
  std::filesystem::create_directories(root_.path("log"));
  ASSERT_EQ(chmod(root_.path("log").c_str(), 0777), 0);
  const mode_t old_umask = umask(0);
  const int code = Run({});
  umask(old_umask);
  EXPECT_EQ(code, 0) << root_.Log();
  for (const std::string& folder : {root_.path("log"), root_.path("data/tmp"), root_.temp()}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(Mode(folder), 0700);
  }
  EXPECT_EQ(Mode(root_.path("log/auto_updater.log")) & 077, 0);
}

// An updater with the right digest that another user put into the temp
// folder while it was open to her (the folder narrowed since, as the GUI's
// start narrows it) is never used, since she could change it after its
// digest was read: it is downloaded anew, and what runs is the user's file.
TEST_F(LarkspanUpdaterTest, AnUpdaterAnotherUserPutThereIsDownloadedAnew) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's commands need root");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater"));
  std::filesystem::create_directories(root_.temp());
  ASSERT_EQ(chmod(root_.temp().c_str(), 0777), 0);
  WriteFileBytes(root_.temp() + "/genuine", ReadFileBytes(LARKSPAN_FAKE_UPDATER));
  {
    larkspan::testing::WayIn temp(root_.temp());
    ASSERT_TRUE(temp.ok());
    std::string out;
    ASSERT_EQ(larkspan::testing::RunAsAnotherUser("cd " + temp.path() +
                                                      " && cp genuine fake-updater && chmod 0755 fake-updater && rm genuine",
                                                  &out),
              0)
        << out;
  }
  ASSERT_EQ(chmod(root_.temp().c_str(), 0700), 0);
  EXPECT_EQ(Run({}), 0) << root_.Log();
  EXPECT_EQ(server_.RequestsTo("/files/").size(), 1u) << "hers was used";
  EXPECT_EQ(root_.Log().find("Updater file exists, use local file."), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  struct stat st {};
  ASSERT_EQ(lstat((root_.temp() + "/fake-updater").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
}

// Cancelling the dialog ends the run with 0 and keeps what arrived.
TEST_F(LarkspanUpdaterTest, CancellingTheDialogKeepsThePartialDownload) {
  server_.AddFile("pack.bin", std::string(400 * 1024, 'p'));
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater",
                                PackMember(server_.https() + "/stall-after/100000/pack.bin")));
  UpdaterProcess updater;
  ASSERT_TRUE(updater.Start(root_, display_.display(), {"--show-dialog"}));
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = WindowNamed("Larkspan Backup")).empty(); })) << root_.Log();
  const std::string partial = root_.temp() + "/pack.bin.download";
  size_t held = 0;
  ASSERT_TRUE(WaitFor([&] { return (held = ReadFileBytes(partial).size()) > 0; }));
  // The dialog's one button has the focus: a space presses "Cancel".
  RunAndCapture("DISPLAY=" + display_.display() + " " + kXdotool + "windowfocus --sync " + dialog +
                " key --clearmodifiers space");
  EXPECT_EQ(updater.WaitExit(), 0) << root_.Log();
  EXPECT_NE(root_.Log().find("Auto updater finished."), std::string::npos);
  EXPECT_GE(ReadFileBytes(partial).size(), held);
  EXPECT_LE(ReadFileBytes(partial).size(), 100000u);
  EXPECT_FALSE(root_.FakeRan());
}

// The installation ships its key; without a usable one the run asks the
// server nothing and ends with 6, whatever the server would offer.
TEST_F(LarkspanUpdaterTest, NothingRunsWithoutTheInstallationsKey) {
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater"));
  const std::string conf = "[server]\nhost=" + server_.https() + "\npath=/query\nca_bundle=" + server_.caPath() + "\n";
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case kCases[] = {
      {"no key file", [&] { std::filesystem::remove(root_.signingKey()); }},
      {"a key file that holds no key", [&] { WriteFileBytes(root_.signingKey(), "not a key\n"); }},
      {"update.conf names a file that is not there",
       [&] { root_.WriteUpdateConf(conf + "signing_key=missing.pem\n"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    root_.WriteUpdateConf(conf);
    std::filesystem::copy_file(updatertest::TestSigningPublicKey(), root_.signingKey(),
                               std::filesystem::copy_options::overwrite_existing);
    c.prepare();
    EXPECT_EQ(Run({"--client-version", "4421"}), 6) << root_.Log();
    EXPECT_FALSE(root_.FakeRan());
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_NE(root_.Log().find("No usable update signing key in the installation"), std::string::npos);
  }
}

// The staged tree ships the key the build was told to ship (the test
// key's public half unless a release names its own), under the name the
// updater reads.
TEST(LarkspanUpdaterStageTest, TheStagedTreeShipsTheBuildsKey) {
  const std::string staged = ReadFileBytes(std::string(LARKSPAN_STAGE_DIR) + "/Larkspan.app/conf/update-signing-key.pem");
  EXPECT_NE(staged.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
  EXPECT_EQ(staged, ReadFileBytes(LARKSPAN_SHIPPED_UPDATE_KEY));
  EXPECT_EQ(staged.find("PRIVATE"), std::string::npos);
}

// Each row is a reply a hostile or replaying server could send; none runs.
// The installation names its key in update.conf as well, so that a build
// that read only that setting and the per-file signature would run them.
TEST_F(LarkspanUpdaterTest, ReleasesTheKeyDidNotSignAsTheyStandAreRefused) {
  root_.WriteUpdateConf("[server]\nhost=" + server_.https() + "\npath=/query\nca_bundle=" + server_.caPath() +
                        "\nsigning_key=update-signing-key.pem\n");
  server_.AddFile("pack.bin", std::string(4096, 'p'));
  server_.AddFile("other-pack.bin", std::string(4096, 'q'));
  const std::string files = server_.https() + "/files/";
  // The pack member of pack.bin, served from other-pack.bin with that
  // file's own MD5: the signed digest is pack.bin's.
  const std::string swapped_pack = R"(, "update_pack": {"name": "pack.bin", "url": ")" + files +
                                   R"(other-pack.bin", "checksum": "@md5:other-pack.bin@", "sha256": "@sha256:pack.bin@",)"
                                   R"( "size": @size:pack.bin@})";
  struct Case {
    const char* name;
    std::string reply;
    int want;
    const char* want_log;
  };
  const Case kCases[] = {
      {"a pack the release does not name", UpdaterReply(files + "fake-updater", PackMember(files + "pack.bin"), false,
                                                        "fake-updater", "@release-sig:no-pack@"),
       4, "the release is not signed by the installation's key"},
      {"a pack other than the signed one", UpdaterReply(files + "fake-updater", swapped_pack), 6,
       "update pack: its SHA-256 is not the release's"},
      {"arguments the release does not name",
       UpdaterReply(files + "fake-updater", R"(, "updater_args": ["--root-path", "/elsewhere"])", false, "fake-updater",
                    "@release-sig:no-args@"),
       4, "the release is not signed by the installation's key"},
      {"signed arguments that name the root path again",
       UpdaterReply(files + "fake-updater", R"(, "updater_args": ["--root-path", "/elsewhere"])"), 4,
       "server argument 1 '--root-path' names an option the updater sets itself"},
      {"signed arguments that name the pack path again",
       UpdaterReply(files + "fake-updater", PackMember(files + "pack.bin") + R"(, "updater_args": ["--update-pack-path=/x"])"),
       4, "server argument 1 '--update-pack-path=/x' names an option"},
      {"an older release, genuinely signed", UpdaterReply(files + "fake-updater", "", false, "fake-updater",
                                                          "@release-sig@", "4400"),
       4, "version 4400 is not above the installed version 4421"},
      {"the installed release again", UpdaterReply(files + "fake-updater", "", false, "fake-updater", "@release-sig@",
                                                   "4421"),
       4, "version 4421 is not above the installed version 4421"},
      {"an older release's signature under a newer version",
       UpdaterReply(files + "fake-updater", "", false, "fake-updater", "@release-sig:version=4400@", "4500"), 4,
       "the release is not signed by the installation's key"},
      {"no version at all",
       R"({"updater": {"name": "fake-updater", "url": ")" + files +
           R"(fake-updater", "checksum": "@md5:fake-updater@", "signature": "@sig:fake-updater@"}})",
       4, "Update refused: the \"version\" is not a build number"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root_.temp());
    server_.SetReply(c.reply);
    EXPECT_EQ(Run({"--client-version", "4421"}), c.want) << root_.Log();
    EXPECT_FALSE(root_.FakeRan());
    EXPECT_NE(root_.Log().find(c.want_log), std::string::npos) << root_.Log();
    EXPECT_FALSE(Exists(root_.temp() + "/pack.bin")) << "no pack that is not the release's is kept";
  }
  // A newer release with the same members runs, with its arguments after
  // the fixed ones.
  server_.SetReply(UpdaterReply(files + "fake-updater", R"(, "updater_args": ["--silent"])", false, "fake-updater",
                                "@release-sig@", "4422"));
  EXPECT_EQ(Run({"--client-version", "4421", "--root-path", "/opt/l"}), 0) << root_.Log();
  ASSERT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  const std::vector<std::string> args = root_.FakeArgs();
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
            (std::vector<std::string>{"--root-path", "/opt/l", "--portable-path", "", "--silent"}));
}

// A download never holds more than the signed size: a server that sends
// 256 MiB for a file the release says is the fake updater's size is cut
// off at once (it sends far less than it meant to), and a release whose
// size the disk cannot take asks for nothing.
TEST_F(LarkspanUpdaterTest, ADownloadIsBoundedByTheSignedSize) {
  const std::string files = server_.https();
  const std::string huge = std::to_string(256 << 20);
  struct Case {
    const char* name;
    std::string reply;
    const char* want_log;
  };
  const Case kCases[] = {
      {"a Content-Length past the size", UpdaterReply(files + "/oversize/" + huge + "/fake-updater"),
       "(reason: too large)"},
      {"a body of untold length past the size", UpdaterReply(files + "/oversize-nolength/" + huge + "/fake-updater"),
       "(reason: too large)"},
      {"more than the free space",
       R"({"version": 4500, "updater": {"name": "fake-updater", "url": ")" + files +
           R"(/files/fake-updater", "checksum": "@md5:fake-updater@", "sha256": "@sha256:fake-updater@",)"
           R"( "size": 4503599627370496, "signature": "@sig:fake-updater@"}, "release_signature": "@release-sig@"})",
       "bytes to come"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t sent_before = server_.BodyBytesSent().size();
    server_.SetReply(c.reply);
    EXPECT_EQ(Run({}), 6) << root_.Log();
    EXPECT_FALSE(root_.FakeRan());
    EXPECT_NE(root_.Log().find(c.want_log), std::string::npos) << root_.Log();
    EXPECT_FALSE(Exists(root_.temp() + "/fake-updater.download"));
    if (std::string(c.name).find("free space") != std::string::npos) {
      EXPECT_TRUE(server_.RequestsTo("/files/").empty());
    } else {
      ASSERT_TRUE(WaitFor([&] { return server_.BodyBytesSent().size() > sent_before; }));
      EXPECT_LT(server_.BodyBytesSent().back(), 64ull << 20);
    }
  }
}

// A body dripped a byte at a time, each in time for the silence limit,
// ends at the run's deadline with a network error, no retries, and what
// arrived kept for the next run.
TEST_F(LarkspanUpdaterTest, ADrippedDownloadEndsAtTheDeadline) {
  root_.WriteUserSettings("[autoupdate]\ndownload_deadline_ms=3000\n");
  server_.SetReply(UpdaterReply(server_.https() + "/drip/200/fake-updater"));
  EXPECT_EQ(Run({}), 1) << root_.Log();
  EXPECT_NE(root_.Log().find("Downloads did not finish within 3 s; give up. (reason: deadline)"), std::string::npos)
      << root_.Log();
  EXPECT_EQ(root_.CountInLog("Download failed, try again."), 0u);
  EXPECT_FALSE(root_.FakeRan());
  EXPECT_FALSE(ReadFileBytes(root_.temp() + "/fake-updater.download").empty());
}

// What a run killed at any point leaves is taken up by the next: a
// ".download" file already whole (killed before its rename) is used
// without a request, and the run folder of an earlier copy is removed (a
// download that happens to be named like one is not).
TEST_F(LarkspanUpdaterTest, AKilledRunIsTakenUpByTheNext) {
  std::filesystem::create_directories(root_.temp() + "/run-Ab12Cd");
  ASSERT_EQ(chmod(root_.temp().c_str(), 0700), 0);
  WriteFileBytes(root_.temp() + "/run-Ab12Cd/run-updater", "half a cop");
  WriteFileBytes(root_.temp() + "/run-updater.download", ReadFileBytes(LARKSPAN_FAKE_UPDATER));
  server_.SetReply(UpdaterReply(server_.https() + "/files/fake-updater", "", false, "run-updater"));
  EXPECT_EQ(Run({}), 0) << root_.Log();
  ASSERT_TRUE(WaitFor([&] { return root_.FakeRan(); }));
  EXPECT_TRUE(server_.RequestsTo("/files/").empty());
  EXPECT_FALSE(Exists(root_.temp() + "/run-Ab12Cd"));
  EXPECT_FALSE(Exists(root_.temp() + "/run-updater.download"));
  EXPECT_TRUE(Exists(root_.temp() + "/run-updater"));
  EXPECT_TRUE(IsRunCopy(root_.FakeArgs().at(0), root_.temp(), "run-updater")) << root_.FakeArgs().at(0);
}

}  // namespace
