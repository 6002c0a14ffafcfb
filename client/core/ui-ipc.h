// The engine's one-way notifications to larkspan-ui: which file is being
// synchronised, which finished, which were refused and why, and which
// backup task or connection failed.
//
// UI_IPC builds each notification as one PObject map and sends it on a
// fresh loopback connection to the GUI's notification listener (the
// setting "ui_port" on 127.0.0.1, or the local socket "ui_socket_path" when
// that is set), without reading an answer, and only when the program
// listening there runs as the engine's own user: while the GUI is away any
// local user may listen on its port, and the records name every file of
// the backup. A notification that cannot be delivered is logged (two ERROR
// lines under "channel_ui_debug") and dropped, and the engine carries on.
//
// The Report functions do not send themselves: they queue the record for
// the engine's notification sender and return at once, so that no worker,
// tracker or poller waits for the GUI to accept, read or close. The sender
// is one thread over one queue: it opens each record's connection in
// queue order, so the listener, which accepts one connection after the
// other, receives the records in the order they were queued. Each
// connection still stays open until the listener has read its record and
// hung up (at most about a second); the sender goes on meanwhile, with at
// most a few connections waiting so (no more than a listener's accept
// queue takes).
// The queue holds at most kMaxQueuedNotifications records. Beyond that (a
// GUI that accepts much more slowly than the engine works) it drops, oldest
// first, the queued "syncing_file" records, which the outcome of the same
// path follows anyway, then the oldest other file records; a task's or a
// connection's "error" record is never dropped. Each drop is counted in a
// WARNING. A GUI that is gone refuses each connection at once, so its
// records are logged and dropped as fast as they come and the queue stays
// short.
//
// Records, by their key "notify": "syncing_file", "readonly_file",
// "no_perm_file", "recent_file", "noop_file" carry the common file fields
// "session_id", "path", "opt", "is_dir", "event_type", "is_server",
// "report_time"; "locked_file" adds "error": {"reason": "file locked",
// "code": code}; the two "error" records carry "session_id" (a task's
// error) or "connection_id" (a connection's), then "error_type",
// "sess_id" and "conn_id". Booleans travel as 0 and 1; a signed value (an
// event type, an error code) as its 64-bit two's complement, so -23 is
// 2^64 - 23.
//
// Threading: any thread may report; the records of one thread reach the
// listener in the order that thread queued them. The queue's lock is a
// leaf: reporting under any other lock (a task's pool lock) is allowed.
// SendMessageW alone blocks its caller until the listener has read the
// message (or the 1 s time-out): never call it under a lock that other
// threads need.
#pragma once

#include <cstdint>

#include "lib/file/supported-file-type.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

// The flat event record that the GUI notifications carry. A new record is
// cleared: numbers 0, texts empty, file type SFT_UNKNOWN, privileges empty
// and not disabled. Only m_type, m_file_type, m_mode (bit kServerMode),
// m_path, m_opt and m_sess_id reach the wire; the rest is carried for the
// callers.
struct Event {
  enum Type { EV_EMPTY = 0, EV_CREATE = 1, EV_REMOVE = 2, EV_MODIFY = 3, EV_RENAME = 4 };
  // The bit of m_mode that marks an event from the server.
  static constexpr uint32_t kServerMode = 2;

  // Owner, group, mode and access-control texts of the item.
  struct PrivilegeAttr {
    struct QuilACL {
      ustring acl;   // the rule text; empty: none
      ustring hash;  // its hash; empty: none
    };
    uint32_t unix_uid = 0;
    uint32_t unix_gid = 0;
    uint32_t unix_mode = 0;
    QuilACL quil_acl;
    bool share_priv_disabled = false;
    ustring share_priv_deny_list;  // empty lists: none
    ustring share_priv_ro_list;
    ustring share_priv_rw_list;
    ustring share_priv_hash;
  };

  Type m_type = EV_EMPTY;
  SupportedFileType m_file_type = SFT_UNKNOWN;
  uint32_t m_mode = 0;  // flag bits; kServerMode: from the server
  ustring m_path;       // inside the backup task, "/" separators
  ustring m_opt;        // the new path of a rename; else empty
  uint64_t m_sess_id = 0;

