/*
 * Handles the requests that change a view: uploads, removals, renames and the token calls that let
 * a cut upload go on. Each action turns the request path into a storage key, compares the caller's
 * sync id with the newest stored version, changes storage and describes the result in the reply.
 * Both "upload" and "resume_upload" end in the same upload function, the second with the state its
 * token stands for. The resume state lives in one table shared by the registered callbacks and
 * guarded by its mutex. A resumed upload needs a token first, then a body that the preparer points
 * at the token's file, then the action itself.
 */
#include "tools/nas-server/write-actions.h"

#include <openssl/rand.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/hex.h"
#include "lib/platform/fs.h"
#include "lib/protocol/proto-common.h"
#include "lib/rsapi-cpp/delta-file-reader.h"
#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/request-actions.h"

namespace nas {
namespace {

// An upload in progress under a resume token.
struct ResumeState {
  // The user and view are fixed when the token is made, and FindToken treats a mismatch in either
  // like a token that does not exist.
  std::string user;
  uint64_t view_id = 0;
  std::string path;     // bound at the first "resume_upload"; "" before
  std::string partial;  // the data kept so far
};

// The mutex covers the map entries, not the files that "partial" names. Pointers into the map are
// used only while it is held, because a finished upload erases its entry.
struct ResumeTable {
  std::mutex mu;
  std::map<std::string, ResumeState> by_token;  // guarded by mu
};

// Gives 16 random bytes as hex text, or an empty string when the random source fails. The caller
// has to test for empty before it builds a file name or a table key from the result.
std::string NewToken() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  return larkspan::ToHex(b, sizeof b);
}

// The size of the regular file at `path` (the stand-in's own received
// files), or -1.
int64_t FileSize(const std::string& path) {
  // The stat does not follow links, so a symbolic link gives -1 even when it points at a regular
  // file. A missing file and a folder give -1 as well.
  platform::NodeInfo info;
  if (platform::StatNoFollow(path, &info) != 0 || info.kind != platform::NodeKind::kRegular) return -1;
  return static_cast<int64_t>(info.size_bytes);
}

// The received file a "data" value names, when it lies in the incoming
// folder (nothing else is ever taken as contents).
std::string ReceivedPath(const PObject& data, const std::string& incoming) {
  // The path stays empty when the value is of neither binary kind, and an empty path fails the
  // folder test below.
  std::string path;
  if (data.isBinary()) path = data.asBinary().path.str();
  if (data.isBinaryEx()) path = data.asBinaryEx().path.str();
  // The slash is part of the prefix, and no other slash may follow it. With the incoming folder
  // "/d/in", "/d/in/a" is accepted, while "/d/inside" fails the prefix test and "/d/in/x/y" fails
  // the second one.
  if (path.compare(0, incoming.size() + 1, incoming + "/") != 0 ||
      path.find('/', incoming.size() + 1) != std::string::npos) {
    return {};
  }
  return path;
}

// Appends the file `from` to `to`. 0 or -1.
int AppendFile(const std::string& from, const std::string& to) {
  platform::FileHandle in;
  if (in.OpenRegularForRead(from) != 0) return -1;
  platform::FileHandle out;
  if (out.OpenForAppend(to, 0600) != 0) return -1;
  // Copies in pieces of 1 MiB (1 << 20 bytes), so memory use does not grow with the file.
  std::string buffer(1 << 20, '\0');
  for (;;) {
    const int64_t n = in.Read(buffer.data(), buffer.size());
    if (n < 0) return -1;
    if (n == 0) break;
    if (out.WriteAll(buffer.data(), static_cast<size_t>(n)) != 0) return -1;
  }
  // Closing is part of the result, because a write error may be reported only then.
  return out.Close() == 0 ? 0 : -1;
}

// Fills the reply shared by uploads and renames. It sets fields one by one and does not clear the
// reply, so Upload can add "file"."refer" afterwards. Stored paths have no leading slash: "a/b" is
// sent as "/a/b".
void DescribeItem(const FileVersion& v, PObject* reply) {
  PObject& r = *reply;
  r["sync_id"] = v.sync_id;
  r["max_id"] = v.max_id;
  r["node_id"] = v.sync_id;
  r["version"] = static_cast<uint64_t>(v.version);
  r["path"] = ("/" + v.path).c_str();
  r["file_type"] = v.file_type.c_str();
  r["is_dir"] = v.is_dir();
  // A folder gets no "file" entry from here, so size and hash appear for files only.
  if (!v.is_dir()) {
    r["file"]["size"] = v.size;
    r["file"]["hash"] = v.md4.c_str();
  }
  r["mtime"]["mtime"] = static_cast<uint64_t>(v.mtime);
  const ItemAttributes& a = v.attributes;
  r["unix_perm"]["uid"] = static_cast<uint64_t>(a.uid);
  r["unix_perm"]["gid"] = static_cast<uint64_t>(a.gid);
  r["unix_perm"]["mode"] = static_cast<uint64_t>(a.mode);
  r["quillmar_acl"]["acl"] = a.acl.c_str();
  r["quillmar_acl"]["hash"] = a.acl_hash.c_str();
  r["share_priv"]["disabled"] = a.share.disabled;
  r["share_priv"]["deny_list"] = a.share.deny_list.c_str();
  r["share_priv"]["ro_list"] = a.share.ro_list.c_str();
  r["share_priv"]["rw_list"] = a.share.rw_list.c_str();
  r["share_priv"]["hash"] = a.share.hash.c_str();
  r["share_privilege"]["hash"] = a.share.hash.c_str();
  r["exec_bit"]["exec_bit"] = uint64_t{0};
}

// Turns a storage result into the protocol code and the reason text for the reply. Call it with
// failures only, since zero is not treated as success here. Storage::kHashMismatch has no case of
// its own: Upload handles it first, because the right code depends on whether a delta was sent.
unsigned StorageError(int rc, std::string* reason) {
  switch (rc) {
    case -1:
      *reason = "bad path";
      return SPROTO_ERR_VIEW_INVALID_PATH;
    case Storage::kParentIsFile:
      *reason = "a parent is a file";
      return SPROTO_ERR_VIEW_INVALID_PATH;
    case Storage::kNoSuchPath:
      *reason = "no such path";
      return SPROTO_ERR_REMOVE_NOFILE;
    case Storage::kPathTaken:
      *reason = "the destination exists";
      return SPROTO_ERR_CONFLICT;
    case Storage::kIntoItself:
      *reason = "a folder cannot move into itself";
      return SPROTO_ERR_VIEW_INVALID_PATH;
    case Storage::kIsFolder:
      *reason = "a folder is there";
      return SPROTO_ERR_CONFLICT;
    default:
      *reason = "storage failure";
      return SPROTO_ERR_INTERNAL;
  }
}

// The modification time a request gives: "mtime" {"refer", "mtime"} (a
// referring one keeps `current`), or a plain number.
uint32_t RequestMtime(const PObject& request, uint32_t current) {
  // A map with "refer" true keeps the time passed in. If the stored file has time 100, the result
  // is 100 whatever "mtime" holds; for a path with no living item Upload passes 0.
  const PObject& m = request["mtime"];
  if (m.isMap()) return m["refer"].asBool() ? current : m["mtime"].asUInt32();
  return m.asUInt32();
}

// The legacy form: the whole file in "file_data".
unsigned LegacyUpload(const ActionContext& ctx, const PObject& request, const std::string& key, PObject* reply,
                      std::string* reason) {
  // This form reads neither "sync_id" nor "conflict_policy", so the checks Upload makes for the
  // other commands do not apply. The key has already been converted and is not empty.
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  FileVersion v;
  int rc;
  if (request["is_dir"].asBool()) {
    rc = storage.MakeFolder(view_id, key, request["mtime"].asUInt32(), OwnAttributes(ctx), &v);
  } else {
    if (!request.hasMember("file_data") || request["file_data"].type() != PObject::TYPE_BUFFER) {
      *reason = "no file data";
      return SPROTO_ERR_ERR;
    }
    const PObject::buffer_type& data = request["file_data"].asBuffer();
    // Built with an explicit length, so zero bytes inside the file are kept.
    const std::string contents(data.data == nullptr ? "" : data.data, data.data_length);
    rc = storage.PutVersion(view_id, key, contents, request["mtime"].asUInt32(), &v, OwnAttributes(ctx));
  }
  if (rc != 0) return StorageError(rc, reason);
  (*reply)["node_id"] = v.sync_id;
  // The reply is shorter than DescribeItem's: a node id, and a version for files only.
  if (!v.is_dir()) (*reply)["version"] = static_cast<uint64_t>(v.version);
  return 0;
}

// The engine's upload; `resume` is the token's state for "resume_upload".
unsigned Upload(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason,
                ResumeState* resume) {
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string key;
  if (!StorageKey(request["path"].asString().str(), &key)) {
    *reason = "bad path";
    return SPROTO_ERR_VIEW_INVALID_PATH;
  }
  // The command number alone picks the legacy form. The branch comes before the handling of the
  // root, so an empty key has to be refused here.
  if (ctx.command == SCMD_LONG_POLLING) {
    if (key.empty()) {
      *reason = "bad path";
      return SPROTO_ERR_VIEW_INVALID_PATH;
    }
    return LegacyUpload(ctx, request, key, reply, reason);
  }
  const bool is_dir = request["is_dir"].asBool() || request["file_type"].asString().str() == "dir";
  // An empty key is the view's root. It can only be "uploaded" as a folder, which changes nothing
  // and is answered with a description built on the spot around the view's current max id.
  if (key.empty()) {
    if (!is_dir) {
      *reason = "bad path";
      return SPROTO_ERR_VIEW_INVALID_PATH;
    }
    // The root is always there.
    uint64_t max_id = 0;
    if (storage.MaxId(view_id, "", &max_id) != 0) return StorageError(-2, reason);
    FileVersion root;
    root.file_type = "dir";
    root.max_id = max_id;
    root.attributes = OwnAttributes(ctx);
    DescribeItem(root, reply);
    (*reply)["path"] = "/";
    return 0;
  }
  FileVersion existing;
  // Having no such path is a normal result here, since it means the upload creates the item. Other
  // failures end the request.
  const int found = storage.Latest(view_id, key, &existing);
  if (found != 0 && found != Storage::kNoSuchPath) return StorageError(found, reason);
  // A tombstone counts as nothing there. Uploading over a removed path therefore skips the stale
  // check and takes fresh attributes instead of the removed item's.
  const bool lives = found == 0 && !existing.is_removed;
  const bool overwrite = request["conflict_policy"].asString().str() == "overwrite_server";
  const uint64_t base_id = request["sync_id"].asUInt64();
  // An item that lives keeps its owner, mode and access lists.
  ItemAttributes attributes = lives ? existing.attributes : OwnAttributes(ctx);
  // The session is always the caller's, even when the other attributes are carried over from the
  // stored item.
  attributes.session = ctx.session;
  const uint32_t mtime = RequestMtime(request, lives ? existing.mtime : 0);

  if (lives && existing.is_dir() == is_dir && is_dir) {
    DescribeItem(existing, reply);  // a folder that is there is no change
    return 0;
  }
  // The client must have seen the newest version. With a stored sync id of 12, a request that
  // names 9 is refused and one that names 12 goes on. The test comes before the dry-run answer, so
  // a dry run reports the conflict too.
  if (lives && base_id < existing.sync_id && !overwrite) {
    *reason = "changed on the server";
    return SPROTO_ERR_UPLOAD_BASE_CHANGED;
  }
  // A file replacing a folder, or a folder replacing a file, first removes what is there. A dry
  // run skips this because it must leave the stored item alone.
  if (lives && existing.is_dir() != is_dir && !request["dry_run"].asBool()) {
    // The other type wins only over what the client knew (or by policy).
    const int rc = storage.Remove(view_id, key, ctx.session, nullptr);
    if (rc != 0) return StorageError(rc, reason);
  }
  FileVersion v;
  if (is_dir) {
    const int rc = storage.MakeFolder(view_id, key, mtime, attributes, &v);
    if (rc != 0) return StorageError(rc, reason);
    DescribeItem(v, reply);
    return 0;
  }

  const PObject& file = request["file"];
  const std::string md4 = file["hash"].asString().str();
  // Tells the client whether the contents are already stored, so that it need not send them. If
  // the MD4 and size match a version with sync id 40, the reply's "file_id" is 40, and the client
  // can send that back with "refer" in the real upload. Zero means no match.
  if (request["dry_run"].asBool()) {
    FileVersion same;
    const FaultPlan plan = ctx.server->CurrentFaults();
    const int rc = storage.FindByMd4(view_id, md4, file["size"].asUInt64(), &same);
    if (rc != 0 && rc != Storage::kNoSuchPath) return StorageError(rc, reason);
    (*reply)["file"]["file_id"] = rc == 0 ? same.sync_id : uint64_t{0};
    (*reply)["file"]["hash_offload"] = plan.hash_offload;
    (*reply)["file"]["signature_offload"] = plan.signature_offload;
    return 0;
  }
  // The version the client's data is based on: the one its "sync_id" names.
  auto base_version = [&](FileVersion* base) {
    // The lookup by sync id is not limited to a view, so the view is compared here; otherwise an
    // id from another view could serve as a base. Zero means the client named no base, and folders
    // and tombstones do not qualify.
    return base_id != 0 && storage.FindBySyncId(base_id, base) == 0 && base->view_id == view_id &&
           !base->is_removed && base->file_type == "file";
  };
  if (file["refer"].asBool()) {
    // Contents the server holds: another file's ("file_id") or the base's.
    FileVersion source;
    const uint64_t file_id = file["file_id"].asUInt64();
    // A nonzero "file_id" may name a file at any path of the same view. Without one, the base
    // version is the source, and it must belong to the very path being uploaded.
    const bool have = file_id != 0 ? storage.FindBySyncId(file_id, &source) == 0 && source.view_id == view_id &&
                                         !source.is_removed && source.file_type == "file"
                                   : base_version(&source) && source.path == key;
    if (!have) {
      *reason = "no such contents on the server";
      return SPROTO_ERR_UPLOAD_NOBASE;
    }
    const int rc = storage.PutSameContents(view_id, key, source, mtime, attributes, &v);
    if (rc != 0) return StorageError(rc, reason);
    DescribeItem(v, reply);
    (*reply)["file"]["refer"] = true;
    if (file_id != 0) (*reply)["file"]["file_id"] = file_id;
    return 0;
  }

  const std::string incoming = storage.incoming_dir();
  std::string data = ReceivedPath(file["data"], incoming);
  // The body may already have been received into the token's file, in which case the two paths are
  // equal and nothing is appended. Otherwise the new part is added: 600 bytes kept and 400
  // received make 1000. A request with no data of its own still goes on with what was kept.
  if (resume != nullptr) {
    // The rest of the data continues what the token keeps.
    if (!data.empty() && data != resume->partial && AppendFile(data, resume->partial) != 0) {
      *reason = "cannot keep the data";
      return SPROTO_ERR_INTERNAL;
    }
    if (!data.empty() || FileSize(resume->partial) > 0) data = resume->partial;
  }
  if (data.empty()) {
    *reason = "no file data";
    return SPROTO_ERR_ERR;
  }
  // The "resume_upload" action recognises this case by both the code and the exact reason text,
  // and keeps the token only then. Changing either here without changing it there would discard
  // the partial data. A file that cannot be read has size -1 and also counts as incomplete.
  if (file.hasMember("real_size") && FileSize(data) != static_cast<int64_t>(file["real_size"].asUInt64())) {
    *reason = "the data is incomplete";
    return SPROTO_ERR_UPLOAD;
  }
  if (file["data"].isBinaryEx()) {
    const PObject::binary_ex_type& ex = file["data"].asBinaryEx();
    // Compares the hash the sender gave with the one computed on arrival. It is skipped for a
    // resumed upload, where the MD4 comparison made when the file is stored decides.
    if (!ex.send_hash.empty() && ex.send_hash != ex.recv_hash && resume == nullptr) {
      *reason = "the data arrived damaged";
      return SPROTO_ERR_UPLOAD_HASH_MISMATCH;
    }
  }
  std::string staged = data;
  const bool is_delta = file["is_delta"].asBool();
  if (is_delta) {
    FileVersion base;
    // A delta only makes sense against the version it was computed from, so the base must be a
    // living file at this same path.
    if (!base_version(&base) || base.path != key) {
      *reason = "no base version for the delta";
      return SPROTO_ERR_UPLOAD_NOBASE;
    }
    // The patched result goes to a new staging file, leaving both the delta and the stored base as
    // they are. If patching fails, that file is unlinked here because PutFile never gets to see
    // it.
    if (storage.NewStagingFile(&staged) != 0) return StorageError(-2, reason);
    DeltaFileReader patcher;
    patcher.setFile(ustring(data), ustring(storage.BlobPath(base)));
    patcher.pushCopyFile(ustring(staged));
    if (patcher.readFile() != 0) {
      (void)platform::Unlink(staged);
      *reason = "the delta does not apply";
      return SPROTO_ERR_UPLOAD_PATCH_FAILED;
    }
  }
  // A file received whole into an empty one was digested and synced as it
  // arrived; a patched or continued one is read again.
  Storage::StagedDigests known;
  const ReceivedDigests::File* digested = ctx.received != nullptr ? ctx.received->Find(staged) : nullptr;
  // The sizes must agree before the digest is reused: one taken over 400 bytes says nothing about
  // a file that has grown to 1000. Without a match, PutFile gets a null pointer in place of known
  // digests.
  const bool is_known = !is_delta && digested != nullptr && FileSize(staged) == static_cast<int64_t>(digested->size);
  if (is_known) {
    known.size = digested->size;
    known.md4 = digested->md4;
  }
  const int rc = storage.PutFile(view_id, key, staged, mtime, attributes, &v, md4, is_known ? &known : nullptr);
  if (rc == Storage::kHashMismatch) {
    *reason = "the contents are not the MD4 sent";
    // The same mismatch has two meanings. After a delta it points to the patching, for a whole
    // file to the transfer, and the client is given a different code for each.
    return is_delta ? SPROTO_ERR_UPLOAD_PATCH_FAILED : SPROTO_ERR_UPLOAD_HASH_MISMATCH;
  }
  if (rc != 0) return StorageError(rc, reason);
  ctx.server->counters().AddStoredBytes(v.size);
  DescribeItem(v, reply);
  (*reply)["file"]["refer"] = false;
  return 0;
}

// The token's state for this account, or null.
ResumeState* FindToken(ResumeTable& table, const ActionContext& ctx, const PObject& request) {
  // Call this with the table's mutex held, and do not use the returned pointer after releasing it.
  // An unknown token, another user's token and another view's token all give null, so the caller
  // cannot tell them apart.
  auto it = table.by_token.find(request["resume_token"].asString().str());
  if (it == table.by_token.end() || it->second.user != ctx.account->user ||
      it->second.view_id != request["view_id"].asUInt64()) {
    return nullptr;
  }
  return &it->second;
}

unsigned RemoveAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string key;
  // The root has an empty key and cannot be removed.
  if (!StorageKey(request["path"].asString().str(), &key) || key.empty()) {
    *reason = "bad path";
    return SPROTO_ERR_VIEW_INVALID_PATH;
  }
  FileVersion existing;
  const int found = storage.Latest(view_id, key, &existing);
  // The newest version of a path can itself be a tombstone, so a second removal is answered as
  // nothing there.
  if (found == Storage::kNoSuchPath || (found == 0 && existing.is_removed)) {
    *reason = "no such object";
    return SPROTO_ERR_REMOVE_NOFILE;
  }
  if (found != 0) return StorageError(found, reason);
  // Unlike an upload, a removal has no policy that overrides this. If the item is at sync id 9 and
  // the client knows 7, the newer change is kept.
  if (request["sync_id"].asUInt64() < existing.sync_id) {
    *reason = "changed on the server";
    return SPROTO_ERR_REMOVE_MODIFIED;
  }
  FileVersion gone;
  const int rc = storage.Remove(view_id, key, ctx.session, &gone);
  if (rc != 0) return StorageError(rc, reason);
  (*reply)["sync_id"] = gone.sync_id;
  (*reply)["max_id"] = gone.sync_id;
  (*reply)["path"] = ("/" + key).c_str();
  return 0;
}

