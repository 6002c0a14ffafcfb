#include "client/punchd/punchd-main.h"

#include <curl/curl.h>
#include <udt/udt.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "client/punchd/punchd.h"
#include "lib/fernlink.h"
#include "lib/ipc-intake.h"
#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/broken-pipe.h"
#include "lib/platform/fs.h"
#include "lib/platform/pid-file.h"
#include "lib/platform/shared-memory.h"
#include "lib/platform/stop-signals.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace punchd {

namespace {

constexpr char kLog[] = "punchd";
constexpr int kFirstPort = 1025;
constexpr int kKeptLogFiles = 50;
// How long the stop signal's own "stop" request waits for the loop.
constexpr unsigned kSignalStopTimeoutS = 30;
// A request must be whole this long after its connection's accept.
constexpr int64_t kReceiveDeadlineMs = 3000;
// A reply the client does not take within this long of silence is dropped.
constexpr unsigned kReplyTimeoutS = 3;
// The accept loop looks at a noted stop at least this often.
constexpr int64_t kStopCheckMs = 3000;

const char* const kOptions[][2] = {
    {"log_folder", "The path of the log folder"},
    {"info_folder", "The folder to write the pid file and the port file"},
    {"log_level", "The log level file"},
};

// SIGTERM and SIGINT end the program as a "stop" request does: the watcher
// thread sends one to the control port. Until the port is known the request
// is only noted, and the loop looks at the note on every pass as well.
//
// The loop may see the note and give the port up before the watcher's
// request is sent; another program may then listen there at once. So the
// watcher connects while it holds the lock, and the loop takes the port
// back (SetPort(-1)) under the same lock before it closes the listener:
// the request either reaches our own listener or is not sent at all.
class StopRequest {
 public:
  void SetPort(int port) {
    cat::LockGuard guard(mu_);
    port_ = port;
  }
  bool Requested() {
    cat::LockGuard guard(mu_);
    return requested_;
  }
  // On the signal watcher's thread.
  void OnSignal(int signal_number) {
    LK_LOG(Logger::L_NOTICE, kLog, "signal %d: stopping\n", signal_number);
    IPCSender sender;
    sender.setTimeout(kSignalStopTimeoutS);
    bool connected = false;
    {
      cat::LockGuard guard(mu_);
      requested_ = true;
      // Our own listener takes the connection into its queue at once.
      connected = port_ > 0 && sender.connectToUser(port_, platform::CurrentUserId()) == 0;
    }
    if (!connected) return;
    PObject stop;
    stop["action"] = "stop";
    (void)sender.send(stop);
  }

 private:
  cat::ThreadMutex mu_;
  int port_ = -1;           // guarded by mu_; -1 while no listener is up
  bool requested_ = false;  // guarded by mu_
};

bool IsStopRequest(const PObject& request) {
  const PObject& action = request["action"];
  return action.isString() && action.asStringRef().str() == "stop";
}

int WritePortFile(const std::string& path, int port) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%d\n", port);
  return platform::ReplaceFileWhole(path, line, static_cast<size_t>(n), 0600);
}

// Serves one whole request: at most one reply. True when the request was
// "stop".
bool ServeOne(IPCRequestIntake::Request* whole, PunchDaemon& daemon) {
  IPCSender peer;
  if (peer.assign(whole->TakeFd()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "open channel fail.\n");
    // The channel took the descriptor as soon as it was valid.
    peer.close();
    return false;
  }
  peer.setTimeout(kReplyTimeoutS);
  const PObject& request = whole->message();
  const bool debug = Logger::IsEnabled(Logger::L_DEBUG, kLog);
  if (!request.isMap()) {
    LK_LOG(Logger::L_ERR, kLog, "the request is not a map; no reply\n");
    return false;
  }
  if (debug) LK_LOG(Logger::L_DEBUG, kLog, "recieve msg >>> %s\n", request.toString().c_str_utf8());
  PObject reply;
  // The daemon runs until this loop has passed it a "stop": the call answers 0.
  (void)daemon.send_message(request, reply);
  if (IsStopRequest(request)) return true;  // no reply; the connection closes with `peer`
  if (debug) LK_LOG(Logger::L_DEBUG, kLog, "send rsp <<< %s\n", reply.toString().c_str_utf8());
  if (peer.send(reply) != 0) LK_LOG(Logger::L_ERR, kLog, "Failed to send message from channel.\n");
  return false;
}

// The accept loop: every connection's request is read at once with the
// others, each within kReceiveDeadlineMs of its accept, so that a client
// that says nothing holds no other; the whole requests go to the control
// thread one at a time, in the order they became whole. Returns once
// "stop" was served, a stop was requested, or requests can no longer be
// read: false when they could not be read at all (logged).
bool ServeRequests(IPCListener& listener, PunchDaemon& daemon, StopRequest& stop) {
  IPCRequestIntake::Options options;
  options.receive_deadline_ms = kReceiveDeadlineMs;
  options.on_dropped = [](const IPCRequestIntake::Dropped& dropped) {
    if (dropped.reason == IPCRequestIntake::DropReason::kDeadline) {
      LK_LOG(Logger::L_ERR, kLog, "a request was not received whole within %lld ms; dropped\n",
             static_cast<long long>(kReceiveDeadlineMs));
    }
    LK_LOG(Logger::L_ERR, kLog, "Failed to recieve message from channel.\n");
  };
  IPCRequestIntake intake(&listener, options);
  if (const int started = intake.Start(); started != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot read requests (%d)\n", started);
    return false;
  }
  while (!stop.Requested()) {
    IPCRequestIntake::Request whole;
    const int got = intake.Next(kStopCheckMs, &whole);
    if (got < 0) break;  // the intake has ended (logged under "ipc")
    if (got == 0) continue;
    if (ServeOne(&whole, daemon)) break;
  }
  intake.Stop();
  return true;
}

