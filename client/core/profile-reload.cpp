/*
 * Decides whether the server's profile lists differ from the ones a task has in force and, on a
 * reload, fetches them and installs them on disk and in memory. The change checks reduce the lists
 * in a reply or a user-update content to one joined string of hashes and compare it with the same
 * string built from the task's loaded sets. ReloadProfile requests both lists, runs UpdateProfile
 * for the selective-sync kind and then the on-write kind, and queues a filter reload for the
 * syncer once both succeed. UpdateProfile builds the new folder beside the old one, swaps them by
 * rename with a ".bak" copy to fall back on, and then loads the result into the worker's entry and
 * the registry's.
 */
#include "client/core/profile-reload.h"

#include <algorithm>
#include <memory>

#include "client/core/event-context.h"
#include "client/core/protocol-client.h"
#include "client/event-generator.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/selective-sync/profile-manager.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr int kGetProfileTimeoutSeconds = 90;

// The same two keys are spelled out in IsPullReplyChanged and CleanReceivedFiles; a renamed or
// added list must change in all three places.
const char* ListKey(ProfileReload::Kind kind) {
  return kind == ProfileReload::Kind::kSelectiveSync ? "profile_list" : "on_write_profile_list";
}

// The received file of one profile record: the path the protocol client
// chose in the working folder. A record whose "file" is not a received
// file content (a text, a map, nothing) has none: a path never comes from
// the server's own text.
ustring ReceivedFileOf(const PObject& record) {
  if (!record.isMap() || !record.hasMember("file")) return ustring();
  const PObject& file = record["file"];
  if (!file.isBinary()) return ustring();
  return file.asBinary().path;
}

const PObject::array_type& EmptyList() {
  static const PObject::array_type empty;
  return empty;
}

// The returned reference points into the reply, or to the static empty list when the key is absent
// or not an array, so the reply must outlive its use.
const PObject::array_type& ListOf(const PObject& reply, const char* key) {
  if (!reply.isMap() || !reply.hasMember(key) || !reply[key].isArray()) return EmptyList();
  return reply[key].asArray();
}

}  // namespace

const ProfileReload::FolderOps& ProfileReload::FolderOps::Real() {
  static const FolderOps ops{
      [](const ustring& path) { return FSMKDir(path, true); },
      [](const ustring& from, const ustring& to) { return FSRename(from, to, true); },
      [](const ustring& from, const ustring& to) { return FSCopy(from, to, false); },
      [](const ustring& path) { return FSRemove(path, false); },
  };
  return ops;
}

void ProfileReload::CollectHashes(const PObject& list, std::vector<std::string>* hashes) {
  if (!list.isArray()) return;
  for (const PObject& record : list.asArray()) {
    if (!record.isMap() || !record.hasMember("hash")) {
      // A record without a hash adds an empty string, which contributes nothing to the joined
      // digest.
      hashes->emplace_back();
      continue;
    }
    hashes->push_back(record["hash"].asString().str());
  }
}

// Sorting makes the digest independent of the order the server lists its profiles in: "b2", "a1"
// and "a1", "b2" both give "a1b2". The vector is taken by value, so the sort works on the
// function's own copy.
std::string ProfileReload::JoinSorted(std::vector<std::string> hashes) {
  std::sort(hashes.begin(), hashes.end());
  std::string joined;
  for (const std::string& hash : hashes) joined += hash;
  return joined;
}

// Selective-sync hash first, on-write hash second; IsPullReplyChanged joins its parts in this same
// order, and the comparison depends on it. A set that is not loaded adds nothing, so a task
// without sets has an empty digest.
std::string ProfileReload::TaskDigest(const Registry::Entry& entry) {
  std::string digest;
  if (entry.server_black_lists.get() != nullptr) digest += entry.server_black_lists->GetHash().str();
  if (entry.server_on_write_profile_lists.get() != nullptr) {
    digest += entry.server_on_write_profile_lists->GetHash().str();
  }
  return digest;
}

bool ProfileReload::IsDigestChanged(const std::string& new_digest, const Registry::Entry& entry) {
  const std::string old_digest = TaskDigest(entry);
  LK_LOG(Logger::L_DEBUG, kLog, "Profile hashes: new '%s', old '%s'", new_digest.c_str(), old_digest.c_str());
  return new_digest != old_digest;
}

