// The application object of a program that runs once per user and data
// root: larkspan-ui, the launcher and the updater, each with a key of its
// own (the program's name). A second start finds the first running, sends
// it a text message and ends; the first hears it as messageReceived.
//
// Who runs first is decided by a lock file in the data root
// (QLockFile: a lock left by a process that was killed is taken over by
// the next start; the file is the owner's alone). The first instance also
// listens on a local socket that only its user may reach
// (QLocalServer::UserAccessOption), in a folder that no one else can
// change: $XDG_RUNTIME_DIR when that is set and the user's alone, else
// "larkspan-<uid>" in the temporary folder, made 0700 and checked, its
// owner included (platform::CheckOwnerOnlyFolder). A second start sends
// only into such a folder and only to a listener of its own user
// (SO_PEERCRED), so another user's socket at the name hears nothing. Both
// names are made of the key and a hash of the data root's real path, so
// that every data root has its own instance and the socket path stays
// short (a socket path holds at most 107 bytes).
//
// Threads: the object lives on the GUI thread and every method is called
// there; messageReceived is emitted there.
#pragma once

#include <QApplication>
#include <QLockFile>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

class QtSingleApplication : public QApplication {
  Q_OBJECT

 public:
  // `key` names the program ("larkspan-ui"); `data_root` is the folder
  // whose instance this is (it must exist for the lock to be taken). The
  // command line goes to QApplication unchanged. Nothing is locked or
  // opened before isRunning.
  QtSingleApplication(int& argc, char** argv, const QString& key, const QString& data_root);
  ~QtSingleApplication() override;

  QtSingleApplication(const QtSingleApplication&) = delete;
  QtSingleApplication& operator=(const QtSingleApplication&) = delete;

  // Whether another instance of this key and data root runs. The first call
  // decides: it takes the lock when it is free (or stale) and then listens
  // for messages, and this instance is the first (false); when another
  // process holds the lock it returns true. A lock file that cannot be
  // made at all (no such folder, no write access) is logged and counts as
  // free: the program then runs, but is not guarded. Later calls repeat
  // the first answer.
  bool isRunning();

  // Sends `message` to the running instance and waits up to `timeout_ms`
  // for it to confirm receipt (an instance that holds the lock but is not
  // yet listening is tried again until then). True once confirmed; false
  // at once (logged) when the socket's folder is not the user's alone or
  // the listener is another user's. Only for an instance whose
  // isRunning() was true.
  bool sendMessage(const QString& message, int timeout_ms);

  // Gives up being the running instance: stops listening and unlocks the
  // lock file, so that a program started next (a restart) finds none
  // running. Messages are no longer received. Idempotent.
  virtual void release();

  // The lock file's and the socket's paths (for logs and tests).
  QString lockFilePath() const { return lock_path_; }
  QString serverName() const { return server_name_; }

 Q_SIGNALS:
  // A second start sent `message` (the text, whole).
  void messageReceived(const QString& message);

 private Q_SLOTS:
  void onNewConnection();

 private:
  void readFrom(QLocalSocket* socket);
  bool listen();

  const QString key_;
  const QString lock_path_;
  const QString socket_folder_;  // the folder of server_name_
  const QString server_name_;

  std::unique_ptr<QLockFile> lock_;
  QPointer<QLocalServer> server_;  // child of this object while listening
  int running_ = -1;               // isRunning's answer: -1 not asked yet, 0 first, 1 another runs
};
