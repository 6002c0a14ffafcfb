#include "tools/nas-server/request-actions.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "lib/protocol/named-digest.h"
#include "lib/protocol/proto-common.h"
#include "tools/nas-server/change-actions.h"
#include "tools/nas-server/sync-actions.h"
#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/sync-actions.h"

namespace nas {

bool StorageKey(const std::string& client_path, std::string* key) {
  std::string p = client_path;
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  while (!p.empty() && p.back() == '/') p.pop_back();
  *key = p;
  return p.empty() || Storage::IsCleanPath(p);
}

ItemAttributes OwnAttributes(const ActionContext& ctx) {
  ItemAttributes a;
  a.uid = ctx.account->uid;
  a.gid = static_cast<uint32_t>(kUsersGroupId);
  a.session = ctx.session;
  return a;
}

namespace {

constexpr uint32_t kStandInPort = 5001;

// The key under which the storage keeps what a session registered: the
// SHA-256 of its token, so that nas.db never holds a token that still
// signs in. "" when the digest cannot be made.
std::string RegistrationHolder(const std::string& session) {
  std::unique_ptr<NamedDigest> digest = NamedDigest::Create("sha256");
  if (!digest) return {};
  digest->Update(session.data(), session.size());
  return digest->HexDigest();
}

struct Entry {
  std::string name;
  bool is_dir = false;
  uint64_t node_id = 0;
  FileVersion latest;        // files only
  uint32_t folder_mtime = 0;  // a made folder's time; 0: none known
};

// The direct children of `folder` ("" = root), or false when the folder is
// unknown. Folders appear made explicitly or as parents of stored files.
// With `stored_until` (0: now) the folder as it stood at that moment.
bool Children(Storage& storage, uint64_t view_id, const std::string& folder, std::vector<Entry>* out,
              unsigned* code, std::string* reason, uint64_t stored_until = 0) {
  std::vector<FileVersion> files;
  std::vector<std::pair<uint64_t, std::string>> folders;
  if (storage.ListTree(view_id, &files, &folders, stored_until) != 0) {
    *code = SPROTO_ERR_INTERNAL;
    *reason = "storage failure";
    return false;
  }
  const std::string prefix = folder.empty() ? "" : folder + "/";
  bool exists = folder.empty();
  std::map<std::string, Entry> children;
  std::map<std::string, uint64_t> folder_ids;
  for (const auto& f : folders) folder_ids[f.second] = f.first;
  auto add_dir = [&](const std::string& name) {
    Entry& e = children[name];
    e.name = name;
    e.is_dir = true;
    auto it = folder_ids.find(prefix + name);
    if (e.node_id == 0) e.node_id = it != folder_ids.end() ? it->second : 0;
  };
  for (const auto& f : folders) {
    if (f.second == folder) exists = true;
    if (f.second.compare(0, prefix.size(), prefix) != 0 || f.second.size() <= prefix.size()) continue;
    exists = true;
    const std::string rest = f.second.substr(prefix.size());
    const std::string name = rest.substr(0, rest.find('/'));
    add_dir(name);
    // A child made as a folder of its own has the time it was made with.
    FileVersion made;
    if (rest.find('/') == std::string::npos && storage.FindBySyncId(f.first, &made) == 0 && made.is_dir()) {
      children[name].folder_mtime = made.mtime;
    }
  }
  for (const FileVersion& v : files) {
    if (v.path == folder) {
      *code = SPROTO_ERR_VIEW_INVALID_PATH;
      *reason = "not a folder";
      return false;
    }
    if (v.path.compare(0, prefix.size(), prefix) != 0) continue;
    exists = true;
    const std::string rest = v.path.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      add_dir(rest.substr(0, slash));
      continue;
    }
    Entry& e = children[rest];
    e.name = rest;
    e.is_dir = false;
    e.node_id = v.sync_id;
    e.latest = v;
  }
  if (!exists) {
    // A folder the view holds now that did not exist yet at the moment
    // asked for lists as empty, as the explorer's timeline expects of a
    // server: it shows such a folder as missing then.
    std::vector<Entry> now;
    if (stored_until != 0 && Children(storage, view_id, folder, &now, code, reason, 0)) {
      out->clear();
      return true;
    }
    *code = SPROTO_ERR_VIEW_INVALID_PATH;
    *reason = "no such folder";
    return false;
  }
  out->clear();
  for (auto& c : children) out->push_back(c.second);
  return true;
}

// The end of the local calendar day that holds `t` (seconds since 1970):
// the next local midnight. The explorer's date ranges send the local
// midnight at the start of their last day as the upper bound, so a file
// of that day matches up to its end.
uint64_t EndOfLocalDay(uint64_t t) {
  const time_t at = static_cast<time_t>(t);
  struct tm day {};
  if (localtime_r(&at, &day) == nullptr) return t;
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_mday += 1;
  day.tm_isdst = -1;  // the next day's own offset (23- and 25-hour days)
  const time_t next = mktime(&day);
  return next > at ? static_cast<uint64_t>(next) : t;
}

bool Matches(const Entry& e, const PObject& criteria, bool list_removed) {
  if (e.latest.is_removed && !list_removed) return false;
  const std::string type = criteria["file_type"].asString().str();
  if (type == "folder" && !e.is_dir) return false;
  if (type == "file" && e.is_dir) return false;
  const std::string keyword = criteria["keyword"].asString().str();
  if (!keyword.empty() && e.name.find(keyword) == std::string::npos) return false;
  if (!e.is_dir) {
    const uint64_t size_low = criteria["version_file_size_lower_bound"].asUInt64();
    const uint64_t size_high = criteria["version_file_size_upper_bound"].asUInt64();
    const uint64_t mtime_low = criteria["version_mtime_lower_bound"].asUInt64();
    const uint64_t mtime_high = criteria["version_mtime_upper_bound"].asUInt64();
    // A bound of 0 is no bound.
    if (size_low != 0 && e.latest.size < size_low) return false;
    if (size_high != 0 && e.latest.size > size_high) return false;
    if (mtime_low != 0 && e.latest.mtime < mtime_low) return false;
    if (mtime_high != 0 && e.latest.mtime >= EndOfLocalDay(mtime_high)) return false;
  }
  return true;
}

// The explorer's sort: by "name" (folders first, then files, each by the
// name's bytes: the client orders each page by its language), "v_file_size"
// (also "size"), "file_type" (folders before files) or "mtime", in the
// listing's order where equal; "desc" (any case) reverses, save that folders
// stay first by name. An unknown key keeps the name order.
void SortHits(const std::string& sort_by, std::string direction, std::vector<const Entry*>* hits) {
  for (char& c : direction) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::function<bool(const Entry*, const Entry*)> less;
  if (sort_by == "name") {
    const bool down = direction == "desc";
    std::stable_sort(hits->begin(), hits->end(), [down](const Entry* a, const Entry* b) {
      if (a->is_dir != b->is_dir) return a->is_dir;
      return down ? b->name < a->name : a->name < b->name;
    });
    return;
  } else if (sort_by == "v_file_size" || sort_by == "size") {
    less = [](const Entry* a, const Entry* b) { return a->latest.size < b->latest.size; };
  } else if (sort_by == "file_type") {
    less = [](const Entry* a, const Entry* b) { return a->is_dir && !b->is_dir; };
  } else if (sort_by == "mtime") {
    less = [](const Entry* a, const Entry* b) { return a->latest.mtime < b->latest.mtime; };
  }
  if (less) std::stable_sort(hits->begin(), hits->end(), less);
  if (direction == "desc") std::reverse(hits->begin(), hits->end());
}

PObject NodeElement(const Entry& e) {
  PObject n;
  n["node_id"] = e.node_id;
  n["name"] = e.name.c_str();
  n["is_dir"] = e.is_dir;
  if (!e.is_dir) {
    n["sync_id"] = e.latest.sync_id;
    n["file_size"] = e.latest.size;
    n["mtime"] = e.latest.mtime;
    n["file_hash"] = e.latest.content_hash().c_str();
    n["is_removed"] = uint64_t{e.latest.is_removed ? 1u : 0u};
  } else if (e.folder_mtime != 0) {
    n["mtime"] = static_cast<uint64_t>(e.folder_mtime);
  }
  return n;
}

// The path a request names: "path", or "node_id" looked up among the
// files and made folders.
bool RequestPath(Storage& storage, const PObject& request, std::string* key, unsigned* code, std::string* reason) {
  if (request.hasMember("path")) {
    if (StorageKey(request["path"].asString().str(), key)) return true;
    *code = SPROTO_ERR_VIEW_INVALID_PATH;
    *reason = "bad path";
    return false;
  }
  const uint64_t node_id = request["node_id"].asUInt64();
  if (node_id == 0) {
    key->clear();
    return true;
  }
  std::vector<FileVersion> files;
  std::vector<std::pair<uint64_t, std::string>> folders;
  if (storage.ListTree(request["view_id"].asUInt64(), &files, &folders) == 0) {
    for (const auto& f : folders) {
      if (f.first == node_id) {
        *key = f.second;
        return true;
      }
    }
    // Any version's sync id names its file.
    for (const FileVersion& latest : files) {
      std::vector<FileVersion> versions;
      if (storage.ListVersions(request["view_id"].asUInt64(), latest.path, &versions) != 0) break;
      for (const FileVersion& v : versions) {
        if (v.sync_id == node_id) {
          *key = v.path;
          return true;
        }
      }
    }
  }
  *code = SPROTO_ERR_VIEW_INVALID_PATH;
  *reason = "no such node";
  return false;
}

// The GUI's listings (the tree's, "merge_local" true, and the explorer's
// by search criteria) under bad_paths.list=1 gain folders whose names
// would make a local path point elsewhere: "..", an absolute name, one
// with a "/" and an empty one.
void AddBadGuiNodes(NasServer& server, PObject::array_type* nodes) {
  const FaultPlan faults = server.CurrentFaults();
  const auto bad = faults.bad_paths.find("list");
  if (bad == faults.bad_paths.end() || !bad->second) return;
  uint64_t node_id = 900001;
  for (const char* name : {"..", "/etc/passwd", "a/b", ""}) {
    PObject n;
    n["node_id"] = node_id++;
    n["name"] = name;
    n["is_dir"] = true;
    nodes->push_back(n);
  }
}

unsigned ListAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  if (IsEngineListing(request)) return EngineListAction(ctx, request, reply, reason);
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string folder;
  unsigned code = 0;
  if (!RequestPath(storage, request, &folder, &code, reason)) return code;