// Program steps from the pid file on; the logger, libcurl and UDT are up.
int Serve(const ProgramPaths& paths, StopRequest& stop) {
  if (platform::WritePidFile(paths.pid_file) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to create pid file at '%s'\n", paths.pid_file.c_str());
  }
  int exit_code = 0;
  {
    PunchDaemon daemon;
    if (daemon.run() != 0) {
      exit_code = kExitFailed;
    } else {
      IPCListener listener;
      const int port = listener.prepare(kFirstPort);
      if (port < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to listen on local port\n");
      } else {
        if (WritePortFile(paths.port_file, port) != 0) {
          LK_LOG(Logger::L_ERR, kLog, "failed to create port file at '%s'\n", paths.port_file.c_str());
        }
        LK_LOG(Logger::L_NOTICE, kLog, "daemon is listening on local port %d\n", port);
        stop.SetPort(port);
        if (!ServeRequests(listener, daemon, stop)) exit_code = kExitFailed;
        // A signal from now on sends nothing to the port we give up.
        stop.SetPort(-1);
        // Readers of the port file must not find a port that is closing.
        (void)platform::Unlink(paths.port_file);
        listener.close();
      }
    }
    // The control thread ends, then the relays still running.
    daemon.kill();
  }
  (void)platform::RemovePidFile(paths.pid_file);
  return exit_code;
}

}  // namespace

void InitArgParser(cat::ArgumentParser& parser) {
  for (const auto& option : kOptions) {
    cat::ArgumentDef def(option[0], '\0', option[0], -1, option[1]);
    def.setRequired(true);
    (void)parser.addArgumentDef(def);
  }
}

int ReadCommandLine(const std::vector<std::string>& args, ProgramPaths* paths, std::string* reason) {
  cat::ArgumentParser parser;
  InitArgParser(parser);
  cat::Argument result;
  if (parser.parse(args, result) != 0) {
    *reason = parser.getLastErrorMessage();
    return PUNCHD_CMDLINE_ERR_REFUSED;
  }
  // Each option takes any number of values, and the program needs the first.
  for (const auto& option : kOptions) {
    if (result.getOptional(option[0]).empty()) {
      *reason = std::string("Argument '") + option[0] + "': Expect a value";
      return PUNCHD_CMDLINE_ERR_REFUSED;
    }
  }
  paths->log_file = result.getOptional("log_folder").front() + "/" + kLogFileName;
  paths->level_file = result.getOptional("log_level").front();
  const std::string& info = result.getOptional("info_folder").front();
  paths->pid_file = info + "/" + kPidFileName;
  paths->port_file = info + "/" + kPortFileName;
  return 0;
}

int PunchdMain(int argc, const char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  ProgramPaths paths;
  std::string reason;
  if (ReadCommandLine(args, &paths, &reason) != 0) {
    std::cerr << "Argument error. (reason: " << reason << ")" << std::endl;
    cat::ArgumentParser parser;
    InitArgParser(parser);
    parser.printHelp("", std::cout);
    std::cout.flush();
    return kExitFailed;
  }

  // Before any other thread, so that none of them takes the stop signals.
  StopRequest stop;
  platform::StopSignalWatcher signals;
  if (signals.Start([&stop](int signal_number) { stop.OnSignal(signal_number); }) != 0) {
    std::cerr << "Punchd: failed to watch the stop signals" << std::endl;
    return kExitFailed;
  }
  if (Logger::Initialize(Logger::FILE_LOGGER, ustring(paths.log_file), ustring(paths.level_file), kKeptLogFiles) !=
      0) {
    std::cerr << "Punchd: failed in Logger::Initialize" << std::endl;
    return kExitFailed;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "PunchDaemon starts\n");

  platform::IgnoreBrokenPipe();
  std::setlocale(LC_ALL, "");
  curl_global_init(CURL_GLOBAL_ALL);
  UDT::startup();
  FernlinkSettings settings = Fernlink::GetSettings();
  if (const char* endpoint = std::getenv(kGlobalEndpointVariable); endpoint != nullptr && endpoint[0] != '\0') {
    settings.global_endpoint = endpoint;
  }
  Fernlink::SetSettings(settings);
  LK_LOG(Logger::L_INFO, kLog, "global server '%s'\n", settings.global_endpoint.c_str());

  const int exit_code = Serve(paths, stop);

  UDT::cleanup();
  curl_global_cleanup();
  signals.Stop();
  LK_LOG(Logger::L_INFO, kLog, "PunchDaemon ends (%d)\n", exit_code);
  Logger::Destroy();
  return exit_code;
}

}  // namespace punchd
