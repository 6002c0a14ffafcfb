// ServerView: one shared folder (view) of a server as the system database
// (system-db.h) keeps it in server_view_table, the list the server last
// reported for a connection. The setup wizard and the share monitor store
// the list after each listing, the folder settings page reads it. A plain
// copyable value; the server calls' listing record (View) is a different
// type, converted by the share monitor (libui/share-monitor.h).
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"

struct ServerView {
  uint64_t view_id = 0;              // the server's id of the shared folder
  uint64_t node_id = 0;              // the server's node id of the shared folder's root
  uint64_t conn_id = 0;              // the connection_table row; the store takes its own argument
  ustring name;                      // the shared folder's name (UTF-8)
  int32_t privilege = 0;             // the account's access: 0 none, 1 read-only, 2 read-write
  int32_t share_version = 0;         // the shared folder's version; 0 when not reported
  bool share_priv_disabled = false;  // the server's share_priv_disabled flag
  bool is_encryption = false;        // the shared folder is encrypted
  bool is_mount = false;             // the (encrypted) shared folder is mounted
};
