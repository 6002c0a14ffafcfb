// The actions of the stand-in NAS that change a view, in the forms the
// engine sends them:
//   "upload": a file or folder. Under command 32 the whole file comes in
//     "file_data" (a buffer; nas-client's form); under the engine's
//     commands (1, or 23 before build 3200; one message, or header and
//     body from build 4000) "file" holds "size", "hash" (MD4 text),
//     "refer", "is_delta", "real_size" and "data" (a file received to
//     disk), and "mtime" is {"refer", "mtime"}. A "sync_id" older than the
//     path's newest version is refused with 0x9002 unless
//     "conflict_policy" is "overwrite_server"; a delta is applied to the
//     version "sync_id" names (0x9001 when there is none) with the delta
//     engine, and the result's MD4 must be "hash" (0x9007; a whole file
//     0x9006). "dry_run" answers "file"."file_id" (the MD4 index) and the
//     offload switches of the fault plan. Missing parents are made.
//   "resume_get_token", "resume_get_status" ("file"."offset": the bytes
//     kept), "resume_upload" (an upload that continues the data kept under
//     its "resume_token"; what arrives of a cut body is kept). Tokens are
//     bound to the account, view and path, and live until the upload
//     commits or the server restarts; an unknown one is 0xB001.
//   "remove": a tombstone with a new sync id (0xA001 nothing there, 0xA002
//     an older "sync_id").
//   "rename" {"src_path", "dst_path"}: the path and its subtree move, with
//     new sync ids; the reply carries the moved item's "sync_id" and
//     "max_id".
// Replies to "upload" and "rename" describe the stored item: "sync_id",
// "max_id", "file_type", "is_dir", "file", "unix_perm", "quillmar_acl",
// "share_priv" and "exec_bit".
#pragma once

namespace nas {

class NasServer;

// Registers the actions and the body preparer of "resume_upload"; called
// by the server's constructor.
void RegisterWriteActions(NasServer* server);

}  // namespace nas
