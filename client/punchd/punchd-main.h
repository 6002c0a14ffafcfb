// The entry of larkspan-connect, the connection relay program, as a library
// that the tests link; client/punchd/main.cpp only calls PunchdMain.
//
//   larkspan-connect --log_folder DIR --info_folder DIR --log_level FILE
//
// The log goes to DIR/larkspan-connect.log (50 kept files), the pid file is
// the info folder's "larkspan-connect.pid", the port file of the loopback
// control port its "data/config/larkspan-connect.port". The program makes no
// folders. It runs until a "stop" request, SIGTERM or SIGINT, and exits 0;
// kExitFailed (status 255) for a bad command line (the reason on standard
// error, the help on standard output), when the logger cannot start and
// when the control thread, or the thread that reads the requests, cannot
// be made.
//
// The relay service's global server, which hands out the echo servers, is
// the setting FernlinkSettings::global_endpoint (lib/fernlink.h), taken
// from the environment variable LARKSPAN_GLOBAL_ENDPOINT ("host[:port]")
// when set; it is always asked over plain HTTP at "/Serv.php".
//
// The control port is the first free one from 1025 up on 127.0.0.1; a
// connection of another user is closed unanswered. One request per
// connection; the requests of all connections are read at once, each
// within 3 s of its accept (lib/ipc-intake.h: a client that says nothing
// holds no other and is dropped unanswered), and handled one at a time as
// they become whole (client/punchd/punchd.h); "stop", like
// SIGTERM and SIGINT, ends the program: the port file is removed before the
// listener closes, the running relays are ended, the pid file goes last.
#pragma once

#include <string>
#include <vector>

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

// The command line's code space (ReadCommandLine). 0 is success; the value
// never changes.
enum PunchdCommandLineError : int {
  PUNCHD_CMDLINE_ERR_REFUSED = -1,  // the parser refused the line, or an option has no value
};

// Parses `args` (without the program name). 0 with `*paths` filled, or
// PUNCHD_CMDLINE_ERR_REFUSED with the reason in `*reason`: the parser's
// error text, or, for an option given without a value, "Argument
// '<name>': Expect a value".
[[nodiscard]] int ReadCommandLine(const std::vector<std::string>& args, ProgramPaths* paths, std::string* reason);

// The environment variable of the global server's endpoint.
inline constexpr char kGlobalEndpointVariable[] = "LARKSPAN_GLOBAL_ENDPOINT";

// The program's exit code when it cannot run; the parent sees status 255.
inline constexpr int kExitFailed = -1;

// The whole program; returns the exit code: 0, or kExitFailed.
int PunchdMain(int argc, const char** argv);

}  // namespace punchd
