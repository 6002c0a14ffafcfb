// Test helpers of the explorer's views: a registry holding one connection
// with a computer name (its share monitor stopped, its server a loopback
// port where nothing listens), the records a scripted controller answers
// with, and a recorder of what the views relay into the hub.
//
// Main thread only: the views and the hub live there, and every relay the
// recorder sees is a direct call.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui-data/connection-entry.h"
#include "lib/file/supported-file-type.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "libui/bh-manager.h"
#include "libui/ui-pause-cache.h"
#include "ui-backup/explorer/explorer-types.h"
#include "ui-backup/global-connecter.h"

namespace explorer_testing {

// A registry whose first connection belongs to `computer`.
class ComputerRegistry {
 public:
  explicit ComputerRegistry(const std::string& computer) {
    registry_ = std::make_unique<BHManager>(&pause_cache_, [] { return int64_t{0}; });
    ConnectionEntry e;
    e.conn_info.conn_id = 1;
    e.conn_info.server_ip = ustring("127.0.0.1");
    e.conn_info.server_name = ustring("127.0.0.1");
    e.conn_info.server_port = 1;
    e.conn_info.computer_name = ustring(computer);
    registry_->addConnection(e);
    registry_->stopShareMonitor(1);
  }
  BHManager* get() const { return registry_.get(); }

 private:
  UIPauseCache pause_cache_;
  std::unique_ptr<BHManager> registry_;
};

inline Larkspan::Node Folder(const std::string& name, uint64_t node_id) {
  Larkspan::Node n;
  n.name = name;
  n.node_id = node_id;
  n.sync_id = node_id + 1000;
  n.is_dir = true;
  n.file_type = SFT_DIRECTORY;
  return n;
}

inline Larkspan::Node File(const std::string& name, uint64_t node_id) {
  Larkspan::Node n = Folder(name, node_id);
  n.is_dir = false;
  n.file_type = SFT_REGULAR_FILE;
  return n;
}

// One level of a path's tree: the folder `path` (its last component
// `name`) with the listing `nodes`.
inline TreeStructureLevel Level(const QString& path, const QString& name, uint64_t node_id,
                                std::vector<Larkspan::Node> nodes) {
  TreeStructureLevel level;
  level.path = path;
  level.name = name;
  level.node_id = node_id;
  level.node_list = std::move(nodes);
  return level;
}

// The answer to a moment for the folder `path` with its tree `levels`.
inline ServerResponse MomentAnswer(const QString& path, std::vector<TreeStructureLevel> levels) {
  ServerResponse resp;
  resp.path = path;
  resp.tree_levels = std::move(levels);
  return resp;
}

// A listing's answer (a path change or a sub-folder list) for `path`.
inline ServerResponse ListingAnswer(const QString& path, std::vector<Larkspan::Node> nodes, uint64_t node_id = 0) {
  ServerResponse resp;
  resp.path = path;
  resp.node_id = node_id;
  resp.node_list = std::move(nodes);
  return resp;
}

// Gives the folder tree every folder of `paths` (and each one's parents) as
// loaded items, as a user's way through the tree would have: a moment's
// answer for the root, then a sub-folder answer for each folder that holds
// one of them, parents first. The answers come without requests, so a
// window counts none of them. The tree's current folder is the root.
inline void SeedTree(const QStringList& paths) {
  std::vector<QString> folders;  // every folder named, parents first
  for (const QString& path : paths) {
    QString at;
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
      at = at.isEmpty() ? part : at + "/" + part;
      if (std::find(folders.begin(), folders.end(), at) == folders.end()) folders.push_back(at);
    }
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [](const QString& a, const QString& b) { return a.count('/') < b.count('/'); });
  const auto children_of = [&](const QString& parent) {
    std::vector<Larkspan::Node> nodes;
    for (const QString& f : folders) {
      const int slash = f.lastIndexOf('/');
      if ((slash < 0 ? QString() : f.left(slash)) != parent) continue;
      nodes.push_back(Folder(f.mid(slash + 1).toStdString(), 100 + static_cast<uint64_t>(nodes.size())));
    }
    return nodes;
  };
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  Q_EMIT hub->sigResponseDateTimeChangeForExplorer(MomentAnswer("", {Level("", "", 0, children_of(QString()))}));
  for (const QString& f : folders) {
    std::vector<Larkspan::Node> nodes = children_of(f);
    if (!nodes.empty()) Q_EMIT hub->sigResponseSubfolderRequest(ListingAnswer(f, std::move(nodes)));
  }
}

// What the views relay into the hub, in order, one line each:
//   "path <path> <node id>", "subfolders <path> <node id>",
//   "mask <text>", "unmask", "chain <id>/<sync id>,...", "error <code> <text>",
//   "filter", "abort <task id>"
class HubRecorder : public QObject {
 public:
  HubRecorder() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    connect(hub, &GlobalConnecter::sigRequestPathChange, this, [this](QString path, uint64_t node_id) {
      lines << QString("path %1 %2").arg(path).arg(node_id);
    });
    connect(hub, &GlobalConnecter::sigRequestSubfolderList, this, [this](QString path, uint64_t node_id) {
      lines << QString("subfolders %1 %2").arg(path).arg(node_id);
    });
    connect(hub, &GlobalConnecter::sigRequestNoSuchDirectoryMask, this,
            [this](QString text) { lines << "mask " + text; });
    connect(hub, &GlobalConnecter::sigRequestUnmaskNoSuchDirectory, this, [this] { lines << "unmask"; });
    connect(hub, &GlobalConnecter::sigUpdateNodeList, this, [this](std::vector<Larkspan::Node> nodes, bool from_table) {
      QStringList ids;
      for (const Larkspan::Node& n : nodes) ids << QString("%1/%2").arg(n.node_id).arg(n.sync_id);
      lines << QString(from_table ? "table-chain " : "chain ") + ids.join(',');
    });
    connect(hub, &GlobalConnecter::sigRaiseError, this,
            [this](int code, QString text) { lines << QString("error %1 %2").arg(code).arg(text); });
    connect(hub, &GlobalConnecter::sigRequestFilterChange, this, [this](FilterStatus filter) {
      filters.append(filter);
      lines << "filter";
    });
    connect(hub, &GlobalConnecter::sigDownloadAbort, this, [this](int id) { lines << QString("abort %1").arg(id); });
  }
  // The lines that start with `prefix`.
  QStringList Only(const QString& prefix) const {
    QStringList out;
    for (const QString& line : lines) {
      if (line.startsWith(prefix)) out << line;
    }
    return out;
  }

  QStringList lines;
  QList<FilterStatus> filters;
};

}  // namespace explorer_testing
