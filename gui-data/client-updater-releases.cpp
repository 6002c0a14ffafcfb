#include "gui-data/client-updater-releases.h"

#include "gui-data/client-updater-step.h"
#include "gui-data/client-updater-v14.h"
#include "gui-data/client-updater-v15.h"
#include "gui-data/client-updater-v16.h"
#include "gui-data/client-updater-v17.h"
#include "gui-data/client-updater-v18.h"
#include "gui-data/client-updater-v19.h"
#include "gui-data/client-updater-v20.h"
#include "gui-data/client-updater-v21.h"
#include "lib/log.h"

namespace {
constexpr const char* kLog = "client_updater_core";
}  // namespace

void AddReleaseSteps(ClientUpdaterSequence* sequence, const ustring& data) {
  sequence->Add(new ClientUpdaterV14(data));
  sequence->Add(new ClientUpdaterV15(data));
  sequence->Add(new ClientUpdaterV16(data));
  sequence->Add(new ClientUpdaterV17(data));
  sequence->Add(new ClientUpdaterV18(data));
  sequence->Add(new ClientUpdaterV19(data));
  sequence->Add(new ClientUpdaterV20(data));
  sequence->Add(new ClientUpdaterV21(data));
}

PendingReleaseStep::PendingReleaseStep(int release, const ustring& data)
    : release_(release), system_db_(client_updater::ReleaseStepPaths(data).system_db) {}

bool PendingReleaseStep::Update() {
  LK_LOG(Logger::L_ERR, kLog, "no upgrade from release %d in this build\n", release_);
  return false;
}

int PendingReleaseStep::CheckVersion() { return client_updater::CheckReleaseVersion(system_db_, release_); }
