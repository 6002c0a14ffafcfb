// AbortFilter: selects running work of the worker pipeline by backup task,
// connection, path, event type, event family and abort reason.
//
// The pipeline framework offers every running activation's context to the
// filter: Abort marks each selected context aborted, Report describes every
// running context for the status command. Users: the scheduler, when it
// detaches a task's pool (reason REASON_PAUSE) and for the worker reports;
// the working tracker, when the event tree marks the running event of a
// path aborted (task, path, REASON_MODIFIED); "pause" and "resume", which
// use only the id sets with the exact match.
//
// Match rule: without the exactness flag an unset criterion (empty set,
// empty path, 0) matches anything; otherwise an id matches when it is in
// its set, a path when it equals the filter's path as whole text, a type
// when it equals the field, a reason when it shares a bit with the
// filter's. So with the flag an empty set selects nothing.
//
// The filter reads a context through AbortableContext, which the worker's
// event context implements beside Duvu::ChannelHandlerContext; a context
// that does not is left alone and not reported.
//
// Threading: a filter is built and owned by its caller and only read while
// the framework applies it (on the caller's thread, or on the loop's thread
// while a channel is removed); the caller keeps it alive until the call
// returns. The context guards its own fields, so Abort may run while the
// worker works.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "client/core/worker-status.h"
#include "client/event/event-handle.h"
#include "lib/duvu-framework/channel-task-report.h"
#include "lib/ustring/ustring.h"

// What the abort filter reads of a worker's context. Every operation is
// safe to call from another thread while the worker runs.
class AbortableContext {
 public:
  virtual ~AbortableContext() = default;

  // A copy of the handle of the event being handled (empty when none).
  virtual EventHandle GetEvent() = 0;
  virtual uint64_t GetSessionId() = 0;
  virtual uint64_t GetConnectionId() = 0;
  // The event's path inside its task; empty when none.
  virtual ustring GetPath() = 0;
  // Whether the work in progress may still be aborted.
  virtual bool IsAbortable() = 0;
  // The AbortFilter::Reason bits the context accepts.
  virtual int GetAcceptedAbortReason() = 0;
  // Marks the context aborted with `reason`; the worker stops at its next
  // check.
  virtual void SetAbort(bool is_aborted, int reason) = 0;
  virtual TransferStatus GetTransferStatus() = 0;
  virtual WorkingType GetWorkingType() = 0;
  // Whether the work in progress is based on a file it has read (an
  // upload) and that file, looked at now, is as it was read: the same
  // kind, size, modification time and identity. False when the work read
  // no file, or the file is gone or cannot be looked at.
  virtual bool IsSourceUnchanged() = 0;
};

class AbortFilter : public Duvu::ChannelTaskFilter {
 public:
  enum Reason {
    REASON_NONE = 0,
    REASON_MODIFIED = 1,
    REASON_PAUSE = 2,
    REASON_RELOAD = 4,
    REASON_REMOVE = 8,
    REASON_SHUTDOWN = 16,
    REASON_ALL = 31,
  };

  // Every criterion unset.
  AbortFilter() = default;
  ~AbortFilter() override = default;

  void SetPath(const ustring& path) { path_ = path; }
  const ustring& GetPath() const { return path_; }
  // A registered event type id or family id (client/event/event-type.h).
  void SetEventType(int type) { event_type_ = type; }
  void SetEventGroupType(int type) { event_group_type_ = type; }
  void SetReason(int reason) { reason_ = reason; }
  int GetReason() const { return reason_; }
  // With `spare` set, Abort leaves a selected context running while its
  // source file is unchanged (AbortableContext::IsSourceUnchanged): a
  // second event for a file whose upload runs is no change of the file.
  void SetSpareUnchangedSource(bool spare) { spare_unchanged_source_ = spare; }
  bool SparesUnchangedSource() const { return spare_unchanged_source_; }

  void AddSession(uint64_t id) { sess_id_set_.insert(id); }
  void AddConnection(uint64_t id) { conn_id_set_.insert(id); }
  // Empties the set, then adds the one id.
  void SetSession(uint64_t id);
  void SetConnection(uint64_t id);
  const std::set<uint64_t>& GetSessions() const { return sess_id_set_; }
  const std::set<uint64_t>& GetConnections() const { return conn_id_set_; }

  // The match rule above.
  bool MatchSession(uint64_t id, bool is_exact) const;
  bool MatchConnection(uint64_t id, bool is_exact) const;
  bool MatchPath(const ustring& path, bool is_exact) const;
  bool MatchEventType(int type, bool is_exact) const;
  bool MatchEventGroupType(int type, bool is_exact) const;
  bool MatchReason(int reason, bool is_exact) const;

  // Marks `context` aborted with this filter's reason when it may be
  // aborted, holds an event, and task, connection, path, reason (unset, or
  // a bit shared with the accepted ones), type and family all match
  // without exactness; a context spared as above is left alone.
  void Abort(Duvu::ChannelHandlerContext& context) const override;
  // A new WorkerStatus of the context (task, working type, path, transfer
  // sizes, bit rate 0), whatever the criteria; empty for a context that is
  // not an AbortableContext.
  cat::SharedPointer<Duvu::ChannelTaskReport> Report(Duvu::ChannelHandlerContext& context) const override;

  // "{path: '/a', event_type: 'No', group_type: 'No', reason: '2',
  // sess_id: [1, 5], conn_id: []}", the names being the registered ones.
  std::string ToString() const;

 private:
  std::set<uint64_t> sess_id_set_;  // empty: unset
  std::set<uint64_t> conn_id_set_;  // empty: unset
  ustring path_;                    // empty: unset
  int reason_ = REASON_NONE;        // Reason bits; 0: unset
  int event_type_ = 0;              // 0: unset
  int event_group_type_ = 0;        // 0: unset
  bool spare_unchanged_source_ = false;
};
