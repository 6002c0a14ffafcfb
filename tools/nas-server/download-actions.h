// The stand-in NAS's downloads for the engine:
//   "download" / "resume_download" {"path", "sync_id" (the version the
//     client holds), "file": {"offset"}, "mtime": {...}}: when "sync_id"
//     is the newest version of the path the reply is that "sync_id" alone;
//     a removed or missing path answers SPROTO_ERR_DOWNLOAD_NOFILE;
//     otherwise "sync_id", "max_id", "path", "file_type" and only the
//     asked parts: "mtime" {"mtime"}, and "file" {"size", "hash",
//     "is_delta", "data"} ("hash" the MD4), "data" streamed from the
//     stored contents from "offset" on, or, under the fault plan's download_delta=rdiff, an
//     `rdiff delta` patch against the older version "sync_id" names (made
//     once and kept in the data folder's "deltas"; download_delta=corrupt
//     sends it with one byte flipped);
//   "download" by version, the GUI's form {"target_node_id",
//     "target_sync_id", "sync_id" 0, ...}: "sync_id", "file_type", "path",
//     "mtime" {"mtime"} when asked and "data" {"file"}: the whole stored
//     contents of that version (never a patch); a version of another view,
//     a removal or a folder answers SPROTO_ERR_DOWNLOAD_NOFILE;
//   "restore" (command 24) {"view_id", "node_id", "sync_id",
//     "direct_download"}: the state "sync_id" names (or, when it is 0,
//     "node_id"): "file_type", "mtime" {"mtime"} and for a file
//     "data" {"file"}, streamed as a download streams;
//   "resume_get_token": a fresh token in "resume_token". The first
//     "resume_download" with it binds it to the session, the path and the
//     newest version then; a token of another session or path, or of a
//     version no longer the newest, answers SPROTO_ERR_RESUME_NOTOKEN.
// Contents sent are counted per action (ServerCounters::AddFileBytes).
// Threading: the token table locks itself; the actions run on the
// connection threads.
#pragma once

#include <cstddef>

namespace nas {

class NasServer;

// Most live resume tokens; the oldest is forgotten past it.
inline constexpr size_t kMaxResumeTokens = 4096;

// Called by the server's constructor after the other actions.
void RegisterDownloadActions(NasServer* server);

}  // namespace nas
