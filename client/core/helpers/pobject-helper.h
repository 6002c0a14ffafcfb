// PObjectHelper: file types in protocol values, clearing a request or a
// reply together with the temporary files it names, and merging two maps.
// UnixPermissionHelper: the text form of a Unix owner and mode.
//
// ClearPObject removes only files below the task's own folders: the paths
// it is handed come from requests the engine built and from replies the
// server sent, and a reply can name any path. A data file goes only when it
// lies below the working folder (at a component boundary, no "." or ".."
// step, no symbolic link between the folder and the file, the folder not
// empty); a signature or Mac attribute file goes only
// when it lies below the working folder or the signature folder. Removal
// unlinks the name itself: a folder is never removed, a link never
// followed. The resumable-transfer cache clears its jobs through it.
//
// Thread-safe: no state. Log lines use the component "worker_debug".
#pragma once

#include <string>

#include "client/event/file-attributes.h"
#include "lib/file/supported-file-type.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class PObjectHelper {
 public:
  // Removes the files that `p` names, as the header comment confines them:
  // "file"."data" (a plain or an extended file reference) from below
  // `working_directory`; "file"."signature" and "mac_attribute"."data" from
  // below `working_directory` or `signature_directory` (either may be
  // empty: no folder). Then empties `p`. Removal failures are ignored.
  static void ClearPObject(PObject& p, const ustring& working_directory,
                           const ustring& signature_directory = ustring());

  // "file_type": "file" 0, "dir" 1, "symlink" 2, other texts -1; without
  // it "is_dir": true 1, false 0; -1 when neither is present.
  static SupportedFileType GetSupportedFileType(const PObject& p);
  // 0 "file", 1 "dir", 2 "symlink", anything else "unknown".
  static ustring GetSupportedFileTypeString(SupportedFileType type);

  // A copy of the map `lhs` with every member of the map `rhs` that `lhs`
  // lacks; members in both keep `lhs`'s value. A null `lhs` counts as an
  // empty map; a `rhs` that is not a map adds nothing.
  static PObject MergeIfNotExist(const PObject& lhs, const PObject& rhs);

  // The server's permission attributes of an item as an upload or download
  // reply gives them: "exec_bit"."exec_bit", "unix_perm" "uid", "gid" and
  // "mode", "quillmar_acl" "acl" and "hash", "share_priv" "disabled" (true:
  // 1), "deny_list", "ro_list", "rw_list" and "hash". A reply whose
  // "quillmar_acl" or "share_priv" is no map (an older server sends none)
  // keeps `absent`'s values for that group; a missing number reads as 0, a
  // missing text as empty.
  static FileAttributes ReplyAttributes(const PObject& reply, const FileAttributes& absent);
};

class UnixPermissionHelper {
 public:
  // "uid+gid+mode" in decimal: 1026, 100, 33188 give "1026+100+33188".
  static std::string MakeHash(uint32_t uid, uint32_t gid, uint32_t mode);
  // Not implemented on this platform: log at CRIT and return 0.
  static uint32_t PermissionToUnixMode(uint32_t value);
  static uint32_t UnixModeToPermission(uint32_t value);
  static uint32_t UnixModeToExecBit(uint32_t value);
};
