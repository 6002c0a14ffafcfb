// A stand-in for the programs the launcher ends and starts, copied into a
// test's program folders as larkspan-ui, larkspan-daemon, larkspan-updater
// and larkspan-connect. At start it records its arguments as a JSON array
// of texts, its working folder and its id in
// $LARKSPAN_FAKE_RECORD_DIR/<its name>-<pid>.json (written whole), then
// ends, or with $LARKSPAN_FAKE_STAY set waits for a signal; with
// $LARKSPAN_FAKE_IGNORE_TERM set it ignores SIGTERM.
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("LARKSPAN_FAKE_IGNORE_TERM") != nullptr) std::signal(SIGTERM, SIG_IGN);
  const char* dir = std::getenv("LARKSPAN_FAKE_RECORD_DIR");
  if (dir != nullptr) {
    std::string name = argv[0];
    name = name.substr(name.rfind('/') + 1);
    char cwd[PATH_MAX] = "";
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    std::string json = "{\"args\":[";
    for (int i = 1; i < argc; ++i) json += (i > 1 ? "," : "") + JsonText(argv[i]);
    json += "],\"cwd\":" + JsonText(cwd) + ",\"pid\":" + std::to_string(getpid()) + "}\n";
    const std::string path = std::string(dir) + "/" + name + "-" + std::to_string(getpid()) + ".json";
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f != nullptr) {
      std::fputs(json.c_str(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), path.c_str());
    }
  }
  if (std::getenv("LARKSPAN_FAKE_STAY") != nullptr) {
    for (;;) pause();
  }
  return 0;
}
