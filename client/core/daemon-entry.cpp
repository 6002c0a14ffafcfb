#include "client/core/daemon-entry.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "client/core/larkspan-app.h"
#include "client/core/settings.h"
#include "client/core/ui-ipc.h"
#include "lib/ipc-intake.h"
#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/broken-pipe.h"
#include "lib/platform/pid-file.h"
#include "lib/platform/shared-memory.h"
#include "lib/platform/stop-signals.h"
#include "lib/protocol/proto-client.h"

namespace {

constexpr const char* kLog = "client_debug";
constexpr int kKeptLogFiles = 50;
constexpr int kMaxPort = 65535;
// The self-addressed "stop" of a stop signal: the engine is at most busy
// with one command, after which it reads the next connection.
constexpr unsigned kSelfStopTimeoutS = 5;
// How long a stopping engine waits for its queued notifications.
constexpr int64_t kNotificationDrainMs = 2000;
// The GUI waits for the announcement; one that does not read it in this
// long is not there.
constexpr unsigned kAnnounceTimeoutS = 5;
// A command must arrive whole within this long of its connection's accept.
constexpr unsigned kCommandReceiveS = 3;
// The serving loop looks at the stop flag at least this often.
constexpr unsigned kServeWakeS = 3;
// How long a start waits for the engine its pid file names to end.
constexpr int kLiveHolderWaitMs = 5000;
constexpr int kLiveHolderPollMs = 50;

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

// Whether the pid file at `path` still names a live engine after up to
// kLiveHolderWaitMs (an engine that is stopping removes it on its way out);
// its id into `*pid`.
bool WaitForLiveHolder(const std::string& path, const std::string& first_argument, uint64_t* pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLiveHolderWaitMs);
  for (;;) {
    const int found = platform::FindLiveHolder(path, first_argument, pid);
    if (found < 0) LK_LOG(Logger::L_WARNING, kLog, "cannot read the pid file '%s' (%d)\n", path.c_str(), found);
    if (found != 1) return false;
    if (std::chrono::steady_clock::now() >= deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLiveHolderPollMs));
  }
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
  sender.setTimeout(kAnnounceTimeoutS);
  bool sent = false;
  // Only to our own user's GUI: a stranger listening there would learn the
  // port and could hold the engine's start.
  if (sender.connectToUser(ui_port, platform::CurrentUserId()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to connect to port : %d\n", ui_port);
  } else {
    PObject announcement;
    announcement["daemon_port"] = port;
    // Written, then this end stays open (half-closed) until the GUI has
    // read it and hung up, as every notification does: the GUI checks who
    // sent it when it accepts, and an end already closed by then is
    // refused unread, which would leave the GUI without our port.
    PObject no_reply;
    sent = sender.send(announcement, false, no_reply) == 0;
    if (!sent) LK_LOG(Logger::L_ERR, kLog, "Failed to send message.\n");
  }
  sender.close();
  return sent;
}

// Opens the command listener, publishes its port in `*published_port` and
// announces it; false when the engine has nothing to serve (every failure
// logged).
bool OpenListener(const Settings& settings, IPCListener* listener, int* port, std::atomic<int>* published_port) {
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
  // A stop signal from now on reaches the serving loop through the port,
  // also one that comes while the GUI reads the announcement.
  published_port->store(*port, std::memory_order_release);
  if (!AnnouncePort(ui_port, *port)) {
    LK_LOG(Logger::L_ERR, kLog, "failed to send daemon port back to ui\n");
    return false;
  }
  return true;
}

// Serves one whole command: its reply ("stop" gets none). Returns true
// when the command was "stop". A reply the client does not take within
// kCommandReceiveS of silence is dropped.
bool ServeOne(IPCRequestIntake::Request* command, LarkspanApp* app) {
  IPCSender channel;  // the 81920-byte command channel; closes the connection when it goes
  if (channel.assign(command->TakeFd()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "open channel fail.\n");
    // The channel took the descriptor as soon as it was valid: closing it
    // here, not by number, closes it exactly once.
    channel.close();
    return false;
  }
  channel.setTimeout(kCommandReceiveS);
  const PObject& request = command->message();
  LK_LOG(Logger::L_DEBUG, kLog, "recieve msg >>> %s\n", ProtoMaskedText(request).c_str_utf8());
  PObject reply;
  (void)app->send_message(request, reply);
  if (request["action"].isString() && request["action"].asStringRef() == ustring("stop")) return true;
  LK_LOG(Logger::L_DEBUG, kLog, "send rsp <<< %s\n", ProtoMaskedText(reply).c_str_utf8());
  if (channel.send(reply) != 0) LK_LOG(Logger::L_ERR, kLog, "Failed to send message from channel.\n");
  return false;
}

