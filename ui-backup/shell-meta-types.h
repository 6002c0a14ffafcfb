// The connection records that larkspan-ui's shell registers as queued
// types (ClientManager's constructor). ConnectionEntry and SessionInfo
// declare themselves in gui-data; PObject and ustring in libui/meta-types.h.
#pragma once

#include <QMetaType>

#include <cstdint>
#include <list>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "lib/connection-info.h"
#include "libui/meta-types.h"
#include "ui-backup/file-event-item.h"

Q_DECLARE_METATYPE(ConnectionInfo)
Q_DECLARE_METATYPE(ProxyInfo)
Q_DECLARE_METATYPE(TunnelInfo)
Q_DECLARE_METATYPE(VersionInfo)
