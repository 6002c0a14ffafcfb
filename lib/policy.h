// Which local folders may be backed up, and which paths below a task's
// folder take part. Asked when the engine sets up a backup task for a local
// folder (IsValidSyncFolder) and by the filter helper for each path below a
// task's folder (IsValidNode). All three read the paths' state at the
// moment of the call.
//
// Linux forms of the rules: a volume's "drive type" comes from the file
// system that is mounted there (optical: iso9660/udf; RAM disk:
// tmpfs/ramfs); a symbolic link stands where a reparse point would, and a
// FIFO, socket or device node where a device would. Nothing here opens a
// path: a FIFO is never opened for reading.
//
// Thread-safe: no state. Log lines use the component "policy_debug".
#pragma once

#include "lib/ustring/ustring.h"

// The folder may be a task's folder.
bool IsValidSyncFolder(const ustring& folder_path);

// The path below `watch_root` takes part: neither the path nor any folder
// between the root and it is a link, a special file or private. A path that
// does not exist (yet) is valid. `sync_temp` lets temporary paths take part;
// this platform marks none as temporary.
bool IsValidNode(const ustring& watch_root, const ustring& folder_path, bool sync_temp);

// IsValidNode for a path read from the listing of a folder that has passed
// IsValidNode itself: the folders above are known, so only the path is
// judged, by the kind its listing read (`is_link`), without reading it
// again. For a path of a special kind the full test is the one to ask.
bool IsValidListedNode(const ustring& folder_path, bool is_link);

// The path lies in the program's own data ("<data folder>/Larkspan..."), in
// "<data folder>/Temp...", or in the user's temporary folder ($TMPDIR, else
// /tmp). The first two are plain byte-prefix tests.
bool IsPrivateDirectory(const ustring& folder_path);
