/*
 * Lists, walks, compares, hashes and removes local files for the event handlers. Both walks get
 * their entries from ListFolder, which tells a folder that is gone from one that cannot be read,
 * and add the abort test and the time mask themselves. The visitor walk hands entries to a
 * WalkHandler, while the template walk filters them and fills a FileList through a builder.
 * LocallyModified compares attributes first and asks the force-hash list only when they agree.
 * Nothing is kept between calls; results go out through return codes and output arguments.
 */
#include "client/core/helpers/file-helper.h"

#include <cerrno>

#include "client/core/event-context.h"
#include "filter/black-list.h"
#include "filter/white-list.h"
#include "lib/client-control/comparator.h"
#include "lib/flag-aborter.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/rsapi-cpp/file-reader.h"

namespace {

constexpr const char* kComponent = "worker_debug";

bool IsAborted(const int* abort_flag) { return FlagAborter(abort_flag).ShouldAbort(); }

// The entry types the walks report; anything else is left out.
bool TypeOf(platform::NodeKind kind, FILE_TYPE* type) {
  // On false `*type` is left unset, so the caller has to drop the entry rather than read its type.
  switch (kind) {
    case platform::NodeKind::kRegular: *type = FT_FILE; return true;
    case platform::NodeKind::kDirectory: *type = FT_DIR; return true;
    case platform::NodeKind::kSymlink: *type = FT_SLINK; return true;
    default: return false;
  }
}

// A gone folder: missing, a component no longer a folder, or a link now
// standing in its place (opened without following it).
bool IsGone(int err) { return err == -ENOENT || err == -ENOTDIR || err == -ELOOP; }

// A failed stat counts as "not a folder", and so does a symbolic link, even one that leads to a
// folder.
bool IsDirectory(const std::string& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(path, &info) == 0 && info.kind == platform::NodeKind::kDirectory;
}

// The slash is added whatever `folder` ends with: "/vol/d" and "a" give "/vol/d/a".
ustring Join(const ustring& folder, const ustring& name) {
  ustring full(folder);
  full += "/";
  full += name;
  return full;
}

// Lists one folder and hands each entry to `visit(entry, full_path)`,
// which returns a negative value to stop the walk; the walk's result.
template <typename Visit>
[[nodiscard]] int VisitEntries(const ustring& path, int flag, const int* abort_flag, const ustring& task_root,
                               Visit visit) {
  // The folder is read to its end before the first visit. Visitors may therefore rename or remove
  // entries without disturbing the listing, and a deep walk does not keep a reader for every
  // level.
  std::vector<DIR_ENTRY> entries;
  const int listed = FileHelper::ListFolder(path, flag, task_root, &entries);
  // A gone folder is turned into success with no entries; real listing errors go up unchanged.
  if (listed != 0) return listed == FileHelper::kFolderGone ? 0 : listed;
  for (DIR_ENTRY& entry : entries) {
    const ustring full_path = Join(path, entry.name);
    // Clears the lowest bit, so 101 becomes 100 and 100 stays.
    if (flag & FileHelper::WALK_OPT_CUT_MTIME) entry.mtime &= ~1u;
    // Tested before each visit, so an empty folder gives 0 even when the flag is set.
    if (IsAborted(abort_flag)) return ERR_INT;
    const int rc = visit(entry, full_path);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace

// The attributes come from `current_file`, but the force-hash test takes its name from the
// context's path, so both must refer to the same file.
bool FileHelper::LocallyModified(EventContext& context, const File& current_file, const DBFileInfo& base_info) {
  const Registry::Entry entry = context.GetEntry();
  Comparator::Attribute local;
  local.SetFileType(static_cast<SupportedFileType>(current_file.GetSupportedFileType()));
  uint32_t mtime = current_file.GetLastModifiedTime();
  // Only the local time is rounded down; the recorded one is compared as stored. A local 101 thus
  // matches a recorded 100.
  if (entry.isMSDOS) mtime &= ~1u;
  local.SetMtime(mtime);
  local.SetSize(current_file.GetSize());

  Comparator::Attribute recorded;
  const int type = static_cast<int>(base_info.fileType);
  // The stored number is cast only when it lies in the known range, anything else becoming
  // SFT_UNKNOWN. This relies on both enums numbering the file types alike.
  recorded.SetFileType(type >= SFT_REGULAR_FILE && type <= SFT_SYMBOLIC_LINK ? static_cast<SupportedFileType>(type)
                                                                             : SFT_UNKNOWN);
  recorded.SetMtime(base_info.localFileModTime);
  recorded.SetSize(base_info.fileSize);

  Comparator comparator(Comparator::LOCALLY_MODIFIED, entry.attribute_check_strength);
  comparator.SetAttribute(local, recorded);
  const uint32_t result = comparator.CompareResult();
  const ustring path_text = current_file.GetPath();  // GetPath hands out a copy
  // Points into `path_text`, which has to stay alive for all the log calls below.
  const char* path = path_text.c_str_utf8();
  if (result != Comparator::RESULT_OK) {
    // The result is a set of bits, so one file can log several reasons. Any bit makes the file
    // count as modified, logged or not.
    if (result & Comparator::RESULT_TYPE_NOT_MATCH) {
      LK_LOG(Logger::L_INFO, kComponent, "ModificationCheck: '%s' is modified (type change)", path);
    }
    if (result & Comparator::RESULT_MTIME_NOT_MATCH) {
      LK_LOG(Logger::L_INFO, kComponent, "ModificationCheck: '%s' is modified (mtime not match)", path);
    }
    if (result & Comparator::RESULT_SIZE_NOT_MATCH) {
      LK_LOG(Logger::L_INFO, kComponent, "ModificationCheck: '%s' is modified (size not match)", path);
    }
    return true;
  }
  // The comparison with 0 matters: kForceHashNoName is -1 and would count as true in a plain test.
  if (local.IsFile() && TestForceHash(context) > 0) {
    LK_LOG(Logger::L_INFO, kComponent, "ModificationCheck: '%s' is modified (force hash check needed)", path);
    return true;
  }
  return false;
}

int FileHelper::TestForceHash(EventContext& context) {
  const ustring path = context.GetPath();
  // Caught here because the base name of "/" is empty and would leave the list no name to test.
  if (path.empty() || path == "/") return kForceHashNoName;
  ForceHashCheckListCpp* list = context.GetForceHashCheckList();
  if (list == nullptr) return 0;
  // Only the last component is looked up, so a listed name matches in whatever folder it lies:
  // "/a/b.doc" asks for "b.doc".
  return list->Test(GetBaseName(path));
}

int FileHelper::UpdatePathInode(EventContext& /*context*/) { return 0; }

int FileHelper::ListFolder(const ustring& path, int flag, const ustring& task_root,
                           std::vector<DIR_ENTRY>* entries) {
  // Cleared up front, so early returns leave no entries from a previous call.
  entries->clear();
  const std::string folder = path.str();
  platform::DirReader reader;
  int rc = reader.OpenNoFollow(folder);
  if (rc != 0) {
    if (!IsGone(rc)) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to list '%s'. (errno: %d)", folder.c_str(), -rc);
      // A folder the engine may not read is no access, as a file is.
      return rc == -EACCES || rc == -EPERM ? ERR_NO_ACCESS_PERM : ERR_IO;
    }
    // Asked only once the folder is known to be gone. If `path` is the task folder itself, this
    // test fails too and the result is ERR_IO, not an empty folder.
    if (!task_root.empty() && !IsDirectory(task_root.str())) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to list '%s': the task folder '%s' is gone.", folder.c_str(),
             task_root.c_str_utf8());
      return ERR_IO;
    }
    return kFolderGone;
  }
  std::string name;
  platform::NodeInfo info;
  // Next gives a positive value for each entry, 0 at the end and a negative errno on failure,
  // which is why `rc` is looked at again after the loop.
  while ((rc = reader.Next(&name, &info)) > 0) {
    if (name == "." || name == "..") continue;
    DIR_ENTRY entry;
    if (!TypeOf(info.kind, &entry.type)) continue;
    entry.name = name;
    if (flag & WALK_OPT_EXT_INFO) {
      entry.mtime = static_cast<uint32_t>(info.mtime_s);
      // Folders and links get size 0; only a regular file's size is taken over.
      entry.size = entry.type == FT_FILE ? info.size_bytes : 0;
    }
    entries->push_back(std::move(entry));
  }
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to list '%s'. (errno: %d)", folder.c_str(), -rc);
    // A partial listing is thrown away, since the entries not yet read would look like deleted
    // ones to a caller.
    entries->clear();
    return ERR_IO;
  }
  return 0;
}

