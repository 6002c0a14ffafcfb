// The stand-in NAS's answers to the client's account, browsing, version,
// sharing-link and folder requests, all from its storage:
//   "auth" (replaces the plain one): "dry_run" checks the credentials and
//     makes no session; "renew_session" ends the named session of the same
//     user once the new one is made and hands its registrations on to it;
//   "register_session", "query_backup_task": the folders a session
//     registered, per view (a view that state.conf leaves without
//     read-write privilege is refused with SPROTO_ERR_ACCESS_DENY), kept
//     in the store over restarts; "query_backup_task" lists every
//     connection's; "unlink_connection": ends the session and drops its
//     registrations;
//   "list": one page of a folder ("/" is the root) with the search
//     criteria (keyword, "folder"/"file" type, removed items, sizes, mtime),
//     or, with "list_activity", the number of versions per interval;
//   "list_version": the versions of a path, oldest first;
//   "get_link": a sharing link of an existing path.
// Unknown paths are refused with SPROTO_ERR_VIEW_INVALID_PATH.
#pragma once

#include <string>

#include "tools/nas-server/storage.h"

namespace nas {

class NasServer;
struct ActionContext;

// Client-facing paths start with "/"; storage keys are relative. `*key` is
// "" for the root; false for a path that is not clean.
bool StorageKey(const std::string& client_path, std::string* key);
// What an account's own new item records: it owns the item, in the users'
// group, with the default mode; the request's session commits it.
ItemAttributes OwnAttributes(const ActionContext& ctx);

// Called by the server's constructor, before Start.
void RegisterRequestActions(NasServer* server);

}  // namespace nas
