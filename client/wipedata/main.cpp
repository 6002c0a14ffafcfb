// larkspan-cleaner: started hidden with four option pairs, read by
// position: --log_folder DIR --info_folder DIR --log_level FILE
// --home_path DIR. Empties the folders of the home folder's removal list
// (client/wipedata/wipedata.h). One cleaner at a time: the pid file
// "larkspan-cleaner.pid" in the home folder is held under an flock for the
// whole run, so a file that a killed cleaner left behind blocks nothing.
// Exit code 0 after a run, also when folders stay on the list; kExitFailed
// (-1) for a short command line or when another cleaner runs.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "client/wipedata/wipedata.h"
#include "lib/log.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char* kLog = "client_wipe_debug";
constexpr int kArgumentCount = 9;  // the program and four option pairs
constexpr int kLogFilesKept = 50;
// Opens of the pid file when it was removed or replaced under us.
constexpr int kPidFileOpens = 10;
constexpr int kExitFailed = -1;  // the process's status 255

// Opens and locks the pid file, and checks that the lock is on the file
// that has the name now (a cleaner that was ending removes its file while
// it holds the lock). 0, -EWOULDBLOCK when another cleaner holds it, or
// -errno.
int HoldPidFile(const std::string& path, platform::FileHandle* file) {
  for (int open = 0; open < kPidFileOpens; ++open) {
    platform::FileHandle f;
    int rc = f.OpenLockFile(path);
    if (rc != 0) return rc;
    rc = f.TryLockExclusive();
    if (rc != 0) return rc;
    platform::NodeInfo held, named;
    if (f.Stat(&held) == 0 && platform::StatNoFollow(path, &named) == 0 && held.dev == named.dev &&
        held.ino == named.ino) {
      *file = std::move(f);
      return 0;
    }
  }
  return -EWOULDBLOCK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < kArgumentCount) {
    std::fprintf(stderr,
                 "usage: larkspan-cleaner --log_folder FOLDER --info_folder FOLDER --log_level FILE "
                 "--home_path FOLDER\n");
    return kExitFailed;
  }
  const std::string log_folder = argv[2];
  const std::string level_file = argv[6];
  const std::string home = argv[8];

  if (Logger::Initialize(Logger::FILE_LOGGER, ustring(log_folder + "/larkspan-clean.log"), ustring(level_file),
                         kLogFilesKept) != 0) {
    std::fprintf(stderr, "Cleaner: failed in Logger::Initialize\n");
  }
  std::setlocale(LC_ALL, "");

  const std::string pid_path = home + "/larkspan-cleaner.pid";
  platform::FileHandle pid_file;
  if (HoldPidFile(pid_path, &pid_file) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to create pid file at '%s'\n", pid_path.c_str());
    LK_LOG(Logger::L_ERR, kLog, "Cleaner is already up. Second Out\n");
    return kExitFailed;
  }
  const std::string pid_line = std::to_string(static_cast<unsigned>(getpid())) + "\n";
  if (platform::TruncateFd(pid_file.fd(), 0) != 0 || pid_file.WriteAll(pid_line.data(), pid_line.size()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot write the pid file '%s'\n", pid_path.c_str());
  }

  (void)wipedata::WipeSession(home);

  // Removed while still locked, so that no cleaner starting now locks the
  // old file and another the new one.
  (void)platform::Unlink(pid_path);
  (void)pid_file.Close();
  return 0;
}