int FileHelper::Walk(const ustring& path, WalkHandler& handler, int flag, const int* abort_flag,
                     const ustring& task_root) {
  return VisitEntries(path, flag, abort_flag, task_root, [&](const DIR_ENTRY& entry, const ustring& full_path) -> int {
    // Returning before the recursion is what leaves out everything below an ignored folder.
    if (handler.IsIgnored(entry, full_path)) return 0;
    // Whatever negative value the handler gives, the caller sees ERR_INT.
    if (entry.type != FT_DIR) return handler.Handle(entry, full_path) < 0 ? ERR_INT : 0;
    const bool enter = (flag & WALK_OPT_NO_RECURRSIVE) == 0;
    // For a folder "d" holding "x", the order is d, x without WALK_OPT_DFS and x, d with it. The
    // latter lets a handler deal with a folder whose contents are already done. One of the two
    // tests applies, so a folder is handled once, entered or not.
    if ((flag & WALK_OPT_DFS) == 0 && handler.Handle(entry, full_path) < 0) return ERR_INT;
    if (enter) {
      const int rc = Walk(full_path, handler, flag, abort_flag, task_root);
      // Leaving here means that in depth-first order a folder is not handled when the walk below
      // it failed.
      if (rc < 0) return rc;
    }
    if ((flag & WALK_OPT_DFS) != 0 && handler.Handle(entry, full_path) < 0) return ERR_INT;
    return 0;
  });
}