  if (request["list_activity"].asBool()) {
    // The versions under the folder, counted per interval of the times they
    // were stored: a bar stands where the listing at that moment shows the
    // version, not at the file's own time (a file stored today with last
    // year's time is no version of last year).
    std::vector<FileVersion> files;
    std::vector<std::pair<uint64_t, std::string>> folders;
    if (storage.ListTree(view_id, &files, &folders) != 0) return SPROTO_ERR_INTERNAL;
    const uint64_t start = request["activity_start_date"].asUInt64();
    const uint64_t end = request["activity_end_date"].asUInt64();
    const uint64_t interval = request["activity_interval"].asUInt32();
    PObject::array_type list;
    if (interval != 0 && end > start && (end - start) / interval <= 10000) {
      std::vector<int64_t> counts((end - start + interval - 1) / interval, 0);
      const std::string prefix = folder.empty() ? "" : folder + "/";
      for (const FileVersion& latest : files) {
        if (latest.path.compare(0, prefix.size(), prefix) != 0) continue;
        std::vector<FileVersion> all;
        if (storage.ListVersions(view_id, latest.path, &all) != 0) return SPROTO_ERR_INTERNAL;
        for (const FileVersion& v : all) {
          if (v.stored_at >= start && v.stored_at < end) ++counts[(v.stored_at - start) / interval];
        }
      }
      for (size_t i = 0; i < counts.size(); ++i) {
        PObject a;
        a["timestamp"] = static_cast<uint64_t>(start + i * interval);
        a["activity_count"] = static_cast<uint64_t>(counts[i]);
        list.push_back(a);
      }
    }
    (*reply)["activity_list"] = list;
    return 0;
  }

