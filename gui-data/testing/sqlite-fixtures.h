// Test helpers of the data upgrade: databases made and read back by the
// sqlite3 program, a writer of it killed in the middle of a transaction
// (which leaves a hot journal beside its database), and a record of every
// file's and folder's modification time under a folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/shell.h"

#ifndef LARKSPAN_SOURCE_DIR
#error "sqlite-fixtures.h is for tests built with larkspan_add_test"
#endif

namespace upgrade_testing {

using larkspan::testing::Quote;

// Runs `sql` with the sqlite3 program on `db` (created when missing) and
// returns what it printed; `*status` gets its exit status.
inline std::string Sqlite(const std::string& db, const std::string& sql, int* status = nullptr) {
  const std::string script = db + ".fixture.sql";
  larkspan::testing::WriteFileBytes(script, sql);
  const std::string out =
      platform::testing::RunAndCapture("sqlite3 -batch " + Quote(db) + " < " + Quote(script) + " 2>&1", status);
  std::filesystem::remove(script);
  return out;
}

// The current layout's system database at `path`: the schema of
// gui-data/testdata/sys-schema.sql and, unless `release` is empty, the row
// ('release_version', <release>) with `release` as SQL (22 or '15').
inline void MakeSystemDb(const std::string& path, const std::string& release) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string schema =
      larkspan::testing::ReadFileBytes(std::string(LARKSPAN_SOURCE_DIR) + "/gui-data/testdata/sys-schema.sql");
  // The schema as SQLite prints it; the table of AUTOINCREMENT is SQLite's
  // own and made with the first such table.
  std::string sql;
  for (size_t at = 0; at < schema.size();) {
    size_t end = schema.find('\n', at);
    if (end == std::string::npos) end = schema.size();
    const std::string line = schema.substr(at, end - at);
    if (line.rfind("CREATE TABLE sqlite_sequence", 0) != 0) sql += line + "\n";
    at = end + 1;
  }
  if (!release.empty()) sql += "INSERT INTO system_table VALUES('release_version', " + release + ");\n";
  sql += "INSERT INTO system_table VALUES('sync_temp_file', 0);\n";
  int status = -1;
  const std::string out = Sqlite(path, sql, &status);
  ASSERT_EQ(status, 0) << out;
}

// Starts `sql` in a transaction on `db` with a cache of two pages, so that
// its changes spill into the database file, and kills the writer with
// SIGKILL before it commits: the database holds half-written pages and a
// hot journal lies beside it.
inline void KillWriterInTransaction(const std::string& db, const std::string& sql) {
  (void)Sqlite(db, "PRAGMA cache_size=2;\nBEGIN;\n" + sql + "\n.system kill -9 $PPID\n");
  ASSERT_TRUE(std::filesystem::exists(db + "-journal")) << "no journal beside " << db;
}

// The first line of a query's answer, without its line break.
inline std::string First(const std::string& db, const std::string& query) {
  std::string out = Sqlite(db, query + "\n");
  const size_t end = out.find('\n');
  return end == std::string::npos ? out : out.substr(0, end);
}

// Every file, folder and link under `root` (itself included) with its
// modification time in nanoseconds.
inline std::map<std::string, long long> Stamps(const std::string& root) {
  std::map<std::string, long long> stamps;
  auto add = [&](const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      stamps[path] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
  };
  add(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) add(entry.path().string());
  return stamps;
}

}  // namespace upgrade_testing
