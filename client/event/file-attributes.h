// FileAttributes: the permission attributes of one item on one side (the
// local disk or the server): its execution bit, owner and mode bits, access
// list and shared-folder privileges. Each record type of the engine that
// carries them converts to and from this one value in one place (FileEvent;
// DBFileInfo, once per side; FilteredEvent; the three-way merge's entries;
// a server's reply), so that attributes travel between two record types as
// `to.SetX(from.X())`, never field by field.
//
// A value type; a new one is all zero and empty.
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"

struct FileAttributes {
  uint32_t exec_bit = 0;             // the execution bit (0 or 1 from our writers; stored values are kept)
  uint32_t unix_uid = 0;             // owner
  uint32_t unix_gid = 0;             // group
  uint32_t unix_mode = 0;            // mode bits
  ustring acl;                       // access-control rule text; empty: none
  ustring acl_hash;                  // its hash
  uint32_t share_priv_disabled = 0;  // non-zero: the shared folder's privileges are off (stored values are kept)
  ustring share_priv_deny_list;      // empty lists: none
  ustring share_priv_ro_list;
  ustring share_priv_rw_list;
  ustring share_priv_hash;

  bool operator==(const FileAttributes& other) const = default;
};
