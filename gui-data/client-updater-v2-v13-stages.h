// What the legacy stages share among their source files: the work-copy
// protocol with each stage's own lines, and SQLite texts that free
// themselves. Upgrade thread only.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

#include "gui-data/client-updater-v2-v13.h"

namespace client_updater {

struct SqliteTextFree {
  void operator()(char* text) const { sqlite3_free(text); }
};
using SqliteText = std::unique_ptr<char, SqliteTextFree>;

// SQLite's message `text` in the stages' buffer form, for a log line.
std::string MessageOf(const char* text);
inline std::string MessageOf(sqlite3* db) { return MessageOf(db != nullptr ? sqlite3_errmsg(db) : nullptr); }

// Runs the whole `script` in one sqlite3_exec on `db`. SQLITE_OK or the
// failure code; a script that fails part-way leaves its transaction open,
// and closing the connection discards it.
int ExecScript(sqlite3* db, const char* script);

// The lines a stage logs around its work copy (each a format with two %s,
// or the message and the code for `open_failed`).
struct WorkCopyLines {
  const char* copy_failed;    // (database, work copy)
  const char* open_failed;    // (message, code)
  const char* rename_failed;  // (work copy, database)
};

// The work-copy rule: a whole copy of `db` to `work` (replacing one a killed
// run left), `change` on an open connection to it (it logs its own
// failures; it may open `work` a second time while no transaction of its
// own is pending), the connection closed, the copy renamed over `db`, and
// the copy removed last whatever happened. 0, or -1 with `db` as it was.
int ChangeOnWorkCopy(const ustring& db, const ustring& work, const WorkCopyLines& lines,
                     const std::function<int(sqlite3* handle)>& change);

}  // namespace client_updater
