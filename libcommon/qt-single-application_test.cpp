// The first instance's side against clients that do not follow the
// protocol: other senders are the same user's processes, but one that
// sends a huge length or stops halfway must not cost memory or block the
// ones after it.
#include "libcommon/qt-single-application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>

#include <string>

#include "lib/testing/temp-dir.h"

namespace {

constexpr int kCeilingMs = 20000;

QByteArray Frame(quint32 length, const QByteArray& body) {
  QByteArray frame(4, '\0');
  frame[0] = static_cast<char>(length >> 24);
  frame[1] = static_cast<char>(length >> 16);
  frame[2] = static_cast<char>(length >> 8);
  frame[3] = static_cast<char>(length);
  return frame + body;
}

// Spins the event loop until `done()` holds, at most the ceiling.
template <typename F>
bool SpinUntil(F done) {
  for (int waited_ms = 0; waited_ms < kCeilingMs && !done(); waited_ms += 10) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(10000);
  }
  return done();
}

TEST(QtSingleApplicationTest, BadSendersAreDroppedAndTheNextOneIsHeard) {
  larkspan::testing::TempDir root("single-app");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("XDG_RUNTIME_DIR");
  int argc = 1;
  char name[] = "larkspan-ui";
  char* argv[] = {name, nullptr};
  QtSingleApplication app(argc, argv, "single-app-test", QString::fromStdString(root.path()));
  const mode_t old_umask = umask(0);
  ASSERT_FALSE(app.isRunning());
  umask(old_umask);
  QStringList heard;
  QObject::connect(&app, &QtSingleApplication::messageReceived, [&](const QString& m) { heard << m; });

  // Only the user may reach the socket, whatever the umask; the lock file
  // is the user's alone too.
  struct stat st {};
  ASSERT_EQ(stat(app.serverName().toUtf8().constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(stat(app.lockFilePath().toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A length beyond the limit: the connection is closed, nothing is read.
  QLocalSocket huge;
  huge.connectToServer(app.serverName());
  ASSERT_TRUE(huge.waitForConnected(kCeilingMs));
  huge.write(Frame(0xffffffffu, "x"));
  huge.flush();
  ASSERT_TRUE(SpinUntil([&] { return huge.state() == QLocalSocket::UnconnectedState; }));

  // A sender that stops halfway does not hold up the next one.
  QLocalSocket stalled;
  stalled.connectToServer(app.serverName());
  ASSERT_TRUE(stalled.waitForConnected(kCeilingMs));
  stalled.write(Frame(100, "only part"));
  stalled.flush();

  QLocalSocket good;
  good.connectToServer(app.serverName());
  ASSERT_TRUE(good.waitForConnected(kCeilingMs));
  good.write(Frame(8, "larkspan"));
  good.flush();
  ASSERT_TRUE(SpinUntil([&] { return !heard.isEmpty(); }));
  EXPECT_EQ(heard, QStringList{"larkspan"});
  // Confirmed to the sender.
  ASSERT_TRUE(good.bytesAvailable() > 0 || good.waitForReadyRead(kCeilingMs));
  EXPECT_EQ(good.read(1), QByteArray(1, '\x01'));
  // The stalled one is dropped after a while, unheard.
  ASSERT_TRUE(SpinUntil([&] { return stalled.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_EQ(heard, QStringList{"larkspan"});

  // Released: no lock, no socket, so the next start is first.
  app.release();
  EXPECT_FALSE(QFileInfo::exists(app.lockFilePath()));
  QLocalSocket after;
  after.connectToServer(app.serverName());
  EXPECT_FALSE(after.waitForConnected(1000));
}

}  // namespace
