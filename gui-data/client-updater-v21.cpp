/*
 * Runs one ALTER TABLE on the system database's work copy through the shared release step, which
 * also gets the statement for release 22.
 */
#include "gui-data/client-updater-v21.h"

namespace {

constexpr const char* kSource = "client-updater-v21";

// Existing rows read 0. The column must not exist yet: ADD COLUMN fails on a duplicate name.
constexpr const char kScript[] = "ALTER TABLE session_table ADD COLUMN sync_temp_file INTEGER DEFAULT 0;";

constexpr const char kReleaseStatement[] = "INSERT or REPLACE INTO system_table VALUES ('release_version', '22');";

}  // namespace

ClientUpdaterV21::ClientUpdaterV21(const ustring& data) : paths_(data) {}

int ClientUpdaterV21::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 21); }

bool ClientUpdaterV21::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater  =====", "===== finish Updater  =====",
      [this] { return client_updater::ExecOnWorkCopy(paths_.work_copy, kScript, kSource); }, kReleaseStatement);
}
