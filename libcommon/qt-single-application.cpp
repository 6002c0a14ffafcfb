#include "libcommon/qt-single-application.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <string>

#include "lib/log.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/peer-uid.h"

namespace {

constexpr const char* kLog = "ui_mgr_debug";

// A message is a 32-bit big-endian length and that many bytes of UTF-8;
// the first instance answers with one byte once it has taken it.
constexpr quint32 kMaxMessageBytes = 64 * 1024;
constexpr char kReceivedByte = '\x01';
// A connection that has not sent its whole message by then is dropped.
constexpr int kReadTimeoutMs = 5000;
// Between two tries to reach a first instance that is not listening yet.
constexpr int kRetryPauseMs = 50;

// The first 16 hex digits of SHA-256 over the folder's real path (the
// absolute path when it does not resolve), so that two spellings of one
// folder share an instance.
QString RootHash(const QString& data_root) {
  const QFileInfo info(data_root);
  QString real = info.canonicalFilePath();
  if (real.isEmpty()) real = info.absoluteFilePath();
  return QString::fromLatin1(
      QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString LockPath(const QString& key, const QString& data_root) {
  return QDir::cleanPath(data_root) + "/." + key + "-" + RootHash(data_root) + ".lock";
}

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The socket's folder: one that no one but the user can change, or
// another user could put her socket at the name first, so that the first
// instance cannot listen and a second start hands its message to her. The
// session's runtime folder when there is one and it is the user's alone,
// else "larkspan-<uid>" in the temporary folder (shared by all users):
// made 0700 by the first instance and checked, owner included, by both
// sides before they use it.
QString SocketFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
      platform::CheckOwnerOnlyFolder(Local(QDir::cleanPath(runtime))) == 0) {
    return QDir::cleanPath(runtime);
  }
  return QDir::cleanPath(QDir::tempPath()) + "/larkspan-" + QString::number(geteuid());
}

QString ServerName(const QString& folder, const QString& key, const QString& data_root) {
  return folder + "/" + key + "-" + RootHash(data_root);
}

}  // namespace

QtSingleApplication::QtSingleApplication(int& argc, char** argv, const QString& key, const QString& data_root)
    : QApplication(argc, argv),
      key_(key),
      lock_path_(LockPath(key, data_root)),
      socket_folder_(SocketFolder()),
      server_name_(ServerName(socket_folder_, key, data_root)) {}

QtSingleApplication::~QtSingleApplication() { release(); }

bool QtSingleApplication::isRunning() {
  if (running_ >= 0) return running_ == 1;
  lock_ = std::make_unique<QLockFile>(lock_path_);
  // Held for the whole run: never stale by age. A lock whose process is
  // gone (killed, crashed) is taken over all the same.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) {
    running_ = 0;
    // Made with the umask; it names this process and its host.
    (void)platform::NarrowToOwner(Local(lock_path_));
    if (!listen()) {
      LK_LOG(Logger::L_ERR, kLog, "cannot listen at '%s' for second starts: %s\n", qUtf8Printable(server_name_),
             server_ ? qUtf8Printable(server_->errorString()) : "");
    }
    return false;
  }
  if (lock_->error() == QLockFile::LockFailedError) {
    running_ = 1;
    return true;
  }
  LK_LOG(Logger::L_ERR, kLog, "cannot take the instance lock '%s' (error %d); running unguarded\n",
         qUtf8Printable(lock_path_), static_cast<int>(lock_->error()));
  lock_.reset();
  running_ = 0;
  return false;
}

bool QtSingleApplication::listen() {
  platform::OwnershipProblem problem;
  if (platform::MakeOwnerOnlyFolder(Local(socket_folder_), &problem) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "the socket folder is refused, no second start is heard: %s\n",
           platform::OwnershipProblemText(problem).c_str());
    return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &QtSingleApplication::onNewConnection);
  if (server_->listen(server_name_)) return true;
  // We hold the lock, so a socket at the name is a killed instance's.
  if (server_->serverError() == QAbstractSocket::AddressInUseError) {
    QLocalServer::removeServer(server_name_);
    if (server_->listen(server_name_)) return true;
  }
  return false;
}

