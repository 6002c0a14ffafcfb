// ProfileReload: keeps a backup task's two selective-sync profile sets in
// step with the server. The pull-event handler (hashes from each
// "pull_event" reply) and the update-privilege handler (hashes from a
// UserUpdateEvent) ask whether the server's profile digest differs from
// the task's, and when it does, fetch the profiles with "get_profile",
// swap them into the task's profile folders and put them in force.
//
// A profile folder F ("profiles" or "on-write-profile" beside the task's
// event database) is replaced through a temporary folder T (F + ".tmp",
// emptied first, then filled with the received files named 0, 1, ... in
// list order) and a backup B (F + ".bak"): F is renamed to B, T to F, and B
// removed. A failure at any step leaves a complete F on disk (the old or
// the new profiles), and an F that an interrupted swap left only as B is
// put back before the next swap and before a task's folders are loaded
// (RecoverFolder). The folder is loaded into the profile manager's shared
// user slot 0 and copied out under one hold of the manager's lock.
//
// Threads: the operations run on the syncer background thread of the task
// (one syncer event of a task at a time); swaps of different tasks touch
// different folders. The registry, the profile manager and the event
// database lock for themselves. Log lines go to "worker_debug".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/core/registry.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class EventContext;

class ProfileReload {
 public:
  // The file operations of a folder swap, each with the result convention
  // of its lib/file/file-op.h namesake (0, else negative). Real() uses
  // FSMKDir, FSRename, FSCopy and FSRemove; tests fail chosen steps.
  struct FolderOps {
    std::function<int(const ustring& path)> make_dir;                     // with parents
    std::function<int(const ustring& from, const ustring& to)> rename;    // replaces `to`
    std::function<int(const ustring& from, const ustring& to)> copy;      // keeps `from`
    std::function<int(const ustring& path)> remove;                       // file or tree; missing is 0
    static const FolderOps& Real();
  };

  // Which of the task's two sets.
  enum class Kind {
    kSelectiveSync,  // server_black_lists, "profiles", reply "profile_list"
    kOnWrite,        // server_on_write_profile_lists, "on-write-profile", reply "on_write_profile_list"
  };

  // The "hash" texts of the records of `list` (a non-array adds nothing),
  // appended to `*hashes`.
  static void CollectHashes(const PObject& list, std::vector<std::string>* hashes);
  // `hashes` sorted in ascending byte order and joined without separator.
  static std::string JoinSorted(std::vector<std::string> hashes);
  // The task's digest: the hash of server_black_lists followed by that of
  // server_on_write_profile_lists (empty sets, or none, add nothing).
  static std::string TaskDigest(const Registry::Entry& entry);

  // Logs "Profile hashes: new '%s', old '%s'" and answers whether
  // `new_digest` differs from the task's digest.
  static bool IsDigestChanged(const std::string& new_digest, const Registry::Entry& entry);
  // The change test on a "pull_event" reply: false when it holds neither
  // "profile_list" nor "on_write_profile_list"; else the sorted hashes of
  // the first, then those of the second, against the task's digest.
  static bool IsPullReplyChanged(const PObject& reply, const Registry::Entry& entry);
  // The change test on a UserUpdateEvent's content: "user_profiles" and
  // "view_profiles" sorted together, then "session_profiles"; absent lists
  // add nothing (a content with none of them is a change for a task that
  // holds profiles).
  static bool IsUserUpdateChanged(const PObject& content, const Registry::Entry& entry);

  // Fetches the profiles ("get_profile" over the context's connection and
  // stream, received files in the working folder, the context's abort
  // flag, 90 s), swaps both folders (selective-sync first; on its failure
  // the on-write set is not touched), puts each new set in force and then
  // issues a ReloadFilterEvent (merge true). The received files are removed
  // from the working folder on every road. 0; a non-zero request result
  // as it is; the engine code of an "error" reply; ERR_SYS when a folder
  // was not replaced.
  [[nodiscard]] static int ReloadProfile(EventContext& context, const FolderOps& ops = FolderOps::Real());

  // Replaces one of the task's folders by the files of the reply's list
  // (an absent list is empty) and puts the set in force: the context's
  // entry and the registry's entry get a new set. 0, or ERR_INT (logged) with
  // the set in force unchanged and a complete F on disk.
  [[nodiscard]] static int UpdateProfile(EventContext& context, const PObject& reply, Kind kind,
                                         const FolderOps& ops = FolderOps::Real());

  // Removes the received files of both lists of the reply (results not
  // checked; files already moved are gone anyway).
  static void CleanReceivedFiles(const PObject& reply, const FolderOps& ops = FolderOps::Real());

  // When `folder` is missing and its backup (folder + ".bak") exists, as an
  // interrupted swap leaves it, renames the backup back. 0 when `folder`
  // exists afterwards (or nothing was to be done), FS_ERR_FAILED (the file
  // layer's code of the failed rename) when it could not be put back.
  [[nodiscard]] static int RecoverFolder(const ustring& folder, const FolderOps& ops = FolderOps::Real());

  // The profile folder of `kind` of the task, empty without a database.
  static ustring FolderOf(const Registry::Entry& entry, Kind kind);
};
