// The first instance's side against clients that do not follow the
// protocol: other senders are the same user's processes, but one that
// sends a huge length or stops halfway must not cost memory or block the
// ones after it.
#include "libcommon/qt-single-application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>

#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/another-user.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"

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

  // Only the user may reach the socket, in a folder of the user's own in
  // the temporary folder, whatever the umask; the lock file is the
  // user's alone too.
  struct stat st {};
  ASSERT_EQ(stat(app.serverName().toUtf8().constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  const QString folder = QFileInfo(app.serverName()).absolutePath();
  EXPECT_EQ(folder, QDir::cleanPath(QDir::tempPath()) + "/larkspan-" + QString::number(geteuid()));
  ASSERT_EQ(stat(folder.toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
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

// A runtime folder that was open to another user before it was narrowed
// can still hold her socket at the name: a second start asks the kernel
// whose the listener is, and sends nothing to hers.
TEST(QtSingleApplicationTest, ASecondStartSendsNothingToAnotherUsersListener) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's listener needs root");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM("socat");
  larkspan::testing::TempDir root("single-app");
  larkspan::testing::TempDir runtime("runtime");
  ASSERT_EQ(chmod(runtime.path().c_str(), 0777), 0);
  const QByteArray real_root = QFileInfo(QString::fromStdString(root.path())).canonicalFilePath().toUtf8();
  const std::string name =
      "single-app-test-" + QCryptographicHash::hash(real_root, QCryptographicHash::Sha256).toHex().left(16).toStdString();
  // What she hears goes into a folder of hers.
  larkspan::testing::TempDir hers("hers");
  ASSERT_EQ(chown(hers.path().c_str(), larkspan::testing::kAnotherUserUid, larkspan::testing::kAnotherUserUid), 0);
  platform::testing::ChildProcess listener;
  {
    larkspan::testing::WayIn way(runtime.path());
    larkspan::testing::WayIn her_way(hers.path());
    ASSERT_TRUE(way.ok() && her_way.ok());
    ASSERT_TRUE(listener.Start(larkspan::testing::AsAnotherUser() + "socat -u UNIX-LISTEN:" + way.path() + "/" + name +
                               ",fork,perm=0777 OPEN:" + her_way.path() + "/capture,creat,append"));
    ASSERT_TRUE(larkspan::testing::WaitFor(
        [&] { return QFileInfo::exists(QString::fromStdString(runtime.path(name))); }, kCeilingMs));
  }
  ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);

  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
  int argc = 1;
  char program[] = "larkspan-ui";
  char* argv[] = {program, nullptr};
  QtSingleApplication app(argc, argv, "single-app-test", QString::fromStdString(root.path()));
  ASSERT_EQ(app.serverName().toStdString(), runtime.path(name));
  EXPECT_FALSE(app.sendMessage("larkspan", 5000));
  EXPECT_EQ(larkspan::testing::ReadFileBytes(hers.path("capture")), "") << "she heard a second start";
}

}  // namespace
