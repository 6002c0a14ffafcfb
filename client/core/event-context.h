// EventContext: everything one executor task of the worker pipeline needs
// while it handles one pulled event: the event, a copy of the task's
// registry entry and of its server connection, the item's local, real and
// remote paths, the working and signature folders, the item's row of the
// task's event database, the stream of its protocol transfers, and the
// outcome of the handler chain (error, action, follow-up callback, GUI
// notification, abort state).
//
// The pipeline's context factory makes a new one, with a new id, for every
// pull; the dispatcher fills it (SetEvent, SetEntry, SetConnection, Update);
// the handlers read and write it through their accessors.
//
// Thread contract: one executor task uses a context, but the abort filter
// (SetAbort, IsAbortable, GetAcceptedAbortReason) and the status report
// (GetSessionId, GetPath, GetWorkingType, GetTransferStatus) reach it from
// other threads, so every accessor takes mutex_ for its own duration, never
// across a handler's work. The database writes hold mutex_ across the
// database call: lock order mutex_, then the event database's lock.
// GetTransferStatus takes no lock of ours (the stream guards its counters).
// References handed out (GetEntry, GetConnection) are for the executor
// task's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "client/core/abort-filter.h"
#include "client/core/callbacks/error-callback.h"
#include "client/core/connection.h"
#include "client/core/daemon-error-handler.h"
#include "client/core/registry.h"
#include "client/core/ui-notification/ui-notification.h"
#include "client/core/worker-status.h"
#include "client/event-db.h"
#include "client/event/event-handle.h"
#include "lib/duvu-framework/channel-handler-context.h"
#include "lib/platform/fs.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/stream.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class FileEvent;
class ProtocolClient;

// The latest shadow copy the engine made: whose task it serves and where
// the copy's volume can be read.
struct RecentSnapShot {
  uint64_t session_id = 0;  // the task the copy was taken for; 0: none
  ustring destination;      // the copy's mount folder; empty: none
};

class EventContext : public Duvu::ChannelHandlerContext, public AbortableContext {
 public:
  // The recycle-bin folder inside the working folder, and the name of the
  // engine's working folder.
  static constexpr const char* RECYCLE_BIN = "#QuilRecycle";
  static constexpr const char* WORKING_DIRECTORY = ".QuillmarWorkingDirectory";

  // Where Update reads the latest shadow copy: true with `out` filled when
  // one exists. Set once by the engine at start-up; none set: never.
  using RecentSnapShotSource = std::function<bool(RecentSnapShot& out)>;
  static void SetRecentSnapShotSource(RecentSnapShotSource source);

  // The handle's event as a file event, or null (empty handle, or an event
  // of another family).
  static const FileEvent* AsFileEvent(const EventHandle& event);
  static bool IsFileEvent(const EventHandle& event) { return AsFileEvent(event) != nullptr; }

  // Draws the next id and clears every field (see Clear in the .cpp).
  EventContext();
  // Deletes the notification and the callback.
  ~EventContext() override;

  // --- Event, entry, connection. ---
  // A copy of the context's event handle, with its pool channel.
  EventHandle GetEvent() override;
  // Replaces the context's own clone of the event (channel kept with it).
  void SetEvent(const EventHandle& event);
  Registry::Entry& GetEntry();
  // Member-wise copy; lists and database shared with the registry.
  void SetEntry(const Registry::Entry& entry);
  Connection& GetConnection();
  void SetConnection(const Connection& connection);
  // A copy of the connection's configured information.
  ConnectionInfo GetConnectionInfo();
  // Fills paths and the database record from event and entry; called once
  // by the dispatcher after SetEvent, SetEntry and SetConnection. No failure
  // result: a missing row leaves the record empty.
  void Update();

  // --- Identifiers. ---
  uint64_t GetViewId();
  uint64_t GetNodeId();
  uint64_t GetSessionId() override;
  uint64_t GetConnectionId() override;
  int GetId() const { return id_; }

  // --- Paths. ---
  // The task-relative path of a file event, empty for any other event.
  ustring GetPath() override;
  ustring GetFullPath();
  void SetFullPath(const ustring& path);
  ustring GetRealFullPath();
  void SetRealFullPath(const ustring& path);
  ustring GetRemotePath();
  void SetRemotePath(const ustring& path);
  ustring GetWorkingDirectory();
  void SetWorkingDirectory(const ustring& path);
  ustring GetSignatureDirectory();
  void SetSignatureDirectory(const ustring& path);
  ustring GetLocalWatch();   // the entry's local_path
  ustring GetRemoteWatch();  // the entry's remote_path
  ustring GetRecycleBinDir();  // working folder + "/" + RECYCLE_BIN

  // --- Task lists and database: the entry's objects, null when none. ---
  BlackList2* GetBlackList();
  ProfileSet* ServerBlackLists();
  ProfileSet* ServerOnWriteProfileLists();
  WhiteListCpp* GetWhiteList();
  ForceHashCheckListCpp* GetForceHashCheckList();
  FileEventDB* GetEventDatabase();
  // The entry's database or a process-wide one that is never opened (its
  // queries fail like those of any database that is not open). Never null.
  FileEventDB* GetEventDatabaseSafe();

