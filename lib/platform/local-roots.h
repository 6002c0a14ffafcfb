// The top of this computer's folder tree, as the windows that let the user
// pick local folders (the backup chooser, the restore explorer) show it,
// and the folders they never offer. Linux form of the drives and of the
// system folders other systems name by variables:
//
//   - roots: "/" (the system root, which no backup may take whole), the
//     user's home folder (known-folders.h's HomeDir, in its real form), and
//     the extra roots named in $LARKSPAN_LOCAL_ROOTS (absolute paths
//     separated by ":"; tests give folders of their own there, each shown
//     as a root of its own beside "/");
//   - system folders: "/proc", "/sys", "/dev", "/run", "/boot", "/usr",
//     "/etc", "/var", "/bin", "/sbin", "/lib", "/lib32", "/lib64" and
//     "/libx32", or, when $LARKSPAN_SYSTEM_PREFIXES is set, the absolute
//     paths it names (separated by ":"; set but empty names none), so that
//     tests decide the list wherever the tree lies. The home folder and
//     everything below it are never system folders, whatever prefix the
//     home sits under (homes below /var/home are common);
//   - the mapping between a local folder and its place below a backup
//     task's destination on the server: the folder's components after the
//     leading "/", joined by "/" (/home/ann/Documents lies at
//     home/ann/Documents), so that the root of a task's server tree lists
//     first components such as "home", as other systems list drives.
//
// Paths here are absolute, "/"-separated and compared byte for byte (case
// matters). A path lies in a folder when it equals the folder or continues
// it after a "/": "/usr" holds "/usr/lib" but not "/usr2".
//
// Thread-safe: every call reads the environment afresh and keeps no state.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The roots in order: "/" first, then the home folder (HomeFolder(), when
// there is one), then each extra root of $LARKSPAN_LOCAL_ROOTS that is an
// absolute path of an existing folder, in its real form (links resolved,
// no trailing "/"), once each. Entries that are relative, empty, missing or
// not folders are left out.
std::vector<std::string> LocalRoots();

// The user's home folder (HomeDir) in its real form, links resolved; ""
// when there is none or it is no existing folder.
std::string HomeFolder();

// True for the system root "/" (the volume the system runs from), which a
// backup may hold folders of but not take whole.
bool IsSystemRoot(const std::string& path);

// The system folders in their order (see above); paths without a trailing
// "/".
std::vector<std::string> SystemFolderPrefixes();

// True when `path` lies in one of `folders`.
bool IsInFolderList(const std::string& path, const std::vector<std::string>& folders);
// True when `path` lies in one of `system_folders` but not in `home` (the
// home folder's real form; "" exempts nothing).
bool IsInSystemFolderBesideHome(const std::string& path, const std::vector<std::string>& system_folders,
                                const std::string& home);
// IsInSystemFolderBesideHome(path, SystemFolderPrefixes(), HomeFolder()).
bool IsInSystemFolder(const std::string& path);

// A local folder's place below a task's destination: its components after
// the leading "/", joined by "/" ("" for "/"). Repeated and trailing "/"
// are dropped. False, with `*server_path` untouched, for a path that is not
// absolute or holds a "." or ".." component.
[[nodiscard]] bool ServerPathOfLocalFolder(const std::string& local_path, std::string* server_path);

// The other way: "/" followed by the server path's non-empty components
// joined by "/" (home/ann becomes /home/ann); a path without components
// (the task's root, which lists the first components) gives the empty
// text. False, with
// `*local_path` untouched, when a component is "." or ".." or holds a NUL:
// a server's path never leads out of the folder it names.
[[nodiscard]] bool LocalFolderOfServerPath(const std::string& server_path, std::string* local_path);

}  // namespace platform
