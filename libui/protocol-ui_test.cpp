// The windows' server calls against the stand-in NAS program over TLS on
// loopback: sign-in by password and one-time code (codes from Python's
// hmac), pins across a certificate change, CA verification, tinyproxy
// only on proxy routes, the abort flag on a held listing, the view entries
// of the stand-in's state file, browsing, the route form through the
// stand-in relay service, the route peers' NAS and a fake relay program
// (from a program placed in an installation's layout, beside its port
// file), and the tables that need no server.
#include "libui/protocol-ui.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QtConcurrent/QtConcurrent>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "lib/autoconn.h"
#include "lib/channel/channel.h"
#include "lib/conn-finder.h"
#include "lib/fernlink.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-common.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/route-test-peers.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/relay-service/relay-service.h"

using larkspan::testing::TempDir;

namespace {

using libui::testing::kCeilingMs;
using libui::testing::Q;
using libui::testing::Run;
using libui::testing::RunProgram;

// Shared by both accounts in accounts.conf, by Entry and by Upload. The log test also searches the
// log for it, so it must stay a string that no ordinary log line would contain.
constexpr char kPassword[] = "s3cret";
// Base32 text, since TotpCode passes it to b32decode; Python raises an error there unless the
// length is a multiple of 8 (it is 16 now). The server's account line and the test's own code must
// come from this one string, or no code would match.
constexpr char kOtpSecret[] = "JBFHX9CSUMMI2IFV";

// A file that is missing or cannot be opened reads the same as an empty one. Stat relies on this
// to answer 0 before stats.conf exists.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Truncating means a new text replaces the old one whole. The bytes reach the file at the latest
// when f closes on return, so a program that reads the file after the call finds them there.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// The current six-digit code of `secret`, by Python's own hmac (RFC 6238).
QString TotpCode(const QString& secret) {
  // The counter is the number of 30-second steps since the epoch. The low four bits of the last
  // digest byte pick an offset from 0 to 15, so the four bytes read there lie within SHA-1's 20.
  // The top bit is masked off to keep the number positive, and the remainder modulo 1000000 is
  // padded with zeros: 1234 gives "001234".
  const Run r = RunProgram("python3", {"-c",
                                       "import base64,hashlib,hmac,struct,sys,time\n"
                                       "k=base64.b32decode(sys.argv[1])\n"
                                       "h=hmac.new(k,struct.pack('>Q',int(time.time())//30),hashlib.sha1).digest()\n"
                                       "o=h[-1]&15\n"
                                       "print('%06d'%((struct.unpack('>I',h[o:o+4])[0]&0x7fffffff)%1000000))",
                                       secret});
  // An empty string means Python failed. Callers check for six characters before they sign in, so
  // such a failure shows there and not as a refused code.
  return r.code == 0 ? QString::fromUtf8(r.out.trimmed()) : QString();
}

// The stand-in NAS program with a data folder of its own and two
// accounts: "otp" (with a one-time-code secret) and "demo", whose home
// view's id (2) differs from the root node id the stand-in reports (1).
class StandIn {
 public:
  // The accounts are on disk before Start can run, as the program is given this folder as its
  // data. The one-time-code secret is a third field after the password; an account without it,
  // like "demo", signs in by password alone.
  StandIn() : dir_("protocol-ui-nas") {
    WriteFile(data() + "/accounts.conf",
              QByteArray("otp plain:") + kPassword + " " + kOtpSecret + "\ndemo plain:" + kPassword + "\n");
  }
  // Runs before the members are destroyed, so the program has ended by the time dir_ and the data
  // folder it works in go away.
  ~StandIn() { Stop(); }

  QString data() const { return Q(dir_.path()); }
  // 0 until Start has read the program's "port" line, so an Entry must be built after Start.
  int port() const { return port_; }

  // Starts the program (on `port`, 0: any) and waits for its "port" line.
  bool Start(int port = 0) {
    QStringList args{"--data", data()};
    if (port != 0) args << "--port" << QString::number(port);
    // Keeps the program's error output out of the channel that is searched for the "port" line.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(LARKSPAN_BINARY_DIR "/bin/nas-server", args);
    if (!process_.waitForStarted(kCeilingMs)) return false;
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    // The loop ends at the first complete line, at the time limit, or once the program is no
    // longer running. canReadLine keeps half a line from being taken for a whole one, and the
    // state is checked after the read so that a last line is still picked up.
    while (!line.endsWith('\n') && waited.elapsed() < kCeilingMs) {
      if (!process_.canReadLine()) process_.waitForReadyRead(50);
      if (process_.canReadLine()) line = process_.readLine();
      if (process_.state() != QProcess::Running) break;
    }
    if (!line.startsWith("port ")) return false;
    // "port 40123\n" loses its first five characters and the line break and gives 40123. Text that
    // is no number gives 0, which the next line turns into a failed start.
    port_ = line.mid(5).trimmed().toInt();
    return port_ > 0;
  }
  // Ends the program: its standard input closes, as a parent's would.
  void Stop() {
    // Makes a second call harmless: RestartWithNewCertificate stops the program, and the
    // destructor calls this again later.
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    // A program that does not end by itself within the limit is killed, so that a stuck one cannot
    // hold up the tests that follow.
    if (!process_.waitForFinished(kCeilingMs)) {
      process_.kill();
      process_.waitForFinished(kCeilingMs);
    }
  }
  // The same data and port behind a certificate of its own, as after the
  // NAS made a new one.
  bool RestartWithNewCertificate() {
    // The program is stopped first, which frees the port and keeps it from running on with the old
    // pair. Both files must exist or the restart is given up. Taking the same port again matters:
    // entries made earlier carry server_port and must reach the new certificate, not a closed
    // port.
    Stop();
    if (!QFile::remove(data() + "/cert.pem") || !QFile::remove(data() + "/key.pem")) return false;
    return Start(port_);
  }
  // Replaces all faults at once, so an empty text clears them. Tests call this while the program
  // runs and expect the next request to follow it, with no restart. A line names a kind and a
  // request, as in "error.query_user_info=0x2001".
  void Faults(const QByteArray& text) { WriteFile(data() + "/faults.conf", text); }
  // Like Faults, this replaces the whole file and is used on a running program. A line starts with
  // "view" and the view's id, followed by the entries to change, as in "view 2
  // privilege=read-only".
  void State(const QByteArray& text) { WriteFile(data() + "/state.conf", text); }
  // A value of stats.conf (0 when absent).
  quint64 Stat(const QByteArray& key) const {
    for (const QByteArray& line : ReadFile(data() + "/stats.conf").split('\n')) {
      // Matching the "=" as well keeps a key from hitting a longer one that begins the same way.
      // For "accepted_connections=3" the key has 20 characters, so mid(21) leaves "3".
      if (line.startsWith(key + "=")) return line.mid(key.size() + 1).toULongLong();
    }
    return 0;
  }
  QString Certificate() const { return data() + "/cert.pem"; }

