// ClientUpdater: the upgrade of data that releases before the current
// folder layout left in the older product folder ("Larkspan" in the local
// application-data folder: "db/sys.sqlite", "db/filter.sqlite" and one
// folder per task under "session"), from the release it carries up to
// release 14, one stage per release.
//
// The driver (UpdaterV2ToV13) checks the older system database's integrity
// before anything else, clears the roaming folder of the oldest releases
// only when both the system database and the session folder exist, sets a
// system database without a session folder aside as "sys.sqlite.<pid>",
// refuses release 4 and the roaming v2/v3 layout, and otherwise runs the
// stage of the stored release and every later one through stage 13, each
// starting from the release the one before it wrote. The stages live in
// client-updater-v2-v13-stages.cpp (stage 11 in -stage11.cpp), one member
// function each; a stage that
// changes a system database does so on a work copy ("<db>.v5_backup",
// ...): CopyDatabaseWhole, the change, ReplaceWithWorkCopy, the copy
// removed last (client-updater-util.h), so a failed stage leaves the
// database as it was and the next start runs it again.
//
// Made by ClientUpdaterCore::Update only when the current layout has no
// system database yet; upgrade thread only. Log lines go to "ui_mgr_debug".
#pragma once

#include <string>
#include <vector>

#include "gui-data/client-updater-util.h"
#include "lib/ustring/ustring.h"

// The stages' shared helpers (named apart from the engine link's check of
// an event database, libui/session-env.h).
namespace client_updater {

// The longest path the stages hand to SQLite, with its terminator.
inline constexpr size_t kNativePathBufBytes = 1024;

// `path` as a NUL-terminated UTF-8 text in `buf` (zeroed first). -1, with
// `buf` empty, when it does not fit with its terminator: such a path never
// reaches SQLite cut short.
[[nodiscard]] int NativeToUTF8Buf(char (&buf)[kNativePathBufBytes], const ustring& path);
// SQLite's message `text` (null: empty) in `buf` for a log line, cut at a
// character boundary to fit; never writes past the buffer.
void UTF8ToNativeBuf(char (&buf)[kNativePathBufBytes], const char* text);

// 0 when the file at `path` is not empty and SQLite's integrity check
// answers exactly "ok"; -1 otherwise (a missing file too: "DB size = 0.").
// Opens read-write without create, so a hot journal is rolled back first.
[[nodiscard]] int DBIntegrityCheck(const ustring& path);

// Write release_version N into system_table / version N into config_table
// of an existing database (never created: a missing file is -1). 0 or -1.
[[nodiscard]] int UpdateSysDBReleaseVer(const ustring& path, int release);
[[nodiscard]] int UpdateEventDBReleaseVer(const ustring& path, int version);

// Appends the name of every sub-folder of `folder` (links are not
// followed, files skipped) in the order the file system lists them. 0,
// also with nothing appended when `folder` is not a folder; -1 for an
// empty path or a folder that cannot be listed.
[[nodiscard]] int GetSubDirList(const ustring& folder, std::vector<ustring>* names);

// Opens the existing database `path` (never created) through the path
// buffer. SQLITE_OK, or a failure code with `*error` set; `*db` holds
// whatever handle SQLite made, closed with it.
[[nodiscard]] int OpenStageDatabase(const ustring& path, Database* db, std::string* error);

// True when no component of `path` below the folder `base` is a symbolic
// link (components not there yet count as plain): what a stage reads or
// writes under a task folder stays inside the older product folder. False
// (logged) too when `path` does not lie below `base`.
[[nodiscard]] bool StaysInside(const ustring& base, const ustring& path);

}  // namespace client_updater

class ClientUpdater {
 public:
  // The folders of this user (UpgradeFolders::OfThisUser).
  ClientUpdater();
  explicit ClientUpdater(const UpgradeFolders& folders);
  ~ClientUpdater();
  ClientUpdater(const ClientUpdater&) = delete;
  ClientUpdater& operator=(const ClientUpdater&) = delete;

  // 0 when the data is up to date or there is nothing to upgrade (no older
  // folder, or a system database set aside), -1 on failure.
  [[nodiscard]] int UpdaterV2ToV13();

  // The stages, by the release they start from; each leaves the next
  // release stored and returns 0, or -1.
  [[nodiscard]] int UpdaterV5(const ustring& session_folder);
  [[nodiscard]] int UpdaterV6(const ustring& session_folder);
  [[nodiscard]] int UpdaterV7();
  [[nodiscard]] int UpdaterV8(const ustring& session_folder);
  [[nodiscard]] int UpdaterV9();
  [[nodiscard]] int UpdaterV10();
  [[nodiscard]] int UpdaterV11(const ustring& filter_db, const ustring& session_folder);
  [[nodiscard]] int UpdaterV12();
  [[nodiscard]] int UpdaterV13();

  // The folders and files the stages work on.
  const ustring& roamingPath() const { return roaming_path_; }
  const ustring& currentLKPath() const { return current_path_; }        // the older product folder
  const ustring& newLKRootPath() const { return new_root_path_; }       // where stage 13 builds "data"
  const ustring& systemDBPath() const { return system_db_path_; }       // current + "/db/sys.sqlite"
  const ustring& filterDBPath() const { return filter_db_path_; }       // current + "/db/filter.sqlite"
  const ustring& sessionFolderPath() const { return session_path_; }    // current + "/session"

 private:
  // Runs the stage that starts from `release` (5 to 13).
  [[nodiscard]] int RunStage(int release);
  // Stage 11's copy of the program's force-hash-check list into every
  // task folder's "conf" (made when missing).
  [[nodiscard]] int UpdateV11_AddForceHashCheckFilterList(const ustring& session_folder);

  const ustring roaming_path_;
  const ustring current_path_;
  const ustring v2v3_working_path_;
  const ustring v4_working_path_;
  const ustring new_root_path_;
  const ustring system_db_path_;
  const ustring filter_db_path_;
  const ustring session_path_;
};
