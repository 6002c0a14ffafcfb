/*
 * Turns command-line options into rows of the system database: one command signs in to a server
 * and stores the connection, the other stores a task under a connection that is already there.
 * Both parse their options, let PrepareBase open the database and export the CA bundle, point
 * Channel at that bundle, question the server and only then write. The order matters, because the
 * bundle has to exist before the first TLS connection and the server's answers are needed for what
 * is stored. The id printed by AddServer is what AddTask takes as --connection.
 */
#include "tools/ui-link/stored-config.h"

#include <QDir>
#include <QMap>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <list>
#include <string>

#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "libui/ShAPI-win.h"
#include "libui/protocol-ui.h"
#include "tools/ui-link/ui-link.h"

namespace ui_link {
namespace {

// The options of a sub-command: --base and --app go to the folders, the
// names in `wanted` into `*values`. 0, or -1 with `*error` set.
int ParseOptions(const QStringList& arguments, const QStringList& wanted, AppFolders* folders,
                 QMap<QString, QString>* values, QString* error) {
  QStringList folder_options;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    // An option takes one value, whatever that value looks like: `--host --user u` stores "--user"
    // as the host and then stops at "u" as incomplete. The test comes before the name is looked
    // at, so a lone unknown option is called incomplete too. A repeated option keeps its last
    // value.
    if (i + 1 >= arguments.size()) {
      *error = "incomplete option: " + option;
      return -1;
    }
    if (option == "--base" || option == "--app") {
      folder_options << option << arguments[++i];
    } else if (wanted.contains(option)) {
      (*values)[option] = arguments[++i];
    } else {
      *error = "unknown option: " + option;
      return -1;
    }
  }
  // Defaults and relative paths are left to the parser of `ui-link run`, so all the sub-commands
  // resolve the same base.
  return ParseRunArguments(folder_options, folders, error);
}

bool ParseNumber(const QString& text, uint64_t* out) {
  bool ok = false;
  const qulonglong value = text.toULongLong(&ok, 10);
  if (!ok) return false;
  *out = value;
  return true;
}

// Returns the exit code so that a caller can report and leave in one statement; `code` only goes
// into the message.
int Fail(const char* what, int code) {
  std::fprintf(stderr, "ui-link: %s (%d)\n", what, code);
  return kExitCrash;
}

// As nas-client takes it: the environment, else the first line of
// standard input (a carriage return before its end dropped).
std::string ReadPassword() {
  if (const char* from_env = std::getenv("LARKSPAN_PASSWORD")) return from_env;
  std::string line;
  std::getline(std::cin, line);
  // An empty line, as at end of input, is ruled out first because back() on an empty string is
  // undefined.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int AddServer(const QStringList& arguments) {
  AppFolders folders;
  QMap<QString, QString> values;
  QString error;
  // Stays 5006 unless --port is given. "70000" parses as a number but is then refused by the range
  // test.
  uint64_t port = 5006;
  if (ParseOptions(arguments, {"--host", "--port", "--user"}, &folders, &values, &error) != 0 ||
      !values.contains("--host") || !values.contains("--user") ||
      (values.contains("--port") && (!ParseNumber(values["--port"], &port) || port == 0 || port > 65535))) {
    std::fprintf(stderr, "ui-link: %s\nusage: ui-link add-server [--base DIR] --host HOST [--port N] --user USER\n",
                 error.isEmpty() ? "--host and --user are needed; --port is 1 to 65535" : error.toUtf8().constData());
    return kExitUsage;
  }
  if (PrepareBase(folders) != 0) return kExitSetup;
  Channel::SetVerifyCAPath(ustring(QString(folders.data + "/certs.pem").toUtf8().toStdString()));

  ConnectionInfo info;
  const std::string host = values["--host"].toStdString();
  info.server_name = ustring(host + ":" + std::to_string(port));
  info.username = ustring(values["--user"].toStdString());
  info.use_ssl = true;
  QString computer;
  if (getComputerName(computer)) info.computer_name = ustring(computer.toUtf8().toStdString());
  ProxyInfo proxy;
  TunnelInfo tunnel;
  VersionInfo version;
  // Runs before ReadPassword, so an unreachable server ends the command without waiting for
  // standard input.
  int rc = ProCommonTestConnect(&info, &proxy, &tunnel, &version, nullptr);
  if (rc != 0) return Fail("the server cannot be reached", rc);
  info.password = ustring(ReadPassword());
  rc = ProBHGetSvrAuth(&info, proxy, tunnel, std::getenv("LARKSPAN_OTP") != nullptr ? std::getenv("LARKSPAN_OTP") : "");
  // Cleared before the result is looked at and before `info` is copied into `entry` or handed to
  // SystemDB, so neither the version test nor the stored row gets the password.
  info.password = ustring();
  if (rc != 0) return Fail("the sign-in was refused", rc);
  ConnectionEntry entry;
  entry.conn_info = info;
  entry.tunnel_info = tunnel;
  rc = ProCommonTestConnect(entry, true, &version, nullptr);
  if (rc != 0) return Fail("the server's version cannot be read", rc);
  // The calls run left to right and stop at the first failure. The entry comes first because the
  // link flag and the version are filed under its conn_id.
  if (SystemDB::setConnectionEntry(info, proxy, tunnel) != 0 || SystemDB::setLinkByConnection(info.conn_id, 1) != 0 ||
      SystemDB::setPackageVersion(info.conn_id, version) != 0) {
    return Fail("the connection cannot be stored", -1);
  }
  SystemDB::deinitialize();
  std::printf("{\"connection_id\":%llu}\n", static_cast<unsigned long long>(info.conn_id));
  return 0;
}

int AddTask(const QStringList& arguments) {
  AppFolders folders;
  QMap<QString, QString> values;
  QString error;
  uint64_t conn_id = 0;
  uint64_t view_id = 1;
  uint64_t direction = 1;
  // A missing --connection reaches ParseNumber as an empty string and fails there. --view and
  // --direction are parsed only when given, so otherwise their presets of 1 stand.
  if (ParseOptions(arguments, {"--connection", "--folder", "--view", "--remote", "--direction"}, &folders, &values,
                   &error) != 0 ||
      !values.contains("--folder") || !ParseNumber(values.value("--connection"), &conn_id) ||
      (values.contains("--view") && !ParseNumber(values["--view"], &view_id)) ||
      (values.contains("--direction") && (!ParseNumber(values["--direction"], &direction) || direction > 2))) {
    std::fprintf(stderr,
                 "ui-link: %s\nusage: ui-link add-task [--base DIR] --connection ID --folder DIR [--view ID] "
                 "[--remote PATH] [--direction N]\n",
                 error.isEmpty() ? "--connection and --folder are needed; --direction is 0 to 2"
                                 : error.toUtf8().constData());
    return kExitUsage;
  }
  if (PrepareBase(folders) != 0) return kExitSetup;
  Channel::SetVerifyCAPath(ustring(QString(folders.data + "/certs.pem").toUtf8().toStdString()));
  ConnectionEntry entry;
  if (SystemDB::getConnectionEntryByConnID(conn_id, &entry) != 0) return Fail("no such connection", -1);

  std::list<View> views;
  const int rc = ProBHGetListViewBySession(&views, entry.conn_info, entry.proxy_info, entry.tunnel_info, nullptr);
  if (rc != 0) return Fail("the server's shared folders cannot be listed", rc);
  // Points into `views`, so the list must stay alive and unchanged until the task is filled.
  const View* view = nullptr;
  for (const View& v : views) {
    if (v.view_id == view_id) view = &v;
  }
  if (view == nullptr || view->no_access) return Fail("no such shared folder for the account", -1);

  SessionInfo task;
  task.conn_id = conn_id;
  task.view_id = view->view_id;
  task.node_id = view->node_id;
  task.share_name = view->name;
  task.is_read_only = view->read_only;
  task.is_encryption = view->is_encryption;
  // A folder that is not encrypted counts as mounted; for an encrypted one the server's flag
  // decides.
  task.is_mounted = !view->is_encryption || view->is_mounted;
  task.remote_path = ustring(values.value("--remote", "/").toStdString());
  task.sync_direction = static_cast<int32_t>(direction);
  // From /home/demo, "work/../docs/" becomes "/home/demo/docs". This and the native form have to
  // precede the conflict check, so that the path compared is the path stored.
  task.sync_folder = ustring(QDir::cleanPath(QDir::current().absoluteFilePath(values["--folder"])).toStdString());
  toNativePath(task.sync_folder);
  // Both flags start as true and a failed query refuses as well, so a task is stored only when
  // each check succeeded and found no overlap.
  bool folder_conflict = true;
  bool remote_conflict = true;
  if (SystemDB::isSyncFolderConflict(task.sync_folder, &folder_conflict, {}) != 0 || folder_conflict) {
    return Fail("the folder overlaps another task's", -1);
  }
  if (SystemDB::isRemotePathConflict(conn_id, task.view_id, task.remote_path, &remote_conflict) != 0 ||
      remote_conflict) {
    return Fail("the remote folder overlaps another task's", -1);
  }
  if (SystemDB::addNewSessionInfo(task) != 0) return Fail("the task cannot be stored", -1);
  SystemDB::deinitialize();
  std::printf("{\"session_id\":%llu}\n", static_cast<unsigned long long>(task.id));
  return 0;
}

}  // namespace ui_link
