#include "gui-data/client-updater-v19.h"

namespace {

constexpr const char* kSource = "client-updater-v19";

constexpr const char kScript[] =
    "BEGIN TRANSACTION;ALTER TABLE session_table ADD COLUMN is_encryption INTEGER DEFAULT 0;"
    "ALTER TABLE session_table ADD COLUMN is_mounted INTEGER DEFAULT 1;"
    "ALTER TABLE session_table ADD COLUMN attribute_check_strength INTEGER DEFAULT 0;END TRANSACTION;";

constexpr const char kReleaseStatement[] = "insert or replace into system_table values ('release_version', '20');";

}  // namespace

ClientUpdaterV19::ClientUpdaterV19(const ustring& data) : paths_(data) {}

int ClientUpdaterV19::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 19); }

bool ClientUpdaterV19::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater V19 =====", "===== finish Updater V19 =====",
      [this] { return client_updater::ExecOnWorkCopy(paths_.work_copy, kScript, kSource); }, kReleaseStatement);
}
