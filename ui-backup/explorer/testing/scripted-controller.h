// Test helper of the explorer's view tests: a controller that answers the
// hub's requests as the real one does (the same answer signals, in the same
// order, from a thread of its own, relayed into the hub), after a fixed
// delay, with listings the test gives. A request can also be answered with
// sigRaiseError, or not at all. Make it before the window, as the program
// makes the real controller before the explorer.
//
// Threads: ScriptedController lives on the thread of ScriptedControllerThread
// and is told what to answer only through queued calls (script()), so its
// members are touched by that thread alone.
#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"
#include "ui-backup/global-connecter.h"

namespace explorer_testing {

// The queued types, under the names the program registers them by.
inline void RegisterExplorerTypes() {
  qRegisterMetaType<ServerResponse>("ServerResponse");
  qRegisterMetaType<VersionDataList>("VersionDataList");
  qRegisterMetaType<VersionData>("VersionData");
  qRegisterMetaType<FilterStatus>("FilterStatus");
  qRegisterMetaType<std::vector<Larkspan::Node>>("std::vector<Larkspan::Node>");
  qRegisterMetaType<uint64_t>("uint64_t");
  qRegisterMetaType<quint32>("uint32_t");
}

inline Larkspan::Node MakeNode(const std::string& name, bool is_dir, uint64_t size = 0, bool removed = false,
                               uint64_t node_id = 0, uint32_t mtime = 1600000000) {
  Larkspan::Node n;
  n.name = name;
  n.is_dir = is_dir;
  n.file_size = size;
  n.is_removed = removed;
  n.node_id = node_id;
  n.mtime = mtime;
  n.file_type = is_dir ? SFT_DIRECTORY : SFT_REGULAR_FILE;
  return n;
}

class ScriptedController : public QObject {
  Q_OBJECT

 public:
  enum class Mode { kAnswer, kError, kSilent };

