// Test helpers for the command lines tests build to run peer programs: a
// text single-quoted for /bin/sh, what a command printed, and an SQL script
// run by the sqlite3 program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace larkspan::testing {

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The standard output of a shell command, or "" when it failed.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  return pclose(pipe) == 0 ? out : "";
}

// Runs `sql` with the sqlite3 program on `db` (created when missing),
// through a script file beside it; true when the program exited with 0.
inline bool RunSqliteScript(const std::string& db, const std::string& sql) {
  const std::string script = db + ".make.sql";
  std::ofstream(script) << sql;
  const bool ok = std::system(("sqlite3 -batch " + Quote(db) + " < " + Quote(script) + " > /dev/null").c_str()) == 0;
  std::filesystem::remove(script);
  return ok;
}

}  // namespace larkspan::testing
