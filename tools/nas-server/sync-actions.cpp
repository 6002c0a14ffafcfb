#include "tools/nas-server/sync-actions.h"

#include <algorithm>
#include <vector>

#include "tools/nas-server/change-actions.h"
#include "tools/nas-server/nas-server.h"

namespace nas {
namespace {

// Names a hostile server could send, for clients that must refuse them.
const char* const kBadNames[] = {"..", "/etc/passwd", "a/b"};
const char* const kBadRecordPaths[] = {"/../escape", "//etc/passwd", "/a/../../escape"};
// "rename"."opt" of a record: an absolute path, and one leaving the folder.
const char* const kBadRenameSources[] = {"//etc/passwd", "C:/Windows/win.ini", "/../outside"};

std::string ClientPath(const std::string& key) { return "/" + key; }

// `key` relative to the folder `folder` ("" the root): "/" for the folder
// itself, else "/" and the rest.
std::string RelativePath(const std::string& folder, const std::string& key) {
  if (key == folder) return "/";
  return "/" + (folder.empty() ? key : key.substr(folder.size() + 1));
}

bool AtOrBelow(const std::string& folder, const std::string& key) {
  return folder.empty() || key == folder || key.compare(0, folder.size() + 1, folder + "/") == 0;
}

std::string Parent(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

PObject SuperNodeOf(const StateFile& state, const std::string& key) {
  PObject::array_type nodes;
  for (const auto& [path, entry] : state.SuperNodes(ClientPath(key))) {
    PObject n;
    n["quillmar_acl"] = entry.acl.value_or("");
    n["unix_mode"] = static_cast<uint64_t>(entry.mode.value_or(ItemAttributes::kDefaultMode));
    n["uid"] = static_cast<uint64_t>(entry.uid.value_or(0));
    n["gid"] = static_cast<uint64_t>(entry.gid.value_or(0));
    nodes.push_back(n);
  }
  PObject super_node;
  super_node["node_list"] = nodes;
  return super_node;
}

// A node of "list" and "query_node".
PObject NodeOf(const StateFile& state, const FileVersion& v, const std::string& name, const std::string& path) {
  const ItemAttributes a = EffectiveAttributes(state, v);
  PObject n;
  n["path"] = path;
  n["name"] = name;
  n["file_type"] = v.file_type;
  n["is_dir"] = v.is_dir();
  n["file_hash"] = v.content_hash();
  n["file_size"] = v.size;
  n["sync_id"] = v.sync_id;
  n["max_id"] = v.max_id;
  n["mtime"] = v.mtime;
  n["exec_bit"] = static_cast<uint64_t>((a.mode & 0x100) != 0 ? 1 : 0);
  n["unix_perm_uid"] = static_cast<uint64_t>(a.uid);
  n["unix_perm_gid"] = static_cast<uint64_t>(a.gid);
  n["unix_perm_mode"] = static_cast<uint64_t>(a.mode);
  n["mac_attribute_size"] = uint64_t{0};
  n["mac_attribute_hash"] = "";
  n["quil_acl"] = a.acl;
  n["quil_acl_hash"] = a.acl_hash;
  n["share_priv_hash"] = a.share.hash;
  n["share_priv_deny_list"] = a.share.deny_list;
  n["share_priv_ro_list"] = a.share.ro_list;
  n["share_priv_rw_list"] = a.share.rw_list;
  n["share_priv_disabled"] = static_cast<uint64_t>(a.share.disabled ? 1 : 0);
  return n;
}

// The view's root, which the store keeps no version of.
FileVersion RootFolder(Storage& storage, uint64_t view_id) {
  FileVersion root;
  root.view_id = view_id;
  root.file_type = "dir";
  (void)storage.MaxId(view_id, "", &root.max_id);
  return root;
}

// A change record of "pull_event".
PObject RecordOf(const StateFile& state, const FileVersion& v, const std::string& path) {
  const ItemAttributes a = EffectiveAttributes(state, v);
  PObject r;
  r["path"] = path;
  r["is_removed"] = v.is_removed;
  r["sync_id"] = v.sync_id;
  r["max_id"] = v.max_id;
  r["file_type"] = v.file_type;
  r["is_dir"] = v.is_dir();
  r["file"]["hash"] = v.content_hash();
  r["file"]["size"] = v.size;
  r["mtime"]["mtime"] = v.mtime;
  r["exec_bit"]["exec_bit"] = static_cast<uint64_t>((a.mode & 0x100) != 0 ? 1 : 0);
  r["unix_perm"]["uid"] = static_cast<uint64_t>(a.uid);
  r["unix_perm"]["gid"] = static_cast<uint64_t>(a.gid);
  r["unix_perm"]["mode"] = static_cast<uint64_t>(a.mode);
  r["quillmar_acl"]["acl"] = a.acl;
  r["quillmar_acl"]["hash"] = a.acl_hash;
  r["share_priv"]["disabled"] = static_cast<uint64_t>(a.share.disabled ? 1 : 0);
  r["share_priv"]["deny_list"] = a.share.deny_list;
  r["share_priv"]["ro_list"] = a.share.ro_list;
  r["share_priv"]["rw_list"] = a.share.rw_list;
  r["share_priv"]["hash"] = a.share.hash;
  if (!a.session.empty()) r["committer"]["session_id"] = a.session;
  return r;
}

// The record of the newest version `v` of a path inside `folder`: a moved
// item names where it came from when that was inside the folder too (a
// move in from outside is a plain addition there).
PObject PulledRecordOf(const StateFile& state, const FileVersion& v, const std::string& folder) {
  PObject r = RecordOf(state, v, RelativePath(folder, v.path));
  if (!v.is_removed && !v.moved_from.empty() && AtOrBelow(folder, v.moved_from) && v.moved_from != folder) {
    r["rename"]["opt"] = RelativePath(folder, v.moved_from);
  }
  return r;
}

// The request's folder: 0 and `*key`, or the error to answer.
unsigned FolderOf(const PObject& request, std::string* key, std::string* reason) {
  if (SyncKey(request["path"].asString().str(), key)) return 0;
  *reason = "bad path";
  return SPROTO_ERR_VIEW_INVALID_PATH;
}

// The live item at `key` ("" the root) into `*v`: 0, or the error to answer.
unsigned LiveItem(Storage& storage, uint64_t view_id, const std::string& key, FileVersion* v, std::string* reason) {
  if (key.empty()) {
    *v = RootFolder(storage, view_id);
    return 0;
  }
  const int rc = storage.Latest(view_id, key, v);
  if (rc == 0 && !v->is_removed) return 0;
  if (rc == 0 || rc == Storage::kNoSuchPath) {
    *reason = "no such path";
    return SPROTO_ERR_INTERNAL_PATH_NOT_FOUND;
  }
  *reason = "storage failure";
  return SPROTO_ERR_INTERNAL;
}

// The folder a listing asks for: its "path", or without one its "node_id"
// (the sync id of a version of the folder; 0 the view's root). 0 and
// `*key`, or the error to answer.
unsigned ListedFolder(Storage& storage, uint64_t view_id, const PObject& request, std::string* key,
                      std::string* reason) {
  if (request.hasMember("path") || !request.hasMember("node_id")) return FolderOf(request, key, reason);
  const uint64_t node_id = request["node_id"].asUInt64();
  key->clear();
  if (node_id == 0) return 0;
  FileVersion v;
  const int rc = storage.FindBySyncId(node_id, &v);
  if (rc == Storage::kNoSuchPath || (rc == 0 && (v.view_id != view_id || v.is_removed))) {
    *reason = "no such node";
    return SPROTO_ERR_INTERNAL_PATH_NOT_FOUND;
  }
  if (rc != 0) {
    *reason = "storage failure";
    return SPROTO_ERR_INTERNAL;
  }
  *key = v.path;
  return 0;
}

unsigned QueryNodeAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string key;
  if (unsigned code = FolderOf(request, &key, reason); code != 0) return code;
  const StateFile state = CurrentState(*ctx.server);
  const bool node_info = !request.hasMember("get_node_info") || request["get_node_info"].asBool();
  if (node_info) {
    FileVersion v;
    if (unsigned code = LiveItem(storage, view_id, key, &v, reason); code != 0) return code;
    (*reply)["node"] = NodeOf(state, v, key.empty() ? "" : key.substr(key.rfind('/') + 1), request["path"].asString().str());
  }
  if (request["get_super_node"].asBool()) (*reply)["super_node"] = SuperNodeOf(state, key);
  return 0;
}

unsigned MaxSyncIdAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  std::string key;
  if (unsigned code = FolderOf(request, &key, reason); code != 0) return code;
  uint64_t max_id = 0;
  if (ctx.server->storage().MaxId(request["view_id"].asUInt64(), key, &max_id) != 0) {
    *reason = "storage failure";
    return SPROTO_ERR_INTERNAL;
  }
  (*reply)["max_sync_id"] = max_id;
  return 0;
}

}  // namespace

