/*
 * Schedules update checks with a repeating timer and a single early shot. Both of these, like the
 * controller's and the wizard's slots, end in launch, which counts and logs the request.
 */
#include "ui-backup/auto-update-checker.h"

#include <QTimer>

#include "lib/log.h"

namespace {
constexpr char kComponent[] = "auto_updater";
constexpr int kDailyMs = 86400000;
constexpr int kFirstCheckMs = 60000;
}  // namespace

AutoUpdateChecker::AutoUpdateChecker() : QObject(nullptr), daily_timer_(new QTimer(this)) {
  connect(daily_timer_, &QTimer::timeout, this, &AutoUpdateChecker::slotLaunchAutoUpdater_StartFromTimer);
}

AutoUpdateChecker::~AutoUpdateChecker() = default;

void AutoUpdateChecker::start() {
  started_ = true;
  daily_timer_->start(kDailyMs);
  // The repeating timer first fires after a full day, so this shot covers the first minute. It
  // can't be cancelled, hence the started_ test when it fires after stop.
  QTimer::singleShot(kFirstCheckMs, this, [this] {
    if (started_) slotLaunchAutoUpdater_StartFromTimer();
  });
}

void AutoUpdateChecker::stop() {
  started_ = false;
  daily_timer_->stop();
}

void AutoUpdateChecker::slotPackageUpdate_StartFromClientManager() { launch(0, false); }

void AutoUpdateChecker::slotLaunchAutoUpdater_StartFromTimer() { launch(0, false); }

void AutoUpdateChecker::slotUpgradeClient_StartFromWizard(long server_build_number) {
  launch(server_build_number, true);
}

// Only the wizard passes a server build number; the other callers pass 0.
void AutoUpdateChecker::launch(long server_build_number, bool for_wizard) {
  ++launches_;
  LK_LOG(Logger::L_INFO, kComponent, "update check asked (server build %ld, wizard %d)\n", server_build_number,
         int(for_wizard));
}
