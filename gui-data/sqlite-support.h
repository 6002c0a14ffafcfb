// What the GUI's databases share: their files made owner-only before
// SQLite opens them, failures kept to be logged after a lock is released,
// and statements that finalise themselves.
#pragma once

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "lib/platform/fs.h"

namespace gui_data {

// What a failed SQLite (or file) call said.
struct DbFailure {
  int code = SQLITE_OK;
  std::string message;
};

inline DbFailure FailureOf(sqlite3* db, int code) {
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return DbFailure{code, text != nullptr ? text : ""};
}

// The code and text of a platform (negative errno) result.
inline DbFailure FailureOfErrno(int rc) { return DbFailure{-rc, std::strerror(-rc)}; }

struct StatementDeleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Makes sure the file exists as a regular file of mode 0600 before SQLite
// opens it: a missing file is created so (the folder must exist), a wider
// one is narrowed. The name itself must not be a link (-ELOOP); links in
// the folders above it are followed. 0 or a negative errno value.
inline int PrepareOwnerOnlyFile(const std::string& path) {
  platform::FileHandle file;
  int rc = file.CreateExclusive(path, 0600);
  if (rc >= 0) {
    rc = file.SetMode(0600);  // the umask can only have narrowed it
    const int closed = file.Close();
    return rc < 0 ? rc : closed;
  }
  if (rc != -EEXIST) return rc;
  rc = file.OpenForProbe(path, 1);
  if (rc < 0) return rc;
  platform::NodeInfo info;
  rc = file.Stat(&info);
  if (rc < 0) return rc;
  if (info.kind != platform::NodeKind::kRegular) return -EINVAL;
  if ((info.mode & 077) != 0) {
    rc = file.SetMode(info.mode & 0700);
    if (rc < 0) return rc;
  }
  return file.Close();
}

}  // namespace gui_data
