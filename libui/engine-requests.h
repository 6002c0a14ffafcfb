// The requests the engine manager hands the engine for connections and
// tasks, built from what the GUI stores: the connection record of
// "link_connection" and "reload_connection", "add_session", the two forms
// of "reload_session" and the pause and resume of several objects. Plain
// builders over values, no state, any thread; the manager adds what it
// reads from its caches (the proxy setting) and sends them.
//
// Key sets, which the engine's commands read (client/core/larkspan-app*):
//  - the connection record: 26 keys; the account password and the entry's
//    own proxy and tunnel flags are never sent, nor "find_connection" (the
//    engine then finds a route itself);
//  - "add_session": 18 keys with "action", "sync_mode" a bool; no
//    "perm_mode", "recursive" or "ignore_server_remove" (the engine's
//    defaults apply);
//  - the policy-change "reload_session": "sync_mode" an integer.
#pragma once

#include <cstdint>
#include <list>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "lib/connection-info.h"
#include "lib/protocol/object.h"
#include "libui/app-folders.h"

// Writes the 26 keys of the connection record into the map `*request`:
// the entry's connection values and `proxy`, the GUI's proxy setting (the
// entry's own proxy columns are not used).
void FillConnectionRecord(const ConnectionEntry& entry, const ProxyInfo& proxy, PObject* request);

// The task's configuration folder as the engine gets it: data +
// "/session/" + id, in its real form when it exists.
ustring SessionConfigPath(const AppFolders& folders, uint64_t session_id);

// "add_session" for `task` (its sync_folder as it is to be sent), with
// `sync_mode` as the engine's first-pass flag; the task folder and the
// working folder (base + "/temp") come from `folders`.
PObject AddSessionRequest(const SessionInfo& task, bool sync_mode, const AppFolders& folders);

// "reload_session" after the task's own settings changed: its policy
// fields and "do_reload_filter" true.
PObject ReloadSessionRequest(const SessionInfo& task);

// "reload_session" after the general sync policy changed: `sync_mode` (the
// general option, an integer), the task's conflict policy and renaming.
PObject SyncPolicyReloadRequest(const SessionInfo& task, int sync_mode);

// `action` ("pause" or "resume") for several connections and tasks; a list
// that is empty is left out of the request.
PObject PauseResumeListRequest(const char* action, const std::list<uint64_t>& connection_ids,
                               const std::list<uint64_t>& session_ids);
