// RenameRemoteHandler: carries a rename seen in a watched local folder to
// the server with one "rename" request and then moves the path and its
// subtree in the task's event database to the new name, with the sync ids
// the server returns. Servers before build 3400 know no rename; for them,
// and whenever the rename cannot be trusted (the file at the new name is
// not the one the database knows, the old name still exists, the new name
// ends in a space or a full stop, a filter or the server refuses), the
// event goes back to its pool at once (ACTION_REDO_NOWAIT) and returns as
// a removal of the old path and an addition of the new one.
//
// A rename is never aborted once started (SetAbortable false), so the
// request and the database move always finish together.
// Thread contract: one worker thread, one event (EventHandler).
#pragma once

#include "client/core/handlers/event-handler.h"
#include "lib/file/file.h"
#include "lib/protocol/object.h"

class RenameRemoteHandler : public EventHandler {
 public:
  // First server build that knows the "rename" request.
  static constexpr int kFirstBuildWithRename = 3400;

  EventHandler* Clone() const override { return CloneAs<RenameRemoteHandler>(); }
  // 0 when the server renamed and the database moved; -1 after a fallback;
  // ERR_NO_UPLOAD_PERM when on-write profiles block a path; ERR_SYS when
  // the database move fails; else the request's error.
  [[nodiscard]] int Handle() override;

 private:
  bool IsServerSupportRename();
  bool TestEventFilter(int& filter_type);
  bool TestEventFilterOnSource(int& filter_type);
  bool TestEventFilterOnDestination(int& filter_type);
  bool TestOnWriteFilter(int& filter_type);
  bool TestOnWriteFilterOnSource(int& filter_type);
  bool TestOnWriteFilterOnDestination(int& filter_type);
  // The file at the new name is not the one the database knows (or is gone).
  void TestDestinationFileModification(bool& is_modified);
  void FallbackToDelAndAddEvents();
  [[nodiscard]] int HandleFilteredEvent(int filter_type);
  bool IsFakeEvent(const File& local_file);
  bool IsEventTypeMatched(const File& local_file);
  bool IsBaseNameConflict();
  [[nodiscard]] int SendRenameRequest(PObject& response);
  [[nodiscard]] int HandleRenameResponseError(const PObject& error);
  [[nodiscard]] int CommitDatabase(const PObject& response);

  ustring ToPath();
  ustring DestinationFullPath();
  ustring RequestPath(const ustring& relative_path);
  ustring DestinationRemotePath();
};
