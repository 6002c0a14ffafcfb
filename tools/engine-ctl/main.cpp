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
               "usage: engine-ctl PORT 'JSON' [--with FILE]   send one command, print the reply\n"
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

// The whole of a small file (the members of one command), false when it
// cannot be read or is larger than a command can be.
bool ReadSmallFile(const char* path, std::string* out) {
  constexpr size_t kMaxWithBytes = 1u << 20;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && out->size() <= kMaxWithBytes) out->append(buffer, n);
  const bool ok = std::ferror(file) == 0 && out->size() <= kMaxWithBytes;
  std::fclose(file);
  return ok;
}

int Command(int port, const std::string& json, const char* with_path) {
  PObject request;
  std::string error;
  if (ParseJsonToPObject(json, &request, &error) != 0) {
    std::fprintf(stderr, "engine-ctl: %s\n", error.c_str());
    return kExitBadJson;
  }
  if (with_path != nullptr) {
    std::string text;
    PObject extra;
    if (!ReadSmallFile(with_path, &text)) {
      std::fprintf(stderr, "engine-ctl: cannot read %s\n", with_path);
      return kExitUsage;
    }
    if (ParseJsonToPObject(text, &extra, &error) != 0 || !extra.isMap() || !request.isMap()) {
      std::fprintf(stderr, "engine-ctl: %s: %s\n", with_path, error.empty() ? "not a JSON object" : error.c_str());
      return kExitBadJson;
    }
    for (const auto& [key, value] : extra.asMap()) request[key] = value;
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
  const bool with_file = argc == 5 && std::strcmp(argv[3], "--with") == 0;
  if (argc != 3 && !with_file) return Usage();
  if (std::strcmp(argv[1], "listen") == 0) {
    if (with_file) return Usage();
    const int port = ParsePort(argv[2]);
    return port < 0 ? Usage() : Listen(port);
  }
  const int port = ParsePort(argv[1]);
  if (port <= 0) return Usage();
  return Command(port, argv[2], with_file ? argv[4] : nullptr);
}
