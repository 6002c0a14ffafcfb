// upgrade-data: runs larkspan-ui's data upgrade once on a per-user base
// folder, as the program does at start, and prints the result. For tests
// and for a user's support. Usage:
//   upgrade-data ROOT
// ROOT is the base that holds "data" (installed: the local application-data
// folder's "LarkspanBackup"); the older product folders are this user's
// ($XDG_DATA_HOME/Larkspan and $XDG_CONFIG_HOME/Larkspan, by the usual
// fall-backs under $HOME). The upgrade's log lines go to standard error,
// down to INFO; standard output gets "result: <n>". Exit code 0 when the
// upgrade succeeded or had nothing to do, 1 when it failed, 2 for a bad
// command line (also a ROOT that is itself a data folder: the clean-up of
// the older layout would take its "db" and "session"). Run it only while larkspan-ui and its engine are not
// running on that folder.
#include <cstdio>
#include <string>

#include "gui-data/client-updater-core.h"
#include "gui-data/client-updater-util.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"

namespace {

constexpr const char kLevels[] =
    "client_updater_core=6\nclient_updater_util=6\nui_mgr_debug=6\nsystem_db_debug=6\nfile_op_debug=4\n";

// Logs the upgrade's components down to INFO on standard error. Without a
// level file the logger keeps its default (warnings and worse).
void StartLog() {
  ustring level_file;
  if (FSMktemp(ustring(platform::TempDir()), &level_file) == 0) {
    if (platform::ReplaceFileWhole(level_file.str(), kLevels, sizeof kLevels - 1, 0600) == 0) {
      (void)Logger::Initialize(Logger::STDERR_LOGGER, ustring(), level_file);
    }
    (void)platform::Unlink(level_file.str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: upgrade-data ROOT\n");
    return 2;
  }
  std::string root = argv[1];
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The clean-up removes "db" and "session" directly under the base (the
  // older single-folder layout): given the data folder itself, it would
  // remove the current databases.
  const size_t slash = root.rfind('/');
  const std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
  if (last == "data" && IsFileExist(ustring(root + "/db/sys.sqlite"), false)) {
    std::fprintf(stderr, "upgrade-data: %s is a data folder; give the folder that holds it\n", root.c_str());
    return 2;
  }
  StartLog();
  ClientUpdaterCore core(UpgradeFolders::ForRoot(ustring(root)));
  const int result = core.Update();
  std::printf("result: %d\n", result);
  return result < 0 ? 1 : 0;
}
