// lan-responder [options]: answers LAN search queries until SIGTERM or
// SIGINT, one line on standard output per event ("ready <port>", "query
// <length> <from> <mac>", "ignored <length>").
//
//   --listen ADDRESS        where queries are awaited (127.0.0.1; 0.0.0.0
//                           only inside a network namespace of a test's own)
//   --port N                the queries' port (9999; 0: the kernel picks)
//   --answer-port N         the port answers go to (9999)
//   --answer-to ADDRESS     where answers go (each query's sender)
//   --answer IP=NAME        a type-2 answer; repeatable, sent in order
//   --typed TYPE:IP=NAME    an answer of another type (1, 3, 6, ...)
//   --duplicate             every answer twice
//   --fields N              pad every answer to N fields (65 is one too many)
//   --unknown-last-id       end every answer with a lone unknown id byte
//   --complete-setting      type-3 answers carry the fields 32, 33 and 41
//   --garbage               bad datagrams before the answers
//   --answer-queries N      answer only the first N queries
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lan-responder/lan-responder.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

bool ParseAnswer(const std::string& text, uint32_t type, lanresponder::Answer* out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  out->type = type;
  out->address = text.substr(0, eq);
  out->name = text.substr(eq + 1);
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: lan-responder [--listen ADDRESS] [--port N] [--answer-port N] [--answer-to ADDRESS]\n"
                       "  [--answer IP=NAME]... [--typed TYPE:IP=NAME]... [--duplicate] [--fields N]\n"
                       "  [--unknown-last-id] [--complete-setting] [--garbage] [--answer-queries N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  lanresponder::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    auto value = [&] { return std::string(argv[++i]); };
    if (arg == "--listen" && has_value) {
      options.listen_address = value();
    } else if (arg == "--port" && has_value) {
      options.port = static_cast<uint16_t>(std::atoi(value().c_str()));
    } else if (arg == "--answer-port" && has_value) {
      options.answer_port = static_cast<uint16_t>(std::atoi(value().c_str()));
    } else if (arg == "--answer-to" && has_value) {
      options.answer_to = value();
    } else if (arg == "--answer" && has_value) {
      lanresponder::Answer a;
      if (!ParseAnswer(value(), 2, &a)) return Usage();
      options.answers.push_back(a);
    } else if (arg == "--typed" && has_value) {
      const std::string text = value();
      const size_t colon = text.find(':');
      lanresponder::Answer a;
      if (colon == std::string::npos ||
          !ParseAnswer(text.substr(colon + 1), static_cast<uint32_t>(std::atoi(text.substr(0, colon).c_str())), &a)) {
        return Usage();
      }
      options.answers.push_back(a);
    } else if (arg == "--duplicate") {
      options.duplicate = true;
    } else if (arg == "--fields" && has_value) {
      options.fields = std::atoi(value().c_str());
    } else if (arg == "--unknown-last-id") {
      options.unknown_last_id = true;
    } else if (arg == "--complete-setting") {
      options.complete_setting = true;
    } else if (arg == "--garbage") {
      options.garbage = true;
    } else if (arg == "--answer-queries" && has_value) {
      options.answer_queries = std::atoi(value().c_str());
    } else {
      return Usage();
    }
  }
  // A parent that blocks these (a test's signal thread) passes the block on.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  sigprocmask(SIG_UNBLOCK, &quit, nullptr);
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  const int rc = lanresponder::Serve(
      options, [] { return g_stop == 0; },
      [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      });
  if (rc < 0) {
    std::fprintf(stderr, "lan-responder: cannot listen on %s:%u: %s\n", options.listen_address.c_str(), options.port,
                 std::strerror(-rc));
    return 1;
  }
  return 0;
}
