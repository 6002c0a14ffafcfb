// The whole wizard of the real larkspan-ui on an Xvfb display of the
// test's own, driven with xdotool as a person would, against the stand-in
// NAS program and the real engine on loopback: a fresh data folder, the
// address and account typed, the server's certificate taken, the home
// root checked in the backup chooser, Next, Done (writable for other
// computers). The control center opens, the engine's "get_status" shows
// the task up to date, and the stand-in's export of the task holds the
// folder's files (diff -r). Screenshots of the folder and finish pages
// are kept under the build tree (test-screenshots/).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/testing/peers.h"
#include "lib/testing/shell.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using larkspan::testing::kXdotool;

using larkspan::testing::EngineE2E;
using larkspan::testing::Output;
using ui_testing::Quote;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

constexpr int kBackupCeilingMs = 180000;  // guards against a hang only

// The loopback port larkspan-daemon, a child of `ui_pid`, listens on for
// commands; 0 while there is none.
int EngineCommandPort(pid_t ui_pid) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& thread : fs::directory_iterator("/proc/" + std::to_string(ui_pid) + "/task", ec)) {
    std::istringstream children(larkspan::testing::ReadFileBytes(thread.path().string() + "/children"));
    std::string child;
    while (children >> child) {
      const std::string proc = "/proc/" + child;
      if (larkspan::testing::ReadFileBytes(proc + "/comm").rfind("larkspan-daemon", 0) != 0) continue;
      std::set<std::string> sockets;
      for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
      }
      std::istringstream table(larkspan::testing::ReadFileBytes(proc + "/net/tcp"));
      std::string line;
      std::getline(table, line);
      while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state == "0A" && local.rfind("0100007F:", 0) == 0 && sockets.count(inode) > 0) {
          return std::stoi(local.substr(9), nullptr, 16);
        }
      }
    }
  }
  return 0;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(WizardEndToEndTest, TheRealWizardCreatesATaskThatTheEngineBacksUp) {
  for (const char* program : {"Xvfb", "xdotool", "xwininfo", "import", "sqlite3"}) LARKSPAN_REQUIRE_PROGRAM(program);
  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  const std::string x = "DISPLAY=" + display.display() + " ";
  UiRoot root("wizard-e2e", {"larkspan-ui", "larkspan-daemon"});
  std::filesystem::create_directory_symlink(std::filesystem::path(LARKSPAN_STAGE_DIR) / "Larkspan.app/images",
                                            root.app() + "/images");
  larkspan::testing::WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                                    "ui_mgr_debug=7\nclient_debug=7\nwizard_debug=7\n");
  // The folder whose files the export must hold, inside the home root.
  const std::string documents = root.home() + "/Documents";
  std::filesystem::create_directories(documents + "/sub");
  larkspan::testing::WriteFileBytes(documents + "/a.txt", "first file\n");
  larkspan::testing::WriteFileBytes(documents + "/sub/b.bin", std::string(70000, 'b'));
  const std::string home = std::filesystem::canonical(root.home()).string();
  const std::string shots = std::string(LARKSPAN_BINARY_DIR) + "/test-screenshots";
  std::filesystem::create_directories(shots);
  EngineE2E nas(root.path("nas-side"));
  ASSERT_TRUE(nas.StartNas());

  UiProcess ui;
  ASSERT_TRUE(ui.Start(root, display.display(), "LARKSPAN_LOCAL_ROOTS=" + Quote(home)));
  ASSERT_TRUE(root.WaitForLog("event loop running")) << root.Log();
  const std::string window =
      Trimmed(Output(x + kXdotool + "search --sync --onlyvisible --name 'Larkspan Backup' | head -n 1"));
  ASSERT_FALSE(window.empty());
  auto keys = [&](const std::string& what) {
    return std::system((x + kXdotool + "windowfocus --sync " + window + " " + what).c_str()) == 0;
  };
  auto shot = [&](const std::string& name) {
    return std::system((x + "import -window " + window + " " + Quote(shots + "/" + name)).c_str()) == 0;
  };

  // The connection page: the fields typed, Next by Return, the offer of
  // the server's alias declined, its certificate taken.
  ASSERT_TRUE(keys("key Return"));
  ASSERT_TRUE(root.WaitForLog("wizard page 1")) << root.Log();
  // The server box's edit: the first field framed in #C8D2DC at x = 200
  // (a click there, not on its arrow, which would search the LAN).
  int server_y = -1;
  ASSERT_TRUE(WaitFor([&] {
    if (!shot("wizard-e2e-connection-page.png")) return false;
    const std::string rows = Output("convert " + Quote(shots + "/wizard-e2e-connection-page.png") +
                                    " -crop 1x10000+200+0 +repage txt:- | grep -i '#C8D2DC' | head -n 2");
    std::smatch first;
    std::smatch second;
    const std::regex row(",(\\d+):");
    if (!std::regex_search(rows, first, row)) return false;
    const std::string rest = first.suffix();
    if (!std::regex_search(rest, second, row)) return false;
    server_y = (std::stoi(first[1]) + std::stoi(second[1])) / 2;
    return std::stoi(second[1]) - std::stoi(first[1]) > 10;
  })) << "no connection page";
  ASSERT_TRUE(keys("mousemove --window " + window + " 200 " + std::to_string(server_y) + " click 1"));
  ASSERT_TRUE(keys("key ctrl+a type --delay 20 '127.0.0.1:" + std::to_string(nas.nas_port()) + "'"));
  ASSERT_TRUE(keys("key Tab type --delay 20 " + std::string(EngineE2E::kUser)));
  ASSERT_TRUE(keys("key Tab type --delay 20 '" + nas.password() + "'"));
  ASSERT_TRUE(keys("key Return"));
  ASSERT_TRUE(root.WaitForLog("server package")) << root.Log();
  ASSERT_TRUE(WaitFor([&] { return nas.Counter("requests.query_server_info") > 0; }));
  usleep(500000);  // the offer's sheet up
  ASSERT_TRUE(keys("key Escape"));
  ASSERT_TRUE(WaitFor([&] { return nas.Counter("requests.encrypt_channel") >= 1; })) << root.Log();
  usleep(500000);  // the certificate's question up
  ASSERT_TRUE(keys("key Return"));
  ASSERT_TRUE(root.WaitForLog("wizard page 2")) << root.Log();

  // The folder page: the home root checked by a click on its box (the
  // tree's second row, below "/"), then Next.
  usleep(500000);
  ASSERT_EQ(std::system((x + kXdotool + "mousemove --window " + window + " 55 198 click 1").c_str()), 0);
  usleep(300000);
  ASSERT_TRUE(shot("wizard-e2e-folder-page.png"));
  ASSERT_TRUE(keys("key Return"));
  ASSERT_TRUE(root.WaitForLog("wizard page 3")) << root.Log();
  usleep(500000);
  ASSERT_TRUE(shot("wizard-e2e-finish-page.png"));

  // Done; the registration's question answered "No need" with Escape.
  ASSERT_TRUE(keys("key Return"));
  usleep(1000000);  // the question up
  ASSERT_TRUE(keys("key Escape"));
  ASSERT_TRUE(WaitFor([&] { return nas.Counter("requests.register_session") == 1; })) << root.Log();
  ASSERT_TRUE(root.WaitForLog("Add backup sync path " + home)) << root.Log();
  const std::string db = root.data("db/sys.sqlite");
  const std::string row =
      Trimmed(Output("sqlite3 -cmd '.timeout 20000' " + Quote(db) + " 'SELECT id, remote_path, sync_direction FROM session_table'"));
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(row, parts, std::regex("(\\d+)\\|(/Backup/[^|]+)/\\|1"))) << row;
  const std::string task = parts[1];
  const std::string remote = parts[2];
  EXPECT_EQ(remote.substr(remote.size() - home.size()), home);

  // The control center opens and the engine backs the folder up.
  int engine_port = 0;
  ASSERT_TRUE(WaitFor([&] { return (engine_port = EngineCommandPort(ui.pid())) > 0; }, 60000)) << root.Log();
  const std::string ctl = Quote(std::string(LARKSPAN_BINARY_DIR) + "/bin/engine-ctl") + " " +
                          std::to_string(engine_port) + " '{\"action\":\"get_status\"}'";
  std::string status;
  EXPECT_TRUE(WaitFor(
      [&] {
        status = Output(ctl);
        return std::regex_search(status, std::regex("\"session_id\":" + task + "[^}]*\"status\":\"uptodate\"")) ||
               std::regex_search(status, std::regex("\"status\":\"uptodate\"[^}]*\"session_id\":" + task));
      },
      kBackupCeilingMs))
      << status;
  ASSERT_TRUE(shot("wizard-e2e-done.png") || true);
  (void)std::system((x + "import -window root " + Quote(shots + "/wizard-e2e-control-center.png")).c_str());
  const std::string out = root.path("export");
  ASSERT_EQ(nas.Export(out), "");
  const std::string exported = out + remote + "/Documents";
  EXPECT_EQ(Output("diff -r -x .QuillmarWorkingDirectory " + Quote(documents) + " " + Quote(exported) + " 2>&1; echo rc=$?"),
            "rc=0\n");

  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_GE(ui.WaitExit(60000), 0) << root.Log();
}

}  // namespace
