#include "tools/nas-server/download-actions.h"

#include <openssl/rand.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/hex.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"
#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/sync-actions.h"

namespace nas {
namespace {

struct TokenBinding {
  bool bound = false;
  std::string session;
  uint64_t view_id = 0;
  std::string path;
  uint64_t sync_id = 0;
};

struct ResumeTokens {
  std::mutex mu;
  std::map<std::string, TokenBinding> tokens;  // guarded by mu
  std::deque<std::string> order;               // guarded by mu; oldest first
};

// Flips the bits of the byte in the middle of the file `path`. False when
// it cannot be read and written back.
bool FlipMiddleByte(const std::string& path) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size <= 0) return false;
  char byte = 0;
  f.seekg(size / 2);
  if (!f.get(byte)) return false;
  f.seekp(size / 2);
  f.put(static_cast<char>(~byte));
  return static_cast<bool>(f.flush());
}

// The patch from the blob of `base` to the blob of `target`, made with
// rdiff (no shell) through temporary names and kept; `corrupt`: with the
// byte in its middle flipped, kept under a name of its own. 0 and
// `*patch`, or -1.
int RdiffPatch(NasServer& server, const FileVersion& base, const FileVersion& target, bool corrupt,
               std::string* patch) {
  Storage& storage = server.storage();
  const std::string dir = server.data_dir() + "/deltas";
  if (const int made = platform::MakeDir(dir); made != 0 && made != -EEXIST) return -1;
  const std::string name = std::to_string(base.blob_id) + "-" + std::to_string(target.blob_id);
  *patch = dir + "/" + name + (corrupt ? ".corrupt.delta" : ".delta");
  platform::NodeInfo existing;
  if (platform::StatNoFollow(*patch, &existing) == 0) return 0;
  std::string signature, staged;
  if (storage.NewStagingFile(&signature) != 0) return -1;
  if (storage.NewStagingFile(&staged) != 0) {
    (void)platform::Unlink(signature);
    return -1;
  }
  platform::ProgramResult r;
  const bool ok =
      platform::RunProgram({"rdiff", "signature", storage.BlobPath(base), signature, "--force"}, "", &r) == 0 &&
      r.exit_code == 0 &&
      platform::RunProgram({"rdiff", "delta", signature, storage.BlobPath(target), staged, "--force"}, "", &r) == 0 &&
      r.exit_code == 0 && (!corrupt || FlipMiddleByte(staged)) && platform::RenameReplace(staged, *patch) == 0;
  (void)platform::Unlink(signature);
  if (!ok) (void)platform::Unlink(staged);
  return ok ? 0 : -1;
}

unsigned DownloadAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason,
                        const std::string& action) {
  NasServer& server = *ctx.server;
  Storage& storage = server.storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string key;
  if (!SyncKey(request["path"].asString().str(), &key) || key.empty()) {
    *reason = "bad path";
    return SPROTO_ERR_VIEW_INVALID_PATH;
  }
  FileVersion newest;
  const int rc = storage.Latest(view_id, key, &newest);
  if (rc == Storage::kNoSuchPath || (rc == 0 && newest.is_removed)) {
    *reason = "no such file";
    return SPROTO_ERR_DOWNLOAD_NOFILE;
  }
  if (rc != 0) {
    *reason = "storage failure";
    return SPROTO_ERR_INTERNAL;
  }
  const uint64_t held = request["sync_id"].asUInt64();
  if (held == newest.sync_id) {
    (*reply)["sync_id"] = newest.sync_id;
    return 0;
  }
  (*reply)["sync_id"] = newest.sync_id;
  (*reply)["max_id"] = newest.max_id;
  (*reply)["path"] = request["path"].asString();
  (*reply)["file_type"] = newest.file_type;
  if (request.hasMember("mtime")) (*reply)["mtime"]["mtime"] = newest.mtime;
  if (!request.hasMember("file") || newest.is_dir()) return 0;

  PObject& file = (*reply)["file"];
  file["size"] = newest.size;
  // The engine verifies what it receives by MD4.
  file["hash"] = newest.content_hash();
  const uint64_t offset = request["file"]["offset"].asUInt64();
  if (offset > newest.size) {
    *reason = "offset past the end";
    return SPROTO_ERR_ERR;
  }
  FileVersion base;
  std::string patch;
  if (offset == 0 && held != 0 && server.CurrentFaults().download_delta != "off" &&
      storage.FindBySyncId(held, &base) == 0 && base.view_id == view_id && base.path == key && !base.is_removed &&
      base.file_type == "file" &&
      RdiffPatch(server, base, newest, server.CurrentFaults().download_delta == "corrupt", &patch) == 0) {
    platform::NodeInfo info;
    if (platform::StatNoFollow(patch, &info) == 0) {
      PObject::binary_type data;
      data.path = patch;
      data.length = info.size_bytes;
      file["is_delta"] = true;
      file["data"] = data;
      server.counters().AddFileBytes(action, info.size_bytes);
      return 0;
    }
  }
  PObject::binary_type data;
  data.path = storage.BlobPath(newest);
  data.offset = offset;
  data.length = newest.size - offset;
  if (const int64_t made_up = server.CurrentFaults().download_bytes; made_up >= 0) {
    data.path = FaultFileOf(server.data_dir(), static_cast<uint64_t>(made_up));
    data.offset = 0;
    data.length = static_cast<uint64_t>(made_up);
  }
  file["is_delta"] = false;
  file["data"] = data;
  server.counters().AddFileBytes(action, data.length);
  return 0;
}