 private:
  TempDir dir_;
  QProcess process_;
  int port_ = 0;
};

// The connection of the account `user` on `nas`, found directly on the LAN;
// certificates are taken on first use unless a test says otherwise.
ConnectionEntry Entry(const StandIn& nas, const char* user = "demo") {
  ConnectionEntry e;
  ConnectionInfo& c = e.conn_info;
  c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
  c.server_name = ustring("127.0.0.1");
  c.server_ip = ustring("127.0.0.1");
  // Read at the time of the call; the entry does not follow a later change of port.
  c.server_port = nas.port();
  c.username = ustring(user);
  c.password = ustring(kPassword);
  c.computer_name = ustring("test-pc");
  c.use_ssl = true;
  // With verification off, the first certificate seen is accepted and stored as the pin by a
  // sign-in. Tests of CA verification set this to false.
  c.ssl_allow_untrust = true;
  return e;
}

// `e` signed in: its session and pin stored.
bool SignIn(ConnectionEntry* e) {
  // The session and pin are written into e itself, which is why it is passed by pointer. The empty
  // last argument is the one-time code, so this suits "demo"; the "otp" account would be refused
  // with ERR_OTP_REQUIRED.
  return ProBHGetSvrAuth(&e->conn_info, e->proxy_info, e->tunnel_info, "") == 0;
}

// Needs an entry that is signed in. 0 stands for both a failed listing and an empty one, and
// callers check for it before they use the id. Taking the first view is enough because "demo" has
// a single one.
uint64_t HomeView(const ConnectionEntry& e) {
  std::list<View> views;
  if (ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr) != 0 || views.empty())
    return 0;
  return views.front().view_id;
}

