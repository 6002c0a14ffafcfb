// MessageHandler: larkspan-ui's loopback listener for everything the engine
// tells it unasked: the announcement of the engine's command port
// {"daemon_port": N}, the file and error notifications (maps keyed
// "notify"), and a few actions. It listens on 127.0.0.1 at the first free
// port from the start port upward (that port is the "ui_port" the GUI gives
// the engine); each message comes on a connection of its own, is read
// (within kReadTimeoutS), turned into one of the signals below and the
// connection closed, never answered. Connections from processes of another
// user are refused unread (IPCListener::accept); a message that cannot be
// read is logged and dropped.
//
// Routing: "daemon_port" wins over everything; else an "action" of
// "list_version" or "share_link" goes to the download manager, one of
// "daemon_reload_session" with a "session_id" asks for a reload, and every
// other action ("connection_terminate", a reload without an id) raises
// nothing; a message with neither key is a notification.
//
// Threads: start, stop, port and the destructor belong to the owner's
// thread; messages are read and routed on a native listen thread of the
// object's own, one at a time in the order of acceptance, so the signals
// reach receivers on other threads queued, each with its own copy of the
// message. Log component "msg_mgr_debug".
#pragma once

#include <memory>

#include <QObject>

#include "lib/ipc.h"
#include "lib/protocol/object.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "libquilcat/lib/thread/thread.h"
#include "libui/app-folders.h"
#include "libui/meta-types.h"

class MessageHandler : public QObject {
  Q_OBJECT

 public:
  // Each accepted connection must deliver its message within this long
  // of silence (the channel counts whole seconds: about a second more at
  // worst): the engine's sender waits for our close, and a sender that
  // says nothing must not hold the listener (and the next port
  // announcement behind it) for long.
  static constexpr unsigned kReadTimeoutS = 2;
  // start searches for a port at most this many times, this long apart.
  static constexpr int kListenRounds = 5;
  static constexpr int kListenRoundPauseMs = 200;

  // Stopped, listening nowhere; `start_port` is where the search begins.
  // The first form takes the folders of the running program (a
  // QCoreApplication must exist); `folders` locate the task filter files of
  // applyFolderFilter.
  explicit MessageHandler(int start_port, QObject* parent = nullptr);
  MessageHandler(int start_port, AppFolders folders, QObject* parent = nullptr);
  // stop().
  ~MessageHandler() override;
  MessageHandler(const MessageHandler&) = delete;
  MessageHandler& operator=(const MessageHandler&) = delete;

  // Listens at the first free port from the start port (or, after a stop,
  // from the port last bound) and starts the listen thread. 0, also when
  // already running (logged); -1 when no port could be listened on in
  // kListenRounds rounds; -3 when the thread could not be created. Nothing
  // listens after a failure.
  [[nodiscard]] int start();
  // Ends the listen thread (at once when it waits, else after the message
  // it is reading) and closes the listening socket. Nothing when stopped.
  void stop();
  // The port bound by the last successful start; the start port before.
  int port() const;

  // Edits the black list of the message's task ("/blacklist.filter" in its
  // filter folder): "action" "filter_folders" adds each path of "folders"
  // to the folder prefixes left out, "resume_folders" removes them; the
  // file is written back whole (a fresh file renamed over it), then
  // sigReloadSession_StartToDaemonManager(session id). A message without
  // "session_id", a file that cannot be read or written, or an unknown
  // action changes no file (logged; an unknown action still writes the
  // file unchanged and asks for the reload). Any thread.
  void applyFolderFilter(const PObject& message);

 Q_SIGNALS:
  void sigSetDaemonPort_StartToDaemonManager(int port);
  void sigHandleDaemonNotify_StartToDaemonManager(PObject message);
  void sigCommandDownloadManager_StartToDownloadManager(PObject message);
  void sigReloadSession_StartToDaemonManager(qulonglong session_id);

 private:
  class ListenThread : public cat::Thread {
   public:
    explicit ListenThread(MessageHandler* owner) : owner_(owner) {}
    void Run() override { owner_->listenLoop(); }

   private:
    MessageHandler* const owner_;  // outlives the thread: stop joins it
  };

  // Listen thread: accepts and handles connections until stopped.
  void listenLoop();
  // Listen thread: reads one message from `fd` (owned from here on),
  // closes it and routes the message.
  void handleConnection(int fd);
  void route(const PObject& message);
  bool isStopped();

  const AppFolders folders_;

  // Taken by start, stop, port and the listen thread's check of stopped_;
  // never held while the thread is joined or a signal is emitted.
  mutable cat::ThreadMutex mu_;
  int port_;                // guarded by mu_
  bool stopped_ = true;     // guarded by mu_
  // Opened by start before the thread exists, closed by stop after it
  // has ended; in between only the listen thread uses it.
  IPCListener listener_;
  std::unique_ptr<ListenThread> thread_;  // owner's thread only
};
