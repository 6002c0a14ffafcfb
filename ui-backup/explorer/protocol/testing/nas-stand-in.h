// Test helper for the explorer's operations: the stand-in NAS program over
// TLS on loopback with a data folder of its own and the account "demo",
// the connection entry the GUI would hold for it (signed in), and the
// stand-in's own client for putting files on it.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "gui-data/connection-entry.h"
#include "lib/autoconn.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"

namespace explorer_testing {

constexpr int kCeilingMs = 60000;  // guards against a hang only
// The client's own ceiling: a 50 MiB upload through a sanitizer build on a
// busy machine takes over a minute; CTest's 300 s still ends a hang.
constexpr int kClientCeilingMs = 240000;
constexpr char kPassword[] = "s3cret";

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

class NasStandIn {
 public:
  NasStandIn() : dir_("explorer-nas") {
    WriteAll(data() + "/accounts.conf", QByteArray("demo plain:") + kPassword + "\n");
  }
  ~NasStandIn() { Stop(); }

  QString data() const { return Q(dir_.path()); }
  int port() const { return port_; }

  // Starts the program with `faults` ("key=value" each) and waits for its
  // "port" line.
  bool Start(const QStringList& faults = {}) {
    QStringList args{"--data", data()};
    if (port_ != 0) args << "--port" << QString::number(port_);
    for (const QString& f : faults) args << "--fault" << f;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(LARKSPAN_BINARY_DIR "/bin/nas-server", args);
    if (!process_.waitForStarted(kCeilingMs)) return false;
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    while (!line.endsWith('\n') && waited.elapsed() < kCeilingMs) {
      if (!process_.canReadLine()) process_.waitForReadyRead(50);
      if (process_.canReadLine()) line = process_.readLine();
      if (process_.state() != QProcess::Running) break;
    }
    if (!line.startsWith("port ")) return false;
    port_ = line.mid(5).trimmed().toInt();
    return port_ > 0;
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kCeilingMs)) {
      process_.kill();
      process_.waitForFinished(kCeilingMs);
    }
  }
  // The fault plan read at each request (faults.conf).
  void Faults(const QByteArray& text) { WriteAll(data() + "/faults.conf", text); }
  // A value of the stats file (0 when absent).
  quint64 Stat(const QByteArray& key) const {
    for (const QByteArray& line : ReadAll(data() + "/stats.conf").split('\n')) {
      if (line.startsWith(key + "=")) return line.mid(key.size() + 1).toULongLong();
    }
    return 0;
  }
  QString requestLog() const { return data() + "/requests.log"; }

  // The signed-in connection entry of "demo", or one with an empty session.
  ConnectionEntry Entry() const {
    ConnectionEntry e;
    ConnectionInfo& c = e.conn_info;
    c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    c.server_name = ustring("127.0.0.1");
    c.server_ip = ustring("127.0.0.1");
    c.server_port = port_;
    c.username = ustring("demo");
    c.password = ustring(kPassword);
    c.computer_name = ustring("test-pc");
    c.use_ssl = true;
    c.ssl_allow_untrust = true;
    (void)ProBHGetSvrAuth(&e.conn_info, e.proxy_info, e.tunnel_info, "");
    return e;
  }
  static uint64_t HomeView(const ConnectionEntry& e) {
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr) != 0 || views.empty())
      return 0;
    return views.front().view_id;
  }

  // Runs the stand-in's client: "upload LOCAL REMOTE", "mkdir PATH", ...
  bool Client(uint64_t view, const QStringList& command) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LARKSPAN_PASSWORD", kPassword);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(LARKSPAN_BINARY_DIR "/bin/nas-client",
            QStringList{"--host", "127.0.0.1", "--port", QString::number(port_), "--user", "demo", "--view",
                        QString::number(view), "--trust-on-first-use", "--timeout", "120"} +
                command);
    return p.waitForFinished(kClientCeilingMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // Uploads `bytes` as `remote` through a file of its own under the data
  // folder's neighbour.
  bool Upload(uint64_t view, const QString& remote, const QByteArray& bytes) const {
    larkspan::testing::TempDir local("explorer-upload");
    const QString file = Q(local.path()) + "/f";
    return WriteAll(file, bytes) && Client(view, {"upload", file, remote});
  }

  // The children of the folder `path` of `view` as the explorer lists them.
  static std::vector<Larkspan::Node> List(const ConnectionEntry& e, uint64_t view, const QString& path) {
    std::vector<Larkspan::Node> nodes;
    int32_t total = 0;
    Larkspan::SearchNodeFilter filter;
    filter.limit = 1000;
    if (ProBHGetNodeListBySessionWithFilter(&nodes, &total, e, view, ustring(path.toUtf8().constData()), filter) !=
        0) {
      nodes.clear();
    }
    return nodes;
  }
  static Larkspan::Node Find(const ConnectionEntry& e, uint64_t view, const QString& folder, const QString& name) {
    for (const Larkspan::Node& n : List(e, view, folder)) {
      if (Q(n.name) == name) return n;
    }
    return {};
  }

 private:
  larkspan::testing::TempDir dir_;
  QProcess process_;
  int port_ = 0;
};

// `entry` (its conn_id set) and one backup task `session_id` of it on
// `view` in `registry`, without the share monitor's polling.
inline void RegisterTask(BHManager* registry, const ConnectionEntry& entry, uint64_t session_id, uint64_t view) {
  registry->addConnection(entry);
  registry->stopShareMonitor(entry.conn_info.conn_id);
  SessionInfo s;
  s.id = session_id;
  s.conn_id = entry.conn_info.conn_id;
  s.view_id = view;
  registry->addSession(s);
}

// `bytes` bytes of a pattern that `seed` sets apart.
inline QByteArray Pattern(int bytes, char seed) {
  QByteArray b(bytes, Qt::Uninitialized);
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>(seed + (i * 31) % 253);
  return b;
}

// The file's modification time, or -1.
inline qint64 MtimeOf(const QString& path) {
  struct stat st {};
  return ::stat(path.toUtf8().constData(), &st) == 0 ? static_cast<qint64>(st.st_mtime) : -1;
}

// Names in `folder` (recursively), for before-and-after comparisons.
inline QStringList Tree(const QString& folder) {
  QProcess p;
  p.start("find", {folder});
  p.waitForFinished(kCeilingMs);
  QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  lines.sort();
  return lines;
}

}  // namespace explorer_testing
