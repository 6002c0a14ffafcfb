// nas-server: the stand-in NAS on 127.0.0.1.
//   nas-server --data DIR [--port N] [--cert FILE --key FILE]
//              [--fault key=value]...
//   nas-server --data DIR --add-user USER [OTP-SECRET]   (password: $LARKSPAN_PASSWORD,
//                                                        else the first line of standard input;
//                                                        any printable UTF-8, blanks included)
//   nas-server --data DIR --export VIEW OUT   writes the newest tree of the
//                                             view (its id) below OUT, for
//                                             comparing with `diff -r`;
//                                             also while a server runs
// Prints "port <n>" as its first line once it listens; runs until killed
// or until its standard input ends. Each account has its home view; more
// views come from DIR/views.conf ("<user> <view name>" per line). In DIR it
// reads faults.conf before every request and writes stats.conf (counters)
// and requests.log (one JSON line per request, secrets masked).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/nas-server/nas-server.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: nas-server --data DIR [--port N] [--cert FILE --key FILE] [--fault key=value]...\n"
               "       nas-server --data DIR --add-user USER [OTP-SECRET]  (password from $LARKSPAN_PASSWORD or standard input)\n"
               "       nas-server --data DIR --export VIEW OUT\n"
               "in DIR: faults.conf (read before every request), stats.conf (counters per action),\n"
               "        requests.log (one JSON line per request: action, command, members with secrets\n"
               "        masked, start_us, end_us, error)\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  nas::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--data" && value(&options.data_dir)) continue;
    if (arg == "--cert" && value(&options.cert_path)) continue;
    if (arg == "--key" && value(&options.key_path)) continue;
    if (arg == "--port" && value(&v)) {
      char* end = nullptr;
      const long p = std::strtol(v.c_str(), &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) return Usage();
      options.port = static_cast<int>(p);
      continue;
    }
    if (arg == "--fault" && value(&v)) {
      if (options.faults.Apply(v) != 0) {
        std::fprintf(stderr, "nas-server: bad fault '%s'\n", v.c_str());
        return 64;
      }
      continue;
    }
    if (arg == "--export" && i + 2 < argc && !options.data_dir.empty()) {
      char* end = nullptr;
      const unsigned long long view = std::strtoull(argv[i + 1], &end, 10);
      if (*end != '\0' || view == 0) return Usage();
      nas::Storage storage;
      std::string error;
      if (storage.Open(options.data_dir, &error, /*sweep_incoming=*/false) != 0 ||
          storage.Export(view, argv[i + 2], &error) != 0) {
        std::fprintf(stderr, "nas-server: %s\n", error.c_str());
        return 1;
      }
      return 0;
    }
    if (arg == "--add-user" && i + 1 < argc && !options.data_dir.empty()) {
      // The password never stands on the command line, where every local
      // user could read it.
      const std::string user = argv[i + 1];
      const std::string secret = i + 2 < argc ? argv[i + 2] : "";
      std::string password;
      if (const char* env = std::getenv("LARKSPAN_PASSWORD"); env != nullptr && env[0] != '\0') {
        password = env;
      } else if (!std::getline(std::cin, password)) {
        password.clear();
      }
      if (!password.empty() && password.back() == '\r') password.pop_back();
      if (password.empty()) {
        std::fprintf(stderr, "nas-server: no password given (LARKSPAN_PASSWORD or standard input)\n");
        return 64;
      }
      std::string why;
      if (nas::Accounts::AppendAccount(options.data_dir + "/accounts.conf", user, password, secret, &why) != 0) {
        std::fprintf(stderr, "nas-server: cannot add the account: %s\n", why.c_str());
        return 1;
      }
      return 0;
    }
    return Usage();
  }
  if (options.data_dir.empty()) return Usage();

  nas::NasServer server;
  std::string error;
  if (server.Start(options, &error) != 0) {
    std::fprintf(stderr, "nas-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  // Runs until its input closes (the parent's end of a pipe) or a signal.
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  return 0;
}