unsigned RenameAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string from, to;
  if (!StorageKey(request["src_path"].asString().str(), &from) || from.empty() ||
      !StorageKey(request["dst_path"].asString().str(), &to) || to.empty()) {
    *reason = "bad path";
    return SPROTO_ERR_VIEW_INVALID_PATH;
  }
  FileVersion existing;
  const int found = storage.Latest(view_id, from, &existing);
  if (found == Storage::kNoSuchPath || (found == 0 && existing.is_removed)) {
    *reason = "no such object";
    return SPROTO_ERR_REMOVE_NOFILE;
  }
  if (found != 0) return StorageError(found, reason);
  // The stale check applies only when the client sends a sync id; a rename without one acts on
  // whatever is at the source path now.
  if (request.hasMember("sync_id") && request["sync_id"].asUInt64() < existing.sync_id) {
    *reason = "changed on the server";
    return SPROTO_ERR_REMOVE_MODIFIED;
  }
  FileVersion moved;
  // The destination is not looked at beforehand. A taken path, or a move of a folder into itself,
  // comes back from storage as an error code.
  const int rc = storage.Rename(view_id, from, to, ctx.session, &moved);
  if (rc != 0) return StorageError(rc, reason);
  DescribeItem(moved, reply);
  return 0;
}

}  // namespace