int FileHelper::GetNameAndAttribute(const DIR_ENTRY& entry, const ustring& /*path*/, ustring& name,
                                    FileList::Attribute& attr) {
  name = entry.name;
  attr.mtime = entry.mtime;
  attr.size = entry.type == FT_DIR ? 0 : entry.size;
  return 0;
}

int FileHelper::CalculateMd4FromFile(const ustring& full_path, ustring& hash, const int* abort_flag) {
  // Only a regular file is read: a FIFO would block the worker forever and
  // a link would be followed to whatever it names.
  platform::NodeInfo info;
  int rc = platform::StatNoFollow(full_path.str(), &info);
  if (rc == 0 && info.kind == platform::NodeKind::kRegular) {
    // The reader writes into this local string, so the caller's `hash` changes only after full
    // success.
    ustring result;
    SimpleFileReader reader;
    reader.setFile(full_path);
    reader.setHashString(result);
    // The reader only reads the flag.
    reader.setAbortFlag(const_cast<int*>(abort_flag));
    // The flag is tested once more after a successful read, so a hash finished while an abort came
    // in is dropped.
    if (reader.readFile() == 0 && !IsAborted(abort_flag)) {
      hash = result;
      return 0;
    }
  }
  LK_LOG(Logger::L_ERR, kComponent, "Failed to calculate checksum for '%s'", full_path.c_str_utf8());
  return ERR_INT;
}

bool FileHelper::RemoveByRename(File& file, const ustring& temp_path_prefix) {
  const ustring temp_path = File::CreateTempFilePath(temp_path_prefix);
  // The empty path is tested first, so no rename is tried without a target name.
  if (temp_path.empty() || !file.Rename(temp_path)) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to remove '%s' by renaming to '%s'.", file.GetPath().c_str_utf8(),
           temp_path.c_str_utf8());
    return false;
  }
  (void)file.Remove();
  // By now the old name is free, which is what the result reports; a failed removal leaves the
  // file under its temporary name.
  return true;
}

ustring FileHelper::GetBaseName(const ustring& path) {
  const size_t slash = path.rfind('/');
  // "/a/b.txt" has its last slash at 2 and gives "b.txt"; a path ending in a slash gives an empty
  // name.
  return slash == ustring::npos ? path : path.substr(slash + 1);
}

int FileHelper::CreateMacAttrFile(const ustring& /*file_path*/, const ustring& /*temp_path*/,
                                  ustring& /*mac_attr_file*/, uint64_t& /*mac_attr_size*/,
                                  ustring& /*mac_attr_hash*/) {
  return ERR_INT;
}

// --- LocalFileBuilder and the template walk ---------------------------------

ustring LocalFileBuilder::GetRelativePath(const ustring& full_path, uint32_t root_len) {
  // Only lengths are compared, so the caller must pass a path that really starts with the root.
  // With "/vol/task" (length 9), "/vol/task/a.txt" gives "/a.txt", keeping the leading slash.
  if (full_path.length() <= root_len) return ustring("/");
  return full_path.substr(root_len);
}