void QtSingleApplication::onNewConnection() {
  while (server_ && server_->hasPendingConnections()) {
    QLocalSocket* socket = server_->nextPendingConnection();
    if (socket == nullptr) break;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A sender that stalls is not waited for; the GUI thread stays free.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
    readFrom(socket);
  }
}

void QtSingleApplication::readFrom(QLocalSocket* socket) {
  if (socket->property("done").toBool()) return;
  if (socket->bytesAvailable() < 4) return;
  QByteArray head = socket->peek(4);
  const quint32 length = (static_cast<quint32>(static_cast<uchar>(head[0])) << 24) |
                         (static_cast<quint32>(static_cast<uchar>(head[1])) << 16) |
                         (static_cast<quint32>(static_cast<uchar>(head[2])) << 8) |
                         static_cast<quint32>(static_cast<uchar>(head[3]));
  if (length > kMaxMessageBytes) {
    LK_LOG(Logger::L_WARNING, kLog, "second start sent %u bytes, more than %u; dropped\n", length,
           kMaxMessageBytes);
    socket->abort();
    return;
  }
  if (static_cast<quint64>(socket->bytesAvailable()) < 4 + static_cast<quint64>(length)) return;
  socket->read(4);
  const QString message = QString::fromUtf8(socket->read(length));
  socket->setProperty("done", true);
  socket->write(&kReceivedByte, 1);
  socket->flush();
  socket->disconnectFromServer();
  Q_EMIT messageReceived(message);
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout_ms) {
  const QByteArray body = message.toUtf8();
  if (static_cast<quint64>(body.size()) > kMaxMessageBytes) return false;
  QByteArray frame(4, '\0');
  const quint32 length = static_cast<quint32>(body.size());
  frame[0] = static_cast<char>(length >> 24);
  frame[1] = static_cast<char>(length >> 16);
  frame[2] = static_cast<char>(length >> 8);
  frame[3] = static_cast<char>(length);
  frame += body;

  // Only into a folder no one else can change, and only to a listener
  // of this user's: the message goes to our first instance or nowhere.
  platform::OwnershipProblem problem;
  if (platform::CheckOwnerOnlyFolder(Local(socket_folder_), &problem) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "the socket folder is refused, nothing is sent: %s\n",
           platform::OwnershipProblemText(problem).c_str());
    return false;
  }
  const QDeadlineTimer deadline(timeout_ms);
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(server_name_);
    if (socket.waitForConnected(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())))) {
      uint32_t listener_uid = 0;
      const int asked = platform::LocalSocketPeerUserId(static_cast<int>(socket.socketDescriptor()), &listener_uid);
      if (asked < 0 || listener_uid != geteuid()) {
        const std::string whose = asked < 0 ? "unknown" : "uid " + std::to_string(listener_uid);
        LK_LOG(Logger::L_ERR, kLog, "the listener at '%s' is %s, not this user's; nothing is sent\n",
               qUtf8Printable(server_name_), whose.c_str());
        socket.abort();
        return false;
      }
      socket.write(frame);
      while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(static_cast<int>(
                                                 qMax<qint64>(1, deadline.remainingTime())))) {
      }
      while (socket.bytesAvailable() < 1 &&
             socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
      }
      if (socket.bytesAvailable() >= 1) return socket.read(1) == QByteArray(1, kReceivedByte);
      return false;
    }
    // The first instance holds the lock but does not listen yet.
    if (deadline.hasExpired()) return false;
    QThread::msleep(static_cast<unsigned long>(qMin<qint64>(kRetryPauseMs, deadline.remainingTime())));
  }
}

void QtSingleApplication::release() {
  if (server_) {
    server_->close();
    delete server_;
  }
  if (lock_ && running_ == 0) lock_->unlock();
  lock_.reset();
}
