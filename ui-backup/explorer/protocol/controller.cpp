/*
 * Makes the explorer's types known to Qt by name, which a queued connection needs to copy its
 * arguments; constructing a Controller is enough to do it.
 */
#include "ui-backup/explorer/protocol/controller.h"

#include <cstdint>
#include <vector>

#include "ui-backup/explorer/explorer-types.h"

Controller::Controller() : QObject(nullptr) { registerQueuedTypes(); }

Controller::~Controller() = default;

void Controller::registerQueuedTypes() {
  qRegisterMetaType<ServerResponse>("ServerResponse");
  qRegisterMetaType<VersionDataList>("VersionDataList");
  qRegisterMetaType<VersionData>("VersionData");
  qRegisterMetaType<std::vector<Larkspan::Node>>("std::vector<Larkspan::Node>");
  qRegisterMetaType<quint32>("uint32_t");
}