PObject::array_type ProfileRecords(NasServer& server, const std::vector<std::string>& names, bool with_files) {
  PObject::array_type list;
  for (const std::string& name : names) {
    const std::string path = server.data_dir() + "/profiles/" + name;
    uint64_t size = 0;
    std::string hash;
    if (DigestOfFile(path, "md5", &hash, &size) != 0) continue;
    PObject p;
    p["hash"] = hash;
    if (with_files) {
      PObject::binary_type file;
      file.path = path;
      file.length = size;
      p["file"] = file;
    }
    list.push_back(p);
  }
  return list;
}

namespace {


unsigned PullEventAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  NasServer& server = *ctx.server;
  Storage& storage = server.storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string folder;
  if (unsigned code = FolderOf(request, &folder, reason); code != 0) return code;
  const uint64_t since = request["sync_id"].asUInt64();
  const bool recursive = !request.hasMember("recursive") || request["recursive"].asBool();
  const FaultPlan faults = server.CurrentFaults();
  const size_t page = faults.pull_page_size;
  const StateFile state = CurrentState(server);

  PObject::array_type events;
  uint64_t next = since;
  // The log is read in slices; a version superseded by a newer one of its
  // path is left out, so each path comes once, at its newest.
  const size_t slice = std::max<size_t>(page * 2, 64);
  bool full = false;
  while (!full) {
    std::vector<FileVersion> versions;
    uint64_t scanned_to = next;
    if (storage.NewestChangesSince(view_id, next, slice, &versions, &scanned_to) != 0) {
      *reason = "storage failure";
      return SPROTO_ERR_INTERNAL;
    }
    const bool at_end = scanned_to == next;
    for (const FileVersion& v : versions) {
      next = v.sync_id;
      if (!AtOrBelow(folder, v.path)) continue;
      if (!recursive && v.path != folder && Parent(v.path) != folder) continue;
      events.push_back(PulledRecordOf(state, v, folder));
      if (events.size() >= page) {
        full = true;
        break;
      }
    }
    if (!full) next = scanned_to;
    if (at_end) break;
  }
  if (auto bad = faults.bad_paths.find("pull_event"); bad != faults.bad_paths.end() && bad->second) {
    for (const char* path : kBadRecordPaths) {
      FileVersion v;
      v.sync_id = next;
      v.max_id = next;
      events.push_back(RecordOf(state, v, path));
    }
    // A removal that leaves the folder, and moves from outside it.
    FileVersion gone;
    gone.sync_id = next;
    gone.max_id = next;
    gone.is_removed = true;
    events.push_back(RecordOf(state, gone, kBadRecordPaths[0]));
    for (const char* from : kBadRenameSources) {
      FileVersion moved;
      moved.sync_id = next;
      moved.max_id = next;
      PObject r = RecordOf(state, moved, "/moved-in.txt");
      r["rename"]["opt"] = from;
      events.push_back(r);
    }
  }
  if (faults.working_folder_records) {
    FileVersion planted;
    planted.sync_id = next;
    planted.max_id = next;
    planted.file_type = "file";
    planted.size = 5;
    events.push_back(RecordOf(state, planted, "/.QuillmarWorkingDirectory/planted.txt"));
    FileVersion folder;
    folder.sync_id = next;
    folder.max_id = next;
    folder.file_type = "dir";
    events.push_back(RecordOf(state, folder, "/.QuillmarWorkingDirectory/#QuilRecycle/planted-folder"));
    for (const char* path : {"/.QuillmarWorkingDirectory/#QuilRecycle", "/.QuillmarWorkingDirectory"}) {
      FileVersion gone;
      gone.sync_id = next;
      gone.max_id = next;
      gone.file_type = "dir";
      gone.is_removed = true;
      events.push_back(RecordOf(state, gone, path));
    }
  }
  if (faults.announce_size >= 0) {
    for (PObject& record : events) {
      if (record["file_type"].asString() == ustring("file")) {
        record["file"]["size"] = static_cast<uint64_t>(faults.announce_size);
      }
    }
  }
  (*reply)["event_list"] = events;
  (*reply)["next_sync_id"] = next;
  const UserState user = state.User(ctx.account->user);
  (*reply)["is_admin"] = user.is_admin;
  (*reply)["uid"] = static_cast<uint64_t>(ctx.account->uid);
  PObject::array_type groups;
  for (uint64_t g : user.groups.empty() ? std::vector<uint64_t>{kUsersGroupId} : user.groups) groups.push_back(PObject(g));
  (*reply)["group"] = groups;
  (*reply)["super_node"] = SuperNodeOf(state, folder);
  (*reply)["profile_list"] = ProfileRecords(server, user.profiles, false);
  (*reply)["on_write_profile_list"] = ProfileRecords(server, user.on_write_profiles, false);
  return 0;
}