  std::vector<Entry> children;
  // The explorer's moment: the versions newest then, the folders that
  // existed then.
  const uint64_t moment = request["search_criteria"]["version_ctime_upper_bound"].asUInt64();
  if (!Children(storage, view_id, folder, &children, &code, reason, moment)) return code;
  PObject::array_type nodes;
  if (request.hasMember("search_criteria")) {
    const PObject& criteria = request["search_criteria"];
    std::vector<const Entry*> hits;
    for (const Entry& e : children) {
      if (request["list_dir_only"].asBool() && !e.is_dir) continue;
      if (Matches(e, criteria, request["list_removed"].asBool())) hits.push_back(&e);
    }
    SortHits(criteria["sort_by"].asString().str(), criteria["sort_direction"].asString().str(), &hits);
    const uint64_t offset = criteria["offset"].asUInt64();
    // A limit of 0 is no limit (the restores list whole folders so).
    const uint64_t limit = criteria["limit"].asUInt64() == 0 ? UINT64_MAX : criteria["limit"].asUInt64();
    const bool twins = ctx.server->CurrentFaults().twin_folders;
    std::vector<Entry> twin_entries;
    if (twins) {
      // Twins go into the same page as the folders they copy.
      std::vector<const Entry*> doubled;
      twin_entries.reserve(hits.size());
      for (const Entry* e : hits) {
        if (e->is_dir) {
          twin_entries.push_back(*e);
          twin_entries.back().node_id += 1000000;
          doubled.push_back(&twin_entries.back());
        }
        doubled.push_back(e);
      }
      hits.swap(doubled);
    }
    for (uint64_t i = offset; i < hits.size() && i - offset < limit; ++i) nodes.push_back(NodeElement(*hits[i]));
    (*reply)["total_count"] = static_cast<uint64_t>(hits.size());
    AddBadGuiNodes(*ctx.server, &nodes);
  } else {
    for (const Entry& e : children) {
      if (e.latest.is_removed) continue;
      if (request["list_dir_only"].asBool() && !e.is_dir) continue;
      nodes.push_back(NodeElement(e));
    }
    if (request["merge_local"].asBool()) AddBadGuiNodes(*ctx.server, &nodes);
  }
  (*reply)["node_list"] = nodes;
  return 0;
}

