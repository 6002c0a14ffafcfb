// EventBase: the root of every event the engine queues for a backup task
// (file events in file-event.h, syncer events in user-event.h).
//
// An event carries its registered type and type group (event-type.h), its
// priority in a syncer pool, a process-unique id, the backup task it belongs
// to (`session`, the task's sess_id) and the side it comes from. A clone
// keeps the id, so the id names one logical event across its copies.
//
// Thread contract: an event belongs to one thread at a time; threads hand
// events over by copying (EventHandle). Ids are taken with one atomic
// fetch-and-add, so events may be made on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "client/event/event-type.h"
#include "lib/ustring/ustring.h"

class EventBase {
 public:
  enum EventSource {
    SOURCE_UNKNOWN = 0,
    SOURCE_SERVER = 1,
    SOURCE_LOCAL = 2,
  };

  // Order in the syncer pools: higher is handled first.
  enum Priority {
    PRI_INIT_EVENT = 100,
    PRI_UPDATE_PRIVILEGE_EVENT = 80,
    PRI_UPDATE_GROUPSET_EVENT = 80,
    PRI_UPDATE_PROFILE_EVENT = 80,
    PRI_RELOAD_FILTER_EVENT = 80,
    PRI_THREE_WAY_MERGE_EVENT_FIRST = 62,
    PRI_THREE_WAY_MERGE_EVENT_BETWEEN = 61,
    PRI_THREE_WAY_MERGE_EVENT_FINAL = 60,
    PRI_PULL_EVENT = 40,
    PRI_RESCAN_EVENT = 20,
    PRI_EXPAND_EVENT = 20,
    PRI_DEFAULT = 0,
  };

  virtual ~EventBase() = default;
  EventBase& operator=(const EventBase&) = delete;

  // A new heap copy of the same concrete class, id included; the caller
  // owns it.
  virtual EventBase* Clone() const;
  // Sets `session` to 0; type, group, priority, id and source stay.
  virtual void Clear();
  // "Event<" type name ">[" session "]"; subclasses append their part.
  // For logs only.
  virtual ustring ToString() const;

  int GetType() const { return type_; }
  int GetTypeGroup() const { return type_group_; }
  ustring GetTypeName() const;
  ustring GetTypeGroupName() const;

  uint32_t GetId() const { return id_; }
  uint64_t GetSession() const { return session_; }
  void SetSession(uint64_t session) { session_ = session; }
  EventSource GetSource() const { return event_source_; }
  void SetSource(EventSource source) { event_source_ = source; }
  bool IsServerEvent() const { return event_source_ == SOURCE_SERVER; }
  // An event of SOURCE_UNKNOWN is neither local nor from the server.
  bool IsLocalEvent() const { return event_source_ == SOURCE_LOCAL; }
  Priority GetPriority() const { return priority_; }
  void SetPriority(Priority priority) { priority_ = priority; }

 protected:
  // Priority 0, the next id, session 0, SOURCE_LOCAL.
  EventBase(int type, int type_group);
  // Copies every field, the id included.
  EventBase(const EventBase&) = default;

 private:
  // Next id to give; starts at 1. Only the counter's own value matters, so
  // relaxed order is enough.
  static std::atomic<uint32_t> id_counter;

  int32_t type_;
  int32_t type_group_;
  Priority priority_ = PRI_DEFAULT;
  uint32_t id_;
  uint64_t session_ = 0;
  EventSource event_source_ = SOURCE_LOCAL;
};
