// LocalChangeSink: what the folder watcher (Detector) needs of the engine
// to report the changes it translates. The watcher decides what a kernel
// record means; the sink answers what only the engine's tables know (the
// type the task's event database recorded for an item that is gone,
// whether the task's rules keep a change out) and takes what comes of it (a
// file event for the task's pool, a folder to expand, a root to rescan, the
// GUI's record of an item longer than the system takes). The engine's
// implementation is LocalChangeIntake (client/core), over the registry, the
// event manager and the syncer's event generator.
//
// Thread contract: the watcher's thread calls every method. All but
// ReportBeyondPathLimit are called under the watcher's lock, which comes
// first in the engine's lock order (detector.h): an implementation may take
// the registry's, the event manager's and the pools' mutexes, one after the
// other, but never calls back into the watcher. ReportBeyondPathLimit is
// called without it, since it may wait for the GUI.
#pragma once

#include <cstdint>

#include "client/event/event-handle.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

class FileEvent;

class LocalChangeSink {
 public:
  virtual ~LocalChangeSink() = default;

  // RecordedType's answer for a task that is not registered.
  static constexpr int kUnknownTask = -1;

  // The type the task's event database last recorded for the task-relative
  // `path`: 1 with *type set, 0 when it holds no row of the path (or cannot
  // be read), kUnknownTask when the task is unknown (*type unchanged on 0
  // and kUnknownTask).
  [[nodiscard]] virtual int RecordedType(uint64_t sess_id, const ustring& path, SupportedFileType* type) = 0;
  // True when the task's rules keep `event` (a translated change, its task
  // set) out of its pool; then *beyond_path_limit (may be null) tells
  // whether the system's rules refused the path as longer than the system
  // takes. False for a task that is unknown: the pool decides.
  [[nodiscard]] virtual bool IsFiltered(const FileEvent& event, bool* beyond_path_limit) = 0;
  // Pushes `event` into its task's file-event pool.
  virtual void PushLocalEvent(EventHandle& event) = 0;
  // Asks the task's syncer to expand the folder `path` (new or renamed).
  virtual void RequestExpand(uint64_t sess_id, const ustring& path) = 0;
  // Asks the task's syncer to rescan `path` (no merge), after lost changes.
  virtual void RequestRescan(uint64_t sess_id, const ustring& path) = 0;
  // Tells the GUI that the task-relative `path` is kept out for good: it is
  // longer than the system takes.
  virtual void ReportBeyondPathLimit(uint64_t sess_id, const ustring& path, bool is_dir) = 0;
};