unsigned ListVersionAction(const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) {
  Storage& storage = ctx.server->storage();
  const uint64_t view_id = request["view_id"].asUInt64();
  std::string key;
  unsigned code = 0;
  if (!RequestPath(storage, request, &key, &code, reason)) return code;
  std::vector<FileVersion> versions;
  if (storage.ListVersions(view_id, key, &versions) != 0) return SPROTO_ERR_INTERNAL;
  if (versions.empty()) {
    *reason = "no versions of '" + key + "'";
    return SPROTO_ERR_VIEW_INVALID_PATH;
  }
  PObject::array_type items;
  for (const FileVersion& v : versions) {
    PObject item;
    item["file"]["hash"] = v.content_hash().c_str();
    item["file"]["size"] = v.size;
    item["mtime"]["mtime"] = v.mtime;
    // When the server stored it, and the client that signed in the
    // storing session (unknown to this run of the server: "larkspan").
    item["ctime"] = v.stored_at;
    item["sync_id"] = v.sync_id;
    item["unix_perm"]["uid"] = static_cast<uint64_t>(ctx.account->uid);
    item["unix_perm"]["gid"] = uint64_t{100};
    item["is_dir"] = false;
    item["is_removed"] = v.is_removed;
    item["path"] = ("/" + v.path).c_str();
    const std::string client = ctx.server->SessionClient(v.attributes.session);
    item["client_id"] = client.empty() ? "larkspan" : client.c_str();
    items.push_back(item);
  }
  (*reply)["items"] = items;
  return 0;
}

}  // namespace

