// SessionInfo: one backup task of the GUI as one row of session_table in the
// system database (system-db.h) stores it: which local folder goes to which
// folder of which shared folder on which connection, and the task's options
// that the engine's task commands carry under their column names. A plain
// copyable value, registered as the Qt meta-type "SessionInfo" so that
// queued signals carry it (mostly as QVector<SessionInfo>).
#pragma once

#include <QMetaType>

#include <cstdint>

#include "lib/ustring/ustring.h"

struct SessionInfo {
  uint64_t id = 0;                  // row id, the task's session id; 0 until added or read
  ustring share_name;               // the server's shared folder (view)
  ustring remote_path;              // folder in the shared folder; "/" is its root
  uint64_t view_id = 0;             // the server's view id
  uint64_t node_id = 0;             // the server's node id of the backed-up folder
  int32_t share_version = 0;        // the shared folder's version as the server reported it
  ustring sync_folder;              // the local folder that is backed up
  uint64_t conn_id = 0;             // the connection_table row
  int32_t perm_mode = 2;            // permission mode (2 after a reset)
  bool is_read_only = false;        // sent to the engine as "read_only"
  bool is_daemon_enable = true;     // the task is handed to the engine
  int32_t sync_direction = 0;       // direction mode, sent to the engine
  bool ignore_local_remove = false; // local removals stay off the server
  ustring conflict_policy = ustring("compare_mtime");
  bool rename_conflict = true;      // conflicting copies get conflict names
  bool is_mounted = true;           // the shared folder is mounted on the server
  bool is_encryption = false;       // the shared folder is encrypted
  int32_t attribute_check_strength = 0;
  bool sync_temp_file = false;      // temporary files take part in the backup
};

Q_DECLARE_METATYPE(SessionInfo)
