// Test helper: another local user at work beside the test's own, for tests
// of what she can do to the programs' folders. Her commands run as uid
// kAnotherUserUid through setpriv (only root can start them; a uid change leaves no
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

#include <cstdlib>
#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/shell.h"

namespace larkspan::testing {

// A uid that no account and no other process of the machine uses: the
// "other local user" of a test run as root.
inline constexpr uid_t kAnotherUserUid = 64123;

// For a test run as root: the setpriv prefix (ending in a space) that runs
// a program as another local user: `uid` and a group of the same number,
// no supplementary groups, no capabilities (none kept, none to regain).
inline std::string AsAnotherUser(uid_t uid = kAnotherUserUid) {
  const std::string id = std::to_string(uid);
  return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups --inh-caps=-all --bounding-set=-all ";
}

// Whether that user can reach the folder `path` (every folder above it
// lets her pass), which a tree cloned below a private folder does not.
inline bool AnotherUserCanReach(const std::string& path, uid_t uid = kAnotherUserUid) {
  return std::system((AsAnotherUser(uid) + "test -x " + Quote(path)).c_str()) == 0;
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
