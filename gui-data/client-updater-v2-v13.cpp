/*
 * Upgrades the data in an older product folder by running one stage per release, starting from the
 * release stored in its system database, and holds the helpers those stages share. The driver
 * first decides from the presence of the system database, the session folder and the roaming
 * folder whether there is anything to do, and only then reads the stored release. Its paths are
 * fixed at construction, and RunStage picks the ones each stage needs. The helpers that open a
 * database here do so through one bounded path buffer, so an overlong path fails before SQLite is
 * called.
 */
#include "gui-data/client-updater-v2-v13.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

#include "gui-data/sqlite-support.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/process-id.h"

namespace {

constexpr const char* kLog = "ui_mgr_debug";
// These bounds match the cases in RunStage, whose default is a failure: a stored 4 is refused, 5
// to 13 run stages, and 14 or higher runs none. Change the bounds and the switch together.
constexpr int kOldestUpgradableRelease = 5;
constexpr int kLastStageRelease = 13;

using client_updater::Database;
using client_updater::kNativePathBufBytes;
using client_updater::NativeToUTF8Buf;
using client_updater::UTF8ToNativeBuf;

// Text from sqlite3_mprintf comes from SQLite's own allocator and has to go back through
// sqlite3_free, not delete or free.
struct SqliteFree {
  void operator()(char* text) const { sqlite3_free(text); }
};

// A name under a folder, or empty when the folder is unknown.
ustring Under(const ustring& folder, const char* name) {
  // Without this guard an unknown folder would turn "/db/sys.sqlite" into a path at the root of
  // the file system. The empty result makes Exists answer false instead.
  return folder.empty() ? ustring() : folder + name;
}

// The driver asks this about folders (session, roaming) as well as database files.
bool Exists(const ustring& path) { return !path.empty() && IsFileExist(path, false); }

int OpenThroughBuf(const ustring& path, Database* db, std::string* error) {
  return client_updater::OpenStageDatabase(path, db, error);
}

// Writes one key of a key/value table as an integer.
// `what` names the database in the failure line.
int WriteVersionRow(const ustring& path, const char* format, int value, const char* what) {
  Database db;
  std::string error;
  const int open_rc = OpenThroughBuf(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    char message[kNativePathBufBytes];
    UTF8ToNativeBuf(message, error.c_str());
    LK_LOG(Logger::L_ERR, kLog, "Larkspan: Open database: %s (%d)\n", message, open_rc);
    return -1;
  }
  // `format` is used as a format string and must hold exactly one %d, so callers pass literals.
  // Release 7 gives "insert or replace into system_table values ('release_version', 7)".
  const std::unique_ptr<char, SqliteFree> sql(sqlite3_mprintf(format, value));
  if (!sql) {
    LK_LOG(Logger::L_ERR, kLog, "insert/replace sqlite3_mprintf failed.\n");
    return -1;
  }
  // A lone statement runs in a transaction of its own, so the version row is either replaced or
  // left as it was. A missing table ends here with an error too.
  const int rc = sqlite3_exec(db.get(), sql.get(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    char message[kNativePathBufBytes];
    UTF8ToNativeBuf(message, sqlite3_errmsg(db.get()));
    LK_LOG(Logger::L_ERR, kLog, "update %s version failed: %s (%d)\n", what, message, rc);
    return -1;
  }
  return 0;
}

}  // namespace

namespace client_updater {

int OpenStageDatabase(const ustring& path, Database* db, std::string* error) {
  char buf[kNativePathBufBytes];
  // The size failure is reported as SQLITE_CANTOPEN so that callers handle it in the same branch
  // as a failed open.
  if (NativeToUTF8Buf(buf, path) != 0) {
    *error = "path too long";
    return SQLITE_CANTOPEN;
  }
  // Rebuilding the string from `buf` reads up to the first NUL. That is the whole path, because
  // NativeToUTF8Buf refuses one with a NUL inside.
  return OpenExistingDatabase(ustring(buf), db, error);
}

bool StaysInside(const ustring& base, const ustring& path) {
  const std::string& root = base.str();
  const std::string& full = path.str();
  // Comparing the prefix alone would accept "/a/bc" as lying below "/a/b"; the '/' right after the
  // root rules that out. The size test also refuses the root itself and the root with just a
  // trailing slash, and it keeps the index into `full` in range.
  if (root.empty() || full.size() <= root.size() + 1 || full.compare(0, root.size(), root) != 0 ||
      full[root.size()] != '/') {
    LK_LOG(Logger::L_ERR, kLog, "'%s' does not lie below '%s'\n", full.c_str(), root.c_str());
    return false;
  }
  // Stops at each '/' and at the end, so the last component is looked at too. With root "/a" and
  // path "/a/s/3" the prefixes are "/a/s" and "/a/s/3". The root's own components are not
  // examined.
  for (size_t at = root.size() + 1; at <= full.size(); ++at) {
    if (at != full.size() && full[at] != '/') continue;
    const std::string prefix = full.substr(0, at);
    const std::string name = full.substr(prefix.rfind('/') + 1);
    if (name == ".." || name == ".") {
      LK_LOG(Logger::L_ERR, kLog, "'%s' names a parent folder\n", full.c_str());
      return false;
    }
    // Each prefix is examined without following its last component, so a link in the middle of the
    // path is seen at its own turn, before anything behind it is looked up.
    platform::NodeInfo info;
    if (platform::StatNoFollow(prefix, &info) != 0) return true;  // not there yet: made as a folder or file
    if (info.kind == platform::NodeKind::kSymlink) {
      LK_LOG(Logger::L_ERR, kLog, "'%s' leads out of '%s' through the link '%s'; not followed\n", full.c_str(),
             root.c_str(), prefix.c_str());
      return false;
    }
  }
  return true;
}

int NativeToUTF8Buf(char (&buf)[kNativePathBufBytes], const ustring& path) {
  // Zeroed before the check, so a refused path leaves an empty text and not the previous contents,
  // and an accepted one is already terminated.
  std::memset(buf, 0, sizeof buf);
  // 1023 bytes plus the terminator just fit in 1024; 1024 bytes do not. A NUL inside the path is
  // refused as well, since a C string would end there and name a different file.
  if (path.size() + 1 > sizeof buf || std::memchr(path.c_str_utf8(), '\0', path.size()) != nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "path of %zu bytes does not fit the path buffer\n", path.size());
    return -1;
  }
  std::memcpy(buf, path.c_str_utf8(), path.size());
  return 0;
}

void UTF8ToNativeBuf(char (&buf)[kNativePathBufBytes], const char* text) {
  std::memset(buf, 0, sizeof buf);
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  if (n > sizeof buf - 1) {
    // text[n] is the first byte left out. If it is a continuation byte the cut falls inside a
    // character, and stepping back drops that character whole.
    n = sizeof buf - 1;
    // Back to the first byte of a character (continuation bytes are
    // 10xxxxxx).
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buf, text, n);
}

int DBIntegrityCheck(const ustring& path) {
  FILE_INFO info;
  if (FSStat(path, &info) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to FSStat [%s] \n", path.c_str_utf8());
    return -1;
  }
  // SQLite takes a zero-byte file for a valid empty database and would answer "ok", so the size
  // has to be tested before opening.
  if (!info.isExist || info.size == 0) {
    LK_LOG(Logger::L_ERR, kLog, "DB size = 0.\n");
    return -1;
  }
  Database db;
  std::string error;
  const int open_rc = OpenThroughBuf(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to open system database : %s (%d)\n", error.c_str(), open_rc);
    return -1;
  }
  sqlite3_stmt* raw = nullptr;
  const int prepare_rc = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &raw, nullptr);
  // Declared after `db` and therefore destroyed before it: a statement should be gone by the time
  // its connection closes.
  gui_data::Statement stmt(raw);
  if (prepare_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan: sqlite3_prepare_v2: %s (%d)\n", sqlite3_errmsg(db.get()), prepare_rc);
    return -1;
  }
  const int step_rc = sqlite3_step(stmt.get());
  if (step_rc == SQLITE_ROW) {
    // The text is fetched before its length, because sqlite3_column_text may convert the value and
    // sqlite3_column_bytes then counts the converted form.
    const unsigned char* answer = sqlite3_column_text(stmt.get(), 0);
    const int bytes = sqlite3_column_bytes(stmt.get(), 0);
    // One step is enough: a whole database gives the single row "ok", while a damaged one has a
    // description of a problem in its first row.
    if (answer != nullptr && bytes == 2 && std::memcmp(answer, "ok", 2) == 0) return 0;
    LK_LOG(Logger::L_ERR, kLog, "Found prombles on integrity_check in db [%s].\n", path.c_str_utf8());
    return -1;
  }
  // No row at all is no confirmation, so it counts as a failure.
  if (step_rc == SQLITE_DONE) return -1;
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", step_rc, sqlite3_errmsg(db.get()));
  return -1;
}

