// The value types of the restore explorer's requests and responses, as the
// signal hub carries them between the views (main thread), the explorer's
// controller thread and the operation queue's thread. The explorer's
// Controller registers them as queued types. This first form holds only
// what the hub and its tests need; the explorer's own work fills them in.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "libui/protocol-ui.h"

// VersionData (one stored version of a file) is the server calls' own
// record (libui/protocol-ui.h).
using VersionDataList = QList<VersionData>;

// One answer of the controller to a view's request.
struct ServerResponse {
  int error = 0;                        // 0, or the GUI's negative error code
  QString path;                         // the folder the answer is about
  uint64_t node_id = 0;                 // that folder's node; 0 unknown
  std::vector<Larkspan::Node> nodes;    // its children as listed
};

// The explorer's file filter (passed by pointer; owned by the filter menu).
struct FilterStatus {
  QString name_pattern;  // empty: every name
  bool folders_only = false;
};

Q_DECLARE_METATYPE(VersionData)
Q_DECLARE_METATYPE(VersionDataList)
Q_DECLARE_METATYPE(ServerResponse)
Q_DECLARE_METATYPE(FilterStatus*)
Q_DECLARE_METATYPE(Larkspan::Node)