// Uploads `text` as `remote` of view `view` with the stand-in's own client.
bool Upload(const StandIn& nas, uint64_t view, const QString& remote, const QByteArray& text) {
  // The client uploads from a file, so the text is put in a folder that lasts until this function
  // returns, after the wait for the client.
  TempDir local("protocol-ui-upload");
  const QString file = Q(local.path()) + "/f";
  if (!WriteFile(file, text)) return false;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The password goes to the client through its environment and not on its command line. The user
  // is fixed as "demo", so `view` must be one of that account's views.
  env.insert("LARKSPAN_PASSWORD", kPassword);
  p.setProcessEnvironment(env);
  p.start(LARKSPAN_BINARY_DIR "/bin/nas-client",
          {"--host", "127.0.0.1", "--port", QString::number(nas.port()), "--user", "demo", "--view",
           QString::number(view), "--trust-on-first-use", "upload", file, remote});
  // All three are needed: the client ended in time, did not crash, and reported success. An exit
  // code has a meaning only after a normal exit.
  return p.waitForFinished(kCeilingMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A plain channel opened to the stand-in.
bool OpenChannel(Channel* channel, const StandIn& nas) {
  channel->SetTimeout(20);
  return channel->Open("127.0.0.1", nas.port()) == 0;
}

}  // namespace

// QtTest calls initTestCase once, then init before each test function and each row of its _data
// table. Tests that need a server start one of their own, so they share no accounts or faults.
// What they do share is process-wide: init resets the CA path, while the protocol version and the
// Fernlink settings are put back by the tests that change them.
class ProtocolUiTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { ProCommonSetProtocolVersion(70); }

  // A test may point the CA path at a bundle in its own temporary folder, and that setting would
  // outlast the folder. Resetting it here, and not at the end of those tests, also covers a test
  // that stopped early at a failed check.
  void init() {
    // No CA vouches for a stand-in unless a test makes a bundle.
    Channel::SetVerifyCAPath(ustring("/nonexistent/certs.pem"));
  }

  // ---- Tables that need no server ----

  void convertsTheClientsCodes_data() {
    // The codes come from different enums and from raw server numbers, so both columns are plain
    // ints. The negative or named rows cover the protocol client's own codes, and the hexadecimal
    // ones near the end cover codes as a server sends them.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("want");
    QTest::newRow("success") << 0 << int(ERR_OK);
    QTest::newRow("bad argument") << int(Larkspan::ERROR_INVALID_ARGUMENT) << int(ERR_INVAL);
    QTest::newRow("channel") << int(Larkspan::ERROR_CHANNEL_IO) << int(ERR_IO);
    QTest::newRow("certificate refused") << int(Larkspan::ERROR_CHANNEL_SSL_VERIFY) << int(ERR_SSL_VERIFY_FAIL);
    QTest::newRow("certificate changed") << int(Larkspan::ERROR_CHANNEL_SSL_CHANGE) << int(ERR_SSL_CHANGE);
    QTest::newRow("address refused") << int(Larkspan::ERROR_CHANNEL_IP_NOT_ALLOWED) << int(ERR_IP_NOT_ALLOW);
    QTest::newRow("protocol") << int(Larkspan::ERROR_PROTOCOL_VERSION_TOO_HIGH) << int(ERR_VERSION);
    QTest::newRow("server internal") << int(Larkspan::ERROR_SERVER_INTERNAL) << int(ERR_SYS);
    QTest::newRow("bad view path") << int(Larkspan::ERROR_VIEW_INVALID_PATH) << int(ERR_VIEW);
    QTest::newRow("view denied") << int(Larkspan::ERROR_VIEW_ACCESS_DENIED) << int(ERR_PERMISS);
    QTest::newRow("view read-only") << int(Larkspan::ERROR_VIEW_READ_ONLY) << int(ERR_PERMISS_READ_ONLY);
    QTest::newRow("no upload permission") << int(Larkspan::ERROR_NO_UPLOAD_PERM) << int(ERR_NO_UPLOAD_PERM);
    QTest::newRow("no upload access") << int(Larkspan::ERROR_NO_UPLOAD_ACCESS) << int(ERR_NO_ACCESS_PERM);
    QTest::newRow("session invalid") << int(Larkspan::ERROR_SESSION_INVALID) << int(ERR_AUTH);
    // Stands apart from the disabled and expired users below: it converts to ERR_AUTH, the same
    // result as an invalid session.
    QTest::newRow("admin required is a sign-in refusal") << int(Larkspan::ERROR_USER_ADMIN_REQUIRED) << int(ERR_AUTH);
    QTest::newRow("user disabled") << int(Larkspan::ERROR_USER_DISABLED) << int(ERR_USER);
    QTest::newRow("user expired") << int(Larkspan::ERROR_USER_EXPIRED) << int(ERR_BHMDISABLE);
    QTest::newRow("home disabled") << int(Larkspan::ERROR_USER_HOME_DISABLED) << int(ERR_USER_HOME_DISABLED);
    QTest::newRow("password") << int(Larkspan::ERROR_USER_PASSWORD) << int(ERR_PASSWORD);
    QTest::newRow("max tries") << int(Larkspan::ERROR_USER_MAX_TRIES) << int(ERR_USER_MAX_TRIES);
    QTest::newRow("code required") << int(Larkspan::ERROR_USER_OTP_REQUIRED) << int(ERR_OTP_REQUIRED);
    QTest::newRow("code wrong") << int(Larkspan::ERROR_USER_OTP_INVALID) << int(ERR_INVALID_OTP);
    QTest::newRow("code enforced") << int(Larkspan::ERROR_USER_OTP_ENFORCED) << int(ERR_OTP_ENFORCED);
    QTest::newRow("password expired") << int(Larkspan::ERROR_USER_PASSWORD_EXPIRED) << int(ERR_PASSWORD_EXPIRED);
    QTest::newRow("no privilege") << int(Larkspan::ERROR_USER_NO_PRIVILEGE) << int(ERR_USER_NO_PRIVILEGE);
    QTest::newRow("user info") << int(Larkspan::ERROR_USER_INFO_UNAVAIL) << int(ERR_USER_INFO_UNAVAILABLE);
    QTest::newRow("quota") << int(Larkspan::ERROR_QUOTA) << int(ERR_QUOTA);
    QTest::newRow("disk full") << int(Larkspan::ERROR_DISKFULL) << int(ERR_DISKFULL);
    QTest::newRow("conflict") << int(Larkspan::ERROR_CONFLICT) << int(ERR_CONFLICT);
    QTest::newRow("share quota") << int(Larkspan::ERROR_SHARE_QUOTA) << int(ERR_SHARE_QUOTA_FULL);
    // A named code without an entry of its own ends in the same ERR_SYS as the wholly unknown
    // -12345 in the last row.
    QTest::newRow("wipe is not in the table") << int(Larkspan::ERROR_SESSION_WIPE) << int(ERR_SYS);
    // Raw server codes are sorted by their leading hex digit: 0x1005 falls in the user group,
    // 0x2003 in the session group, 0x3009 in the view group and 0x5002 in the version group.
    // 0x4001 belongs to no group that the conversion knows, so it falls back to ERR_SYS.
    QTest::newRow("server user group") << 0x1005 << int(ERR_USER);
    QTest::newRow("server session group") << 0x2003 << int(ERR_AUTH);
    QTest::newRow("server view group") << 0x3009 << int(ERR_VIEW);
    QTest::newRow("server quota group is no group") << 0x4001 << int(ERR_SYS);
    QTest::newRow("server version group") << 0x5002 << int(ERR_VERSION);
    QTest::newRow("unknown negative code") << -12345 << int(ERR_SYS);
  }
  void convertsTheClientsCodes() {
    QFETCH(int, code);
    QFETCH(int, want);
    QCOMPARE(ProCommonConvertError(code), want);
  }

  void protocolVersionKeepsThreeAndTens_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("want");
    // 3 is kept as it is, although it is no multiple of ten. The other versions are cut down to
    // one: 75 / 10 * 10 is 70, and 9 / 10 * 10 is 0.
    QTest::newRow("3 stays") << 3 << 3;
    QTest::newRow("70 stays") << 70 << 70;
    QTest::newRow("71 gives 70") << 71 << 70;
    QTest::newRow("75 gives 70") << 75 << 70;
    QTest::newRow("9 gives 0") << 9 << 0;
  }
  void protocolVersionKeepsThreeAndTens() {
    QFETCH(int, version);
    QFETCH(int, want);
    ProCommonSetProtocolVersion(version);
    const int got = ProtoVersion();
    // The version is process-wide, and a failed QCOMPARE returns from the function at once.
    // Putting 70 back before the check keeps a failing row from changing the protocol of later
    // tests.
    ProCommonSetProtocolVersion(70);
    QCOMPARE(got, want);
  }

  // The Internet Settings' form, from our INI file.
  void systemProxyFromTheSettingsFile_data() {
    // Where want is -1 the row still expects an empty address and port 80, because the call resets
    // both fields even when it finds no proxy.
    QTest::addColumn<int>("enable");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("want");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::newRow("http entry among others") << 1 << "http=10.0.0.5:3128;https=10.0.0.5:3129" << 0 << "10.0.0.5"
                                             << 3128;
    // A server text without "=" counts for all protocols, HTTP included, and a missing port
    // becomes 80. Once a text has named entries, the one for "http" is needed: the ftp, https and
    // socks rows below give -1.
    QTest::newRow("one address for every protocol") << 1 << "10.0.0.5" << 0 << "10.0.0.5" << 80;
    QTest::newRow("one address with a port") << 1 << "10.0.0.6:8080" << 0 << "10.0.0.6" << 8080;
    QTest::newRow("no http entry") << 1 << "ftp=10.0.0.7:21;https=10.0.0.8:443" << -1 << "" << 80;
    QTest::newRow("single socks entry") << 1 << "socks=10.0.0.9:1080" << -1 << "" << 80;
    QTest::newRow("HTTP in upper case is no http entry") << 1 << "HTTP=10.0.0.5:3128" << -1 << "" << 80;
    QTest::newRow("empty parts are dropped") << 1 << ";;http=10.0.0.5:3128;" << 0 << "10.0.0.5" << 3128;
    QTest::newRow("only semicolons") << 1 << ";;;" << -1 << "" << 80;
    // The entry is still accepted and the call reports success, with port 0 in place of the
    // default 80. A caller cannot take a result of 0 as proof of a usable port.
    QTest::newRow("port that is no number") << 1 << "http=10.0.0.5:x" << 0 << "10.0.0.5" << 0;
    QTest::newRow("disabled") << 0 << "http=10.0.0.5:3128" << -1 << "" << 80;
    QTest::newRow("enabled without a server") << 1 << "" << -1 << "" << 80;
  }
  void systemProxyFromTheSettingsFile() {
    QFETCH(int, enable);
    QFETCH(QString, server);
    QFETCH(int, want);
    QFETCH(QString, ip);
    QFETCH(int, port);
    TempDir config("proxy-config");
    // Must be set before the call under test, which finds proxy.conf below this folder. It also
    // keeps the settings of the user who runs the tests out of the result.
    qputenv("XDG_CONFIG_HOME", config.path().c_str());
    qputenv("http_proxy", "http://10.9.9.9:9999/");  // the file wins
    {
      // The inner block matters: QSettings writes its values out at the latest when it is
      // destroyed, so the file is complete before ProCommonGetSysProxy reads it.
      QSettings ini(Q(config.path()) + "/LarkspanBackup/proxy.conf", QSettings::IniFormat);
      ini.setValue("ProxyEnable", enable);
      ini.setValue("ProxyServer", server);
    }
    ProxyInfo proxy;
    // Old values show which fields the call owns. The address and port must be replaced in every
    // row, even on failure, while the user name and use_sys_proxy must come through untouched.
    proxy.proxy_ip = "stale";
    proxy.proxy_port = 1;
    proxy.user_name = "kept";
    proxy.use_sys_proxy = true;
    QCOMPARE(ProCommonGetSysProxy(&proxy), want);
    QCOMPARE(Q(proxy.proxy_ip), ip);
    QCOMPARE(int(proxy.proxy_port), port);
    QCOMPARE(Q(proxy.user_name), QString("kept"));
    QVERIFY(proxy.use_sys_proxy);
    qunsetenv("http_proxy");
  }

  // Without ProxyEnable in the file, the proxy a Linux user set.
  void systemProxyFromHttpProxy_data() {
    QTest::addColumn<QByteArray>("http_proxy");
    QTest::addColumn<int>("want");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::newRow("URL with a port") << QByteArray("http://10.1.2.3:3128/") << 0 << "10.1.2.3" << 3128;
    // What stands before the "@" belongs to neither result field: the address is the bare host
    // "proxy.example" and the port is the 8080 after it, not the text after the first colon.
    QTest::newRow("URL with credentials") << QByteArray("http://bob:pw@proxy.example:8080") << 0 << "proxy.example"
                                          << 8080;
    QTest::newRow("host and port only") << QByteArray("10.1.2.4:3129") << 0 << "10.1.2.4" << 3129;
    QTest::newRow("host only") << QByteArray("proxy.example") << 0 << "proxy.example" << 80;
    QTest::newRow("unset") << QByteArray() << -1 << "" << 80;
  }
  void systemProxyFromHttpProxy() {
    QFETCH(QByteArray, http_proxy);
    QFETCH(int, want);
    QFETCH(QString, ip);
    QFETCH(int, port);
    TempDir config("proxy-config");
    qputenv("XDG_CONFIG_HOME", config.path().c_str());
    QDir().mkpath(Q(config.path()) + "/LarkspanBackup");
    WriteFile(Q(config.path()) + "/LarkspanBackup/proxy.conf", "[General]\nProxyServer=http=10.0.0.1:1\n");
    // The "unset" row removes the variable instead of setting it to an empty text, so a value from
    // the surrounding environment cannot leak in.
    if (http_proxy.isEmpty()) qunsetenv("http_proxy");
    else qputenv("http_proxy", http_proxy);
    ProxyInfo proxy;
    QCOMPARE(ProCommonGetSysProxy(&proxy), want);
    QCOMPARE(Q(proxy.proxy_ip), ip);
    QCOMPARE(int(proxy.proxy_port), port);
    qunsetenv("http_proxy");
  }

  void findsTheFirstAddressThatIsNotIpv6() {
    ConnectionInfo info;
    QVERIFY(ProCommonFindAddrFromName(&info, ustring("localhost")));
    QCOMPARE(Q(info.server_ip.str()), QString("127.0.0.1"));
    ConnectionInfo only_v6;
    only_v6.server_ip = ustring("kept");
    QVERIFY(!ProCommonFindAddrFromName(&only_v6, ustring("::1")));
    QCOMPARE(Q(only_v6.server_ip.str()), QString("kept"));
  }

  // ---- Sign-in ----

  void signInGivesSessionAndPin() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QCOMPARE(ProBHGetSvrAuth(&e.conn_info, e.proxy_info, e.tunnel_info, ""), 0);
    QVERIFY(!e.conn_info.session.empty());
    QVERIFY(!e.conn_info.ssl_signature.empty());
    // A SHA-256 digest has 32 bytes, written here as two hex digits each.
    QCOMPARE(int(e.conn_info.ssl_certificate_sha256.size()), 64);
    QVERIFY(HomeView(e) != 0);

    // Renewal with the stored pin.
    const ustring first = e.conn_info.session;
    QCOMPARE(ProBHUpdateClientBySession(&e.conn_info, e.proxy_info, e.tunnel_info, ""), 0);
    QVERIFY(!e.conn_info.session.empty());
    Q_UNUSED(first);

    // Without TLS there is no certificate: the stored pin goes.
    ConnectionEntry plain = e;
    // A copy of the signed-in entry still carries both pin fields, so finding them empty after the
    // call shows that the call cleared them.
    plain.conn_info.use_ssl = false;
    QCOMPARE(ProBHGetSvrAuth(&plain.conn_info, plain.proxy_info, plain.tunnel_info, ""), 0);
    QVERIFY(plain.conn_info.ssl_signature.empty());
    QVERIFY(plain.conn_info.ssl_certificate_sha256.empty());
  }

  void signInByOneTimeCode_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("code");  // "now": the current code
    QTest::addColumn<int>("want");
    QTest::newRow("password") << "demo" << kPassword << "" << 0;
    QTest::newRow("wrong password") << "demo" << "wrong" << "" << int(ERR_PASSWORD);
    // An unknown user gets the same code as a wrong password, so the answer does not tell whether
    // an account exists.
    QTest::newRow("unknown user") << "nobody" << kPassword << "" << int(ERR_PASSWORD);
    QTest::newRow("current code") << "otp" << kPassword << "now" << 0;
    QTest::newRow("missing code") << "otp" << kPassword << "" << int(ERR_OTP_REQUIRED);
    // Seven characters with a letter can never equal a current six-digit code, so this row cannot
    // pass sign-in by chance.
    QTest::newRow("wrong code") << "otp" << kPassword << "000000x" << int(ERR_INVALID_OTP);
  }
  void signInByOneTimeCode() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, code);
    QFETCH(int, want);
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    e.conn_info.username = ustring(user.toStdString());
    e.conn_info.password = ustring(password.toStdString());
    // The code is made once the server is up, right before it is sent, because it belongs to a
    // single 30-second step.
    const QString otp = code == "now" ? TotpCode(kOtpSecret) : code;
    QVERIFY(code != "now" || otp.size() == 6);
    // Kept to compare the whole record: a refused sign-in must change nothing in it, neither the
    // session nor the pin.
    const ConnectionInfo before = e.conn_info;
    QCOMPARE(ProBHGetSvrAuth(&e.conn_info, e.proxy_info, e.tunnel_info, otp.toStdString()), want);
    if (want == 0) {
      QVERIFY(!e.conn_info.session.empty());
      QVERIFY(!e.conn_info.ssl_signature.empty());
    } else {
      QVERIFY(e.conn_info == before);
    }
  }

  void unknownSessionIsRefused() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    // The pin stays valid, so the refusal can come from the session alone and not from the
    // certificate.
    e.conn_info.session = ustring("00ff00ff00ff00ff");
    // One placeholder entry makes it visible that a failed call empties the list; a list that was
    // empty from the start would prove nothing.
    std::list<View> views{View()};
    QCOMPARE(ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr), int(ERR_AUTH));
    QVERIFY(views.empty());
    std::list<ustring> names{ustring("stale")};
    QCOMPARE(ProBHGetSubFolderListBySession(&names, e, 1, ustring("/")), int(ERR_AUTH));
    QVERIFY(names.empty());
  }

  // What the protocol client refuses is a converted error, never success;
  // the emptied output stays empty.
  void refusedRepliesAreErrors_data() {
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<int>("want");
    // An error reply whose code is 0 must not pass for success, so it becomes ERR_SYS.
    QTest::newRow("error map with code 0") << QByteArray("error.query_user_info=0\n") << int(ERR_SYS);
    QTest::newRow("session refused") << QByteArray("error.query_user_info=0x2001\n") << int(ERR_AUTH);
    // Through the client, 0x3002 comes back as ERR_PERMISS, finer than the ERR_VIEW that the
    // conversion table gives for the raw code 0x3009.
    QTest::newRow("view class") << QByteArray("error.query_user_info=0x3002\n") << int(ERR_PERMISS);
    QTest::newRow("reply cut short") << QByteArray("drop_after_bytes.query_user_info=6\n") << int(ERR_IO);
  }
  void refusedRepliesAreErrors() {
    QFETCH(QByteArray, faults);
    QFETCH(int, want);
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    // Set after the sign-in, so that the fault meets the listing and not the preparation for it.
    nas.Faults(faults);
    std::list<View> views{View()};
    QCOMPARE(ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr), want);
    QVERIFY(views.empty());
  }

  // An entry without a session is refused before any connection.
  void changesWithoutSessionOpenNoConnection() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));  // one request, so stats.conf exists
    const quint64 accepted = nas.Stat("accepted_connections");
    QVERIFY(accepted > 0);
    e.conn_info.session = ustring();
    QCOMPARE(ProCommonUnlinkConnection(e, true), int(ERR_AUTH));
    QCOMPARE(ProCommonRegisterSession(e, 1, false, {"folder"}), int(ERR_AUTH));
    // The code alone would not settle it, since the server also answers an unknown session with
    // ERR_AUTH. An unchanged count of accepted connections shows that both calls were refused
    // before anything was sent.
    QCOMPARE(nas.Stat("accepted_connections"), accepted);
  }

  // Every call at DEBUG, the protocol client's lines too: the log names
  // the failures and carries no password, one-time code or session.
  void logCarriesNoSecret() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    TempDir logs("protocol-ui-log");
    const QString log_path = Q(logs.path()) + "/ui.log";
    const QString level_path = Q(logs.path()) + "/levels.conf";
    QVERIFY(WriteFile(level_path, "proto_ui_debug = 7\nproto_client_debug = 7\n"));
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path.toStdString()),
                                ustring(level_path.toStdString())),
             0);
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas, "otp");
    const QString code = TotpCode(kOtpSecret);
    QCOMPARE(code.size(), 6);
    QCOMPARE(ProBHGetSvrAuth(&e.conn_info, e.proxy_info, e.tunnel_info, code.toStdString()), 0);
    const QString session = Q(e.conn_info.session.str());
    // The copy keeps the session and pin but gets a password that occurs nowhere else in the test,
    // so a hit in the log can be traced to the failed sign-in.
    ConnectionInfo wrong = e.conn_info;
    wrong.password = ustring("Wr0ngPassw0rd");
    QVERIFY(ProBHGetSvrAuth(&wrong, e.proxy_info, e.tunnel_info, "123456") < 0);
    std::list<View> views;
    QCOMPARE(ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr), 0);
    QCOMPARE(ProBHUpdateClientBySession(&e.conn_info, e.proxy_info, e.tunnel_info, code.toStdString()), 0);
    const QString renewed = Q(e.conn_info.session.str());
    QCOMPARE(ProCommonUnlinkConnection(e, true), 0);
    ConnectionInfo route;
    route.server_name = ustring("localhost");
    ProxyInfo proxy;
    proxy.proxy_ip = "127.0.0.1";
    proxy.proxy_port = 1;
    proxy.user_name = "proxyuser";
    proxy.password = "Pr0xyPassw0rd";
    TunnelInfo tunnel;
    // Already set, so the route test gives up early. It still has to log its failure and the
    // proxy's user name, which gives the search below a line where the proxy password might have
    // slipped in.
    int32_t stop = 1;
    QVERIFY(ProCommonTestConnectAndLog(&route, &proxy, &tunnel, nullptr, &stop) < 0);
    // The logger is shut down before its file is read, so that the search covers all that was
    // written.
    Logger::Destroy();

    QFile file(log_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The log holds UTF-16, two bytes to a unit, hence half the byte count. Searching the raw
    // bytes for plain text would find nothing and let the secret checks pass without cause.
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
    // These three checks come first for a reason: the absence of secrets means something only if
    // the log was written and does hold the lines about these calls.
    QVERIFY2(log.contains("ProBHGetSvrAuth: "), qPrintable(log));
    QVERIFY(log.contains("Test connect failed"));
    QVERIFY(log.contains("proxyuser"));
    // Both session ids are searched for, the one from the sign-in and the one read after the
    // renewal.
    for (const QString& secret : {QString(kPassword), QString("Wr0ngPassw0rd"), QString("Pr0xyPassw0rd"), code,
                                  QString("123456"), session, renewed}) {
      QVERIFY2(!log.contains(secret), qPrintable("the log shows " + secret));
    }
  }

  // ---- Pins and verification ----

  // After the NAS comes back with another certificate, every call of a
  // connection with a stored pin is refused with -25, even when a CA
  // vouches for the new certificate.
  void changedCertificateRefusesEveryPinnedCall() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    const uint64_t view = HomeView(e);
    QVERIFY(view != 0);
    TempDir bundle_dir("protocol-ui-ca");
    const QString old_cert = Q(bundle_dir.path()) + "/old.pem";
    // The old certificate is copied now because the restart deletes it.
    QVERIFY(QFile::copy(nas.Certificate(), old_cert));
    QVERIFY(nas.RestartWithNewCertificate());
    const QString bundle = Q(bundle_dir.path()) + "/both.pem";
    // With both certificates in the bundle, CA verification accepts the new one. A refusal in the
    // verified round can then come from the stored pin alone.
    QVERIFY(WriteFile(bundle, ReadFile(old_cert) + ReadFile(nas.Certificate())));
    Channel::SetVerifyCAPath(ustring(bundle.toStdString()));

    for (bool verify : {false, true}) {
      ConnectionEntry c = e;
      c.conn_info.ssl_allow_untrust = !verify;  // verifying against 127.0.0.1 when false
      const ConnectionInfo kept = c.conn_info;
      const char* how = verify ? "verified and pinned" : "pinned";
      // Pairs a call with a name for the failure message. The lambdas capture the variables around
      // them by reference, so the calls of one round share the same output lists.
      struct Call {
        const char* name;
        std::function<int()> run;
      };
      std::list<View> views;
      std::list<ustring> names;
      std::vector<Larkspan::Node> nodes;
      std::vector<Larkspan::NodeActivity> activities;
      std::list<VersionData> versions;
      QStringList paths;
      int32_t total = 0;
      uint64_t node = 0;
      // Sign-in and renewal write to the record they are given, so they get this copy while the
      // other calls read c. Both records are compared with `kept` at the end of the round.
      ConnectionInfo info = c.conn_info;
      const Call calls[] = {
          {"sign-in", [&] { return ProBHGetSvrAuth(&info, c.proxy_info, c.tunnel_info, ""); }},
          {"renewal", [&] { return ProBHUpdateClientBySession(&info, c.proxy_info, c.tunnel_info, ""); }},
          {"identity", [&] { return ProCommonTestConnect(c, true, nullptr, nullptr); }},
          {"unlink", [&] { return ProCommonUnlinkConnection(c, true); }},
          {"registration", [&] { return ProCommonRegisterSession(c, view, false, {"a"}); }},
          {"backup query", [&] { return ProCommonQueryBackup(&paths, c, true, view); }},
          {"sub-folders", [&] { return ProBHGetSubFolderListBySession(&names, c, view, ustring("/")); }},
          {"nodes", [&] { return ProBHGetNodeListBySession(&nodes, c, view, ustring("/"), false); }},
          {"filtered nodes",
           [&] { return ProBHGetNodeListBySessionWithFilter(&nodes, &total, c, view, ustring("/"), {}); }},
          {"filtered nodes by id",
           [&] { return ProBHGetNodeListBySessionWithFilter(&nodes, &total, c, view, uint64_t{1}, {}); }},
          {"activity", [&] { return ProBHGetActivityListBySession(&activities, c, view, uint64_t{1}, 0, 1, 1, 0); }},
          {"activity by path",
           [&] { return ProBHGetActivityListBySession(&activities, c, view, ustring("/"), 0, 1, 1, 0); }},
          {"empty folder", [&] { return ProBHUploadEmptyFolder(&node, c, view, ustring("/new")); }},
          {"views", [&] { return ProBHGetListView(&views, c.conn_info, c.proxy_info, c.tunnel_info, true); }},
          {"views by session",
           [&] { return ProBHGetListViewBySession(&views, c.conn_info, c.proxy_info, c.tunnel_info, nullptr); }},
          {"versions", [&] { return ProBHGetListVersionBySession(&versions, c, ustring("/a"), view); }},
          {"versions by node", [&] { return ProBHGetListVersionBySessionAndNodeId(&versions, c, 1, view); }},
      };
      for (const Call& call : calls) {
        QVERIFY2(call.run() == ERR_SSL_CHANGE, (QByteArray(how) + ": " + call.name).constData());
      }
      // A refused call must not store the new pin or drop the session. Otherwise the first refusal
      // would let the next attempt accept the changed certificate.
      QVERIFY(info == kept);
      QVERIFY(c.conn_info == kept);
    }
  }

  // A certificate that no CA vouches for fails verification before any
  // pin is looked at.
  void verificationWithoutTheCertificateInTheBundleFails() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    TempDir bundle_dir("protocol-ui-ca");
    const QString old_only = Q(bundle_dir.path()) + "/old.pem";
    QVERIFY(QFile::copy(nas.Certificate(), old_only));
    Channel::SetVerifyCAPath(ustring(old_only.toStdString()));
    e.conn_info.ssl_allow_untrust = false;
    QCOMPARE(ProCommonTestConnect(e, true, nullptr, nullptr), 0);  // vouched for and pinned
    QVERIFY(nas.RestartWithNewCertificate());
    // The entry has a stored pin that no longer matches and a certificate that the bundle lacks.
    // Getting the verification error and not ERR_SSL_CHANGE shows which check comes first.
    QCOMPARE(ProCommonTestConnect(e, true, nullptr, nullptr), int(ERR_SSL_VERIFY_FAIL));
    // With verification on, an entry without a pin does not fall back to trust on first use; the
    // unknown certificate is refused all the same.
    ConnectionEntry unpinned = e;
    unpinned.conn_info.ssl_signature = ustring();
    unpinned.conn_info.ssl_certificate_sha256 = ustring();
    QCOMPARE(ProCommonTestConnect(unpinned, true, nullptr, nullptr), int(ERR_SSL_VERIFY_FAIL));
  }

  // The explorer's own channel: the plain request below protocol 60, the
  // extended one from 60; a relay route does not verify, yet the stored
  // pin still refuses a changed certificate.
  void channelUpgradeChecksThePinOnARelayRoute_data() {
    QTest::addColumn<int>("protocol_version");
    QTest::addColumn<bool>("extended");
    QTest::newRow("59: plain request") << 59 << false;
    QTest::newRow("60: extended request") << 60 << true;
  }
  void channelUpgradeChecksThePinOnARelayRoute() {
    QFETCH(int, protocol_version);
    QFETCH(bool, extended);
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    ConnectionInfo info = e.conn_info;
    // init has set a CA path that does not exist, so an upgrade that verified would fail. The
    // successful upgrades below therefore show that the relay mode leaves verification out.
    info.c_mode = AutoConnectResult::METHOD_WAYCAST_RELAY;
    info.ssl_allow_untrust = false;  // the relay route alone turns verification off
    info.protocol_version = protocol_version;
    {
      // Refusing the extended request shows which request went out.
      nas.Faults("error.encrypt_channel=0x7000\n");
      Channel channel(81920);
      QVERIFY(OpenChannel(&channel, nas));
      const int rc = ProCommonSetupSSLChannel(channel, info);
      // Cleared before the check, so the next blocks meet a server without faults. Version 59
      // succeeds in spite of the fault, because the request it sends is not the one the fault
      // names; version 60 sends that one and is refused.
      nas.Faults("");
      QVERIFY2(extended ? rc < 0 : rc == 0, QByteArray::number(rc).constData());
    }
    {
      // Each attempt opens a new channel, as the previous one has either been refused or is
      // already encrypted.
      Channel channel(81920);
      QVERIFY(OpenChannel(&channel, nas));
      QCOMPARE(ProCommonSetupSSLChannel(channel, info), 0);
    }
    {
      // No pin yet: the certificate is taken on first use.
      ConnectionInfo fresh = info;
      fresh.ssl_signature = ustring();
      fresh.ssl_certificate_sha256 = ustring();
      Channel channel(81920);
      QVERIFY(OpenChannel(&channel, nas));
      QCOMPARE(ProCommonSetupSSLChannel(channel, fresh), 0);
    }
    QVERIFY(nas.RestartWithNewCertificate());
    Channel channel(81920);
    QVERIFY(OpenChannel(&channel, nas));
    QCOMPARE(ProCommonSetupSSLChannel(channel, info), int(ERR_SSL_CHANGE));
  }

  // ---- Proxy ----

  // The proxy is used only on a route found through it, whatever the
  // proxy record says.
  void tinyproxySeesOnlyProxyRoutes_data() {
    // The enum value travels as a plain uint, a type QtTest can store in a table, and is cast back
    // when the entry is built.
    QTest::addColumn<uint>("c_mode");
    QTest::addColumn<bool>("through_proxy");
    QTest::newRow("direct route with use_proxy set") << uint(AutoConnectResult::METHOD_DIRECT_LAN) << false;
    QTest::newRow("proxy route") << uint(AutoConnectResult::METHOD_PROXY_LAN) << true;
  }
  void tinyproxySeesOnlyProxyRoutes() {
    QFETCH(uint, c_mode);
    QFETCH(bool, through_proxy);
    proxytest::TinyproxyPeer proxy;
    LARKSPAN_QREQUIRE_PEER(proxy.Start(), "tinyproxy did not start");
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    e.conn_info.c_mode = static_cast<AutoConnectResult::ConnectMethod>(c_mode);
    // Set in both rows, with a working proxy behind it, so c_mode is the one thing that differs. A
    // direct route must ignore the proxy even then.
    e.proxy_info.use_proxy = true;
    e.proxy_info.proxy_ip = "127.0.0.1";
    e.proxy_info.proxy_port = proxy.port();
    e.proxy_info.auth_type = ProxyInfo::AUTH_NONE;
    QVERIFY(SignIn(&e));
    VersionInfo version;
    QCOMPARE(ProCommonTestConnect(e, true, &version, nullptr), 0);
    // Its start-up lines name CONNECT too: look for the request itself.
    const QByteArray log = ReadFile(Q(proxy.LogPath()));
    QCOMPARE(log.contains("CONNECT 127.0.0.1:" + QByteArray::number(nas.port())), through_proxy);
  }

  // ---- Browsing ----

  void viewsCarryTheStateFilesEntries_data() {
    QTest::addColumn<QByteArray>("entry");  // words after "view <id>"
    QTest::addColumn<bool>("node_is_view");
    QTest::addColumn<bool>("no_access");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("mounted");
    QTest::addColumn<QString>("name");  // empty: the store's
    // A view without a usable node id, either none or 0, gets its own view id as node id. The
    // other rows leave node_id alone and expect the id the server reported before the change.
    QTest::newRow("no node id: the view id") << QByteArray("node_id=none") << true << false << false << false
                                             << false << "";
    QTest::newRow("node id 0: the view id") << QByteArray("node_id=0") << true << false << false << false << false
                                            << "";
    QTest::newRow("read-write") << QByteArray("privilege=read-write") << false << false << false << false << false
                                << "";
    QTest::newRow("read-only") << QByteArray("privilege=read-only") << false << false << true << false << false << "";
    QTest::newRow("no access") << QByteArray("privilege=none") << false << true << false << false << false << "";
    // Encryption and mounting are reported separately: a locked view has encrypted set and mounted
    // clear, while the next row has both set.
    QTest::newRow("encrypted, not mounted") << QByteArray("encrypted=1 mounted=0") << false << false << false << true
                                            << false << "";
    QTest::newRow("encrypted and mounted, renamed")
        << QByteArray("encrypted=1 mounted=1 name=Renamed") << false << false << false << true << true << "Renamed";
  }
  void viewsCarryTheStateFilesEntries() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, node_is_view);
    QFETCH(bool, no_access);
    QFETCH(bool, read_only);
    QFETCH(bool, encrypted);
    QFETCH(bool, mounted);
    QFETCH(QString, name);
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    std::list<View> before;
    QCOMPARE(ProBHGetListViewBySession(&before, e.conn_info, e.proxy_info, e.tunnel_info, nullptr), 0);
    QCOMPARE(int(before.size()), 1);
    const View home = before.front();
    // If the two ids were equal, the node_is_view column could not tell the fallback from the
    // server's own value.
    QVERIFY(home.node_id != home.view_id);  // the stand-in's default root node

    nas.State("view " + QByteArray::number(quint64(home.view_id)) + " " + entry + "\n");
    for (bool by_session : {true, false}) {
      // Two placeholders against one real view: a final size of 1 shows that both listings replace
      // what the list held and do not append to it.
      std::list<View> views{View(), View()};
      const int rc = by_session
                         ? ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr)
                         : ProBHGetListView(&views, e.conn_info, e.proxy_info, e.tunnel_info, true);
      QCOMPARE(rc, 0);
      QCOMPARE(int(views.size()), 1);
      const View& v = views.front();
      QCOMPARE(v.view_id, home.view_id);
      QCOMPARE(v.node_id, node_is_view ? home.view_id : home.node_id);
      QCOMPARE(v.no_access, no_access);
      QCOMPARE(v.read_only, read_only);
      QCOMPARE(v.is_encryption, encrypted);
      QCOMPARE(v.is_mounted, mounted);
      QCOMPARE(Q(v.name.str()), name.isEmpty() ? Q(home.name.str()) : name);
    }
  }

  // The listing without a session signs in by password: a connection whose
  // session the server no longer knows still lists its views.
  void viewListingWithoutSessionSendsNone() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    // The listing by session is refused with ERR_AUTH for this same value, so success here means
    // that the stored session was not used.
    e.conn_info.session = ustring("00ff00ff00ff00ff");
    std::list<View> views;
    QCOMPARE(ProBHGetListView(&views, e.conn_info, e.proxy_info, e.tunnel_info, true), 0);
    QCOMPARE(int(views.size()), 1);
  }

  // Setting the abort flag ends a listing the server holds, long before
  // the 60 s time-out.
  void abortFlagEndsAHeldViewListing() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    nas.Faults("hold=1\n");
    alignas(int) int32_t flag = 0;
    // Written by the worker thread and read by the test thread, so it has to be atomic.
    std::atomic<bool> done{false};
    QFuture<int> call = QtConcurrent::run([&] {
      std::list<View> views;
      const int rc = ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, &flag);
      done = true;
      return rc;
    });
    // Give the request time to reach its hold; an earlier flag ends the
    // call as well, so this wait decides nothing.
    QTest::qWait(300);
    // Shows that the server is really holding the listing. Without this, a call that had simply
    // finished early would look like one ended by the flag.
    QVERIFY(!done);
    QElapsedTimer since_flag;
    since_flag.start();
    // The call on the other thread reads the flag through its pointer, so the store is atomic.
    // Relaxed order is enough, as no other data is handed over with it.
    __atomic_store_n(&flag, 1, __ATOMIC_RELAXED);
    call.waitForFinished();
    // Ten seconds leaves room for a slow machine and is still far below the 60 seconds after which
    // the call would end by itself.
    QVERIFY2(since_flag.elapsed() < 10000, QByteArray::number(since_flag.elapsed()).constData());
    QVERIFY(call.result() < 0);
    nas.Faults("");
  }

  // Folders made, listed by name and as nodes; backup registrations read
  // back; versions appended behind what the list held; emptied outputs
  // stay empty on failure.
  void browsesTheAccountsFolders() {
    StandIn nas;
    QVERIFY(nas.Start());
    ConnectionEntry e = Entry(nas);
    QVERIFY(SignIn(&e));
    const uint64_t view = HomeView(e);
    QVERIFY(view != 0);

    uint64_t node = 0;
    QCOMPARE(ProBHUploadEmptyFolder(&node, e, view, ustring("/Documents")), 0);
    QVERIFY(node != 0);
    QCOMPARE(ProBHUploadEmptyFolder(&node, e, view, ustring("/Pictures")), 0);
    // Two uploads to one path give the file two versions, which the version listing below counts.
    QVERIFY(Upload(nas, view, "/notes.txt", "one"));
    QVERIFY(Upload(nas, view, "/notes.txt", "two, longer"));

    std::list<ustring> names{ustring("stale")};
    QCOMPARE(ProBHGetSubFolderListBySession(&names, e, view, ustring("/")), 0);
    QStringList folder_names;
    for (const ustring& n : names) folder_names << Q(n.str());
    // Sorted because the test makes no demand on the server's order. notes.txt must be missing
    // from the names, since the call lists folders alone.
    folder_names.sort();
    QCOMPARE(folder_names, (QStringList{"Documents", "Pictures"}));

    // Starts with three empty nodes. The root holds two folders and one file, so the result must
    // be 3; a call that appended would give 6.
    std::vector<Larkspan::Node> nodes(3);
    QCOMPARE(ProBHGetNodeListBySession(&nodes, e, view, ustring("/"), false), 0);
    QCOMPARE(int(nodes.size()), 3);
    int32_t total = -1;
    Larkspan::SearchNodeFilter filter;
    // The limit cuts the returned nodes to two, while `total` still counts all three matches.
    // Paging through a folder depends on that difference.
    filter.limit = 2;
    QCOMPARE(ProBHGetNodeListBySessionWithFilter(&nodes, &total, e, view, ustring("/"), filter), 0);
    QCOMPARE(total, 3);
    QCOMPARE(int(nodes.size()), 2);

    std::list<VersionData> versions(1);
    versions.front().path = ustring("earlier");
    QCOMPARE(ProBHGetListVersionBySession(&versions, e, ustring("/notes.txt"), view), 0);
    // This list is appended to: the "earlier" entry stays in front and two versions follow, 1 + 2
    // = 3.
    QCOMPARE(int(versions.size()), 3);
    QCOMPARE(Q(versions.front().path.str()), QString("earlier"));
    QCOMPARE(versions.back().version_idx, 2);
    // "one" has 3 bytes and "two, longer" has 11. Either is accepted, so the test does not fix
    // whether the newest version comes first or last.
    QVERIFY(versions.back().size == 3 || versions.back().size == 11);

    QCOMPARE(ProCommonRegisterSession(e, view, false, {"Documents", "Pictures"}), 0);
    QStringList backed_up{"kept"};
    QCOMPARE(ProCommonQueryBackup(&backed_up, e, true, view), 0);
    QVERIFY(backed_up.size() >= 2);
    QCOMPARE(backed_up.front(), QString("kept"));

    // A view of nobody: emptied outputs stay empty, appended ones keep
    // theirs, and the failure is a code.
    const uint64_t foreign = view + 1000;
    // From here on the outputs are filled again before each failing call, to show what a failure
    // does to them. The listings of folders, nodes and activities end up empty.
    names = {ustring("stale")};
    QVERIFY(ProBHGetSubFolderListBySession(&names, e, foreign, ustring("/")) < 0);
    QVERIFY(names.empty());
    nodes.resize(2);
    QVERIFY(ProBHGetNodeListBySession(&nodes, e, foreign, ustring("/"), true) < 0);
    QVERIFY(nodes.empty());
    std::vector<Larkspan::NodeActivity> activities(2);
    QVERIFY(ProBHGetActivityListBySession(&activities, e, foreign, ustring("/"), 0, 1, 1, 0) < 0);
    QVERIFY(activities.empty());
    const size_t had = versions.size();
    QVERIFY(ProBHGetListVersionBySessionAndNodeId(&versions, e, 1, foreign) < 0);
    QCOMPARE(versions.size(), had);
    // A value no call has returned so far as a marker: a failed upload must leave the output as it
    // was, unlike the lists that are emptied.
    node = 77;
    QVERIFY(ProBHUploadEmptyFolder(&node, e, foreign, ustring("/x")) < 0);
    QCOMPARE(node, uint64_t{77});
  }

  // ---- Route form ----

  // The route search run from an installation's layout, with the relay
  // program's port file beside it: a usable port lets the fake relay
  // program punch the route; a missing, unreadable or garbled file leaves
  // the search without it, and the finder's own code comes back.
  void routeSearchReadsTheRelayProgramsPortFile_data() {
    QTest::addColumn<QString>("port_file");  // "PORT": the fake program's; "<dir>": a folder
    QTest::addColumn<bool>("punched");
    QTest::newRow("port and a line break") << "PORT\n" << true;
    QTest::newRow("port amid blanks") << "  PORT  \n" << true;
    QTest::newRow("missing file") << "<none>" << false;
    QTest::newRow("no number") << "garbage\n" << false;
    QTest::newRow("cannot be read") << "<dir>" << false;
    QTest::newRow("empty file") << "" << false;
  }
  void routeSearchReadsTheRelayProgramsPortFile() {
    QFETCH(QString, port_file);
    QFETCH(bool, punched);
    // The server the relay service names: it answers the connection test
    // as "localhost".
    routetest::StandInNas nas;
    routetest::NasOptions nas_options;
    // Must equal the name the probe searches for and the serverID in the relay service's reply, as
    // the NAS has to prove its identity under that name.
    nas_options.server_id = "localhost";
    QVERIFY(nas.Start(nas_options));
    routetest::FakePunchd punchd;
    const int nas_port = nas.port();
    // Answers each request with success, and GetStatus also with a punched state. The port it
    // reports is the NAS's own, so a search that follows the punched route ends at a server that
    // answers.
    QVERIFY(punchd.Start([nas_port](const PObject& req) {
      PObject r;
      r["ret"] = static_cast<int32_t>(0);
      if (std::string(req["action"].asString().c_str_utf8()) == "GetStatus") {
        r["status_code"] = static_cast<int32_t>(PunchDaemon::SC_Punched);
        r["port"] = static_cast<uint32_t>(nas_port);
      }
      return r;
    }));
    relayservice::RelayService relay;
    QVERIFY(relay.Start(relayservice::ServiceOptions()));
    std::string error;
    // The reply names port 1 as the service's port, not the port of the NAS. The address given
    // here therefore does not lead to the NAS directly, and the port learned from the fake relay
    // program is what does.
    QVERIFY2(relay.LoadText(R"({"servers": {"localhost": {"errno": 0,
        "server": {"serverID": "localhost", "udp_punch_port": 70000, "external": {"ip": "127.0.0.1"}},
        "service": {"port": 1}}}})",
                            {}, &error),
             error.c_str());

    // base/Larkspan.app/bin/probe and base/data/config/larkspan-connect.port.
    TempDir base("route-install");
    const QString bin = Q(base.path()) + "/Larkspan.app/bin";
    const QString config = Q(base.path()) + "/data/config";
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(config));
    const QString probe = bin + "/route-test-probe";
    // The probe is copied into the layout because the port file is found from the folder a program
    // lies in; run from the build tree it would look elsewhere.
    QVERIFY(QFile::copy(LARKSPAN_ROUTE_TEST_PROBE, probe));
    QVERIFY(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString file = config + "/larkspan-connect.port";
    // Checks that the path the library derives from the bin folder is the one this test writes. If
    // they differed, the rows without a punched route would pass for the wrong reason.
    QCOMPARE(Q(RelayProgramPortFile(bin.toStdString())), file);
    if (port_file == "<dir>") {
      // A folder under the file's name exists but cannot be read as a file, whatever rights the
      // user running the test has.
      QVERIFY(QDir().mkpath(file));
    } else if (port_file != "<none>") {
      QString text = port_file;
      text.replace("PORT", QString::number(punchd.port()));
      QVERIFY(WriteFile(file, text.toUtf8()));
    }
    // Reads the file in this process before the probe runs, so a fault in reading the port shows
    // apart from one in the search. Missing, unreadable, empty and garbled files all give -1.
    QCOMPARE(ReadRelayProgramPort(file.toStdString()), punched ? punchd.port() : -1);

    const Run r = RunProgram(probe, {Q(relay.endpoint()), "localhost"});
    QVERIFY2(r.code == 0 && r.out.startsWith("rc="), r.out.constData());
    // The output starts like "rc=0 port=...": the first blank is at index 4, so one character is
    // taken from index 3 and gives 0. A negative code is read with its sign.
    const int rc = r.out.mid(3, r.out.indexOf(' ') - 3).toInt();
    if (punched) {
      QVERIFY2(rc == 0, r.out.constData());
      // The blank after the number keeps port 4000 from matching a printed 40001.
      QVERIFY2(r.out.contains("port=" + QByteArray::number(nas_port) + " "), r.out.constData());
      QVERIFY2(r.out.contains("mode=" + QByteArray::number(uint(AutoConnectResult::METHOD_WAYCAST_HOLE)) + " "),
               r.out.constData());
      QVERIFY(!punchd.Requests().empty());
    } else {
      // The finder's own code, not a converted one.
      QVERIFY2(rc <= ConnectionFinder::ERROR_IO, r.out.constData());
      // The fake program is running in these rows too, so an empty request list shows that without
      // a usable port file the search does not reach it.
      QVERIFY(punchd.Requests().empty());
    }
  }

  // A flag set before the search starts ends it at once, with a code.
  void routeSearchStopsAtTheAbortFlag() {
    // Nothing may leave the machine, whatever the search tries first.
    const FernlinkSettings saved = Fernlink::GetSettings();
    FernlinkSettings loopback;
    // Nothing outside the machine is addressed at this endpoint, so a search that tried the
    // service before looking at the flag would still stay on loopback.
    loopback.global_endpoint = loopback.default_endpoint = "127.0.0.1:1";
    loopback.allow_plain_http = true;
    Fernlink::SetSettings(loopback);
    ConnectionInfo info;
    info.server_name = ustring("localhost");
    const ConnectionInfo before = info;
    ProxyInfo proxy;
    TunnelInfo tunnel;
    tunnel.tunnel_ip = "kept";
    int32_t flag = 1;
    const int rc = ProCommonTestConnectAndLog(&info, &proxy, &tunnel, nullptr, &flag);
    // These settings are process-wide, and a failed check returns at once, so they are restored
    // before the first QVERIFY.
    Fernlink::SetSettings(saved);
    QVERIFY(rc < 0);
    // A search that was stopped must not leave half a result: both the connection record and the
    // tunnel address keep what they held before.
    QVERIFY(info == before);
    QCOMPARE(Q(tunnel.tunnel_ip), QString("kept"));
  }
};

LARKSPAN_QT_TEST(ProtocolUiTest);
#include "protocol-ui_test.moc"