int UpdateSysDBReleaseVer(const ustring& path, int release) {
  return WriteVersionRow(path, "insert or replace into system_table values ('release_version', %d)", release,
                         "system db");
}

int UpdateEventDBReleaseVer(const ustring& path, int version) {
  return WriteVersionRow(path, "insert or replace into config_table values ('version', %d)", version,
                         "file event db");
}

int GetSubDirList(const ustring& folder, std::vector<ustring>* names) {
  if (folder.empty()) return -1;
  FILE_INFO info;
  if (FSStat(folder, &info, false) != 0 || !info.isExist || info.type != FT_DIR) {
    LK_LOG(Logger::L_DEBUG, kLog, "TraverseDir: '%s' is not directory, stop here\n", folder.c_str_utf8());
    return 0;
  }
  DIR_HANDLE handle;
  (void)FSOpenDir(folder, 0, &handle);
  DIR_ENTRY entry;
  // The first entry is read ahead of the loop so that a folder which cannot be read gives -1
  // before any name is appended.
  int rc = FSReadDir(&handle, &entry);
  if (rc < 0) {
    FSCloseDir(&handle);
    return -1;
  }
  for (; rc == 1; rc = FSReadDir(&handle, &entry)) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.type != FT_DIR) continue;
    // Names are added behind what the vector already holds; a caller that reuses it clears it
    // first.
    names->push_back(entry.name);
    LK_LOG(Logger::L_DEBUG, kLog, "Got a dir named = [%s]\n", entry.name.c_str_utf8());
  }
  FSCloseDir(&handle);
  return 0;
}

}  // namespace client_updater

