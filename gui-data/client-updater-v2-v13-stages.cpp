// The stages of the legacy upgrade, one member function of ClientUpdater
// per release they start from. This build holds none of them yet: each
// fails before it touches a file, so data of releases 5 to 13 stays as it
// is (the driver logs the stage's failure and the start-up offers the
// user to set the data aside). A stage replaces its function here (or
// moves it to a source file of its own in the same target) and follows the
// work-copy rule of client-updater-v2-v13.h.
#include "gui-data/client-updater-v2-v13.h"

#include "lib/log.h"

namespace {

constexpr const char* kLog = "ui_mgr_debug";

int NotInThisBuild(int release) {
  LK_LOG(Logger::L_ERR, kLog, "no upgrade from release %d in this build\n", release);
  return -1;
}

}  // namespace

int ClientUpdater::UpdaterV5(const ustring& /*session_folder*/) { return NotInThisBuild(5); }
int ClientUpdater::UpdaterV6(const ustring& /*session_folder*/) { return NotInThisBuild(6); }
int ClientUpdater::UpdaterV7() { return NotInThisBuild(7); }
int ClientUpdater::UpdaterV8(const ustring& /*session_folder*/) { return NotInThisBuild(8); }
int ClientUpdater::UpdaterV9() { return NotInThisBuild(9); }
int ClientUpdater::UpdaterV10() { return NotInThisBuild(10); }
int ClientUpdater::UpdaterV11(const ustring& /*filter_db*/, const ustring& /*session_folder*/) {
  return NotInThisBuild(11);
}
int ClientUpdater::UpdaterV12() { return NotInThisBuild(12); }
int ClientUpdater::UpdaterV13() { return NotInThisBuild(13); }