void RegisterWriteActions(NasServer* server) {
  // The callbacks that use the table each hold a shared pointer to it, so it lives as long as any
  // of them does.
  auto resumes = std::make_shared<ResumeTable>();
  NasServer* const srv = server;

  server->RegisterAction("upload", {true, [](const ActionContext& ctx, const PObject& request, PObject* reply,
                                             std::string* reason) {
                                      return Upload(ctx, request, reply, reason, nullptr);
                                    },
                                    true});
  server->RegisterAction("remove", {true, RemoveAction, true});
  server->RegisterAction("rename", {true, RenameAction, true});

  server->RegisterAction(
      "resume_get_token", {true, [resumes](const ActionContext& ctx, const PObject& request, PObject* reply,
                                           std::string* reason) -> unsigned {
                             ResumeState state;
                             state.user = ctx.account->user;
                             state.view_id = request["view_id"].asUInt64();
                             const std::string token = NewToken();
                             if (token.empty()) {
                               *reason = "no random source";
                               return SPROTO_ERR_INTERNAL;
                             }
                             // The file sits directly in the incoming folder because ReceivedPath
                             // accepts nothing else, and the body preparer hands this path back as
                             // the upload's data.
                             state.partial = ctx.server->storage().incoming_dir() + "/resume-" + token;
                             platform::FileHandle f;
                             // The empty file is created before the token enters the table, so no
                             // client is given a token whose file could not be made.
                             if (f.CreateExclusive(state.partial, 0600) != 0 || f.Close() != 0) {
                               *reason = "cannot keep data";
                               return SPROTO_ERR_INTERNAL;
                             }
                             std::lock_guard<std::mutex> lock(resumes->mu);
                             resumes->by_token[token] = state;
                             (*reply)["resume_token"] = token.c_str();
                             return 0u;
                           },
                           true});

  server->RegisterAction(
      "resume_get_status", {true, [resumes](const ActionContext& ctx, const PObject& request, PObject* reply,
                                            std::string* reason) -> unsigned {
                              std::lock_guard<std::mutex> lock(resumes->mu);
                              const ResumeState* state = FindToken(*resumes, ctx, request);
                              if (state == nullptr) {
                                *reason = "unknown resume token";
                                return SPROTO_ERR_RESUME_NOTOKEN;
                              }
                              // A file that cannot be read is reported as offset 0, which asks the
                              // client to start from the beginning.
                              const int64_t size = FileSize(state->partial);
                              (*reply)["file"]["offset"] = static_cast<uint64_t>(size < 0 ? 0 : size);
                              return 0u;
                            },
                            true});

  server->RegisterAction(
      "resume_upload", {true, [resumes](const ActionContext& ctx, const PObject& request, PObject* reply,
                                        std::string* reason) -> unsigned {
                          ResumeState state;
                          std::string token = request["resume_token"].asString().str();
                          {
                            std::lock_guard<std::mutex> lock(resumes->mu);
                            ResumeState* found = FindToken(*resumes, ctx, request);
                            std::string key;
                            if (found == nullptr || !StorageKey(request["path"].asString().str(), &key) ||
                                (!found->path.empty() && found->path != key)) {
                              *reason = "unknown resume token";
                              return SPROTO_ERR_RESUME_NOTOKEN;
                            }
                            // The first resumed upload ties the token to its path. This is written
                            // to the table entry itself, so it still holds for the next attempt if
                            // this one ends incomplete.
                            found->path = key;
                            // Upload works on a copy, with the mutex released, so a long transfer
                            // does not hold up other tokens and no pointer into the map outlives
                            // the lock. Progress is carried by the partial file, not by this copy.
                            state = *found;
                          }
                          const unsigned code = Upload(ctx, request, reply, reason, &state);
                          // Kept only while the data is still incomplete.
                          if (code == SPROTO_ERR_UPLOAD && *reason == "the data is incomplete") return code;
                          // Any other result, success or failure, ends the token: its file and
                          // entry both go, and a later try needs a new token.
                          std::lock_guard<std::mutex> lock(resumes->mu);
                          (void)platform::Unlink(state.partial);
                          resumes->by_token.erase(token);
                          return code;
                        },
                        true});

  // A resumed body's data is received straight into the token's file, at
  // its end, so what arrives before a cut is kept.
  server->SetBodyPreparer([resumes, srv](const std::string& action, const PObject& header,
                                         const Account& account) -> PObject {
    // Returning this empty object means that no target is prepared for the body. That is the
    // answer for other actions, for unknown tokens and for tokens of another user.
    PObject prepared;
    if (action != "resume_upload") return prepared;
    std::lock_guard<std::mutex> lock(resumes->mu);
    auto it = resumes->by_token.find(header["resume_token"].asString().str());
    if (it == resumes->by_token.end() || it->second.user != account.user) return prepared;
    const int64_t size = FileSize(it->second.partial);
    if (size < 0) return prepared;
    PObject::binary_type target;
    target.path = ustring(it->second.partial);
    // Writing starts at the current end of the file. With 600 bytes kept the offset is 600, the
    // same figure "resume_get_status" gives the client.
    target.offset = static_cast<uint64_t>(size);
    prepared["file"]["data"] = target;
    (void)srv;
    return prepared;
  });
}

}  // namespace nas