using client_updater::DBIntegrityCheck;

ClientUpdater::ClientUpdater() : ClientUpdater(UpgradeFolders::OfThisUser()) {}

// With an empty legacy folder the derived paths stay empty too, so the driver finds neither
// database nor session folder.
ClientUpdater::ClientUpdater(const UpgradeFolders& folders)
    : roaming_path_(folders.roaming),
      current_path_(folders.legacy),
      v2v3_working_path_(Under(folders.legacy, "/UpdaterV2V3WorkingDirectory")),
      v4_working_path_(Under(folders.legacy, "/UpdaterV4WorkingDirectory")),
      new_root_path_(folders.legacy),
      system_db_path_(Under(folders.legacy, "/db/sys.sqlite")),
      filter_db_path_(Under(folders.legacy, "/db/filter.sqlite")),
      session_path_(Under(folders.legacy, "/session")) {}

ClientUpdater::~ClientUpdater() = default;

int ClientUpdater::UpdaterV2ToV13() {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater v2-v13 Starting ======\n");
  LK_LOG(Logger::L_DEBUG, kLog, "2218LKPath = [%s]\n", roaming_path_.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "CurrentLKPath = [%s]\n", current_path_.c_str_utf8());
  LK_LOG(Logger::L_INFO, kLog, "NewLKRootPath = [%s]\n", new_root_path_.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "UpdaterV2V3WorkingPath = [%s]\n", v2v3_working_path_.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "UpdaterV4WorkingPath = [%s]\n", v4_working_path_.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "SysDBPath = [%s]\n", system_db_path_.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "SessionFolderPath = [%s]\n", session_path_.c_str_utf8());

  // Both answers are taken once and used for all the decisions below; nothing before the stages
  // creates either item.
  const bool has_system_db = Exists(system_db_path_);
  const bool has_session_folder = Exists(session_path_);

  // Before anything reads or moves it: a database that is not whole is
  // neither upgraded nor set aside.
  if (has_system_db && DBIntegrityCheck(system_db_path_) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to DBIntegrityCheck at [%s]\n", system_db_path_.c_str_utf8());
    return -1;
  }

  bool has_roaming = Exists(roaming_path_);
  if (has_system_db && has_session_folder && has_roaming) {
    LK_LOG(Logger::L_INFO, kLog, "Remove AppData\\Roaming\\Larkspan folder.\n");
    // A failed removal is logged and the upgrade goes on. has_roaming is cleared either way, so
    // the v2/v3 test below does not refuse data that has a newer database and session folder.
    if (RemoveUpgradeItem(roaming_path_) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to remove [%s]\n", roaming_path_.c_str_utf8());
    }
    has_roaming = false;
  }
  // Reached with has_roaming still set only if the system database or the session folder is
  // absent. It comes before both early exits, so an old layout is reported as -1 and not as
  // nothing to do.
  if (has_roaming && Exists(roaming_path_ + "/db/event-db.sqlite") &&
      Exists(roaming_path_ + "/db/file-status.sqlite") &&
      (Exists(roaming_path_ + "/conf/client.conf") || Exists(roaming_path_ + "/conf/client.conf.old"))) {
    LK_LOG(Logger::L_ERR, kLog, "====== Updater v2 and v3 have been removed! ======\n");
    return -1;
  }

  if (!has_system_db && !has_session_folder) {
    LK_LOG(Logger::L_INFO, kLog,
           "ClientUpdater: System DB and Session folder does not exist, terminating upgrade progress.\n");
    return 0;
  }
  if (!has_session_folder) {
    // For process 4242 the name is "sys.sqlite.4242". The next start finds neither database nor
    // session folder and ends with 0 above.
    const ustring set_aside = system_db_path_ + "." + std::to_string(platform::CurrentProcessId());
    LK_LOG(Logger::L_INFO, kLog, "Rename System DB from '%s' to '%s'\n", system_db_path_.c_str_utf8(),
           set_aside.c_str_utf8());
    if (client_updater::ReplaceWithWorkCopy(system_db_path_, set_aside) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "rename from '%s' to '%s' failed\n", system_db_path_.c_str_utf8(),
             set_aside.c_str_utf8());
      return -1;
    }
    return 0;
  }

  // The session folder exists here, but the database may not; then no release can be read and the
  // run fails.
  const int stored = GetSystemDBVersion(system_db_path_);
  if (stored < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get release_version from system DB.\n");
    return -1;
  }
  if (stored < kOldestUpgradableRelease) {
    LK_LOG(Logger::L_ERR, kLog, "====== Updater v4 has been removed! ======\n");
    return -1;
  }
  // The release is counted up, not read again: a stored 11 runs stages 11, 12 and 13, while 14 or
  // 22 skips the loop and succeeds. Stopping at the first failure keeps a later stage from working
  // on data its predecessor did not finish.
  for (int release = stored; release <= kLastStageRelease; ++release) {
    if (RunStage(release) != 0) return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "====== Finished Client Update Progress ======\n");
  return 0;
}

