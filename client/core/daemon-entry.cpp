#include "client/core/daemon-entry.h"

#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdio>

#include "client/core/larkspan-app.h"
#include "client/core/settings.h"
#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/broken-pipe.h"
#include "lib/platform/pid-file.h"
#include "lib/platform/stop-signals.h"
#include "lib/protocol/proto-client.h"

namespace {

constexpr const char* kLog = "client_debug";
constexpr int kKeptLogFiles = 50;
constexpr int kMaxPort = 65535;
// The self-addressed "stop" of a stop signal: the engine is at most busy
// with one command, after which it reads the next connection.
constexpr unsigned kSelfStopTimeoutS = 5;

void usage() {
  static const char* const kRows[] = {
      "* Controling application: ",
      "    Control <action>",
      "",
      "* Controling session: ",
      "    ControlSession <action> <session_id> ",
      "",
      "* Supported actions: ",
      "    stop",
      "    link",
      "    unlink",
      "    pause",
      "    resume",
      "    reload_setting",
      "    reload_session",
      "    add_session",
      "    remove_session",
      "",
  };
  for (const char* row : kRows) std::printf("%s\n", row);
  std::fflush(stdout);
}

// Starts the logger as the settings say; false (with the line on standard
// error) when it cannot start.
bool StartLogger(const Settings& settings) {
  const ustring level_path = settings.getLogLevelFilePath();
  if (settings.isForeground()) {
    if (Logger::Initialize(Logger::STDOUT_LOGGER, ustring(), level_path, kKeptLogFiles) >= 0) return true;
    std::fprintf(stderr, "Larkspan: client is not enabled %s %s\n", "", level_path.c_str_utf8());
    return false;
  }
  const ustring log_path = settings.getLogFilePath();
  if (Logger::Initialize(Logger::FILE_LOGGER, log_path, level_path, kKeptLogFiles) < 0) {
    std::fprintf(stderr, "Larkspan: client is not enabled %s %s\n", log_path.c_str_utf8(), level_path.c_str_utf8());
    return false;
  }
  LK_LOG(Logger::L_NOTICE, kLog, "daemon is now running in the background\n");
  return true;
}

// Sends {"daemon_port": port} to the GUI's listener at `ui_port`, once.
bool AnnouncePort(int ui_port, int port) {
  IPCSender sender;
  bool sent = false;
  if (sender.connect(ui_port) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to connect to port : %d\n", ui_port);
  } else {
    PObject announcement;
    announcement["daemon_port"] = port;
    sent = sender.send(announcement) == 0;
    if (!sent) LK_LOG(Logger::L_ERR, kLog, "Failed to send message.\n");
  }
  sender.close();
  return sent;
}

// Opens the command listener and announces it; false when the engine has
// nothing to serve (every failure logged).
bool OpenListener(const Settings& settings, IPCListener* listener, int* port) {
  const ustring socket_path = settings.getSocketPath();
  if (!socket_path.empty()) {
    // There are no local-domain sockets on this platform: the prepare
    // fails, as the log line says.
    if (listener->prepare(socket_path.str()) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to listen on port domain socket '%s'\n", socket_path.c_str_utf8());
      return false;
    }
    LK_LOG(Logger::L_NOTICE, kLog, "daemon is listening on socket %s\n", socket_path.c_str_utf8());
    return true;
  }
  const int ui_port = settings.getUIPort();
  // ui_port + 1 in 64 bits; anything above the last port is a failed
  // search, not an overflow.
  const int64_t first = static_cast<int64_t>(ui_port) + 1;
  *port = listener->prepare(static_cast<int>(first > kMaxPort ? kMaxPort + 1 : first));
  if (*port < 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to listen on port local_port.\n");
    return false;
  }
  LK_LOG(Logger::L_INFO, kLog, "daemon is listening on local port %d\n", *port);
  if (!AnnouncePort(ui_port, *port)) {
    LK_LOG(Logger::L_ERR, kLog, "failed to send daemon port back to ui\n");
    return false;
  }
  return true;
}

// Serves one connection: one request, one reply ("stop" gets none).
// Returns true when the request was "stop".
bool ServeOne(IPCListener* listener, LarkspanApp* app) {
  const int fd = listener->accept();
  if (fd < 0) {
    LK_LOG(Logger::L_ERR, kLog, "accept fail.\n");
    return false;
  }
  IPCSender channel;  // the 81920-byte command channel; closes the connection when it goes
  if (channel.assign(fd) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "open channel fail.\n");
    // The channel took the descriptor as soon as it was valid: closing it
    // here, not by number, closes it exactly once.
    channel.close();
    return false;
  }
  PObject incoming;
  if (channel.recv(incoming) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to recieve message from channel.\n");
    return false;
  }
  const PObject& request = incoming;
  LK_LOG(Logger::L_DEBUG, kLog, "recieve msg >>> %s\n", ProtoMaskedText(request).c_str_utf8());
  PObject reply;
  (void)app->send_message(request, reply);
  if (request["action"].isString() && request["action"].asStringRef() == ustring("stop")) return true;
  LK_LOG(Logger::L_DEBUG, kLog, "send rsp <<< %s\n", ProtoMaskedText(reply).c_str_utf8());
  if (channel.send(reply) != 0) LK_LOG(Logger::L_ERR, kLog, "Failed to send message from channel.\n");
  return false;
}

}  // namespace