unsigned GetProfileAction(const ActionContext& ctx, const PObject&, PObject* reply, std::string*) {
  const UserState user = CurrentState(*ctx.server).User(ctx.account->user);
  (*reply)["profile_list"] = ProfileRecords(*ctx.server, user.profiles, true);
  (*reply)["on_write_profile_list"] = ProfileRecords(*ctx.server, user.on_write_profiles, true);
  return 0;
}

}  // namespace

bool SyncKey(const std::string& client_path, std::string* key) {
  std::string p = client_path;
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  while (!p.empty() && p.back() == '/') p.pop_back();
  *key = p;
  return p.empty() || Storage::IsCleanPath(p);
}

StateFile CurrentState(NasServer& server) {
  StateFile state;
  std::string error;
  (void)state.Load(server.data_dir() + "/state.conf", &error);
  return state;
}

ItemAttributes EffectiveAttributes(const StateFile& state, const FileVersion& v) {
  ItemAttributes a = v.attributes;
  if (const PathState* p = state.Path(ClientPath(v.path))) {
    if (p->uid) a.uid = *p->uid;
    if (p->gid) a.gid = *p->gid;
    if (p->mode) a.mode = *p->mode;
    if (p->acl) a.acl = *p->acl;
  }
  return a;
}

bool IsEngineListing(const PObject& request) {
  return request.hasMember("merge_local") && !request["merge_local"].asBool() && !request.hasMember("search_criteria") &&
         !request["list_activity"].asBool();
}