int ClientUpdater::RunStage(int release) {
  // Starts as a failure, so a release without a case is refused.
  int rc = -1;
  switch (release) {
    case 5:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv5\n");
      rc = UpdaterV5(session_path_);
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV5. ======\n");
      break;
    case 6:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv6\n");
      rc = UpdaterV6(session_path_);
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV6. ======\n");
      break;
    case 7:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv7\n");
      rc = UpdaterV7();
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV7. ======\n");
      break;
    case 8:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv8\n");
      rc = UpdaterV8(session_path_);
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV8. ======\n");
      break;
    case 9:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv9\n");
      rc = UpdaterV9();
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV9. ======\n");
      break;
    case 10:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv10\n");
      rc = UpdaterV10();
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV10. =====\n");
      break;
    case 11:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv11\n");
      rc = UpdaterV11(filter_db_path_, session_path_);
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV11. =====\n");
      break;
    case 12:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv12\n");
      rc = UpdaterV12();
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV12. =====\n");
      break;
    case 13:
      LK_LOG(Logger::L_INFO, kLog, "Need to run updaterv13\n");
      rc = UpdaterV13();
      if (rc < 0) LK_LOG(Logger::L_ERR, kLog, "====== Failed to Exec Client Updater UpdaterV13. =====\n");
      break;
    default:
      break;
  }
  // Only a negative result is a failure; the driver sees exactly 0 or -1.
  return rc < 0 ? -1 : 0;
}
