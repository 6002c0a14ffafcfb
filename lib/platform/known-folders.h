// Known folders of the user and of the running program.
//
// The programs ask for the folders that the system names on their behalf:
// the user's home, the per-user application-data folder that holds the data
// root, the folder that holds programs started at logon, and the folder of
// the running executable. On Linux these are the XDG base directories
// ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_RUNTIME_DIR) with their documented
// fall-backs under $HOME, and /proc/self/exe for the program's own folder.
//
// Every function returns an absolute path without a trailing "/", or "" when
// the folder cannot be determined (no $HOME and no password entry).
// Thread-safe: the functions read the environment and touch no state.
#pragma once

#include <string>

namespace platform {

// The user's home folder: $HOME, else the password database's entry.
std::string HomeDir();

// The per-user local application-data folder: $XDG_DATA_HOME when it is an
// absolute path, else HomeDir() + "/.local/share".
std::string LocalAppDataDir();

// The per-user configuration folder: $XDG_CONFIG_HOME when absolute, else
// HomeDir() + "/.config".
std::string ConfigDir();

// The folder of programs started at logon: ConfigDir() + "/autostart"
// (desktop entries of the XDG autostart convention).
std::string StartupDir();

// The folder programs are installed under (the Program Files folder of
// other systems): $LARKSPAN_PROGRAM_FILES when absolute, else the install
// prefix the build was configured with (CMAKE_INSTALL_PREFIX).
std::string ProgramFilesDir();

// The folder for temporary files: $TMPDIR when absolute, else "/tmp".
std::string TempDir();

// The full path of the running executable, from /proc/self/exe.
std::string ModulePath();

// The folder that holds the running executable.
std::string ModuleDir();

}  // namespace platform