  uint64_t m_sync_id = 0;
  uint64_t m_max_sync_id = 0;
  uint64_t m_size = 0;          // bytes
  uint32_t m_mtime = 0;         // seconds since 1970
  ustring m_hash;               // content hash; empty: unknown
  ustring m_xattr_hash;
  uint64_t m_xattr_size = 0;    // bytes
  bool m_exec_bit = false;
  uint32_t m_error_count = 0;
  ustring m_remote_rename_opt;
  PrivilegeAttr m_privilege;

  // Back to a new record.
  void Clear() { *this = Event(); }
};

// The notification sender's code space. 0 is success; the value never
// changes, and the failure is logged where it happened.
enum UiIpcError : int {
  UI_IPC_ERR_NOT_SENT = -1,  // the record was not queued or not delivered
};

class UI_IPC {
 public:
  UI_IPC() = delete;

  // File notifications: build the record from `event` and queue it for
  // the sender. 0 once queued, UI_IPC_ERR_NOT_SENT (logged) when the
  // sender was stopped.
  // A caller that carries on whatever becomes of the record drops the
  // result with (void): the failure is already logged.
  // The abort flag is no longer needed, since the caller does not wait;
  // it is kept in the signature for the callers.
  [[nodiscard]] static int ReportFileSyncingEventToUI(const Event& event, const int* abort_flag);  // "syncing_file"
  [[nodiscard]] static int ReportFileROToUI(const Event& event, const int* abort_flag);            // "readonly_file"
  [[nodiscard]] static int ReportFileNoPermToUI(const Event& event, const int* abort_flag);        // "no_perm_file"
  [[nodiscard]] static int ReportFileEventToUI(const Event& event, const int* abort_flag);         // "recent_file"
  [[nodiscard]] static int ReportNoopFileEventToUI(const Event& event, const int* abort_flag);     // "noop_file"
  // "locked_file", with "error": {"reason": "file locked", "code": error_code}.
  [[nodiscard]] static int ReportFileLockedEventToUI(const Event& event, int error_code, const int* abort_flag);

  // The two "error" records: a task's error (first key "session_id") and
  // a connection's (first key "connection_id"), queued as above. Arguments
  // in this order: the connection id, the task id (0: none), the error
  // code, the flag.
  [[nodiscard]] static int ReportSessionErrorToUI(unsigned long long conn_id, unsigned long long sess_id,
                                                  int error_code, const int* abort_flag);
  [[nodiscard]] static int ReportConnectionErrorToUI(unsigned long long conn_id, unsigned long long sess_id,
                                                     int error_code, const int* abort_flag);

  // The maps as they are sent; `report_time` in seconds since 1970.
  static PObject BuildFileRecord(const char* notify, const Event& event, uint32_t report_time);
  static PObject BuildSessionErrorRecord(uint64_t conn_id, uint64_t sess_id, int error_code);
  static PObject BuildConnectionErrorRecord(uint64_t conn_id, uint64_t sess_id, int error_code);

  // The most records the sender's queue holds.
  static constexpr size_t kMaxQueuedNotifications = 65536;

  // Starts the sender's thread (the first report starts it otherwise).
  static void StartSending();
  // Returns once every record queued before the call has been delivered or
  // dropped.
  static void WaitForQueuedSends();
  // Records queued or being delivered.
  static size_t GetQueuedSendCount();
  // Records dropped from a full queue since the process started.
  static uint64_t GetDroppedSendCount();
  // Ends the sender: waits up to `drain_ms` for the queue to empty, then
  // drops what is left, ends the connections in progress and joins the
  // thread. Later reports are logged and dropped. The engine calls it at
  // its end, before the logger goes.
  static void StopSending(int64_t drain_ms);

  // Delivers one map on a new connection: 0 when it was written and the
  // listener has read it, UI_IPC_ERR_NOT_SENT (after the two ERROR lines)
  // when it was not.
  // `abort_flag` stays the caller's; when set, the connection's blocking
  // steps give up.
  [[nodiscard]] static int SendMessageW(const PObject& message, const int* abort_flag);
};
