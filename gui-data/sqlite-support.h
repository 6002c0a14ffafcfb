// What the GUI's databases share: their files made owner-only before
// SQLite opens them and refused when another user could have put them
// there, failures kept to be logged after a lock is released,
// and statements that finalise themselves.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"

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

// The code and text of a file that is refused: its errno, and where the
// check stopped and why.
inline DbFailure FailureOfProblem(int rc, const platform::OwnershipProblem& problem) {
  return DbFailure{-rc, "refused " + platform::OwnershipProblemText(problem)};
}

// Whether the database `path` may be used: a regular file of this user's
// (or root's) that no one else may write, in a folder and on a way no one
// else may change (platform::CheckOwnedFile). A database another user
// put there names her servers and tasks, so it is never opened. 0, or a
// negative errno value with `*failure` (when given) naming the path at
// fault and why.
inline int CheckOwnedDatabase(const std::string& path, DbFailure* failure = nullptr) {
  platform::OwnershipProblem problem;
  const int rc = platform::CheckOwnedFile(path, &problem);
  if (rc < 0 && failure != nullptr) *failure = FailureOfProblem(rc, problem);
  return rc;
}

// Makes sure the file exists as a regular file of mode 0600 before SQLite
// opens it: a missing file is created so (the folder must exist), a wider
// one of ours is narrowed; then CheckOwnedDatabase. Another user's file
// is refused as it is, never narrowed (-EPERM). The name itself must not
// be a link (-ELOOP); links in the folders above it are followed when
// they are ours. 0 or a negative errno value, with `*failure` (when
// given) saying why.
inline int PrepareOwnerOnlyFile(const std::string& path, DbFailure* failure = nullptr) {
  const auto failed = [&](int rc) {
    if (failure != nullptr) *failure = FailureOfErrno(rc);
    return rc;
  };
  platform::FileHandle file;
  int rc = file.CreateExclusive(path, 0600);
  if (rc >= 0) {
    rc = file.SetMode(0600);  // the umask can only have narrowed it
    const int closed = file.Close();
    if (rc < 0 || closed < 0) return failed(rc < 0 ? rc : closed);
    return CheckOwnedDatabase(path, failure);
  }
  if (rc != -EEXIST) return failed(rc);
  rc = file.OpenForProbe(path, 1);
  if (rc < 0) return failed(rc);
  platform::NodeInfo info;
  rc = file.Stat(&info);
  if (rc < 0) return failed(rc);
  if (info.kind != platform::NodeKind::kRegular) return failed(-EINVAL);
  if (info.uid != geteuid() && info.uid != 0) {
    if (failure != nullptr) {
      *failure = FailureOfProblem(-EPERM, platform::OwnershipProblem{path, "owned by uid " + std::to_string(info.uid)});
    }
    return -EPERM;
  }
  if ((info.mode & 077) != 0) {
    rc = file.SetMode(info.mode & 0700);
    if (rc < 0) return failed(rc);
  }
  rc = file.Close();
  if (rc < 0) return failed(rc);
  return CheckOwnedDatabase(path, failure);
}

}  // namespace gui_data
