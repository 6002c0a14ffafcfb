// Test helpers of larkspan-ui's engine link: a scripted fake engine on the
// real IPCListener, a plain sender of one message to the GUI's listener,
// a relay that brings MessageHandler's signals to the test's thread for
// QSignalSpy, and what `ss` shows listening on a port.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <QObject>
#include <QProcess>
#include <QStringList>

#include "lib/ipc.h"
#include "lib/protocol/object.h"
#include "libui/message-handler.h"

namespace larkspan::testing {

// One engine command exchange, scripted: accepts one connection on its own
// port, reads one request and lets `answer` decide what goes back. Run on
// a thread of its own; Finish joins it, after which request() and
// the flags may be read.
class FakeEngine {
 public:
  // What the fake does after reading the request: write `reply` (unless
  // `reply_nothing`), wait for the client's end of the stream when
  // `wait_for_close` (as the engine's "stop" outlasts its sender), then
  // close.
  struct Script {
    PObject reply;
    bool reply_nothing = false;
    bool wait_for_close = false;
  };

  FakeEngine() { port_ = listener_.prepare(0); }
  ~FakeEngine() { Finish(); }
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  int port() const { return port_; }

  // Serves one exchange on a thread of its own.
  void Serve(Script script) {
    thread_ = std::thread([this, script = std::move(script)] {
      IPCListener::Timeout wait;
      wait.tv_sec = 20;  // a ceiling against a hang only
      listener_.setTimeout(wait);
      if (!listener_.isReady()) return;
      const int fd = listener_.accept();
      if (fd < 0) return;
      IPCSender connection;
      if (connection.assign(fd) != 0) return;
      connection.setTimeout(20);
      received_ = connection.recv(request_) == 0;
      if (received_ && !script.reply_nothing) (void)connection.send(script.reply);
      if (received_ && script.wait_for_close) {
        // The client's half-close reaches us as the end of the stream
        // before we hang up.
        PObject more;
        saw_end_of_stream_ = connection.recv(more) != 0;
      }
      connection.close();
    });
  }
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool received() const { return received_; }
  const PObject& request() const { return request_; }
  bool saw_end_of_stream() const { return saw_end_of_stream_; }

 private:
  IPCListener listener_;
  int port_ = -1;
  std::thread thread_;
  bool received_ = false;           // written by the thread, read after Finish
  bool saw_end_of_stream_ = false;  // likewise
  PObject request_;                 // likewise
};

// Sends `message` to 127.0.0.1:`port` as the engine sends a notification:
// written, then this end half-closed until the listener hangs up. 0 or -1.
inline int SendToListener(int port, const PObject& message, unsigned timeout_s = 20) {
  IPCSender sender;
  sender.setTimeout(timeout_s);
  if (sender.connect(port) != 0) return -1;
  PObject unused;
  return sender.send(message, false, unused);
}

// The local addresses that listen on TCP `port`, as `ss -Hltn` shows them
// ("127.0.0.1", "0.0.0.0", "[::]", ...).
inline QStringList ListeningAddresses(int port) {
  QProcess ss;
  ss.start("ss", {"-Hltn", QStringLiteral("sport = :%1").arg(port)});
  QStringList addresses;
  if (!ss.waitForFinished(20000)) return addresses;
  const QStringList lines = QString::fromUtf8(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    const QStringList fields = line.simplified().split(' ');
    if (fields.size() < 4) continue;
    const QString local = fields[3];
    const int colon = local.lastIndexOf(':');
    if (colon > 0 && local.mid(colon + 1) == QString::number(port)) addresses << local.left(colon);
  }
  return addresses;
}

// How many TCP connections whose local port is `port` are in `state` (an
// ss state name: "close-wait" once the peer has sent its end of stream).
inline int ConnectionsInState(int port, const char* state) {
  QProcess ss;
  ss.start("ss", {"-Htn", "state", state, QStringLiteral("sport = :%1").arg(port)});
  if (!ss.waitForFinished(20000)) return -1;
  return QString::fromUtf8(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

// Re-emits MessageHandler's signals on the thread that made it (queued, as
// the engine manager receives them), where QSignalSpy can watch them.
class SignalRelay : public QObject {
  Q_OBJECT

 public:
  explicit SignalRelay(MessageHandler* handler) {
    connect(handler, &MessageHandler::sigSetDaemonPort_StartToDaemonManager, this, &SignalRelay::daemonPort,
            Qt::QueuedConnection);
    connect(handler, &MessageHandler::sigHandleDaemonNotify_StartToDaemonManager, this, &SignalRelay::notify,
            Qt::QueuedConnection);
    connect(handler, &MessageHandler::sigCommandDownloadManager_StartToDownloadManager, this,
            &SignalRelay::download, Qt::QueuedConnection);
    connect(handler, &MessageHandler::sigReloadSession_StartToDaemonManager, this, &SignalRelay::reload,
            Qt::QueuedConnection);
  }

 Q_SIGNALS:
  void daemonPort(int port);
  void notify(PObject message);
  void download(PObject message);
  void reload(qulonglong session_id);
};

}  // namespace larkspan::testing