// Every connection's command is read at once with the others, each within
// kCommandReceiveS of its accept, so that a client that connects and says
// nothing (or trickles) holds no other client's command; one not whole by
// then is dropped unanswered. The whole commands are handed to the command
// thread here, one at a time, in the order they became whole.
// False when the commands cannot be read at all (logged).
bool ServeCommands(IPCListener* listener, LarkspanApp* app, const std::atomic<bool>& stop_requested) {
  IPCRequestIntake::Options options;
  options.receive_deadline_ms = int64_t{kCommandReceiveS} * 1000;
  options.on_dropped = [](const IPCRequestIntake::Dropped& dropped) {
    if (dropped.reason == IPCRequestIntake::DropReason::kDeadline) {
      LK_LOG(Logger::L_ERR, kLog, "a command was not received whole within %u s; dropped\n", kCommandReceiveS);
    }
    LK_LOG(Logger::L_ERR, kLog, "Failed to recieve message from channel.\n");
  };
  IPCRequestIntake intake(listener, options);
  if (const int started = intake.Start(); started != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot read commands (%d); nothing is served\n", started);
    return false;
  }
  while (!stop_requested.load(std::memory_order_acquire)) {
    IPCRequestIntake::Request command;
    const int got = intake.Next(int64_t{kServeWakeS} * 1000, &command);
    if (got < 0) break;  // the intake has ended (logged under "ipc")
    if (got == 0) continue;
    if (ServeOne(&command, app)) break;
  }
  intake.Stop();
  return true;
}

}  // namespace

int LarkspanDaemonMain(int argc, char** argv) {
  if (argc > 3) return DAEMON_EXIT_FAILED;
  std::setlocale(LC_ALL, "");
  // A GUI that hangs up before its reply must not end the engine.
  platform::IgnoreBrokenPipe();

  Settings& settings = Settings::getInstance();
  if (argc >= 2) (void)settings.loadConfigSettings(ustring(argv[1]));
  if (!StartLogger(settings)) return DAEMON_EXIT_FAILED;

  // A stop signal is turned into the engine's own "stop": the command
  // thread unlinks, the pid file goes, the exit code is 0. Until the
  // listener is up (and should the self-addressed command fail) the flag
  // alone ends the serving loop at its next cycle.
  std::atomic<bool> stop_requested{false};
  std::atomic<int> command_port{0};
  platform::StopSignalWatcher stop_signals;
  const int watching = stop_signals.Start([&](int signal_number) {
    LK_LOG(Logger::L_NOTICE, kLog, "received signal %d, stopping\n", signal_number);
    const int port = command_port.load(std::memory_order_acquire);
    if (port > 0) {
      IPCSender sender;
      sender.setTimeout(kSelfStopTimeoutS);
      PObject stop;
      stop["action"] = "stop";
      // Returns once the serving loop has taken it (or after the time-out):
      // raising the flag first would end a loop that has not started yet
      // (the GUI still reading the announcement) without the stop.
      if (sender.connect(port) == 0) (void)sender.send(stop);
    }
    stop_requested.store(true, std::memory_order_release);
  });
  if (watching != 0) LK_LOG(Logger::L_WARNING, kLog, "cannot watch stop signals (%d)\n", watching);

  const ustring pid_path = settings.getPidFilePath();
  bool wrote_pid_file = false;
  if (!pid_path.empty()) {
    // A pid file left by an engine that was killed outright is taken over;
    // one of a live engine of this user and configuration (an engine still
    // stopping gets a moment) ends this start: two engines would share the
    // databases. Nothing else is ever signalled or touched.
    const std::string first_argument = argc >= 2 ? std::string(argv[1]) : std::string();
    uint64_t holder = 0;
    if (WaitForLiveHolder(pid_path.str(), first_argument, &holder)) {
      LK_LOG(Logger::L_ERR, kLog, "another engine (pid %llu) runs with the pid file '%s'; not starting\n",
             static_cast<unsigned long long>(holder), pid_path.c_str_utf8());
      stop_signals.Stop();
      Logger::Destroy();
      return DAEMON_EXIT_FAILED;
    }
    wrote_pid_file = platform::WritePidFile(pid_path.str()) == 0;
    if (!wrote_pid_file) LK_LOG(Logger::L_ERR, kLog, "failed to create pid file at '%s'\n", pid_path.c_str_utf8());
  }

  usage();

  LarkspanApp app;
  if (app.run() != 0) {
    // Without the command thread no command would ever be answered.
    stop_signals.Stop();
    if (wrote_pid_file) (void)platform::RemovePidFile(pid_path.str());
    return DAEMON_EXIT_FAILED;
  }
  // The notification sender's threads start with the engine, not with its
  // first notification.
  UI_IPC::StartSending();

  int exit_code = 0;
  {
    IPCListener listener;
    int port = 0;
    if (OpenListener(settings, &listener, &port, &command_port) &&
        !ServeCommands(&listener, &app, stop_requested)) {
      // An engine that can never read a command is as good as one whose
      // command thread could not start.
      exit_code = DAEMON_EXIT_FAILED;
    }
    command_port.store(0, std::memory_order_release);
    listener.close();
  }

  app.kill();
  // What the tasks reported last still reaches a GUI that listens, for a
  // bounded time; the sender's threads end before the logger does.
  UI_IPC::StopSending(kNotificationDrainMs);
  stop_signals.Stop();
  // Only our own pid file: a file we could not write may be another
  // engine's.
  if (wrote_pid_file) (void)platform::RemovePidFile(pid_path.str());
  LK_LOG(Logger::L_INFO, kLog, "Larkspan daemon is down.\n");
  Logger::Destroy();
  return exit_code;
}
