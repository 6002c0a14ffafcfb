// The stand-in NAS's answers to the engine's sync requests, from its store
// (storage.h) and the state file (state-file.h):
//   "list" in the engine's form ("merge_local" false, no search or
//     activity): the direct children of the folder "path" (without one,
//     of the folder whose node id is "node_id") in "node_list"
//     (always sent; removed items left out); a folder that is missing
//     answers SPROTO_ERR_INTERNAL_PATH_NOT_FOUND;
//   "query_node": the node at "path" in "node"; with "get_super_node" the
//     state file's super nodes at and above it, nearest first, in
//     "super_node"."node_list" (with "get_node_info" false, no "node");
//   "get_max_sync_id": the highest sync id at or below "path";
//   "pull_event": one record per path at or below "path" whose newest
//     version is after "sync_id", in sync-id order, at most the fault
//     plan's pull_page_size (500) per page, paths relative to "path";
//     "next_sync_id" is the request's when nothing is newer; a moved
//     item's record names the path it came from in "rename"."opt" (when
//     that was below "path" too; its old path's record is a removal); the user's
//     "is_admin", "uid", "group", the "super_node" of "path" and the hashes
//     of the user's profiles ("profile_list", "on_write_profile_list");
//   "get_profile": the profiles themselves, each {"hash", "file"};
//   "download", "resume_get_token", "resume_download": see download-actions.h.
// Owner, group, mode and ACL of the state file's "path" entries replace
// the stored ones in every node and record. The fault plan's bad_paths.<action>=1
// adds entries with unsafe names to "list" and "pull_event" replies (for
// "pull_event" also a removal and "rename"."opt" texts that leave the folder).
// Threading: run on the connection threads; no state of their own.
#pragma once

#include <string>
#include <vector>

#include "lib/protocol/object.h"
#include "tools/nas-server/state-file.h"
#include "tools/nas-server/storage.h"

namespace nas {

class NasServer;
struct ActionContext;

inline constexpr size_t kDefaultPullPageSize = 500;

// Called by the server's constructor after the other actions.
void RegisterSyncActions(NasServer* server);

// True for a "list" request in the engine's form.
bool IsEngineListing(const PObject& request);
unsigned EngineListAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason);

// The storage key of a client path ("/" and "" are the root, ""); false
// for a path that is not clean.
bool SyncKey(const std::string& client_path, std::string* key);
// The state file now; a malformed one reads as empty.
StateFile CurrentState(NasServer& server);
// The profile records {"hash"} (with `with_files` also {"file"}) of the
// named files of the data folder's "profiles"; unreadable ones left out.
PObject::array_type ProfileRecords(NasServer& server, const std::vector<std::string>& names, bool with_files);
// `v`'s attributes with the state file's entry for its path on top.
ItemAttributes EffectiveAttributes(const StateFile& state, const FileVersion& v);

}  // namespace nas
