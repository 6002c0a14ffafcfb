// The engine's configuration file "client.conf", as larkspan-ui writes it
// before every start of larkspan-daemon: where the engine keeps its
// databases, log, pid file and certificate bundle, the GUI's notification
// port and the connection relay's local port.
//
// The file: UTF-8, one "key=<quote>value<quote>\n" line per key, keys in
// ascending byte order, nothing else. The quote is '"' unless the value
// holds one, then '\'' unless it holds that too, then none: the engine's
// reader (lib/config-reader.h) drops either quote and has no escapes. Port
// numbers are quoted like the rest.
//
// Paths come from the three folders of the program (libui/app-folders.h)
// and are written in their real form (toNativePath) when they exist, else
// as built.
//
// Plain functions without state; any thread. Log lines go to
// "daemon_mgr_debug".
#pragma once

#include <QString>

#include <string>

#include "lib/config-reader.h"
#include "lib/ustring/ustring.h"
#include "libui/app-folders.h"

// The ten paths of the engine's configuration.
struct DaemonConfigPaths {
  ustring db_path;              // data + "/db"; the engine ignores it
  ustring log_path;             // base + "/log"; the engine ignores it
  ustring log_file_path;        // base + "/log/daemon.log"
  ustring log_level_file_path;  // app + "/log_template/syncfolder_c.debug", shared with the GUI
  ustring config_path;          // data + "/config/client.conf", this file; the engine ignores it
  ustring pid_file_path;        // base + "/daemon.pid"
  ustring fstat_db_path;        // data + "/db/file-status.sqlite"
  ustring filter_db_path;       // data + "/db/filter.sqlite"
  ustring system_filter_path;   // app + "/conf/filter"; "-v4150" appended names the second list
  ustring cert_path;            // data + "/certs.pem" (exportCaCertificates writes it)
};

// The ten paths for `folders`, each in real form when it exists.
DaemonConfigPaths DaemonConfigPathsFor(const AppFolders& folders);

// The engine program: app + "/bin/larkspan-daemon".
QString DaemonProgramPath(const AppFolders& folders);
// The configuration file as built (data + "/config/client.conf"): the
// engine's first argument.
QString DaemonConfigFilePath(const AppFolders& folders);
// The relay program's port file: data + "/config/larkspan-connect.port".
QString PunchdPortFilePath(const AppFolders& folders);

// The port in the first line of the relay's port file, or -1 when the
// file is missing, cannot be read (a folder, a FIFO), or its first line is
// not a port number from 1 to 65535 (each logged).
int ReadPunchdPort(const QString& port_file);

// Whether the engine may take shadow copies: true on every system this
// program runs on.
bool SupportsSnapshot();

// The thirteen keys of the file in `*out` (replaced): the ten paths, the
// GUI's port, the relay's port and support_snapshot.
void FillDaemonConfig(const DaemonConfigPaths& paths, int ui_port, int punchd_port, bool support_snapshot,
                      Config* out);

// The quote `value` is written between: '"', '\'', or '\0' for none.
char DaemonConfigQuote(const std::string& value);

// The text of the file for `config`'s keys and values, in `*out`
// (replaced). 0; -1 with `*out` empty when a key or value cannot be
// written so that it reads back as itself (a control byte, a line end in
// it: the rest of the line would be read as more keys), logged with the key.
[[nodiscard]] int DaemonConfigText(const Config& config, std::string* out);

// Writes the file for `config` at `path`: a fresh file of mode 0600 renamed
// over the old one, so the engine never reads half a file or the last
// start's ports. 0; -1 when the text cannot be made, or -errno when the
// file cannot be written (logged; the old file stays).
[[nodiscard]] int WriteDaemonConfig(const QString& path, const Config& config);