bool LocalFileBuilder::PassFilter(const ustring& relative_path, bool is_dir) const {
  BlackList2* system_list = BlackList2::getInstance(filter_version, 0);
  // Folders and files are tested by separate calls, so the same name can pass as one and be
  // rejected as the other.
  const int code = is_dir ? system_list->TestDirectoryPath(relative_path) : system_list->TestFilePath(relative_path);
  return code == 0;
}

// The result is a directory id only for a folder. A file also gives 0, the id of the list's root,
// so the caller must check the type before using it as a parent.
int LocalFileBuilder::operator()(const DIR_ENTRY& entry, const ustring& full_path) {
  const char* shown = full_path.c_str_utf8();
  switch (entry.type) {
    case FT_DIR: {
      const int id = list.AddDirectory(dir_id, entry.name, entry.mtime, ustring());
      if (id < 0) {
        LK_LOG(Logger::L_DEBUG, kComponent, "Fail to add local list: add dir '%s'", shown);
        return ERR_INT;
      }
      LK_LOG(Logger::L_DEBUG, kComponent, "local list: add directory '%s'", shown);
      return id;
    }
    case FT_FILE:
      // AddFile reports success as 0, unlike AddDirectory, where any non-negative id is success.
      if (list.AddFile(dir_id, entry.name, entry.mtime, entry.size, ustring()) != 0) return ERR_INT;
      LK_LOG(Logger::L_DEBUG, kComponent, "local list: add file (regular) '%s'", shown);
      return 0;
    case FT_SLINK:
      // A link's ACL hash is the one character of code 1, so that it never
      // equals a file's empty hash.
      if (list.AddSymbolicLink(dir_id, entry.name, entry.mtime, entry.size, ustring("\x01")) != 0) return ERR_INT;
      LK_LOG(Logger::L_DEBUG, kComponent, "local list: add file (symlink) '%s'", shown);
      return 0;
    default:
      return 0;  // hard links, devices, pipes, sockets are left out
  }
}

template <typename Builder>
[[nodiscard]] int Walk(const ustring& path, Builder builder, int flag, const int* abort_flag, bool recursive) {
  std::vector<DIR_ENTRY> entries;
  const int listed = FileHelper::ListFolder(path, flag, builder.task_root, &entries);
  if (listed == FileHelper::kFolderGone) {
    LK_LOG(Logger::L_WARNING, kComponent, "FSOpenDir(%s)", path.c_str_utf8());
    return 0;
  }
  if (listed != 0) return listed;
  for (DIR_ENTRY& entry : entries) {
    const ustring full_path = Join(path, entry.name);
    const bool is_dir = entry.type == FT_DIR;
    // Filtered before anything else, so a rejected folder is neither added nor entered. `root_len`
    // stays the same at every depth, which keeps the tested paths relative to the start of the
    // walk.
    if (!builder.PassFilter(LocalFileBuilder::GetRelativePath(full_path, builder.root_len), is_dir)) continue;
    if (flag & FileHelper::WALK_OPT_CUT_MTIME) entry.mtime &= ~1u;
    if (IsAborted(abort_flag)) {
      LK_LOG(Logger::L_NOTICE, kComponent, "Traversing '%s' ... abort", path.c_str_utf8());
      return ERR_INT;
    }
    const int id = builder(entry, full_path);
    // An entry the list refused is passed over and its siblings are still added; a refused folder
    // has no id to put children under, so it is not entered.
    if (!is_dir || !recursive || id < 0) continue;
    // The copy has its own `dir_id` but refers to the same list. If "d" got id 3, its contents go
    // under 3 while the next sibling still goes under this level's id.
    Builder child = builder;
    child.dir_id = id;
    const int rc = Walk(full_path, child, flag, abort_flag, true);
    // A failure below ends every level above as well, each logging its own path from the innermost
    // outwards.
    if (rc < 0) {
      LK_LOG(Logger::L_NOTICE, kComponent, "Traversing '%s' ... abort", path.c_str_utf8());
      return rc;
    }
  }
  return 0;
}

// The template's body is visible only in this source file, so a further builder type needs its own
// instantiation here or it will not link.
template int Walk<LocalFileBuilder>(const ustring&, LocalFileBuilder, int, const int*, bool);
