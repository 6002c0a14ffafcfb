// Test helper: an X display of the test's own. Starts Xvfb, which picks a
// free display number itself and writes it to us (-displayfd), so tests
// that run side by side under `ctest -j` never share or race for a display.
// The server listens on no TCP port, and ends with the object, or with the
// test process however that ends (parent-death signal), so a killed test
// leaves no server behind.
//
// One object per display; used by the thread that made it.
#pragma once

#include <csignal>
#include <string>

#include "lib/platform/testing/child-process.h"

namespace larkspan::testing {

// xdotool with a ceiling, and the space after it: a call that the display
// never answers ends after 60 s rather than holding its test until ctest's
// time-out.
inline const std::string kXdotool = "timeout 60 xdotool ";

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay() = default;  // the child's destructor ends the server

  // Starts the server; true once it accepts clients, with display() set to
  // ":N". False when Xvfb cannot be started or ends before it is ready.
  bool Start() {
    // -displayfd 1: the display number on standard output once the server
    // accepts connections; its chatter on standard error is dropped.
    const std::string command =
        "setpriv --pdeathsig TERM Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x1024x24 2>/dev/null";
    if (!server_.Start(command)) return false;
    std::string line;
    if (!server_.ReadLine(&line) || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    display_ = ":" + line;
    return true;
  }

  // ":N", or "" before a successful Start.
  const std::string& display() const { return display_; }
  int pid() const { return server_.pid(); }

 private:
  platform::testing::ChildProcess server_;
  std::string display_;
};

}  // namespace larkspan::testing