bool ProfileReload::IsPullReplyChanged(const PObject& reply, const Registry::Entry& entry) {
  if (!reply.isMap()) return false;
  const bool has_profiles = reply.hasMember("profile_list");
  const bool has_on_write = reply.hasMember("on_write_profile_list");
  // A reply that carries neither list says nothing about profiles and counts as unchanged. A list
  // that is present but empty does count: its digest is empty, which differs from that of a task
  // with hashes in force.
  if (!has_profiles && !has_on_write) return false;
  std::string digest;
  if (has_profiles) {
    std::vector<std::string> hashes;
    CollectHashes(reply["profile_list"], &hashes);
    digest += JoinSorted(std::move(hashes));
  }
  if (has_on_write) {
    std::vector<std::string> hashes;
    CollectHashes(reply["on_write_profile_list"], &hashes);
    digest += JoinSorted(std::move(hashes));
  }
  return IsDigestChanged(digest, entry);
}

// User and view profiles are sorted together as one group, and the session profiles follow as a
// second. With user "c", view "a" and session "b" the digest is "ac" + "b" = "acb". Content
// without any of the lists gives an empty digest and is still compared, unlike in
// IsPullReplyChanged.
bool ProfileReload::IsUserUpdateChanged(const PObject& content, const Registry::Entry& entry) {
  std::vector<std::string> user_hashes;
  std::vector<std::string> session_hashes;
  if (content.isMap()) {
    if (content.hasMember("user_profiles")) CollectHashes(content["user_profiles"], &user_hashes);
    if (content.hasMember("view_profiles")) CollectHashes(content["view_profiles"], &user_hashes);
    if (content.hasMember("session_profiles")) CollectHashes(content["session_profiles"], &session_hashes);
  }
  return IsDigestChanged(JoinSorted(std::move(user_hashes)) + JoinSorted(std::move(session_hashes)), entry);
}

ustring ProfileReload::FolderOf(const Registry::Entry& entry, Kind kind) {
  // Without an event database there is no folder: RecoverFolder treats the empty path as nothing
  // to do, UpdateProfile as an error.
  if (entry.event_db.get() == nullptr) return ustring();
  return kind == Kind::kSelectiveSync ? entry.event_db->getProfilePath()
                                      : entry.event_db->getServerOnWriteProfilePath();
}

int ProfileReload::RecoverFolder(const ustring& folder, const FolderOps& ops) {
  // An existing folder wins over a backup beside it; UpdateProfile removes such a leftover before
  // its own swap.
  if (folder.empty() || IsFileExist(folder, false)) return 0;
  const ustring backup = folder + ".bak";
  if (!IsFileExist(backup, false)) return 0;
  // Only an interrupted swap leaves the backup without the folder: between
  // its two renames the backup is the complete old folder.
  if (ops.rename(backup, folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot restore bak profile folder '%s' from bak folders '%s'.", folder.c_str_utf8(),
           backup.c_str_utf8());
    return FS_ERR_FAILED;
  }
  LK_LOG(Logger::L_WARNING, kLog, "Profile folder '%s' restored from '%s'.", folder.c_str_utf8(),
         backup.c_str_utf8());
  return 0;
}

