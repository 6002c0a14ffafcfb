#include "client/core/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

// Everything a Settings holds, for comparing a whole instance at once.
struct Snapshot {
  std::string history, fstat, filter, system_filter, system_filter_v4150, pid, log, log_level, cert, work_dir,
      socket, ui_socket;
  unsigned worker_count;
  int ui_port, punchd_port;
  bool foreground, snapshot;

  auto Tie() const {
    return std::tie(history, fstat, filter, system_filter, system_filter_v4150, pid, log, log_level, cert, work_dir,
                    socket, ui_socket, worker_count, ui_port, punchd_port, foreground, snapshot);
  }
  bool operator==(const Snapshot& o) const { return Tie() == o.Tie(); }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "{history=" << s.history << " fstat=" << s.fstat << " filter=" << s.filter
            << " system_filter=" << s.system_filter << " v4150=" << s.system_filter_v4150 << " pid=" << s.pid
            << " log=" << s.log << " log_level=" << s.log_level << " cert=" << s.cert << " work_dir=" << s.work_dir
            << " socket=" << s.socket << " ui_socket=" << s.ui_socket << " workers=" << s.worker_count
            << " ui_port=" << s.ui_port << " punchd=" << s.punchd_port << " fg=" << s.foreground
            << " snapshot=" << s.snapshot << "}";
}

Snapshot Take(const Settings& s) {
  return {s.getHistoryDbPath().str(),
          s.getFStatDbPath().str(),
          s.getFilterDbPath().str(),
          s.getSystemFilterPath().str(),
          s.getSystemFilterV4150Path().str(),
          s.getPidFilePath().str(),
          s.getLogFilePath().str(),
          s.getLogLevelFilePath().str(),
          s.getCertPath().str(),
          s.getWorkDirName().str(),
          s.getSocketPath().str(),
          s.getUISocketPath().str(),
          s.getWorkerCount(),
          s.getUIPort(),
          s.getPunchdPort(),
          s.isForeground(),
          s.isSupportSnapshot()};
}