unsigned EngineListAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string folder;
  if (unsigned code = ListedFolder(storage, view_id, request, &folder, reason); code != 0) return code;
  FileVersion self;
  if (unsigned code = LiveItem(storage, view_id, folder, &self, reason); code != 0) return code;
  const StateFile state = CurrentState(*ctx.server);
  PObject::array_type nodes;
  if (!self.is_dir()) {
    nodes.push_back(NodeOf(state, self, "", ClientPath(folder)));
  } else {
    std::vector<FileVersion> below;
    if (storage.ListLatest(view_id, folder, false, &below) != 0) {
      *reason = "storage failure";
      return SPROTO_ERR_INTERNAL;
    }
    for (const FileVersion& v : below) {
      if (v.path == folder || Parent(v.path) != folder) continue;
      const std::string name = v.path.substr(folder.empty() ? 0 : folder.size() + 1);
      nodes.push_back(NodeOf(state, v, name, ClientPath(v.path)));
    }
  }
  const FaultPlan faults = ctx.server->CurrentFaults();
  if (auto bad = faults.bad_paths.find("list"); bad != faults.bad_paths.end() && bad->second) {
    for (const char* name : kBadNames) {
      FileVersion v;
      nodes.push_back(NodeOf(state, v, name, ClientPath(folder.empty() ? name : folder + "/" + name)));
    }
  }
  (*reply)["node_list"] = nodes;
  return 0;
}

void RegisterSyncActions(NasServer* server) {
  server->RegisterAction("query_node", {true, QueryNodeAction, true});
  server->RegisterAction("get_max_sync_id", {true, MaxSyncIdAction, true});
  server->RegisterAction("pull_event", {true, PullEventAction, true});
  server->RegisterAction("get_profile", {true, GetProfileAction});
}

}  // namespace nas
