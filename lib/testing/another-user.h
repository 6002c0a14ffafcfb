// Test helper: another local user at work beside the test's own, for tests
// of what she can do to the programs' folders. Her commands run as uid
// 65534 through setpriv (only root can start them; a uid change leaves no
// capability behind), and reach a folder of the test's through a
// descriptor they inherit ("/proc/self/fd/N/..."), so the folders above it,
// wherever the tree is cloned, need not let her in: what she can do there
// is what the folder's own bits let her do.
//
//   LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's commands need root");
//   WayIn base(root.path(""));
//   EXPECT_EQ(RunAsAnotherUser("cd " + base.path() + " && mv data/db data/old"), 0);
//
// A WayIn is used by the thread that made it; it must outlive the commands.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/shell.h"

namespace larkspan::testing {

// Her uid and gid (the system's "nobody" on Debian).
inline constexpr uid_t kAnotherUid = 65534;

// The prefix (ending in a space) that runs a program as her.
inline std::string AsAnotherUser() {
  return "setpriv --reuid=" + std::to_string(kAnotherUid) + " --regid=" + std::to_string(kAnotherUid) +
         " --clear-groups ";
}

// A way into `folder` for her commands: a descriptor left open across exec.
class WayIn {
 public:
  explicit WayIn(const std::string& folder) : fd_(open(folder.c_str(), O_PATH | O_DIRECTORY)) {}
  ~WayIn() {
    if (fd_ >= 0) close(fd_);
  }
  WayIn(const WayIn&) = delete;
  WayIn& operator=(const WayIn&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The folder as her commands name it.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  const int fd_;
};

// Runs the shell script `script` as her to its end: its wait status (0
// when it ended with 0), and what it printed in `*output` when given.
inline int RunAsAnotherUser(const std::string& script, std::string* output = nullptr) {
  int status = -1;
  const std::string out =
      platform::testing::RunAndCapture(AsAnotherUser() + "/bin/sh -c " + Quote(script) + " 2>&1", &status);
  if (output != nullptr) *output = out;
  return status;
}

}  // namespace larkspan::testing
