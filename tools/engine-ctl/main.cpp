// engine-ctl: speaks to larkspan-daemon's loopback ports from the command
// line, in JSON.
//
//   engine-ctl PORT 'JSON'    sends one command to 127.0.0.1:PORT and prints
//                             the reply as one line of JSON ("stop" has no
//                             reply: nothing is printed)
//   engine-ctl listen PORT    listens like larkspan-ui's notification port,
//                             on the first free port from PORT upward (0:
//                             any); writes "listening on port N" to standard
//                             error, then each message received (one per
//                             connection, the "daemon_port" announcement
//                             included) as one line of JSON on standard
//                             output, until it is killed
//
// Exit codes: 0 done, 2 no connection, 3 the command was not sent or no
// reply came, 64 bad usage, 65 bad JSON.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/broken-pipe.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

constexpr int kExitNoConnection = 2;
constexpr int kExitNoReply = 3;
constexpr int kExitUsage = 64;
constexpr int kExitBadJson = 65;
constexpr int kMaxPort = 65535;

int Usage() {
  std::fprintf(stderr,
               "usage: engine-ctl PORT 'JSON'    send one command, print the reply\n"
               "       engine-ctl listen PORT    print every message received, one JSON line each\n");
  return kExitUsage;
}

// A decimal port 0..65535, nothing else; -1 otherwise.
int ParsePort(std::string_view text) {
  int port = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > kMaxPort) return -1;
  return port;
}

int Listen(int first_port) {
  IPCListener listener;
  const int port = listener.prepare(first_port);
  if (port < 0) {
    std::fprintf(stderr, "engine-ctl: cannot listen from port %d\n", first_port);
    return kExitNoConnection;
  }
  std::fprintf(stderr, "listening on port %d\n", port);
  std::fflush(stderr);
  for (;;) {
    if (!listener.isReady()) continue;
    const int fd = listener.accept();  // a peer of another user is refused here
    if (fd < 0) continue;
    IPCSender connection;
    if (connection.assign(fd) != 0) {
      connection.close();
      continue;
    }
    PObject message;
    if (connection.recv(message) != 0) continue;
    std::printf("%s\n", PObjectToJsonLine(message).c_str());
    std::fflush(stdout);
  }
}

int Command(int port, const std::string& json) {
  PObject request;
  std::string error;
  if (ParseJsonToPObject(json, &request, &error) != 0) {
    std::fprintf(stderr, "engine-ctl: %s\n", error.c_str());
    return kExitBadJson;
  }
  IPCSender sender;
  if (sender.connect(port) != 0) {
    std::fprintf(stderr, "engine-ctl: cannot connect to 127.0.0.1:%d\n", port);
    return kExitNoConnection;
  }
  if (sender.send(request) != 0) {
    std::fprintf(stderr, "engine-ctl: the command was not sent\n");
    return kExitNoReply;
  }
  const PObject& sent = request;
  const bool is_stop = sent["action"].isString() && sent["action"].asStringRef() == ustring("stop");
  // The engine answers "stop" by closing the connection; the failed read
  // that follows is expected, not a warning to show.
  if (is_stop) Logger::Destroy();
  PObject reply;
  if (sender.recv(reply) != 0) {
    // "stop" is answered by closing the connection.
    if (is_stop) return 0;
    std::fprintf(stderr, "engine-ctl: no reply\n");
    return kExitNoReply;
  }
  std::printf("%s\n", PObjectToJsonLine(reply).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipe();
  if (argc != 3) return Usage();
  if (std::strcmp(argv[1], "listen") == 0) {
    const int port = ParsePort(argv[2]);
    return port < 0 ? Usage() : Listen(port);
  }
  const int port = ParsePort(argv[1]);
  if (port <= 0) return Usage();
  return Command(port, argv[2]);
}
