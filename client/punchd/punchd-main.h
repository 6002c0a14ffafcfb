// The entry of larkspan-connect, the connection relay program, as a library
// that the tests link; client/punchd/main.cpp only calls PunchdMain.
//
//   larkspan-connect --log_folder DIR --info_folder DIR --log_level FILE
//
// The log goes to DIR/larkspan-connect.log (50 kept files), the pid file is
// the info folder's "larkspan-connect.pid", the port file of the loopback
// control port its "data/config/larkspan-connect.port". The program makes no
// folders. It runs until a "stop" request, SIGTERM or SIGINT, and exits 0;
// -1 (status 255) for a bad command line (the reason on standard error, the
// help on standard output) and when the logger cannot start.
#pragma once

#include <string>

#include "libquilcat/lib/argparse/argparse.h"

namespace punchd {

// The file names inside the folders the command line gives.
inline constexpr char kLogFileName[] = "larkspan-connect.log";
inline constexpr char kPidFileName[] = "larkspan-connect.pid";
inline constexpr char kPortFileName[] = "data/config/larkspan-connect.port";

// Sets up `parser` with the program's three options: required, long names
// only, any number of values (the program uses the first).
void InitArgParser(cat::ArgumentParser& parser);

// The three paths the command line leads to.
struct ProgramPaths {
  std::string log_file;    // log folder + "/larkspan-connect.log"
  std::string level_file;  // the --log_level value as given
  std::string pid_file;    // info folder + "/larkspan-connect.pid"
  std::string port_file;   // info folder + "/data/config/larkspan-connect.port"
};

// Parses `args` (without the program name). 0 with `*paths` filled, or -1
// with the reason in `*reason`: the parser's error text, or, for an option
// given without a value, "Argument '<name>': Expect a value".
[[nodiscard]] int ReadCommandLine(const std::vector<std::string>& args, ProgramPaths* paths, std::string* reason);

// The whole program; returns the exit code.
int PunchdMain(int argc, const char** argv);

}  // namespace punchd
