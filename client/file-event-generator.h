// The event generator's file events: free functions through which the
// engine asks for a change of one path of a backup task to be handled. Each
// builds one file event for the task's registry entry and pushes it into the
// task's file-event pool (EventManager) as a local event (PushLocalEvent)
// or a server event (PushServerEvent). The syncer requests are in
// event-generator.h.
//
// A forced download fetches the server's version unconditionally: it
// carries the path's server record from the task's event database, and when
// the database has none it is pushed all the same, bare, after the WARNING
// "force download event (%s) missing required info" under "worker_debug".
//
// They keep no state and hold no lock of their own; any thread may call
// them. What the pool does with an event (merge, drop, refuse) is its own.
#pragma once

#include <cstdint>

#include "client/core/registry.h"
#include "client/event-db.h"
#include "client/event/file-event.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

// A copy of `event` with the entry's task id, pushed as a server event when
// it comes from the server, else as a local one. 0.
int PushEvent(const Registry::Entry& entry, const FileEvent& event);
// A filtered-event record turned into an event of the task: a server
// record is pushed as it is (0); a local one becomes an upload when the
// file still exists, else a forced download (1).
int PushEvent(const Registry::Entry& entry, const FilteredEvent& record);

// Each returns 1.
int PushServerRemoveEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type,
                          uint64_t sync_id, uint64_t max_sync_id);
int PushLocalRemoveEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type);
// A local modify.
int PushUploadEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type);
// A server add filled by CreateForceDownloadEvent.
int PushDownloadEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type);
// A local expand-delete of a folder, with the local sub-folder rescan flag.
int PushExpandLocalDeleteEvent(const Registry::Entry& entry, const ustring& path);
// A server expand-delete of a folder filled by CreateForceDownloadEvent,
// then given the sync ids and the server sub-folder rescan flag.
int PushExpandServerDeleteEvent(const Registry::Entry& entry, const ustring& path, uint64_t sync_id,
                                uint64_t max_sync_id);

// Copies a server record's attributes into `event`: sync ids, time, size,
// hashes, execution bit, owner and mode, ACL and share privilege.
void SetServerRecordAttributes(FileEvent& event, const DBFileInfo& info);

// Sets the task id, the file type, F_FORCE and SOURCE_SERVER on `event`,
// then copies the path's server record (sync ids, time, size, hashes,
// execution bit, owner, ACL, share privilege) when the database has one.
void CreateForceDownloadEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type,
                              FileEvent& event);