// Up to the first rename of the swap the live folder is untouched, so a failure while the new
// files are gathered leaves the old profiles in place. The sets in memory change only after the
// swap is complete and the backup is gone.
int ProfileReload::UpdateProfile(EventContext& context, const PObject& reply, Kind kind, const FolderOps& ops) {
  Registry::Entry& entry = context.GetEntry();
  const ustring folder = FolderOf(entry, kind);
  if (folder.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "Session %llu has no event database for its profiles.",
           static_cast<unsigned long long>(entry.sess_id));
    return ERR_INT;
  }
  const ustring tmp_folder = folder + ".tmp";
  const ustring bak_folder = folder + ".bak";
  (void)RecoverFolder(folder, ops);

  // A T that a failed update left behind may hold files of a longer list:
  // it is emptied, so only this list's files are installed.
  if (ops.remove(tmp_folder) != 0 || ops.make_dir(tmp_folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot create tmp_folder on '%s'", tmp_folder.c_str_utf8());
    return ERR_INT;
  }

  const PObject::array_type& list = ListOf(reply, ListKey(kind));
  for (size_t i = 0; i < list.size(); ++i) {
    const ustring source = ReceivedFileOf(list[i]);
    // Files are named by their position in the list, so the third record becomes "2" in the
    // temporary folder.
    const ustring target = tmp_folder + "/" + ustring(std::to_string(i));
    if (source.empty()) {
      LK_LOG(Logger::L_ERR, kLog, "Profile %zu of '%s' came without its file.", i, ListKey(kind));
      return ERR_INT;
    }
    // A rename can fail where a copy still works, for example across file systems; only then is
    // the file copied and its source removed.
    if (ops.rename(source, target) == 0) continue;
    if (ops.copy(source, target) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Cannot neither move or copy from '%s' to '%s'", source.c_str_utf8(),
             target.c_str_utf8());
      return ERR_INT;
    }
    (void)ops.remove(source);
  }

  (void)ops.remove(bak_folder);
  // Between this rename and the next the folder does not exist under its own name. A process that
  // ends here leaves just the backup, which RecoverFolder moves back on a later call.
  if (ops.rename(folder, bak_folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot neither move or copy from '%s' to '%s'", folder.c_str_utf8(),
           bak_folder.c_str_utf8());
    return ERR_INT;
  }
  if (ops.rename(tmp_folder, folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot neither move or copy from '%s' to '%s'", tmp_folder.c_str_utf8(),
           folder.c_str_utf8());
    // Puts the old folder back; the update still reports failure, as the new list is not
    // installed.
    if (ops.rename(bak_folder, folder) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Cannot restore bak profile folder '%s' from bak folders '%s'.",
             folder.c_str_utf8(), bak_folder.c_str_utf8());
    }
    return ERR_INT;
  }
  if (ops.remove(bak_folder) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot remove bak_folder '%s'...", bak_folder.c_str_utf8());
    return ERR_INT;
  }

  // User slot 0 is shared by every task: the load and the copy out happen
  // under one hold of the manager's lock. A folder that cannot be listed
  // gives an empty set.
  auto* loaded = new ProfileSet();
  (void)ProfileManager::GetInstance()->LoadUserProfileSet(0, folder, loaded);
  const shared_pointer<ProfileSet> set(loaded);

  // Both entries receive the same shared pointer, so the worker's copy and the registry refer to
  // one loaded set.
  auto put_in_force = [&](Registry::Entry& target) {
    if (kind == Kind::kSelectiveSync) {
      target.server_black_lists = set;
    } else {
      target.server_on_write_profile_lists = set;
    }
  };
  put_in_force(entry);
  // Only the set is written back: the rest of the registry's entry (its
  // pause state, for one) may have changed since this worker's copy.
  Registry& registry = Registry::getInstance();
  Registry::Entry current;
  // A task that has left the registry meanwhile is not entered again; only the worker's copy gets
  // the set.
  if (registry.Find(entry.sess_id, current)) {
    put_in_force(current);
    registry.Set(current);
  }
  return 0;
}

void ProfileReload::CleanReceivedFiles(const PObject& reply, const FolderOps& ops) {
  for (const char* key : {"profile_list", "on_write_profile_list"}) {
    for (const PObject& record : ListOf(reply, key)) {
      // A file that UpdateProfile has already moved is gone from this path, so the result of the
      // removal is ignored.
      const ustring path = ReceivedFileOf(record);
      if (!path.empty()) (void)ops.remove(path);
    }
  }
}

int ProfileReload::ReloadProfile(EventContext& context, const FolderOps& ops) {
  PObject request;
  context.GetProtocolFactory().BuildProtocol("get_profile", request);
  PObject reply;
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  client->SetAbortFlag(context.GetAbortFlagValue());
  // Received file contents land in the task's working folder; the paths that ReceivedFileOf reads
  // from the reply point there.
  client->SetReceiveLocation(context.GetWorkingDirectory());
  int result = client->Request(request, reply, kGetProfileTimeoutSeconds);

  if (result != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProtoGetProfile:(%d)", result);
  } else if (reply.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kLog, "ReloadProfile: response: %s.", reply["error"].toString().c_str_utf8());
    result = ProtoResp2ErrorCode(reply["error"]["code"].asUInt32());
  } else if (UpdateProfile(context, reply, Kind::kSelectiveSync, ops) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Update profile failed.");
    // UpdateProfile's own code goes no further than the log: the caller sees ERR_SYS for either
    // kind.
    result = ERR_SYS;
  } else if (UpdateProfile(context, reply, Kind::kOnWrite, ops) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Update OnWriteProfile failed.");
    result = ERR_SYS;
  } else {
    // Reached only when both kinds are installed, so the syncer does not reload its filter after a
    // half-finished update.
    IssueSyncerReloadFilterEvent(context.GetSessionId(), true);
  }
  // Runs on success and failure alike, since a failed request or update can leave received files
  // behind in the working folder.
  CleanReceivedFiles(reply, ops);
  return result;
}
