#include "gui-data/client-updater-v16.h"

namespace {

constexpr const char* kSource = "client-updater-v16";

constexpr const char kScript[] =
    "BEGIN TRANSACTION;ALTER TABLE connection_table ADD COLUMN ssl_signature TEXT DEFAULT '';END TRANSACTION;";

constexpr const char kReleaseStatement[] = "insert or replace into system_table values ('release_version', '17');";

}  // namespace

ClientUpdaterV16::ClientUpdaterV16(const ustring& data) : paths_(data) {}

int ClientUpdaterV16::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 16); }

bool ClientUpdaterV16::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater V16 =====", "===== finish Updater V16 =====",
      [this] { return client_updater::ExecOnWorkCopy(paths_.work_copy, kScript, kSource); }, kReleaseStatement);
}
