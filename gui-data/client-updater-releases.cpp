#include "gui-data/client-updater-releases.h"

#include "gui-data/client-updater-step.h"
#include "lib/log.h"

namespace {
constexpr const char* kLog = "client_updater_core";
}  // namespace

void AddReleaseSteps(ClientUpdaterSequence* sequence, const ustring& data) {
  for (int release = kFirstSequenceRelease; release < kCurrentRelease; ++release) {
    sequence->Add(new PendingReleaseStep(release, data));
  }
}

PendingReleaseStep::PendingReleaseStep(int release, const ustring& data)
    : release_(release), system_db_(client_updater::ReleaseStepPaths(data).system_db) {}

bool PendingReleaseStep::Update() {
  LK_LOG(Logger::L_ERR, kLog, "no upgrade from release %d in this build\n", release_);
  return false;
}

int PendingReleaseStep::CheckVersion() { return client_updater::CheckReleaseVersion(system_db_, release_); }
