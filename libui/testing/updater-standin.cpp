// A stand-in for larkspan-updater in the update check's tests: it records
// how it was started and ends with the code it is told.
//
// Record folder: $LARKSPAN_STANDIN_RECORD. Run N (1, 2, ..., claimed by
// creating "run-N" exclusively) writes
//   run-N.args     its arguments after the program name, each ended by NUL
//   run-N.env      its environment, each "NAME=value" ended by NUL
//   run-N.cmdline  a copy of /proc/self/cmdline as the kernel shows it
//   run-N.pid      its process id in decimal, written last (by rename)
// While the file "hold" exists in the folder it waits (at most 120 s), so
// that a test can look at it running; it then writes run-N.held first. Its exit code is the N-th number of
// the file "exit-codes" (blank-separated), 0 past the end or without it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder_env = std::getenv("LARKSPAN_STANDIN_RECORD");
  if (folder_env == nullptr || folder_env[0] == '\0') return 99;
  const std::string folder = folder_env;

  int run = 1;
  for (;; ++run) {
    const int fd = open((folder + "/run-" + std::to_string(run)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) {
      close(fd);
      break;
    }
    if (errno != EEXIST || run > 10000) return 98;
  }
  const std::string prefix = folder + "/run-" + std::to_string(run);

  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + '\0';
  Write(prefix + ".args", args);
  std::string env;
  for (char** e = environ; *e != nullptr; ++e) env += std::string(*e) + '\0';
  Write(prefix + ".env", env);
  Write(prefix + ".cmdline", Read("/proc/self/cmdline"));
  Write(prefix + ".pid.tmp", std::to_string(getpid()));
  std::rename((prefix + ".pid.tmp").c_str(), (prefix + ".pid").c_str());

  if (Exists(folder + "/hold")) Write(prefix + ".held", "");
  for (int waited_ms = 0; Exists(folder + "/hold") && waited_ms < 120000; waited_ms += 10) usleep(10000);

  std::istringstream codes(Read(folder + "/exit-codes"));
  int code = 0;
  for (int i = 0; i < run; ++i) {
    if (!(codes >> code)) {
      code = 0;
      break;
    }
  }
  return code;
}
