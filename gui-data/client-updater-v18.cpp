#include "gui-data/client-updater-v18.h"

namespace {

constexpr const char* kSource = "client-updater-v18";

constexpr const char kReleaseStatement[] = "insert or replace into system_table values ('release_version', '19');";

}  // namespace

ClientUpdaterV18::ClientUpdaterV18(const ustring& data) : paths_(data) {}

int ClientUpdaterV18::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 18); }

bool ClientUpdaterV18::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater V18 =====", "===== finish Updater V18 =====", nullptr, kReleaseStatement);
}