  // --- The item's row. ---
  DBFileInfo GetDatabaseInfo();
  void SetDatabaseInfo(const DBFileInfo& info);
  // Writes; 0 or ERR_INT (logged). The record changes only on success.
  [[nodiscard]] int UpdateDatabaseInfo(const DBFileInfo& info);
  [[nodiscard]] int RenameDatabaseInfo(const ustring& old_path, const ustring& new_path, uint64_t sync_id,
                                       uint64_t max_id);
  // commitRemove of GetPath(); empties the record on success.
  [[nodiscard]] int CommitRemoveDatabase();
  // rmLocalEventInfo of GetPath(); empties the record on success.
  [[nodiscard]] int RemoveLocalDatabaseInfo();

  // --- Protocol. ---
  // A new client over this context's stream and connection, receiving into
  // the working folder. Every client of one context shares the stream, so
  // they must not run at once; the context outlives them.
  std::unique_ptr<ProtocolClient> GetProtocolClient();
  // A factory with the server's build, the task's view and root ids and the
  // connection's login token.
  ProtocolFactory GetProtocolFactory();
  PStream& GetStream() { return trans_stream_; }
  // Progress of the stream's current element: STATUS_TRANSFER with its
  // counts while it is a file's content ("file.data", or "file.file.data"
  // in the older nested form), else zeros.
  TransferStatus GetTransferStatus() override;

  // --- Abort and pause. ---
  using Duvu::ChannelHandlerContext::SetAbort;
  // Records `reason` (AbortFilter::Reason bits), then raises (or lowers)
  // the task's abort flag; fatal when no executor task bound a flag.
  void SetAbort(bool is_abort, int reason) override;
  bool IsAbortable() override;
  void SetAbortable(bool is_abortable, int reason);
  int GetAcceptedAbortReason() override;
  int GetAbortReason();
  // The task's abort flag for readers that take a plain int flag (the
  // protocol client, the GUI notifier); fatal when none is bound.
  const int* GetAbortFlagValue() const;
  // The last abort was for a pause.
  bool IsPaused();

  // --- Outcome. ---
  [[nodiscard]] int GetError();
  void SetError(int error);
  ErrorAction GetErrorAction();
  void SetErrorAction(ErrorAction action);
  // The owned callback, or null; the context keeps it.
  ErrorCallback* GetErrorCallback();
  // Takes ownership (null clears), deleting the previous one.
  void SetErrorCallback(ErrorCallback* callback);
  // The owned notification, or null; the context keeps it.
  UINotify::Notification* GetUINotification();
  // Takes ownership (null clears), deleting the previous one.
  void SetUINotification(UINotify::Notification* notification);
  WorkingType GetWorkingType() override;
  void SetWorkingType(WorkingType type);

  // --- The source file of the work in progress. ---
  // Records `info` (an lstat of the real full path) as what the handler
  // read its source file as: it is about to read that content, or goes on
  // with a transfer made of it. A new context has none.
  void SetSourceRead(const platform::NodeInfo& info);
  // The real full path, looked at now, against the recorded state: its
  // kind, size, modification time (in nanoseconds), device and inode.
  // False without a record or when the path cannot be looked at. The look
  // is made outside mutex_.
  bool IsSourceUnchanged() override;

 private:
  // Empty event, default entry with `pause` set and no lists, empty texts
  // and record, no callback or notification. Caller holds mutex_.
  void ClearLocked();
  ustring GetPathLocked() const;
  // Applies the snapshot rule to `full_path`; unchanged when the latest
  // copy is not this task's or the mount point cannot be found.
  ustring SnapShotPathOf(const ustring& full_path, uint64_t sess_id);

  static std::atomic<int> id_counter;

  const int id_;

  cat::ThreadMutex mutex_;  // taken before the event database's lock
  EventHandle current_event_;                  // guarded by mutex_
  Registry::Entry root_entry_;                 // guarded by mutex_
  Connection connection_;                      // guarded by mutex_
  ustring full_path_;                          // guarded by mutex_
  ustring real_full_path_;                     // guarded by mutex_
  ustring remote_path_;                        // guarded by mutex_
  ustring working_directory_;                  // guarded by mutex_
  ustring sign_directory_;                     // guarded by mutex_
  DBFileInfo database_record_;                 // guarded by mutex_
  ErrorAction error_action_ = ACTION_DEFAULT;  // guarded by mutex_
  std::unique_ptr<ErrorCallback> error_callback_;  // guarded by mutex_
  int error_ = 0;                              // guarded by mutex_
  std::unique_ptr<UINotify::Notification> notification_;  // guarded by mutex_
  bool is_abortable_ = true;                   // guarded by mutex_
  WorkingType working_type_ = W_TYPE_NONE;     // guarded by mutex_
  int abort_reason_ = AbortFilter::REASON_NONE;           // guarded by mutex_
  int accept_abort_reason_ = AbortFilter::REASON_ALL;     // guarded by mutex_
  bool has_source_read_ = false;               // guarded by mutex_
  platform::NodeInfo source_read_;             // guarded by mutex_; valid with has_source_read_

  // Guards its own counters (read by the status thread).
  PStream trans_stream_;
};
