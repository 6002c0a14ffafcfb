// RemoveRemoteHandler: carries a removal seen in a watched local folder to
// the server. It asks the server to remove the object ("remove" with the
// recorded sync ids) and, once the server agrees, deletes the path and its
// subtree from the task's event database. A folder that still exists
// locally is not removed: an expand-delete event for it follows instead,
// which removes on the server only what is gone locally.
//
// The dispatcher runs it for a removal event of local source, after the
// preliminary filter. Handle returns 0 or a negative engine error code and
// may leave an error action, one error callback and a GUI notification on
// its context. Thread contract: one worker thread, one event (EventHandler).
#pragma once

#include <cstdint>

#include "client/core/handlers/event-handler.h"
#include "client/event-db.h"
#include "lib/file/file.h"

class RemoveRemoteHandler : public EventHandler {
 public:
  EventHandler* Clone() const override { return CloneAs<RemoveRemoteHandler>(); }
  // 0 when the event is finished (also when nothing was sent), else a
  // negative engine error code.
  [[nodiscard]] int Handle() override;

  // The filter test of a local removal's (or rename's) source path, for
  // `handler`'s context: the system filter, the task's lists and, for a
  // synced file, its recorded size against the task's and the server's
  // black lists. True when nothing blocks; else `filter_type` holds the
  // blocking result (marked when it is the system filter's).
  static bool TestSourceFilter(EventHandler& handler, int& filter_type);

  // Asks the server ("query_node") for its item at `remote_path` and
  // whether it still holds what `record` (a file or a link) recorded: the
  // same type, size and hash. 1 with the item's `*sync_id` and `*max_id`;
  // 0 when it does not, when the server cannot be asked for one item or
  // the record is a folder (the out-values untouched); or a negative
  // engine code when the request failed.
  [[nodiscard]] static int QueryUnchangedVersion(EventHandler& handler, const DBFileInfo& record,
                                                 const ustring& remote_path, uint64_t* sync_id, uint64_t* max_id);

  // The first server build that answers "query_node".
  static constexpr int32_t kFirstBuildWithQueryNode = 4000;

 private:
  // True when the system filter, the task's lists and the server black
  // lists let the path through; otherwise `filter_type` holds the blocking
  // result.
  bool TestRemoveRemoteFilter(int& filter_type);
  // True when the server's on-write profiles let the path through.
  bool TestOnWriteFilter(int& filter_type);
  // Records the path as a filtered local item: 0 or ERR_SYS.
  [[nodiscard]] int HandleFilteredEvent(int filter_type);
  // The database has no record of the path (its local filtered entries go).
  bool IsFakeRemoveRemoteEvent(const File& local_file);
  // The local object is really gone: nothing, or an item that is never
  // backed up (a link, a FIFO, a socket, a device), stands at the path.
  bool IsEventTypeMatched(const File& local_file);
  // "remove" for the record: 0 or a negative engine code.
  [[nodiscard]] int SendRemoveRequest(const DBFileInfo& db_finfo);
  // What a server error of the reply means: 0 (the local record goes), or
  // a negative code.
  [[nodiscard]] int HandleRemoveResponseError(uint32_t error_code, const DBFileInfo& db_finfo);
};
