// Test helpers for the engine manager's end-to-end cases with the real
// engine and the stand-in NAS: the stand-in trusted through the user's CA
// folder, a connection signed in and stored as the wizard stores it, task
// rows for folders under the build tree, the engine's "get_status" of a
// task, the requests the engine logged, and notifications sent to the
// GUI's listener as the engine sends them.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest/QtTest>

#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "lib/ipc.h"
#include "libui/app-folders.h"
#include "libui/certificate-loader.h"
#include "libui/ipc.h"
#include "libui/protocol-ui.h"
#include "libui/testing/daemon-manager-peers.h"
#include "libui/testing/standin-connection.h"
#include "tools/engine-ctl/pobject-json.h"

namespace libui::testing {

inline QString QPath(const std::string& path) { return QString::fromStdString(path); }

// Puts the stand-in's certificate (and `more`) into the user's CA folder
// under `config_home` ($XDG_CONFIG_HOME from now on) and exports the bundle
// that the engine and the GUI's channels verify against. False on failure.
inline bool TrustStandIn(const std::string& config_home, const larkspan::testing::EngineE2E& nas,
                         const AppFolders& folders, const std::vector<std::string>& more = {}) {
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home));
  const QString ca = QPath(config_home) + "/LarkspanBackup/certificates/CA";
  if (!QDir().mkpath(ca)) return false;
  QFile::remove(ca + "/standin.pem");
  if (!QFile::copy(QPath(nas.nas_data() + "/cert.pem"), ca + "/standin.pem")) return false;
  int n = 0;
  for (const std::string& pem : more) {
    const QString name = ca + QString("/more-%1.pem").arg(n++);
    QFile::remove(name);
    if (!QFile::copy(QPath(pem), name)) return false;
  }
  const QString bundle = folders.data + "/certs.pem";
  exportCaCertificates(bundle);
  if (QFileInfo(bundle).size() <= 0) return false;
  Channel::SetVerifyCAPath(ustring(bundle.toStdString()));
  return true;
}

// Signs in to the stand-in as the wizard does (route test, then sign-in)
// and stores the linked connection with its session and pin. Its id, or 0.
inline uint64_t StoreConnection(const larkspan::testing::EngineE2E& nas) {
  ConnectionInfo info = libui::testing::StandinConnection(nas);
  info.use_ssl = true;
  info.computer_name = ustring("test-computer");
  ProxyInfo proxy;
  TunnelInfo tunnel;
  VersionInfo unused;
  if (ProCommonTestConnect(&info, &proxy, &tunnel, &unused, nullptr) != 0) return 0;
  if (ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), "") != 0) return 0;
  if (info.session.empty() || info.ssl_signature.empty()) return 0;
  // The identity test: the server's package version, as the wizard keeps it.
  ConnectionEntry signed_in;
  signed_in.conn_info = info;
  if (ProCommonTestConnect(signed_in, true, &info.version_info, nullptr) != 0) return 0;
  info.password = ustring();
  if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0) return 0;
  if (SystemDB::setLinkByConnection(info.conn_id, 1) != 0) return 0;
  return info.conn_id;
}

// A task row backing `local` (made, with one file, so that the engine
// meets the server) up into the home view's root in
// `direction` (1 one-way upload). Its id, or 0.
inline uint64_t StoreTask(uint64_t conn_id, const QString& local, int direction = 1) {
  QDir().mkpath(local);
  QFile seed(local + "/seed.txt");
  if (!seed.open(QIODevice::WriteOnly) || seed.write("seed") != 4) return 0;
  seed.close();
  SessionInfo task;
  task.conn_id = conn_id;
  task.view_id = larkspan::testing::EngineE2E::kHomeView;
  task.node_id = larkspan::testing::EngineE2E::kHomeView;
  task.share_name = ustring("home");
  task.remote_path = ustring("/");
  task.sync_folder = ustring(local.toStdString());
  task.sync_direction = direction;
  if (SystemDB::addNewSessionInfo(task) != 0) return 0;
  return task.id;
}

// The task's status text in the engine's "get_status"; "" when the engine
// does not list it, "?" when it did not answer.
inline std::string EngineTaskStatus(uint64_t session_id) {
  PObject request;
  request["action"] = "get_status";
  PObject reply;
  if (DaemonLink::sendCommand(request, reply) != 0) return "?";
  for (const PObject& item : reply["session_list"].asArray()) {
    if (item["session_id"].asUInt64() == session_id) return item["status"].asString().str();
  }
  return "";
}

// The engine's whole log (its rotated files first).
inline std::string FullEngineLog(const larkspan::testing::ManagedEngine& engine) {
  const std::string log = engine.base() + "/log/daemon.log";
  std::string text;
  for (int k = 16; k >= 0; --k) {
    const std::string rotated = log + "_" + std::to_string(k);
    if (QFileInfo::exists(QPath(rotated))) text += larkspan::testing::EngineHarness::ReadUtf16File(rotated);
  }
  return text + engine.EngineLog();
}

// The requests of `action` the engine logged receiving, in order.
inline std::vector<PObject> LoggedRequests(const std::string& log, const std::string& action) {
  static const std::string kMark = "recieve msg >>> ";
  std::vector<PObject> requests;
  for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
    const size_t start = at + kMark.size();
    const size_t end = log.find('\n', start);
    PObject request;
    std::string error;
    if (ParseJsonToPObject(log.substr(start, end - start), &request, &error) == 0 &&
        request["action"].asString().str() == action) {
      requests.push_back(request);
    }
  }
  return requests;
}

// Sends `record` to the GUI's listener at `port` on a connection of its
// own, as the engine's notification sender does. True once it was read.
inline bool SendNotification(int port, const PObject& record) {
  IPCSender sender;
  if (sender.connect(port) != 0) return false;
  PObject none;
  return sender.send(record, false, none) == 0;
}

}  // namespace libui::testing