void RegisterRequestActions(NasServer* server) {
  server->RegisterAction("auth", {true, [](const ActionContext& ctx, const PObject& request, PObject* reply,
                                           std::string* reason) -> unsigned {
                               if (request["dry_run"].asBool()) {
                                 // Credentials checked, nothing made.
                                 (*reply)["session"] = ctx.session.c_str();
                                 return 0u;
                               }
                               const std::string token =
                                   ctx.server->NewSession(ctx.account->user, request["client"].asString().str());
                               if (token.empty()) {
                                 *reason = "no random source";
                                 return SPROTO_ERR_INTERNAL;
                               }
                               // The renewed session ends, but only when it is this
                               // user's own: nobody can end another user's session.
                               // Its registered targets become the new one's (also
                               // those of a session from before a restart).
                               const std::string old = request["renew_session"].asString().str();
                               if (!old.empty()) {
                                 ctx.server->EndSession(old, ctx.account->user);
                                 const std::string from = RegistrationHolder(old), to = RegistrationHolder(token);
                                 if (from.empty() || to.empty() ||
                                     ctx.server->storage().MoveRegistrations(from, to, ctx.account->user) != 0) {
                                   *reason = "cannot keep the registrations";
                                   return SPROTO_ERR_INTERNAL;
                                 }
                               }
                               (*reply)["session"] = token.c_str();
                               return 0u;
                             }});

  server->RegisterAction("register_session",
                         {true, [](const ActionContext& ctx, const PObject& request, PObject*,
                                   std::string* reason) -> unsigned {
                            std::vector<std::pair<uint64_t, std::string>> list;
                            if (request.hasMember("session_list") && request["session_list"].isArray()) {
                              const StateFile state = CurrentState(*ctx.server);
                              for (const PObject& e : request["session_list"].asArray()) {
                                if (!ctx.server->OwnsView(*ctx.account, e["view_id"].asUInt64())) {
                                  *reason = "no such view";
                                  return SPROTO_ERR_INVALID_VIEW_ID;
                                }
                                // A backup destination needs the right to write
                                // (state.conf may have taken it away).
                                const ViewState* told = state.View(e["view_id"].asUInt64());
                                if (told != nullptr && told->privilege && *told->privilege != "read-write") {
                                  *reason = "no write privilege on the view";
                                  return SPROTO_ERR_ACCESS_DENY;
                                }
                                list.emplace_back(e["view_id"].asUInt64(), e["relative_path"].asString().str());
                              }
                            } else {
                              *reason = "no session list";
                              return SPROTO_ERR_ERR;
                            }
                            // Kept in the store: a restart forgets no target.
                            const std::string holder = RegistrationHolder(ctx.session);
                            if (holder.empty() ||
                                ctx.server->storage().SetRegistrations(holder, ctx.account->user,
                                                                       ctx.server->SessionClient(ctx.session),
                                                                       list) != 0) {
                              *reason = "cannot store the registration";
                              return SPROTO_ERR_INTERNAL;
                            }
                            return 0u;
                          }});

  server->RegisterAction("query_backup_task",
                         {true, [](const ActionContext& ctx, const PObject& request, PObject* reply,
                                   std::string* reason) -> unsigned {
                            // The server has checked that the view is this
                            // account's, and only its owner can register on it:
                            // every connection's targets count, those from
                            // before a restart too.
                            std::vector<std::string> paths;
                            if (ctx.server->storage().ListRegistrations(request["view_id"].asUInt64(), &paths) != 0) {
                              *reason = "storage failure";
                              return SPROTO_ERR_INTERNAL;
                            }
                            PObject::array_type tasks;
                            for (const std::string& path : paths) {
                              PObject t;
                              t["relative_path"] = path.c_str();
                              tasks.push_back(t);
                            }
                            (*reply)["task_list"] = tasks;
                            return 0u;
                          },
                          true});

  server->RegisterAction("unlink_connection",
                         {true, [](const ActionContext& ctx, const PObject&, PObject*, std::string* reason) -> unsigned {
                            const std::string holder = RegistrationHolder(ctx.session);
                            if (holder.empty() || ctx.server->storage().DropRegistrations(holder) != 0) {
                              *reason = "cannot drop the registrations";
                              return SPROTO_ERR_INTERNAL;
                            }
                            if (!ctx.session.empty()) ctx.server->EndSession(ctx.session, ctx.account->user);
                            return 0u;
                          }});

  server->RegisterAction("list", {true, ListAction, true});
  server->RegisterAction("list_version", {true, ListVersionAction, true});

  server->RegisterAction("get_link", {true, [](const ActionContext& ctx, const PObject& request, PObject* reply,
                                               std::string* reason) -> unsigned {
                               Storage& storage = ctx.server->storage();
                               const uint64_t view_id = request["view_id"].asUInt64();
                               std::string key;
                               if (!StorageKey(request["path"].asString().str(), &key) || key.empty()) {
                                 *reason = "bad path";
                                 return SPROTO_ERR_VIEW_INVALID_PATH;
                               }
                               std::vector<FileVersion> versions;
                               if (storage.ListVersions(view_id, key, &versions) != 0) return SPROTO_ERR_INTERNAL;
                               if (versions.empty()) {
                                 *reason = "no such file";
                                 return SPROTO_ERR_VIEW_INVALID_PATH;
                               }
                               const std::string host = request["host"].asString().str();
                               const bool https = request["use_ssl"].asBool();
                               const std::string link_id = std::to_string(versions.back().sync_id);
                               (*reply)["link_id"] = link_id.c_str();
                               (*reply)["sharing_url"] =
                                   ((https ? "https://" : "http://") + host + ":" + std::to_string(kStandInPort) +
                                    "/d/" + link_id)
                                       .c_str();
                               (*reply)["fern_link"]["redirect_server"] = "";
                               (*reply)["fern_link"]["host_id"] = ctx.server->storage().server_id().c_str();
                               (*reply)["host"]["external_ip"] = host.c_str();
                               (*reply)["host"]["external_port"] = std::to_string(kStandInPort).c_str();
                               (*reply)["host"]["use_https"] = https;
                               return 0u;
                             },
                             true});

}

}  // namespace nas
