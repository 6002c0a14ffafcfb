// fake-updater: what the stand-in update server hands out as the updater
// program. Run by larkspan-updater, it records what it was given in the
// files named by $LARKSPAN_FAKE_UPDATER_RECORD and ends with 0:
//   RECORD.args  every argument (argv[0] first), each ended by a NUL byte
//   RECORD.cwd   its working folder
//   RECORD.env   its environment, each entry ended by a NUL byte (written
//                last, by a rename, so a reader that sees it sees all)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

bool WriteAll(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = std::getenv("LARKSPAN_FAKE_UPDATER_RECORD");
  if (record == nullptr || *record == '\0') return 2;
  std::string args;
  for (int i = 0; i < argc; ++i) args += std::string(argv[i]) + '\0';
  std::string env;
  for (char** e = environ; *e != nullptr; ++e) env += std::string(*e) + '\0';
  char cwd[4096] = {0};
  if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = '\0';
  const std::string base(record);
  if (!WriteAll(base + ".args", args) || !WriteAll(base + ".cwd", cwd) || !WriteAll(base + ".env.part", env)) return 1;
  return std::rename((base + ".env.part").c_str(), (base + ".env").c_str()) == 0 ? 0 : 1;
}