// Points the per-user data root into the test's folder.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_DATA_HOME");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("XDG_DATA_HOME", dir_.path("data").c_str(), 1);
  }
  void TearDown() override {
    if (had_old_) {
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  std::string Root() const { return dir_.path("data/LarkspanBackup"); }
  ustring Write(const std::string& text) {
    const std::string path = dir_.path("client-" + std::to_string(++files_) + ".conf");
    larkspan::testing::WriteFileBytes(path, text);
    return ustring(path);
  }

  larkspan::testing::TempDir dir_{"settings"};
  bool had_old_ = false;
  std::string old_;
  int files_ = 0;
};

TEST_F(SettingsTest, DefaultsLieInThePerUserDataRoot) {
  Settings settings;
  const Snapshot want{Root() + "/history.sqlite",
                      Root() + "/file-status.sqlite",
                      Root() + "/filter.sqlite",
                      Root() + "/filter",
                      Root() + "/filter-v4150",
                      Root() + "/larkspan-daemon.pid",
                      Root() + "/larkspan-daemon.log",
                      Root() + "/larkspan-daemon.debug",
                      "",
                      ".QuillmarWorkingDirectory",
                      "",
                      "",
                      3,
                      1024,
                      0,
                      false,
                      false};
  EXPECT_EQ(Take(settings), want);
  EXPECT_EQ(Take(Settings::getInstance()).worker_count, 3u);
}

TEST_F(SettingsTest, ConfigurationFilesAgainstTheSettingsTheyGive) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file at all
    int want_rc;
    std::function<void(Snapshot*)> change;  // applied to the defaults
  };
  const auto none = [](Snapshot*) {};
  const Case kCases[] = {
      {"no file", nullptr, -1, none},
      {"an empty file", "", 0, none},
      {"the GUI's file",
       "db_path=/d\nlog_path=/l\nconfig_path=/c\nui_port=41000\npid_file_path=/p/daemon.pid\n"
       "log_file_path=\"/p/my log.txt\"\nlog_level_file_path='/p/debug'\ncert_path=/p/certs.pem\n"
       "is_foreground=true\nsupport_snapshot=true\npunchd_port=1025\n",
       0,
       [](Snapshot* s) {
         s->ui_port = 41000;
         s->pid = "/p/daemon.pid";
         s->log = "/p/my log.txt";
         s->log_level = "/p/debug";
         s->cert = "/p/certs.pem";
         s->foreground = true;
         s->snapshot = true;
         s->punchd_port = 1025;
       }},
      {"one malformed line among good ones applies nothing", "ui_port=5000\nis_foreground=true\nbroken line\n", -1,
       none},
      {"a key with nothing after its equals sign is malformed", "ui_port=5000\ncert_path=\n", -1, none},
      {"a key with two quotes keeps its default", "cert_path=\"\"\npid_file_path=''\nui_port=\"\"\n", 0, none},
      {"trailing text after a number is ignored", "ui_port=5000abc\npunchd_port=77 # relay\n", 0,
       [](Snapshot* s) {
         s->ui_port = 5000;
         s->punchd_port = 77;
       }},
      {"letters read as 0", "ui_port=abc\npunchd_port=-x\n", 0,
       [](Snapshot* s) {
         s->ui_port = 0;
         s->punchd_port = 0;
       }},
      {"a number beyond int reads as the nearest end", "ui_port=99999999999\n", 0,
       [](Snapshot* s) { s->ui_port = 2147483647; }},
      {"True and 1 are false", "is_foreground=True\nsupport_snapshot=1\n", 0, none},
      {"only true is true", "is_foreground=true\nsupport_snapshot=TRUE\n", 0,
       [](Snapshot* s) { s->foreground = true; }},
      {"quotes are not part of the value", "history_db_path=\"/h/a b.sqlite\"\nsocket_path='/s/x'\n", 0,
       [](Snapshot* s) {
         s->history = "/h/a b.sqlite";
         s->socket = "/s/x";
       }},
      {"the system filter path derives the v4150 path", "system_filter_path=/f/sys\n", 0,
       [](Snapshot* s) {
         s->system_filter = "/f/sys";
         s->system_filter_v4150 = "/f/sys-v4150";
       }},
      {"unknown keys change nothing", "db_path=/x\nlanguage=en\nworker-count=9\n", 0, none},
      {"worker count as given", "worker_count=8\n", 0, [](Snapshot* s) { s->worker_count = 8; }},
      {"worker count 0 counts as 1", "worker_count=0\n", 0, [](Snapshot* s) { s->worker_count = 1; }},
      {"a negative worker count counts as 1", "worker_count=-5\n", 0, [](Snapshot* s) { s->worker_count = 1; }},
      {"a worker count of letters counts as 1", "worker_count=many\n", 0,
       [](Snapshot* s) { s->worker_count = 1; }},
      {"every path key", 
       "fstat_db_path=/a\nfilter_db_path=/b\nwork_dir_name=.w\nui_socket_path=/u\n", 0,
       [](Snapshot* s) {
         s->fstat = "/a";
         s->filter = "/b";
         s->work_dir = ".w";
         s->ui_socket = "/u";
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    Snapshot want = Take(settings);
    c.change(&want);
    const ustring path = c.file == nullptr ? ustring(dir_.path("missing.conf")) : Write(c.file);
    EXPECT_EQ(settings.loadConfigSettings(path), c.want_rc);
    EXPECT_EQ(Take(settings), want);
  }
}

TEST_F(SettingsTest, AnEmptyPathOrAFolderReadsNothing) {
  Settings settings;
  const Snapshot before = Take(settings);
  EXPECT_EQ(settings.loadConfigSettings(ustring()), -1);
  EXPECT_EQ(settings.loadConfigSettings(ustring(dir_.path())), -1);
  EXPECT_EQ(Take(settings), before);
}

TEST_F(SettingsTest, ALaterLoadKeepsWhatItDoesNotName) {
  Settings settings;
  ASSERT_EQ(settings.loadConfigSettings(Write("ui_port=3000\ncert_path=/c\n")), 0);
  ASSERT_EQ(settings.loadConfigSettings(Write("ui_port=4000\n")), 0);
  EXPECT_EQ(settings.getUIPort(), 4000);
  EXPECT_EQ(settings.getCertPath(), ustring("/c"));
  ASSERT_EQ(settings.loadConfigSettings(Write("ui_port=5000\nbad line\n")), -1);
  EXPECT_EQ(settings.getUIPort(), 4000) << "a malformed file changes nothing";
}

}  // namespace