// The version `sync_id` names in view `view_id`, or false with the reply's
// code and reason set.
bool VersionOfView(Storage& storage, uint64_t view_id, uint64_t sync_id, FileVersion* out, unsigned* code,
                   std::string* reason) {
  if (sync_id != 0 && storage.FindBySyncId(sync_id, out) == 0 && out->view_id == view_id && !out->is_removed) {
    return true;
  }
  *code = SPROTO_ERR_DOWNLOAD_NOFILE;
  *reason = "no such version";
  return false;
}

// The contents of `v` as a streamed binary, counted for `action` (the
// fault plan's download_bytes sends made-up bytes of that length instead).
PObject::binary_type Contents(NasServer& server, const FileVersion& v, const std::string& action) {
  PObject::binary_type data;
  data.path = server.storage().BlobPath(v);
  data.offset = 0;
  data.length = v.size;
  if (const int64_t made_up = server.CurrentFaults().download_bytes; made_up >= 0) {
    data.path = FaultFileOf(server.data_dir(), static_cast<uint64_t>(made_up));
    data.length = static_cast<uint64_t>(made_up);
  }
  server.counters().AddFileBytes(action, data.length);
  return data;
}

// The mode state.conf records for the version's path, as "unix_perm"
// {"mode"} in the access layout; nothing where it records none (the store's
// own mode of an upload is the NAS's default, no mode of the user's).
void RecordedMode(NasServer& server, const FileVersion& v, PObject* reply) {
  const StateFile state = CurrentState(server);
  const PathState* recorded = state.Path("/" + v.path);
  if (recorded == nullptr || !recorded->mode) return;
  (*reply)["unix_perm"]["mode"] = static_cast<uint64_t>(*recorded->mode);
}

// The GUI's download of one stored version: "target_node_id" and
// "target_sync_id" name it; the whole contents, never a patch.
unsigned DownloadVersionAction(const ActionContext& ctx, const PObject& request, PObject* reply,
                               std::string* reason) {
  NasServer& server = *ctx.server;
  const uint64_t view_id = request["view_id"].asUInt64();
  FileVersion v;
  unsigned code = 0;
  if (!VersionOfView(server.storage(), view_id, request["target_sync_id"].asUInt64(), &v, &code, reason)) return code;
  if (v.is_dir()) {
    *reason = "not a file";
    return SPROTO_ERR_DOWNLOAD_NOFILE;
  }
  (*reply)["sync_id"] = v.sync_id;
  (*reply)["file_type"] = v.file_type;
  (*reply)["path"] = ("/" + v.path).c_str();
  if (request.hasMember("mtime")) (*reply)["mtime"]["mtime"] = v.mtime;
  RecordedMode(server, v, reply);
  (*reply)["data"]["file"] = Contents(server, v, "download");
  return 0;
}

