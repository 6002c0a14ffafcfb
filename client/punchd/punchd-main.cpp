#include "client/punchd/punchd-main.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <condition_variable>

#include "lib/platform/pid-file.h"
#include "lib/platform/stop-signals.h"

namespace punchd {

namespace {

const char* const kOptions[][2] = {
    {"log_folder", "The path of the log folder"},
    {"info_folder", "The folder to write the pid file and the port file"},
    {"log_level", "The log level file"},
};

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
    return -1;
  }
  // Each option takes any number of values, and the program needs the first.
  for (const auto& option : kOptions) {
    if (result.getOptional(option[0]).empty()) {
      *reason = std::string("Argument '") + option[0] + "': Expect a value";
      return -1;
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
    return -1;
  }

  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  platform::StopSignalWatcher signals;
  if (signals.Start([&](int) {
        std::lock_guard<std::mutex> lock(mu);
        stop = true;
        cv.notify_all();
      }) != 0) {
    return -1;
  }
  if (platform::WritePidFile(paths.pid_file) != 0) {
    std::fprintf(stderr, "failed to create pid file at '%s'\n", paths.pid_file.c_str());
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return stop; });
  }
  signals.Stop();
  (void)platform::RemovePidFile(paths.pid_file);
  return 0;
}

}  // namespace punchd
