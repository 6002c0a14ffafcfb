#include "gui-data/client-updater-sequence.h"

#include <utility>

#include "lib/log.h"

namespace {
constexpr const char* kLog = "client_updater_core";
}  // namespace

ClientUpdaterSequence::ClientUpdaterSequence() = default;

ClientUpdaterSequence::~ClientUpdaterSequence() {
  // A vector destroys its elements from the back; the steps go front first.
  for (std::unique_ptr<ClientSingleUpdater>& step : steps_) step.reset();
}

void ClientUpdaterSequence::Add(ClientSingleUpdater* step) {
  if (step != nullptr) steps_.emplace_back(step);
}

bool ClientUpdaterSequence::Run() {
  for (const std::unique_ptr<ClientSingleUpdater>& step : steps_) {
    const int answer = step->CheckVersion();
    if (answer == ClientSingleUpdater::kSkipStep) continue;
    if (answer != ClientSingleUpdater::kRunStep) {
      LK_LOG(Logger::L_ERR, kLog, "Update failed: unexpect status of database.\n");
      return false;
    }
    if (!step->Update()) {
      LK_LOG(Logger::L_ERR, kLog, "Client updater failed\n");
      return false;
    }
  }
  return true;
}
