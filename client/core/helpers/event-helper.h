// EventHelper: turns state differences into new events of a task: the
// comparison of a folder's local listing with its event-database listing,
// the record of a vanished path that the task's black list excludes, and
// the replay of stored records after the user's privileges change.
//
// Events are not handled here: they are pushed into the task's pools
// through the file-event generator and handled later by other workers.
// GenerateEventByDiff pushes nothing until both walks have finished, so an
// aborted or half-finished comparison leaves no events behind.
//
// Thread-safe: no state; runs on the calling worker's thread. Pushing takes
// the event manager's and the pools' locks, the database and the black
// list lock themselves. Log lines use the component "worker_debug".
#pragma once

#include <functional>

#include "client/core/helpers/event-record.h"
#include "client/core/registry.h"
#include "client/event-db.h"
#include "client/flist.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

class EventContext;

class EventHelper {
 public:
  // Where GenerateEventByDiff hands each record; PushRecord by default.
  using EventPusher = std::function<void(const EventRecord& record)>;

  // Compares `fs_list` (the local folder) with `db_list` (the database's
  // listing of it), both rooted at the task-relative folder `root` ("/"
  // for the task root), and pushes what makes them agree: uploads for
  // local-only or changed entries; for database-only entries a remote
  // remove, or a download when `do_merge`, unless TestFilteredDeleteEvent
  // records the path as filtered. The records are pushed after the walk,
  // in ascending path order. 0; ERR_INT when `*abort_flag` (null: never) was
  // found set, with nothing pushed.
  [[nodiscard]] static int GenerateEventByDiff(EventContext& context, const ustring& root, FileList& fs_list,
                                               FileList& db_list, bool do_merge, const int* abort_flag);
  // The same, handing the records to `push`.
  [[nodiscard]] static int GenerateEventByDiff(EventContext& context, const ustring& root, FileList& fs_list,
                                               FileList& db_list, bool do_merge, const int* abort_flag,
                                               const EventPusher& push);

  // Pushes the record's event: an upload (local modify), a local remove,
  // or a forced download.
  static void PushRecord(const EventRecord& record);

  // 1 when the task's black list rejects the task-relative `path`; for the
  // rule kinds the event database keeps, the path is then recorded as a
  // filtered local removal. 0 when it passes or the task has no black list.
  [[nodiscard]] static int TestFilteredDeleteEvent(EventContext& context, const ustring& path,
                                                   SupportedFileType file_type);

  // Pushes again the task's local filtered records of `filter_type` at and
  // below `path` (ASCII case folded), in the order read.
  static void ReloadLocalFilteredEvent(const Registry::Entry& entry, const ustring& path,
                                       FilteredEvent::FilterType filter_type);

  // Pushes every server-side record of the task's event database again as
  // a server file event, reading kRescanACLPageRows records at a time in
  // path order. A failed read ends the pass (logged by the database).
  static void RescanACLEventDB(const Registry::Entry& entry);
  static constexpr int kRescanACLPageRows = 1000;
};
