#include "gui-data/client-updater-core.h"

ClientUpdaterCore::ClientUpdaterCore() = default;

ClientUpdaterCore::~ClientUpdaterCore() = default;

int ClientUpdaterCore::Update() { return 0; }
