/*
 * Decides what to upgrade from one fact, whether data/db/sys.sqlite exists, and tests it twice.
 * Before the legacy driver, a missing file means there may be older data to bring over; after it,
 * a file still missing means there was none, and Update returns 0 without running a step. The two
 * clean-ups do not affect the result: their return values are dropped, and a leftover that cannot
 * be removed is logged and passed over.
 */
#include "gui-data/client-updater-core.h"

#include <QList>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gui-data/client-updater-releases.h"
#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-v2-v13.h"
#include "gui-data/session-info.h"
#include "gui-data/system-db.h"
#include "lib/file/file-op.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "client_updater_core";

// What releases with the single-folder layout kept directly in the base.
// The current layout keeps its data under "data" and its programs under
// "Larkspan.app", neither of which is here.
constexpr const char* kOldLayoutNames[] = {
    "bin",       "conf", "config", "db",  "help",      "images",      "installer",   "log_template",
    "session",   "texts", "tmp",   "tmp_images", "uninstaller", "certs.pem", "iconoverlay",
};
constexpr int kIconOverlayVersions = 7;

}  // namespace

ClientUpdaterCore::ClientUpdaterCore() : ClientUpdaterCore(UpgradeFolders::OfThisUser()) {}

// An empty root must give an empty data path; joining it anyway would give "/data", a folder at
// the top of the file system. Update tests root_path_ before it builds a path from either.
ClientUpdaterCore::ClientUpdaterCore(const UpgradeFolders& folders)
    : folders_(folders),
      root_path_(folders.root),
      data_path_(folders.root.empty() ? ustring() : folders.root + "/data"),
      separator_("/") {}

ClientUpdaterCore::~ClientUpdaterCore() = default;

int ClientUpdaterCore::Update() {
  LK_LOG(Logger::L_INFO, kLog, "ClientUpdaterCore::Update start\n");
  if (root_path_.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "the per-user data folder cannot be determined\n");
    return -1;
  }
  const ustring system_db = data_path_ + separator_ + "db" + separator_ + "sys.sqlite";
  if (!IsFileExist(system_db, false)) {
    ClientUpdater legacy(folders_);
    // A failure here returns before RemoveOldLayout, so the old folders are still there for the
    // next start.
    if (legacy.UpdaterV2ToV13() < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to run client_v2_v13 updater\n");
      return -1;
    }
  }
  (void)RemoveOldLayout();
  // A new installation: the start-up makes the database afterwards.
  if (!IsFileExist(system_db, false)) return 0;

  ClientUpdaterSequence sequence;
  // The steps run in the order they are added, so the list has to be complete before Run.
  AddReleaseSteps(&sequence, data_path_);
  if (!sequence.Run()) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to finish updater sequence\n");
    return -1;
  }
  (void)RemoveTrashedSessionEnv();
  LK_LOG(Logger::L_INFO, kLog, "ClientUpdaterCore::Update finished\n");
  return 0;
}

int ClientUpdaterCore::RemoveOldLayout() {
  std::vector<ustring> names(std::begin(kOldLayoutNames), std::end(kOldLayoutNames));
  for (int version = 1; version <= kIconOverlayVersions; ++version) {
    names.emplace_back("iconoverlay_v" + std::to_string(version));
  }
  for (const ustring& name : names) {
    const ustring path = root_path_ + separator_ + name;
    if (!IsFileExist(path, false)) continue;
    if (RemoveUpgradeItem(path) != 0) LK_LOG(Logger::L_ERR, kLog, "Failed to remove [%s]\n", path.c_str_utf8());
  }
  return 0;
}

int ClientUpdaterCore::RemoveTrashedSessionEnv() {
  const ustring system_db = data_path_ + separator_ + "db" + separator_ + "sys.sqlite";
  if (SystemDB::initialize(system_db) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to initialize system db.\n");
    return -1;
  }
  QList<SessionInfo> sessions;
  // When the list cannot be read, the function leaves before any folder is touched; going on with
  // an empty `keep` would treat the folders of live tasks as trash.
  if (SystemDB::getUsedSession(&sessions) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get session list.\n");
    SystemDB::deinitialize();
    return -1;
  }
  std::set<ustring> keep;
  // Folder names are the decimal task ids, so task 3 keeps data/session/3.
  for (const SessionInfo& session : sessions) keep.insert(ustring(std::to_string(session.id)));
  if (!RemoveTrashedSessionFolders(data_path_ + separator_ + "session", keep)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to remove trashed session env.\n");
    SystemDB::deinitialize();
    return -1;
  }
  SystemDB::deinitialize();
  return 0;
}