// "restore" (command 24): the state "sync_id" names of node "node_id" (a
// file's node id is one of its versions' sync ids, a made folder's its own
// sync id): "file_type", "mtime" {"mtime"} and, for a file, "data" {"file"}.
unsigned RestoreAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  NasServer& server = *ctx.server;
  const uint64_t view_id = request["view_id"].asUInt64();
  FileVersion v;
  unsigned code = 0;
  const uint64_t sync_id = request["sync_id"].asUInt64();
  if (!VersionOfView(server.storage(), view_id, sync_id != 0 ? sync_id : request["node_id"].asUInt64(), &v, &code,
                     reason)) {
    return code;
  }
  (*reply)["file_type"] = v.file_type;
  (*reply)["mtime"]["mtime"] = v.mtime;
  RecordedMode(server, v, reply);
  if (v.file_type == "file") (*reply)["data"]["file"] = Contents(server, v, "restore");
  return 0;
}

std::string NewToken() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  return larkspan::ToHex(b, sizeof b);
}

}  // namespace

void RegisterDownloadActions(NasServer* server) {
  auto tokens = std::make_shared<ResumeTokens>();
  server->RegisterAction("download", {true,
                                      [](const ActionContext& ctx, const PObject& request, PObject* reply,
                                         std::string* reason) {
                                        if (request.hasMember("target_sync_id")) {
                                          return DownloadVersionAction(ctx, request, reply, reason);
                                        }
                                        return DownloadAction(ctx, request, reply, reason, "download");
                                      },
                                      true});
  server->RegisterAction("restore", {true, RestoreAction, true});
  // One token serves an upload or a download: the upload's action (when
  // registered) makes it, and the download's table learns it too.
  const Action* upload_token = server->FindAction("resume_get_token");
  Action previous = upload_token != nullptr ? *upload_token : Action();
  Action token_action;
  token_action.uses_view = previous.uses_view;
  token_action.run = [tokens, previous](const ActionContext& ctx, const PObject& request, PObject* reply,
                                        std::string* reason) -> unsigned {
    std::string token;
    if (previous.run) {
      const unsigned rc = previous.run(ctx, request, reply, reason);
      if (rc != 0) return rc;
      token = (*reply)["resume_token"].asString().str();
    } else {
      token = NewToken();
      (*reply)["resume_token"] = token;
    }
    if (token.empty()) {
      *reason = "no random source";
      return SPROTO_ERR_INTERNAL;
    }
    std::lock_guard<std::mutex> lock(tokens->mu);
    tokens->tokens[token] = TokenBinding();
    tokens->order.push_back(token);
    while (tokens->order.size() > kMaxResumeTokens) {
      tokens->tokens.erase(tokens->order.front());
      tokens->order.pop_front();
    }
    return 0u;
  };
  server->RegisterAction("resume_get_token", token_action);
  server->RegisterAction(
      "resume_download",
      {true,
       [tokens](const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) -> unsigned {
         std::string key;
         if (!SyncKey(request["path"].asString().str(), &key) || key.empty()) {
           *reason = "bad path";
           return SPROTO_ERR_VIEW_INVALID_PATH;
         }
         const uint64_t view_id = request["view_id"].asUInt64();
         FileVersion newest;
         const int rc = ctx.server->storage().Latest(view_id, key, &newest);
         {
           std::lock_guard<std::mutex> lock(tokens->mu);
           auto it = tokens->tokens.find(request["resume_token"].asString().str());
           if (it == tokens->tokens.end()) {
             *reason = "unknown resume token";
             return SPROTO_ERR_RESUME_NOTOKEN;
           }
           TokenBinding& b = it->second;
           if (!b.bound && rc == 0) {
             b = {true, ctx.session, view_id, key, newest.sync_id};
           } else if (b.session != ctx.session || b.view_id != view_id || b.path != key ||
                      rc != 0 || b.sync_id != newest.sync_id) {
             *reason = "stale resume token";
             return SPROTO_ERR_RESUME_NOTOKEN;
           }
         }
         return DownloadAction(ctx, request, reply, reason, "resume_download");
       },
       true});
}

}  // namespace nas