int LarkspanDaemonMain(int argc, char** argv) {
  if (argc > 3) return -1;
  std::setlocale(LC_ALL, "");
  // A GUI that hangs up before its reply must not end the engine.
  platform::IgnoreBrokenPipe();

  Settings& settings = Settings::getInstance();
  if (argc >= 2) (void)settings.loadConfigSettings(ustring(argv[1]));
  if (!StartLogger(settings)) return -1;

  // A stop signal is turned into the engine's own "stop": the command
  // thread unlinks, the pid file goes, the exit code is 0. Until the
  // listener is up (and should the self-addressed command fail) the flag
  // alone ends the serving loop at its next cycle.
  std::atomic<bool> stop_requested{false};
  std::atomic<int> command_port{0};
  platform::StopSignalWatcher stop_signals;
  const int watching = stop_signals.Start([&](int signal_number) {
    LK_LOG(Logger::L_NOTICE, kLog, "received signal %d, stopping\n", signal_number);
    stop_requested.store(true, std::memory_order_release);
    const int port = command_port.load(std::memory_order_acquire);
    if (port <= 0) return;
    IPCSender sender;
    sender.setTimeout(kSelfStopTimeoutS);
    PObject stop;
    stop["action"] = "stop";
    if (sender.connect(port) == 0) (void)sender.send(stop);
  });
  if (watching != 0) LK_LOG(Logger::L_WARNING, kLog, "cannot watch stop signals (%d)\n", watching);

  const ustring pid_path = settings.getPidFilePath();
  bool wrote_pid_file = false;
  if (!pid_path.empty()) {
    wrote_pid_file = platform::WritePidFile(pid_path.str()) == 0;
    if (!wrote_pid_file) LK_LOG(Logger::L_ERR, kLog, "failed to create pid file at '%s'\n", pid_path.c_str_utf8());
  }

  usage();

  LarkspanApp app;
  if (app.run() != 0) {
    // Without the command thread no command would ever be answered.
    stop_signals.Stop();
    if (wrote_pid_file) (void)platform::RemovePidFile(pid_path.str());
    return -1;
  }

  {
    IPCListener listener;
    int port = 0;
    if (OpenListener(settings, &listener, &port)) {
      command_port.store(port, std::memory_order_release);
      while (!stop_requested.load(std::memory_order_acquire)) {
        if (!listener.isReady()) continue;
        if (ServeOne(&listener, &app)) break;
      }
    }
    command_port.store(0, std::memory_order_release);
    listener.close();
  }

  app.kill();
  stop_signals.Stop();
  // Only our own pid file: a file we could not write may be another
  // engine's.
  if (wrote_pid_file) (void)platform::RemovePidFile(pid_path.str());
  LK_LOG(Logger::L_INFO, kLog, "Larkspan daemon is down.\n");
  Logger::Destroy();
  return 0;
}
