// Rules of the backup-task commands that need nothing of the running
// engine: which tasks a "pause" or "resume" selects, the conflict policy a
// task's direction and its server's build force on it, what an injected
// event may name, and whether a folder lies on a FAT-family volume.
//
// Thread-safe: no state. Log lines use the component "client_debug".
#pragma once

#include <cstdint>

#include "client/core/abort-filter.h"
#include "client/core/registry.h"
#include "lib/file/supported-file-type.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

// "sync-all" PERM_SYNC_ALL, "domain-only" PERM_SYNC_DOMAIN_ONLY, any other
// text (letter case counts) PERM_SYNC_EXEC_BIT_ONLY.
PermissionMode GetPermissionMode(const ustring& text);

// How a "pause" or "resume" picked a task; kNone also for a task that is
// already in the wanted state (it is skipped).
enum class SessionSelection { kNone, kBySession, kByConnection };

// The two id sets of a "pause" or "resume": "session_id", then
// "connection_id" (each makes its set that one id), then the elements of
// "session_id_list" and "connection_id_list" (added). Absent keys add
// nothing; elements that are not integers are left out.
AbortFilter ReadSessionSelection(const PObject& request);

// "pause": the task's id is tested before its connection; a paused task is
// skipped.
SessionSelection SelectForPause(const Registry::Entry& entry, const AbortFilter& ids);
// "resume": the connection is tested before the task's id; a running task
// is skipped.
SessionSelection SelectForResume(const Registry::Entry& entry, const AbortFilter& ids);

// Applies, in this order and each overriding the one before, one-way
// upload: "overwrite_server"; one-way download: "overwrite_client"; a
// server build below 4000: "overwrite_client" with rename_conflict. Logs
// each rule that applies. 0 stands for an unknown server.
void ForceConflictPolicy(Registry::Entry& entry, int64_t build_number);

// Whether an "add_event" may go in: "" when it may, else the text of its
// "error". Only the three known types are looked at ("rescan" ignores the
// file type). A path must be absolute and hold no "." or ".." component;
// "upload" and "remove" need a known file type.
ustring CheckInjectedEvent(const ustring& type, const ustring& path, SupportedFileType file_type);

// The folder lies on a vfat or exfat volume (whose times have a 2 s step);
// false when it cannot be reached.
bool IsMSDOSVolume(const ustring& path);
