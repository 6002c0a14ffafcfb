// LocalChangeIntake: the engine's side of the folder watcher
// (LocalChangeSink): the watched changes of a task, read against the
// task's registry entry, filtered by its rules and pushed into its
// file-event pool by the event manager; the folders to expand and the roots
// to rescan go to the task's syncer pool through the event generator, and
// the records of over-long paths to the GUI.
//
// The filter the watcher applies is the system list (that of server build
// 4150, whatever the server's build) and the task's exclusions by a name
// prefix or by folder; names, extensions, sizes and the white list are left
// to the handlers.
//
// Stateless; thread contract as LocalChangeSink says. Log lines use the
// watcher's component "detector_debug".
#pragma once

#include <cstdint>

#include "client/core/registry.h"
#include "client/windows/local-change-sink.h"

class LocalChangeIntake : public LocalChangeSink {
 public:
  [[nodiscard]] int RecordedType(uint64_t sess_id, const ustring& path, SupportedFileType* type) override;
  bool IsFiltered(const FileEvent& event, bool* beyond_path_limit) override;
  void PushLocalEvent(EventHandle& event) override;
  void RequestExpand(uint64_t sess_id, const ustring& path) override;
  void RequestRescan(uint64_t sess_id, const ustring& path) override;
  void ReportBeyondPathLimit(uint64_t sess_id, const ustring& path, bool is_dir) override;

  // True when the task-relative `path` may take part: it passes the system
  // filter and the task's lists do not exclude it by a name prefix or by
  // folder. `beyond_path_limit` (may be null) is set when the system filter
  // refused the path as longer than the system takes.
  static bool PassFilter(Registry::Entry& entry, const ustring& path, bool is_dir,
                         bool* beyond_path_limit = nullptr);
};
