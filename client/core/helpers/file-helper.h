// FileHelper: the handlers' local-file helpers: walking a local folder with
// a visitor, MD4 of a whole file, removal by rename and base names; and
// the free template Walk, which builds the in-memory FileList of a local
// folder for the local-remove handler.
//
// The walks never follow a symbolic link (a link is reported as a link and
// never entered; every folder is opened without following a link in its
// last place) and leave out FIFOs, sockets and devices entirely: no handler
// sees them and nothing opens them.
//
// A folder that is gone (missing, or no longer a folder) lists as empty.
// A folder that exists and cannot be listed, or a gone folder whose task
// folder is gone too (an unmounted volume), fails the walk: with
// ERR_NO_ACCESS_PERM when its permissions keep the engine out (EACCES,
// EPERM), else with ERR_IO (EIO, ...). An empty listing there would make
// the removal handlers remove everything recorded below it.
//
// Thread-safe: no state; the walks and the reader run on the caller's
// thread and test the abort flag (an int that another thread sets) between
// entries and between blocks. Log lines use the component "worker_debug".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/event-db.h"
#include "client/flist.h"
#include "lib/file/file-op.h"
#include "lib/file/file.h"
#include "lib/ustring/ustring.h"

class EventContext;

// The visitor of FileHelper::Walk. The syncer's local listing derives from
// it.
class WalkHandler {
 public:
  virtual ~WalkHandler() = default;
  // True: the entry is neither handled nor entered.
  virtual bool IsIgnored(const DIR_ENTRY& entry, const ustring& full_path) = 0;
  // Negative stops the whole walk.
  [[nodiscard]] virtual int Handle(const DIR_ENTRY& entry, const ustring& full_path) = 0;
};

class FileHelper {
 public:
  // Bits of the walks' `flag`.
  enum WalkerOption {
    WALK_OPT_DFS = 1,             // a folder is handled after its contents
    WALK_OPT_EXT_INFO = 2,        // entries carry modification time and size
    WALK_OPT_CUT_MTIME = 4,       // bit 0 of every modification time cleared (MS-DOS volumes)
    WALK_OPT_NO_RECURRSIVE = 8,   // folders are not entered
  };

  // True when the local file differs from its event-database record in
  // type, modification time (bit 0 cleared first on an MS-DOS volume) or
  // size under the task's attribute-check strength, or when nothing
  // differs but it is a regular file on the force-hash list (its caller
  // then compares content by hash). Each reason is logged at INFO.
  static bool LocallyModified(EventContext& context, const File& current_file, const DBFileInfo& base_info);

  // TestForceHash's answer when there is no name to test: the force-hash
  // list's own answer for an empty name.
  static constexpr int kForceHashNoName = -1;
  // For the context's path: kForceHashNoName for an empty path or "/";
  // otherwise the task's force-hash list's answer for the last component
  // (1 compare by hash, 0 not; 0 without a list).
  [[nodiscard]] static int TestForceHash(EventContext& context);

  // No inode tracking on this platform: 0.
  [[nodiscard]] static int UpdatePathInode(EventContext& context);

  // Result of ListFolder besides 0, ERR_IO and ERR_NO_ACCESS_PERM.
  static constexpr int kFolderGone = 1;

  // Walks the folder `path` with `handler`, in listing order, into every
  // folder unless WALK_OPT_NO_RECURRSIVE. 0 at the end of the walk (also
  // for a folder that is gone); ERR_INT when the abort flag was set or a Handle
  // returned a negative value; ERR_NO_ACCESS_PERM or ERR_IO when a folder
  // could not be listed (see the header comment). `abort_flag` may be null. `task_root`, when
  // not empty, is the task's local folder, tested whenever a folder is
  // found gone.
  [[nodiscard]] static int Walk(const ustring& path, WalkHandler& handler, int flag, const int* abort_flag,
                                const ustring& task_root = ustring());

  // The entries of one folder in listing order, "." and ".." left out, and
  // FIFOs, sockets and devices too. Times and sizes (regular files only)
  // with WALK_OPT_EXT_INFO. 0; kFolderGone with nothing listed;
  // ERR_NO_ACCESS_PERM (logged) when the permissions keep the engine from
  // opening the folder; ERR_IO (logged) when it cannot be listed otherwise
  // or it is gone and so is a non-empty `task_root`.
  [[nodiscard]] static int ListFolder(const ustring& path, int flag, const ustring& task_root,
                                      std::vector<DIR_ENTRY>* entries);

  // Copies the entry's name, its modification time and its size (0 for a
  // folder) into `name` and `attr`; the ACL hash is left as it was. 0.
  [[nodiscard]] static int GetNameAndAttribute(const DIR_ENTRY& entry, const ustring& path, ustring& name,
                                               FileList::Attribute& attr);

  // MD4 of the whole regular file (1 MiB blocks) as the reader's 32
  // lower-case hex digits in `hash`. 0; ERR_INT (logged) when the path is not a
  // regular file, the read fails or `abort_flag` (may be null) is set;
  // `hash` is then unchanged.
  [[nodiscard]] static int CalculateMd4FromFile(const ustring& full_path, ustring& hash, const int* abort_flag);

  // Renames the file to a fresh temporary path made from
  // `temp_path_prefix` (the File then names it) and removes it there.
  // Whether the rename succeeded, whatever the removal gives.
  static bool RemoveByRename(File& file, const ustring& temp_path_prefix);

  // The text after the last '/', or the whole path when it holds none.
  static ustring GetBaseName(const ustring& path);

  // No Mac attribute side files on this platform: ERR_INT, outputs unchanged.
  [[nodiscard]] static int CreateMacAttrFile(const ustring& file_path, const ustring& temp_path, ustring& mac_attr_file,
                                             uint64_t& mac_attr_size, ustring& mac_attr_hash);
};

// The visitor of the template Walk: adds the entries of one folder under
// `dir_id` of `list`.
struct LocalFileBuilder {
  FileList& list;             // the tree being filled; not owned
  int dir_id = 0;             // directory of `list` that receives the entries (0: its root)
  uint32_t root_len = 0;      // UTF-8 bytes of the full path of the folder where the walk started
  int32_t filter_version = 0; // server build number: selects the system black list
  ustring task_root;          // the task's local folder; empty: not tested (see FileHelper)

  // The part of `full_path` after its first `root_len` bytes, or "/" when
  // it is not longer.
  static ustring GetRelativePath(const ustring& full_path, uint32_t root_len);
  // The system black list of `filter_version` lets the path through.
  bool PassFilter(const ustring& relative_path, bool is_dir) const;
  // Adds the entry: a folder's new directory id, 0 for a file or a link,
  // ERR_INT when the list refused it (logged).
  [[nodiscard]] int operator()(const DIR_ENTRY& entry, const ustring& full_path);
};

// Builds the FileList of the folder `path` through `builder`, entering
// folders when `recursive`. Entries that the system black list rejects are
// left out with everything below them. 0 at the end (also for a folder that
// is gone); ERR_INT when the abort flag (may be null) was set; ERR_NO_ACCESS_PERM
// or ERR_IO as FileHelper::Walk. Instantiated for LocalFileBuilder.
template <typename Builder>
[[nodiscard]] int Walk(const ustring& path, Builder builder, int flag, const int* abort_flag, bool recursive);
