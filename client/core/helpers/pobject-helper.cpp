/*
 * Helpers for the PObject maps exchanged with the server: removing the temporary files a request
 * refers to, reading the file type and attributes, and merging maps. File removal passes through
 * RemoveConfined, which unlinks a path only when IsBelow accepts it for one of the task's folders.
 * Missing or oddly typed members lead to a default or to no action, not to an error.
 */
#include "client/core/helpers/pobject-helper.h"

#include "lib/file/path-confinement.h"
#include "lib/log.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char* kComponent = "worker_debug";

// The path of a plain or an extended file reference; empty otherwise.
ustring FilePathOf(const PObject& value) {
  if (value.isBinary()) return value.asBinary().path;
  if (value.isBinaryEx()) return value.asBinaryEx().path;
  return ustring();
}

// `path` lies below the non-empty `folder` as written, and no folder
// between them is a symbolic link (unlink would follow it out).
bool IsBelow(const ustring& folder, const ustring& path) {
  // An empty folder contains nothing; callers rely on this to pass an empty second folder when
  // only one applies.
  if (folder.empty() || !IsPathWithin(folder.view(), path.view(), false)) return false;
  std::string_view root = folder.view();
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  const std::string full = path.str();
  // Checks each folder between the root and the last component. For root /w and path /w/a/b.tmp
  // the search starts after "/w/", finds the slash behind "a" and examines /w/a. The last
  // component is left out, since unlink removes a link itself and not its target. A folder that
  // cannot be examined counts as a refusal, so the file is kept.
  for (size_t slash = full.find('/', root.size() + 1); slash != std::string::npos;
       slash = full.find('/', slash + 1)) {
    platform::NodeInfo info;
    if (platform::StatNoFollow(full.substr(0, slash), &info) != 0 || info.kind != platform::NodeKind::kDirectory) {
      return false;
    }
  }
  return true;
}

// Unlinks `path` when it lies below one of the folders; a path elsewhere is
// kept and logged. (A plain upload's data is the user's own file, kept on
// every upload: not a warning.)
void RemoveConfined(const ustring& path, const ustring& folder, const ustring& other_folder) {
  if (path.empty()) return;
  if (!IsBelow(folder, path) && !IsBelow(other_folder, path)) {
    LK_LOG(Logger::L_DEBUG, kComponent, "ClearPObject: '%s' lies outside the task's folders; kept.",
           path.c_str_utf8());
    return;
  }
  (void)platform::Unlink(path.str());
}

}  // namespace

void PObjectHelper::ClearPObject(PObject& p, const ustring& working_directory,
                                 const ustring& signature_directory) {
  if (p.isMap()) {
    const PObject& request = p;  // the const look-ups add no members
    const PObject& file = request["file"];
    if (file.isMap()) {
      // Data may be removed from the working directory only, while a signature or the Mac
      // attribute data may also lie in the signature directory.
      RemoveConfined(FilePathOf(file["data"]), working_directory, ustring());
      RemoveConfined(FilePathOf(file["signature"]), working_directory, signature_directory);
    }
    const PObject& mac = request["mac_attribute"];
    if (mac.isMap()) RemoveConfined(FilePathOf(mac["data"]), working_directory, signature_directory);
  }
  // Runs for values that are not maps too, so `p` ends up cleared even when no file was removed.
  p.clear();
}

SupportedFileType PObjectHelper::GetSupportedFileType(const PObject& p) {
  // file_type takes precedence over is_dir. An unrecognised string gives SFT_UNKNOWN at once and
  // does not fall back to is_dir.
  if (p.hasMember("file_type")) {
    const ustring type = p["file_type"].asString();
    if (type == "file") return SFT_REGULAR_FILE;
    if (type == "dir") return SFT_DIRECTORY;
    if (type == "symlink") return SFT_SYMBOLIC_LINK;
    return SFT_UNKNOWN;
  }
  if (p.hasMember("is_dir")) return p["is_dir"].asBool() ? SFT_DIRECTORY : SFT_REGULAR_FILE;
  return SFT_UNKNOWN;
}

ustring PObjectHelper::GetSupportedFileTypeString(SupportedFileType type) {
  return ustring(SupportedFileTypeName(type));
}

// Members of `lhs` win: {a:1} merged with {a:2, b:3} gives {a:1, b:3}. A null `lhs` becomes a map
// only when `rhs` is one; any other value that is not a map is returned unchanged.
PObject PObjectHelper::MergeIfNotExist(const PObject& lhs, const PObject& rhs) {
  PObject merged = lhs;
  if (!rhs.isMap()) return merged;
  if (merged.isNull()) merged = PObject::map_type();
  if (!merged.isMap()) return merged;
  PObject::map_type& out = merged.asMap();
  for (const auto& [key, value] : rhs.asMap()) out.emplace(key, value);
  return merged;
}

std::string UnixPermissionHelper::MakeHash(uint32_t uid, uint32_t gid, uint32_t mode) {
  // The separators keep different triples apart: without them 1, 23, 4 and 12, 3, 4 would both
  // read 1234. The mode is written in decimal, so 0644 appears as 420.
  return std::to_string(uid) + "+" + std::to_string(gid) + "+" + std::to_string(mode);
}

uint32_t UnixPermissionHelper::PermissionToUnixMode(uint32_t /*value*/) {
  LK_LOG(Logger::L_CRIT, kComponent, "PermissionToUnixMode is not implemented on this platform.");
  return 0;
}

uint32_t UnixPermissionHelper::UnixModeToPermission(uint32_t /*value*/) {
  LK_LOG(Logger::L_CRIT, kComponent, "UnixModeToPermission is not implemented on this platform.");
  return 0;
}

uint32_t UnixPermissionHelper::UnixModeToExecBit(uint32_t /*value*/) {
  LK_LOG(Logger::L_CRIT, kComponent, "UnixModeToExecBit is not implemented on this platform.");
  return 0;
}

FileAttributes PObjectHelper::ReplyAttributes(const PObject& reply, const FileAttributes& absent) {
  // The ACL and share privilege fields keep the values of `absent` unless the reply holds a map
  // for them. The exec bit, uid, gid and mode are assigned from the reply in either case.
  FileAttributes a = absent;
  a.exec_bit = reply["exec_bit"]["exec_bit"].asUInt32();
  const PObject& perm = reply["unix_perm"];
  a.unix_uid = perm["uid"].asUInt32();
  a.unix_gid = perm["gid"].asUInt32();
  a.unix_mode = perm["mode"].asUInt32();
  const PObject& acl = reply["quillmar_acl"];
  if (acl.isMap()) {
    a.acl = acl["acl"].asString();
    a.acl_hash = acl["hash"].asString();
  }
  const PObject& priv = reply["share_priv"];
  if (priv.isMap()) {
    a.share_priv_disabled = priv["disabled"].asBool() ? 1 : 0;
    a.share_priv_deny_list = priv["deny_list"].asString();
    a.share_priv_ro_list = priv["ro_list"].asString();
    a.share_priv_rw_list = priv["rw_list"].asString();
    a.share_priv_hash = priv["hash"].asString();
  }
  return a;
}