  explicit ScriptedController(int delay_ms) : delay_ms_(delay_ms) {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    connect(hub, &GlobalConnecter::sigInit, this, [this] { Answer({&ScriptedController::Explorer, &ScriptedController::TimeLine}); });
    connect(hub, &GlobalConnecter::sigDateSelect, this,
            [this] { Answer({&ScriptedController::Explorer, &ScriptedController::TimeLine}); });
    connect(hub, qOverload<QDateTime>(&GlobalConnecter::sigRequestDateTimeChange), this,
            [this] { Answer({&ScriptedController::Explorer, &ScriptedController::ResetSort}); });
    connect(hub, &GlobalConnecter::sigRequestTimeScaleChange, this,
            [this] { Answer({&ScriptedController::Explorer, &ScriptedController::TimeLine}); });
    connect(hub, &GlobalConnecter::sigRequestPathChange, this, [this](QString path, uint64_t node_id) {
      Answer({&ScriptedController::Path, &ScriptedController::TimeLine}, path, node_id);
    });
    connect(hub, &GlobalConnecter::sigRequestPathChangeFromTable, this, [this](QString folder, uint64_t node_id) {
      Answer({&ScriptedController::Path, &ScriptedController::TimeLine}, folder, node_id);
    });
    connect(hub, &GlobalConnecter::sigRequestSubfolderList, this,
            [this](QString path, uint64_t node_id) { Answer({&ScriptedController::Subfolder}, path, node_id); });
    connect(hub, &GlobalConnecter::sigRequestPagingChange, this, [this] { Answer({&ScriptedController::Filter}); });
    connect(hub, &GlobalConnecter::sigRequestSortTable, this, [this] { Answer({&ScriptedController::Filter}); });
    connect(hub, &GlobalConnecter::sigRequestFilterChange, this, [this] { Answer({&ScriptedController::Filter}); });
    connect(hub, &GlobalConnecter::sigRequestShowRemovedNode, this, [this] { Answer({&ScriptedController::Filter}); });
    connect(hub, &GlobalConnecter::sigRequestBrowseVersion, this, [this] { Answer({&ScriptedController::Versions}); });

    connect(this, &ScriptedController::sigRaiseError, hub, &GlobalConnecter::sigRaiseError);
    connect(this, &ScriptedController::sigResponseDateTimeChangeForExplorer, hub,
            &GlobalConnecter::sigResponseDateTimeChangeForExplorer);
    connect(this, &ScriptedController::sigResponseDateTimeChangeForTimeLine, hub,
            &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
    connect(this, &ScriptedController::sigResponsePathChange, hub, &GlobalConnecter::sigResponsePathChange);
    connect(this, &ScriptedController::sigResponseSubfolderRequest, hub, &GlobalConnecter::sigResponseSubfolderRequest);
    connect(this, &ScriptedController::sigResponseFilterChange, hub, &GlobalConnecter::sigResponseFilterChange);
    connect(this, &ScriptedController::sigResponseBrowseVersionRequest, hub,
            &GlobalConnecter::sigResponseBrowseVersionRequest);
    connect(this, &ScriptedController::sigResponseResetTableSortIndicator, hub,
            &GlobalConnecter::sigResponseResetTableSortIndicator);
  }

  // On the controller's thread only (through ScriptedControllerThread::script).
  void setMode(Mode mode) { mode_ = mode; }
  void setDelayMs(int delay_ms) { delay_ms_ = delay_ms; }
  void setListing(const ServerResponse& listing) { listing_ = listing; }
  void setErrorText(const QString& text) { error_text_ = text; }

 Q_SIGNALS:
  void sigRaiseError(int error_code, QString error_msg);
  void sigResponseDateTimeChangeForExplorer(ServerResponse resp);
  void sigResponseDateTimeChangeForTimeLine(ServerResponse resp);
  void sigResponsePathChange(ServerResponse resp);
  void sigResponseSubfolderRequest(ServerResponse resp);
  void sigResponseFilterChange(ServerResponse resp);
  void sigResponseBrowseVersionRequest(VersionDataList version_data);
  void sigResponseResetTableSortIndicator();

 private:
  using Reply = void (ScriptedController::*)(const ServerResponse&);

  void Answer(std::vector<Reply> replies) { Answer(std::move(replies), listing_.path, listing_.node_id); }
  void Answer(std::vector<Reply> replies, const QString& path, uint64_t node_id) {
    if (mode_ == Mode::kSilent) return;
    ServerResponse resp = listing_;
    resp.path = path;
    resp.node_id = node_id;
    const Mode mode = mode_;
    const QString error = error_text_;
    QTimer::singleShot(delay_ms_, this, [this, replies, resp, mode, error] {
      if (mode == Mode::kError) {
        Q_EMIT sigRaiseError(-1, error);
        return;
      }
      for (Reply reply : replies) (this->*reply)(resp);
    });
  }
  void Explorer(const ServerResponse& r) { Q_EMIT sigResponseDateTimeChangeForExplorer(r); }
  void TimeLine(const ServerResponse& r) { Q_EMIT sigResponseDateTimeChangeForTimeLine(r); }
  void Path(const ServerResponse& r) { Q_EMIT sigResponsePathChange(r); }
  void Subfolder(const ServerResponse& r) { Q_EMIT sigResponseSubfolderRequest(r); }
  void Filter(const ServerResponse& r) { Q_EMIT sigResponseFilterChange(r); }
  void ResetSort(const ServerResponse&) { Q_EMIT sigResponseResetTableSortIndicator(); }
  void Versions(const ServerResponse&) {
    VersionDataList list;
    list.name = QStringLiteral("story.txt");
    Q_EMIT sigResponseBrowseVersionRequest(list);
  }

  int delay_ms_;
  Mode mode_ = Mode::kAnswer;
  ServerResponse listing_;
  QString error_text_ = QStringLiteral("err");
};

// The controller on a thread of its own, from construction to destruction.
class ScriptedControllerThread {
 public:
  explicit ScriptedControllerThread(int delay_ms) : controller_(std::make_unique<ScriptedController>(delay_ms)) {
    controller_->moveToThread(&thread_);
    thread_.start();
  }
  ~ScriptedControllerThread() {
    // The controller is deleted on its own thread as the thread ends (a
    // thread's end delivers its deferred deletions).
    ScriptedController* c = controller_.release();
    QMetaObject::invokeMethod(c, [c] { c->deleteLater(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  ScriptedControllerThread(const ScriptedControllerThread&) = delete;
  ScriptedControllerThread& operator=(const ScriptedControllerThread&) = delete;

  // Runs `change` on the controller's thread and waits for it.
  void script(const std::function<void(ScriptedController*)>& change) {
    ScriptedController* c = controller_.get();
    QMetaObject::invokeMethod(c, [c, change] { change(c); }, Qt::BlockingQueuedConnection);
  }

 private:
  QThread thread_;
  std::unique_ptr<ScriptedController> controller_;
};

}  // namespace explorer_testing
