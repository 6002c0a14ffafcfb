#include "libui/message-handler.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "filter/filter.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "msg_mgr_debug";
// The wait of each round of the listen loop: how soon it sees stop when
// nothing arrives (stop also wakes it at once).
constexpr long kAcceptWaitS = 1;

bool SetHolds(const value_type_string_set& set, const char* text) {
  for (size_t i = 0; i < set.used; ++i) {
    if (std::strcmp(set.set[i], text) == 0) return true;
  }
  return false;
}

}  // namespace

MessageHandler::MessageHandler(int start_port, QObject* parent)
    : MessageHandler(start_port, AppFoldersOfThisProgram(), parent) {}

MessageHandler::MessageHandler(int start_port, AppFolders folders, QObject* parent)
    : QObject(parent), folders_(std::move(folders)), port_(start_port) {
  qRegisterMetaType<PObject>("PObject");
  IPCListener::Timeout wait;
  wait.tv_sec = kAcceptWaitS;
  wait.tv_usec = 0;
  listener_.setTimeout(wait);
}

MessageHandler::~MessageHandler() { stop(); }

int MessageHandler::port() const {
  cat::LockGuard guard(mu_);
  return port_;
}

bool MessageHandler::isStopped() {
  cat::LockGuard guard(mu_);
  return stopped_;
}

int MessageHandler::start() {
  cat::LockGuard guard(mu_);
  if (!stopped_) {
    LK_LOG(Logger::L_ERR, kLog, "Listen thread already running\n");
    return 0;
  }
  LK_LOG(Logger::L_INFO, kLog, "Original listen port: %d\n", port_);
  // prepare searches every port from port_ to 65535; a round that finds
  // none (or cannot make or listen on a socket) is tried again a little
  // later, a bounded number of times, instead of spinning.
  int bound = -1;
  for (int round = 1; round <= kListenRounds; ++round) {
    bound = listener_.prepare(port_);
    if (bound >= 0) break;
    LK_LOG(Logger::L_ERR, kLog, "find available port failed, try again (%d of %d)\n", round, kListenRounds);
    if (round < kListenRounds) std::this_thread::sleep_for(std::chrono::milliseconds(kListenRoundPauseMs));
  }
  if (bound < 0) {
    LK_LOG(Logger::L_ERR, kLog, "no port to listen on from %d\n", port_);
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "Bind port %d success\n", bound);
  port_ = bound;
  stopped_ = false;
  thread_ = std::make_unique<ListenThread>(this);
  if (thread_->Start() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "create listen thread failed\n");
    thread_.reset();
    stopped_ = true;
    listener_.close();
    return -3;
  }
  return 0;
}

void MessageHandler::stop() {
  LK_LOG(Logger::L_DEBUG, kLog, "Stop loop\n");
  int wake_port = -1;
  {
    cat::LockGuard guard(mu_);
    if (!stopped_) {
      stopped_ = true;
      wake_port = port_;
    }
  }
  if (thread_ != nullptr) {
    // A connection of our own ends the thread's wait at once; it then sees
    // stopped_ and drops it. It stays open until the join: the listener
    // refuses, with a warning, a peer that has already gone.
    IPCSender wake;
    wake.setTimeout(1);
    if (wake_port > 0) (void)wake.connect(wake_port);
    if (thread_->Join() != 0) LK_LOG(Logger::L_ERR, kLog, "join thread failed\n");
    thread_.reset();
  }
  if (listener_.GetFd() >= 0) {
    LK_LOG(Logger::L_INFO, kLog, "Close main socket\n");
    listener_.close();
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Exit message mgr main loop\n");
}

void MessageHandler::listenLoop() {
  while (!isStopped()) {
    if (!listener_.isReady()) {
      LK_LOG(Logger::L_DEBUG, kLog, "select timeout\n");
      continue;
    }
    // Peers of another user are refused (and counted) inside accept.
    const int fd = listener_.accept();
    if (fd < 0) continue;
    if (isStopped()) {
      IPCListener::CloseSocket(fd);
      break;
    }
    handleConnection(fd);
  }
}

void MessageHandler::handleConnection(int fd) {
  PObject message;
  {
    IPCSender connection;
    if (connection.assign(fd) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Invalid client socket: %d\n", fd);
      connection.close();
      return;
    }
    connection.setTimeout(kReadTimeoutS);
    const int received = connection.recv(message);
    // Closed right after the read, before the routing: the engine's
    // sender waits for this close before it goes on.
    connection.close();
    if (received != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to recieve message from channel for sock %d\n", fd);
      return;
    }
  }
  LK_LOG(Logger::L_DEBUG, kLog, "message: %s\n", message.toString().c_str_utf8());
  route(message);
}

void MessageHandler::route(const PObject& message) {
  if (message.hasMember("daemon_port")) {
    Q_EMIT sigSetDaemonPort_StartToDaemonManager(message["daemon_port"].asInt32());
    return;
  }
  if (message.hasMember("action")) {
    const ustring action = message["action"].asString();
    if (action == ustring("list_version") || action == ustring("share_link")) {
      Q_EMIT sigCommandDownloadManager_StartToDownloadManager(message);
    } else if (action == ustring("daemon_reload_session")) {
      if (message.hasMember("session_id")) {
        Q_EMIT sigReloadSession_StartToDaemonManager(message["session_id"].asUInt64());
      }
    }
    return;
  }
  Q_EMIT sigHandleDaemonNotify_StartToDaemonManager(message);
}

void MessageHandler::applyFolderFilter(const PObject& message) {
  if (!message.hasMember("session_id")) return;
  const uint64_t session_id = message["session_id"].asUInt64();
  const ustring action = message["action"].asString();
  const QByteArray path = (TaskFilterFolder(folders_, session_id) + "/blacklist.filter").toUtf8();

  Filter filter;
  if (filter_init(&filter) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Init filter failed\n");
    return;
  }
  if (filter_read(&filter, path.constData()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to read filter file %s\n", path.constData());
    filter_destroy(&filter);
    return;
  }
  const bool insert = action == ustring("filter_folders");
  const bool remove = action == ustring("resume_folders");
  if (!insert && !remove) {
    LK_LOG(Logger::L_ERR, kLog, "not support action '%s'\n", action.c_str_utf8());
  } else if (message["folders"].isArray()) {
    for (const PObject& folder : message["folders"].asArray()) {
      const ustring text = folder.asString();
      value_type_string_set* prefixes = &filter.Common.black_dir_prefix;
      // The set keeps duplicates and a removal takes out one entry: a
      // folder left out twice would stay left out after one resume.
      if (insert && SetHolds(*prefixes, text.c_str_utf8())) continue;
      const int done = insert ? vt_string_set_insert(prefixes, text.c_str_utf8())
                              : vt_string_set_remove(prefixes, text.c_str_utf8());
      if (done != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Fail to %s black_dir_prefix %s\n", insert ? "insert" : "remove",
               text.c_str_utf8());
      }
    }
  }
  const int written = filter_write(&filter, path.constData());
  filter_destroy(&filter);
  if (written != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to write filter file %s\n", path.constData());
    return;
  }
  Q_EMIT sigReloadSession_StartToDaemonManager(session_id);
}
