// EventRecord: one event that EventHelper::GenerateEventByDiff will push
// once its comparison has finished. It carries a copy of the task's entry,
// whose lists and event database are shared with the task, so every event
// pushed from it belongs to that task.
// Owned by one worker at a time; copying and destroying copy and release
// its members.
#pragma once

#include "client/core/registry.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

struct EventRecord {
  enum event_type {
    UPLOAD_LOCAL = 0,     // a local modify event
    REMOVE_REMOTE = 1,    // a local remove event, carried to the server
    DOWNLOAD_REMOTE = 2,  // a server add event built as a forced download
  };

  EventRecord(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type, event_type type)
      : entry(entry), path(path), file_type(file_type), type(type) {}

  Registry::Entry entry;        // copy of the task's entry
  ustring path;                 // task-relative path of the event
  SupportedFileType file_type;  // the type the event carries
  event_type type;
};
