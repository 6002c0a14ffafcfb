// Test helpers for the engine's notifications to the GUI: point the
// process's settings at a GUI port, and find a loopback port nobody
// listens on (for a GUI that is not there).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "client/core/settings.h"
#include "lib/platform/socket.h"

namespace larkspan::testing {

// Writes "ui_port=<port>" to the file `conf_path` and loads it into
// Settings::getInstance(): 0, or -1 when it did not load.
inline int UseUiPort(const std::string& conf_path, int port) {
  std::ofstream(conf_path) << "ui_port=" << port << "\n";
  return Settings::getInstance().loadConfigSettings(ustring(conf_path));
}

// A loopback port the kernel handed out and that was let go again, or -1.
inline int UnusedLoopbackPort() {
  uint16_t port = 0;
  const platform::sockets::Handle fd = platform::sockets::ListenLoopback("127.0.0.1", 0, &port);
  if (fd < 0) return -1;
  (void)platform::sockets::Close(fd);
  return port;
}

// The GUI's first port, where the real larkspan-ui of a window test running
// beside this program listens: notifications of this process's engine code
// must not reach it.
inline constexpr int kDefaultUiPort = 1024;

// Points the process at a GUI port nobody listens on, its settings file
// written into `folder`: 0, or -1.
inline int UseUnusedUiPort(const std::string& folder) {
  const int port = UnusedLoopbackPort();
  return port > 0 ? UseUiPort(folder + "/ui-port.conf", port) : -1;
}

// The same, unless the process already chose a GUI port.
inline void AvoidTheDefaultUiPort(const std::string& folder) {
  if (Settings::getInstance().getUIPort() == kDefaultUiPort) (void)UseUnusedUiPort(folder);
}

}  // namespace larkspan::testing
