// RemoveLocalHandler: applies a removal made on the server to the local
// folder without ever deleting local data. The object is moved into the
// task's recycle-bin folder ("#QuilRecycle" in the working folder) under a
// random 8-character name and recorded in the event database's recycle-bin
// table, from which the recycle cleaner later rotates it out.
//
// Local work the server does not know wins: an object changed since the
// last sync stays (its record goes and it is uploaded again), and inside a
// removed folder every entry that is new or changed locally is moved back
// to its place before the rest goes to the recycle bin.
//
// Paths come from the server: a path that does not stay inside the task
// folder component by component is refused before anything is touched.
// Every move is a no-replace rename: a temporary name that is taken is
// drawn again, and an entry whose former path was taken meanwhile (the
// user made a new file there) is restored under a conflict name beside it;
// so is a folder of its path that an item of the user's now takes, and
// the entry goes below that conflict-named folder. Nothing the user has on
// disk is ever replaced.
//
// Thread contract: one worker thread, one event (EventHandler); abortable
// while the moved folder is listed.
#pragma once

#include <map>
#include <string>

#include "client/core/handlers/event-handler.h"
#include "client/flist.h"
#include "lib/file/file.h"
#include "lib/ustring/ustring.h"

class RemoveLocalHandler : public EventHandler {
 public:
  // How many fresh temporary names a move tries before it gives up.
  static constexpr int kTempNameAttempts = 16;
  // The reason tag of the conflict name a restored entry takes when its
  // former path is taken.
  static constexpr const char* kRestoreConflictReason = "Conflict";

  EventHandler* Clone() const override { return CloneAs<RemoveLocalHandler>(); }
  // 0; ERR_INT (the local object wins and is uploaded again); ERR_SYS;
  // ERR_LOCKED_FILE.
  [[nodiscard]] int Handle() override;

 protected:
  // Called once the object was moved away from its former path (now at
  // `moved_path`) and before its new or changed entries are moved back.
  // The user may create items at the former paths meanwhile; a subclass can
  // act at this point. Does nothing here.
  virtual void AfterMovedAway(const ustring& moved_path) { (void)moved_path; }

 private:
  bool TestRemoveLocalFilter(int& filter_type);
  [[nodiscard]] int HandleFilteredEvent(int filter_type);
  bool IsFakeRemoveLocalEvent(const File& local_file);
  // Moves the object at the full path away and into the recycle bin: 0 or ERR_INT.
  [[nodiscard]] int Remove(const ustring& path);
  // Moves the new or changed entries of the moved folder back.
  [[nodiscard]] int HandleRemoveLocalConflict(const ustring& path);
  [[nodiscard]] int CompareConflictLocalModify(const ustring& src_path, const FileList& fs_list,
                                               const FileList& db_list);
  [[nodiscard]] int RestoreRemovedLocalConfilct(const ustring& src_prefix, const ustring& dst_prefix,
                                                const ustring& path, bool is_dir);
  // `path` (below `dst_prefix`, slashes only) with each of its folders
  // (and, for a folder, itself) that an item of the user's other than a
  // folder now takes replaced by a free conflict name beside that item;
  // the entries of one removal share the name chosen for one folder.
  // Empty when no free name is left.
  ustring UnblockedRestorePath(const ustring& dst_prefix, const std::string& path, bool is_dir);
  [[nodiscard]] int RemoveToRecycleBin(const ustring& path);
  // Moves `from` into `folder` under a fresh temporary name, never
  // replacing anything; "/" + the name, or empty on failure.
  ustring MoveToTempName(const ustring& from, const ustring& folder);

  // The folders of this removal's restores that a user's item blocked,
  // by their relative path, and the relative path put in their place.
  std::map<std::string, std::string> blocked_folders_;
};
