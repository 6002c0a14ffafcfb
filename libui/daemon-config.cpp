#include "libui/daemon-config.h"

#include <QDir>

#include <cerrno>
#include <string>

#include "lib/log.h"
#include "lib/platform/error.h"
#include "lib/platform/fs.h"
#include "libui/ShAPI-win.h"

namespace {

constexpr const char* kComponent = "daemon_mgr_debug";
// The relay writes a port and a line end; anything longer is not its file.
constexpr size_t kPortFileMaxBytes = 64;
constexpr int kMaxPort = 65535;

QString Join(const QString& folder, const QString& name) { return QDir::cleanPath(folder + "/" + name); }

ustring RealForm(const QString& path) {
  ustring u(path.toUtf8().toStdString());
  toNativePath(u);
  return u;
}

template <typename Pred>
bool AllBytes(const std::string& text, Pred ok) {
  for (unsigned char c : text) {
    if (!ok(c)) return false;
  }
  return true;
}

bool IsKeyByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}
// What the reader takes inside quotes: printable bytes, UTF-8 included.
bool IsQuotableByte(unsigned char c) { return c > 0x1F && c != 0x7F; }
// The reader ends a bare value at a blank.
bool IsBareByte(unsigned char c) { return IsQuotableByte(c) && c != ' '; }
// A bare value that begins with a quote would be read as a quoted one.
bool IsBareValue(const std::string& value) {
  return !value.empty() && value[0] != '"' && value[0] != '\'' && AllBytes(value, IsBareByte);
}

// `*out` = the first line of `path`, at most kPortFileMaxBytes read. 0 or
// -errno (-EINVAL for anything but a regular file).
int ReadFirstLine(const std::string& path, std::string* out) {
  platform::FileHandle file;
  int rc = file.OpenRegularForRead(path);
  if (rc != 0) return rc;
  char buf[kPortFileMaxBytes];
  size_t have = 0;
  while (have < sizeof buf) {
    const int64_t n = file.Read(buf + have, sizeof buf - have);
    if (n < 0) return static_cast<int>(n);
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out->assign(buf, have);
  const size_t end = out->find('\n');
  if (end != std::string::npos) out->resize(end);
  return 0;
}

}  // namespace

DaemonConfigPaths DaemonConfigPathsFor(const AppFolders& folders) {
  const QString db = Join(folders.data, "db");
  const QString log = Join(folders.base, "log");
  DaemonConfigPaths p;
  p.db_path = RealForm(db);
  p.log_path = RealForm(log);
  p.log_file_path = RealForm(Join(log, "daemon.log"));
  p.log_level_file_path = RealForm(Join(folders.app, "log_template/syncfolder_c.debug"));
  p.config_path = RealForm(DaemonConfigFilePath(folders));
  p.pid_file_path = RealForm(Join(folders.base, "daemon.pid"));
  p.fstat_db_path = RealForm(Join(db, "file-status.sqlite"));
  p.filter_db_path = RealForm(Join(db, "filter.sqlite"));
  p.system_filter_path = RealForm(Join(folders.app, "conf/filter"));
  p.cert_path = RealForm(Join(folders.data, "certs.pem"));
  return p;
}

QString DaemonProgramPath(const AppFolders& folders) { return Join(folders.app, "bin/larkspan-daemon"); }
QString DaemonConfigFilePath(const AppFolders& folders) { return Join(folders.data, "config/client.conf"); }
QString PunchdPortFilePath(const AppFolders& folders) { return Join(folders.data, "config/larkspan-connect.port"); }

int ReadPunchdPort(const QString& port_file) {
  const std::string path = port_file.toUtf8().toStdString();
  std::string line;
  const int rc = ReadFirstLine(path, &line);
  if (rc == -ENOENT) {
    LK_LOG(Logger::L_ERR, kComponent, "Punchd port file not found\n");
    return -1;
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Open port file failed: %s: %s\n", path.c_str(),
           platform::ErrorText(rc).c_str());
    return -1;
  }
  bool ok = false;
  const int port = QString::fromLatin1(line.data(), static_cast<int>(line.size())).trimmed().toInt(&ok, 10);
  if (!ok || port < 1 || port > kMaxPort) {
    // The line is shown with its unprintable bytes masked: it goes into
    // the log as it is.
    std::string shown = line.substr(0, 16);
    for (char& c : shown) {
      if (!IsQuotableByte(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 0x7E) c = '?';
    }
    LK_LOG(Logger::L_ERR, kComponent, "Invalid port file content: '%s'\n", shown.c_str());
    return -1;
  }
  return port;
}

bool SupportsSnapshot() {
  // The shadow-copy service runs on every system this program supports;
  // the engine copes when it is not installed.
  return true;
}

void FillDaemonConfig(const DaemonConfigPaths& paths, int ui_port, int punchd_port, bool support_snapshot,
                      Config* out) {
  out->store.clear();
  out->preserve = false;
  auto& s = out->store;
  s["cert_path"] = paths.cert_path;
  s["config_path"] = paths.config_path;
  s["db_path"] = paths.db_path;
  s["filter_db_path"] = paths.filter_db_path;
  s["fstat_db_path"] = paths.fstat_db_path;
  s["log_file_path"] = paths.log_file_path;
  s["log_level_file_path"] = paths.log_level_file_path;
  s["log_path"] = paths.log_path;
  s["pid_file_path"] = paths.pid_file_path;
  s["punchd_port"] = ustring(std::to_string(punchd_port));
  s["support_snapshot"] = ustring(support_snapshot ? "true" : "false");
  s["system_filter_path"] = paths.system_filter_path;
  s["ui_port"] = ustring(std::to_string(ui_port));
}

char DaemonConfigQuote(const std::string& value) {
  if (value.find('"') == std::string::npos) return '"';
  if (value.find('\'') == std::string::npos) return '\'';
  return '\0';
}

int DaemonConfigText(const Config& config, std::string* out) {
  out->clear();
  std::string text;
  for (const auto& [key_u, value_u] : config.store) {
    const std::string key = key_u.str();
    const std::string value = value_u.str();
    const char quote = DaemonConfigQuote(value);
    const bool writable = !key.empty() && AllBytes(key, IsKeyByte) &&
                          (quote != '\0' ? AllBytes(value, IsQuotableByte) : IsBareValue(value));
    if (!writable) {
      LK_LOG(Logger::L_ERR, kComponent, "the value of '%s' cannot be written to the engine's configuration\n",
             AllBytes(key, IsKeyByte) ? key.c_str() : "(a malformed key)");
      return -1;
    }
    text += key;
    text += '=';
    if (quote != '\0') text += quote;
    text += value;
    if (quote != '\0') text += quote;
    text += '\n';
  }
  *out = std::move(text);
  return 0;
}

int WriteDaemonConfig(const QString& path, const Config& config) {
  std::string text;
  if (DaemonConfigText(config, &text) != 0) return -1;
  const std::string file = path.toUtf8().toStdString();
  const int rc = platform::ReplaceFileWhole(file, text.data(), text.size(), 0600);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "cannot write the engine's configuration %s: %s\n", file.c_str(),
           platform::ErrorText(rc).c_str());
  }
  return rc;
}
