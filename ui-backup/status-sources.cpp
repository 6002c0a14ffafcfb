/*
 * Binds the views' sources to the process's singletons; transfers is a lambda, so each call
 * fetches the map anew.
 */
#include "ui-backup/status-sources.h"

#include "gui-data/history-db.h"
#include "libui/bh-manager.h"

StatusSources StatusSources::ofProcess() {
  StatusSources sources;
  sources.status = &SystemStatusCache::getInstance();
  sources.transfers = [] { return WorkerInfoManager::getInstance().getWorkerInfoMap(); };
  sources.registry = &BHManager::getInstance();
  sources.history = &HistoryDB::getInstance();
  return sources;
}
