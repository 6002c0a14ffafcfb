// The help and about windows on an Xvfb display of the test's own. The
// online help service is `openssl s_server -HTTP` (its -WWW mode with
// files that are whole HTTP responses, so each carries its length, as a
// real server's does: under -WWW the body ends only when the client
// answers the server's close_notify, which Qt does not) on 127.0.0.1 with a
// certificate of a test CA that the request trusts (the program's CA
// bundle), serving one page per language under the request's exact path
// and query; it prints a "FILE:" line per page served, so the test knows
// what was asked for and how often. The failures: a certificate of
// another CA, one for another name, a port nobody listens on, a host
// setting that is no host, and a black hole (socat accepting and never
// answering), which only the time-out ends. The windows are opened as the
// tray opens them, through a real controller.
//
// With $LARKSPAN_SCREENSHOTS set, the windows are photographed there.
#include "ui-backup/help-window.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTextBrowser>
#include <QtTest/QtTest>

#include <memory>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/ui-language.h"
#include "ui-backup/about-window.h"
#include "ui-backup/client-manager.h"

using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 30000;
// Long enough that no case below could pass by waiting for it.
constexpr int kNeverMs = 600000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs openssl with `args` in `folder`; true on exit 0.
bool Openssl(const QString& folder, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("openssl", args);
  return p.waitForFinished(kCeilingMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A CA (name.pem, name.key) and a server certificate it signs for
// `subject_alt_name` (server-name.pem, server-name.key).
bool MakeCa(const QString& folder, const QString& name, const QString& subject_alt_name) {
  const QString server = "server-" + name;
  return Openssl(folder, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out",
                          name + ".pem", "-days", "2", "-subj", "/CN=Larkspan test CA " + name}) &&
         Openssl(folder, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", server + ".key", "-out", server + ".csr",
                          "-subj", "/CN=help test server"}) &&
         WriteFile(folder + "/" + server + ".ext", ("subjectAltName=" + subject_alt_name + "\n").toUtf8()) &&
         Openssl(folder, {"x509", "-req", "-in", server + ".csr", "-CA", name + ".pem", "-CAkey", name + ".key",
                          "-CAcreateserial", "-out", server + ".pem", "-days", "2", "-extfile", server + ".ext"});
}

// The request's file under the server's folder: path and query as one
// name, as s_server -HTTP takes it.
QString PageFile(const QString& www, const QString& lang) {
  return www + "/cgi/knowledgebase/?action=findHelpFile&section=LarkspanBackup&lang=" + lang +
         "&link=larkspanbackup.html&unique=quillmar_utility_help&version=1.0";
}

// A whole HTTP response: `status` with `body`, its length given.
QByteArray Response(const QByteArray& status, const QByteArray& body) {
  return "HTTP/1.0 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// openssl s_server -HTTP on 127.0.0.1, port chosen by the kernel.
class HelpServer {
 public:
  bool Start(const QString& www, const QString& cert, const QString& key) {
    process_.setWorkingDirectory(www);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("stdbuf", {"-oL", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key,
                              "-HTTP"});
    if (!process_.waitForStarted(kCeilingMs)) return false;
    QElapsedTimer waited;
    waited.start();
    const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
    while (waited.elapsed() < kCeilingMs) {
      process_.waitForReadyRead(100);
      output_ += process_.readAll();
      const QRegularExpressionMatch m = accept.match(QString::fromUtf8(output_));
      if (m.hasMatch()) {
        port_ = m.captured(1).toInt();
        return true;
      }
    }
    return false;
  }
  ~HelpServer() {
    process_.kill();
    process_.waitForFinished(kCeilingMs);
  }
  int port() const { return port_; }
  QString host() const { return "127.0.0.1:" + QString::number(port_); }
  // The pages served so far, one "FILE:" line each.
  QStringList served() {
    output_ += process_.readAll();
    QStringList files;
    for (const QString& line : QString::fromUtf8(output_).split('\n')) {
      if (line.startsWith("FILE:")) files << line.mid(5).trimmed();
    }
    return files;
  }

 private:
  QProcess process_;
  QByteArray output_;
  int port_ = 0;
};

// A free loopback port now (the kernel's pick), where nobody listens.
int FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const int port = probe.serverPort();
  probe.close();
  return port;
}

void Screenshot(QWidget* window, const QString& name) {
  const QString folder = qEnvironmentVariable("LARKSPAN_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QTest::qWait(300);  // the window system draws it first
  const QRect g = window->frameGeometry();
  QProcess::execute("import", {"-window", "root", "-crop",
                               QString("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
                               folder + "/" + name + ".png"});
}

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT

  QString root() const { return Q(dir_->path()); }
  QString certs() const { return root() + "/certs"; }
  QString www() const { return root() + "/www"; }

  AppFolders folders() const {
    AppFolders f;
    f.base = root() + "/base";
    f.data = f.base + "/data";
    f.app = f.base + "/Larkspan.app";
    return f;
  }
  HelpWindow::Options options(const QString& host, int timeout_ms = kNeverMs) const {
    HelpWindow::Options o;
    o.host = host;
    o.ca_bundle = certs() + "/trusted.pem";
    o.folders = folders();
    o.timeout_ms = timeout_ms;
    return o;
  }
  QString log() const {
    const QByteArray bytes = ReadAll(root() + "/ui.log");
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    return text;
  }
  static QString shown(const HelpWindow& w) { return w.browser()->toPlainText().trimmed(); }

 private Q_SLOTS:
  void initTestCase() {
    LARKSPAN_QREQUIRE_PROGRAM("openssl");
    LARKSPAN_QREQUIRE_PROGRAM("stdbuf");
    dir_ = std::make_unique<TempDir>("help-window");
    QVERIFY(QDir().mkpath(certs()));
    QVERIFY(MakeCa(certs(), "trusted", "IP:127.0.0.1"));
    QVERIFY(MakeCa(certs(), "stranger", "IP:127.0.0.1"));
    QVERIFY(MakeCa(certs(), "othername", "DNS:help.invalid"));
    // The bundle trusts the first CA and the third (whose server is named
    // otherwise).
    QVERIFY(WriteFile(certs() + "/bundle.pem", ReadAll(certs() + "/trusted.pem") + ReadAll(certs() + "/othername.pem")));
    QVERIFY(QFile::remove(certs() + "/trusted.pem") && QFile::copy(certs() + "/bundle.pem", certs() + "/trusted.pem"));
    for (const char* lang : {"enu", "deu", "fra", "esn", "jpn"}) {
      QVERIFY(WriteFile(PageFile(www(), lang), Response("200 OK", QByteArray("<p>online ") + lang + "</p>")));
    }
    // A page the service does not have.
    QVERIFY(WriteFile(PageFile(www(), "nld"), Response("404 Not Found", "<p>no such page</p>")));
    // The offline copies, one per help code.
    for (const char* code : {"enu", "ger", "fre", "spn", "jpn", "nld"}) {
      QVERIFY(WriteFile(folders().app + "/help/" + code + "/larkspanbackup.html",
                        QByteArray("<p>offline ") + code + "</p>"));
    }
    QVERIFY(WriteFile(root() + "/levels.conf", "ui_debug = 7\nui_mgr_debug = 7\n"));
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring((root() + "/ui.log").toStdString()),
                                ustring((root() + "/levels.conf").toStdString())),
             0);
  }
  void cleanupTestCase() {
    Logger::Destroy();
    dir_.reset();
  }

  // The stored UI language picks the page asked for and the installed
  // copy's folder; the seven without a guide read the English one.
  void theLanguageNamesThePageAndTheFolder_data() {
    QTest::addColumn<QString>("ui_language");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("folder");
    QTest::newRow("English") << "enu" << "enu" << "enu";
    QTest::newRow("German: its help code is ger") << "deu" << "deu" << "ger";
    QTest::newRow("French: its help code is fre") << "fra" << "fra" << "fre";
    QTest::newRow("Spanish: its help code is spn") << "esn" << "esn" << "spn";
    QTest::newRow("Japanese keeps its code") << "jpn" << "jpn" << "jpn";
    for (const char* english : {"dan", "sve", "hun", "trk", "nor", "ptg", "ptb"}) {
      QTest::newRow(qPrintable(QString("%1 reads the English guide").arg(english))) << english << "enu" << "enu";
    }
  }
  void theLanguageNamesThePageAndTheFolder() {
    QFETCH(QString, ui_language);
    QFETCH(QString, lang);
    QFETCH(QString, folder);
    HelpServer server;
    QVERIFY(server.Start(www(), certs() + "/server-trusted.pem", certs() + "/server-trusted.key"));
    setUILanguage(ui_language);
    HelpWindow window(options(server.host()), nullptr);
    QCOMPARE(window.languageCode(), lang);
    QCOMPARE(window.offlineFolder(), folders().app + "/help/" + folder);
    QCOMPARE(window.state(), HelpWindow::State::kWaiting);
    QTRY_VERIFY2_WITH_TIMEOUT(window.state() == HelpWindow::State::kOnline, qPrintable(log()), kCeilingMs);
    QCOMPARE(shown(window), "online " + lang);
    QCOMPARE(server.served(), QStringList{PageFile(".", lang).mid(2)});
    QCOMPARE(window.browser()->searchPaths(), QStringList{window.offlineFolder()});
    QVERIFY(window.browser()->openExternalLinks());
  }

  // The body up to its first zero byte, as rich text.
  void theReplyIsCutAtItsFirstZeroByte() {
    HelpServer server;
    QVERIFY(server.Start(www(), certs() + "/server-trusted.pem", certs() + "/server-trusted.key"));
    setUILanguage("ita");
    QVERIFY(WriteFile(PageFile(www(), "ita"),
                      Response("200 OK", QByteArray("<p><b>Benvenuto</b> \xc3\xa8 qui</p>\0<p>secret</p>", 43))));
    HelpWindow window(options(server.host()), nullptr);
    QTRY_VERIFY2_WITH_TIMEOUT(window.state() == HelpWindow::State::kOnline, qPrintable(log()), kCeilingMs);
    QCOMPARE(shown(window), QString::fromUtf8("Benvenuto \xc3\xa8 qui"));
    QVERIFY(window.browser()->toHtml().contains("font-weight:600"));
  }

  // Every failure shows the installed copy as soon as it is known (the
  // time-out here is far beyond the wait); nothing is asked where no host
  // is set.
  void failuresShowTheOfflinePageAtOnce_data() {
    QTest::addColumn<QString>("server_cert");  // "" no server at all
    QTest::addColumn<QString>("host");         // "SERVER" the server's, "REFUSED" a port nobody listens on
    QTest::addColumn<QString>("ui_language");
    QTest::addColumn<int>("served");           // pages the server sent
    QTest::newRow("a certificate of another CA") << "stranger" << "SERVER" << "enu" << 0;
    QTest::newRow("a certificate for another name") << "othername" << "SERVER" << "enu" << 0;
    QTest::newRow("an HTTP error") << "trusted" << "SERVER" << "nld" << 1;
    QTest::newRow("a refused port") << "" << "REFUSED" << "enu" << 0;
    QTest::newRow("no host set") << "" << "" << "enu" << 0;
    QTest::newRow("a host with a path is no host") << "" << "127.0.0.1:1/elsewhere" << "enu" << 0;
    QTest::newRow("a host with an account is no host") << "" << "user@127.0.0.1" << "enu" << 0;
  }
  void failuresShowTheOfflinePageAtOnce() {
    QFETCH(QString, server_cert);
    QFETCH(QString, host);
    QFETCH(QString, ui_language);
    QFETCH(int, served);
    setUILanguage(ui_language);
    HelpServer server;
    if (!server_cert.isEmpty()) {
      QVERIFY(server.Start(www(), certs() + "/server-" + server_cert + ".pem",
                           certs() + "/server-" + server_cert + ".key"));
    }
    if (host == "SERVER") host = server.host();
    if (host == "REFUSED") host = "127.0.0.1:" + QString::number(FreePort());
    const int fallbacks = log().count("Retrieve online help failed. Fall back to offline help.");
    HelpWindow window(options(host), nullptr);
    QTRY_VERIFY2_WITH_TIMEOUT(window.state() == HelpWindow::State::kOffline, qPrintable(log()), kCeilingMs);
    QCOMPARE(shown(window), "offline " + ui_language);
    QCOMPARE(log().count("Retrieve online help failed. Fall back to offline help."), fallbacks + 1);
    if (!server_cert.isEmpty()) QCOMPARE(server.served().size(), served);
    if (host.isEmpty() || host.contains('/') || host.contains('@')) QVERIFY(window.requestUrl().isEmpty());
  }

  // A server that takes the connection and never answers: only the
  // time-out (10 s) ends the wait.
  void aBlackHoleFallsBackWhenTheTimeOutAborts() {
    LARKSPAN_QREQUIRE_PROGRAM("socat");
    setUILanguage("deu");
    QProcess hole;
    hole.setProcessChannelMode(QProcess::MergedChannels);
    hole.start("socat", {"-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "EXEC:sleep 120"});
    QVERIFY(hole.waitForStarted(kCeilingMs));
    QByteArray out;
    const QRegularExpression listening("listening on AF=2 127\\.0\\.0\\.1:(\\d+)");
    QRegularExpressionMatch m;
    QElapsedTimer waited;
    waited.start();
    while (!(m = listening.match(QString::fromUtf8(out))).hasMatch() && waited.elapsed() < kCeilingMs) {
      hole.waitForReadyRead(100);
      out += hole.readAll();
    }
    QVERIFY2(m.hasMatch(), out.constData());
    HelpWindow::Options o = options("127.0.0.1:" + m.captured(1));
    o.timeout_ms = HelpWindow::Options().timeout_ms;
    const QString aborted = QString("help request: error %1").arg(QNetworkReply::OperationCanceledError);
    const int aborts = log().count(aborted);
    HelpWindow window(o, nullptr);
    QTRY_VERIFY2_WITH_TIMEOUT(window.state() == HelpWindow::State::kOffline, qPrintable(log()), kCeilingMs);
    // Ended by the time-out's abort, not by a failure of its own.
    QCOMPARE(log().count(aborted), aborts + 1);
    QCOMPARE(shown(window), QString("offline ger"));
    hole.kill();
    hole.waitForFinished(kCeilingMs);
  }

  // Without an installed copy the browser stays empty.
  void aMissingOfflinePageLeavesTheBrowserEmpty() {
    setUILanguage("rus");
    HelpWindow window(options(""), nullptr);
    QCOMPARE(window.state(), HelpWindow::State::kOffline);
    QCOMPARE(shown(window), QString());
  }

  // As the tray opens it: made once by the controller, for its folders and
  // the program's settings (the host from $LARKSPAN_HELP_HOST, the CA
  // bundle data/certs.pem); a second open shows the same window and asks
  // nothing more.
  void theTraysHelpOpensOneWindowThatAsksOnce() {
    HelpServer server;
    QVERIFY(server.Start(www(), certs() + "/server-trusted.pem", certs() + "/server-trusted.key"));
    qputenv("LARKSPAN_HELP_HOST", server.host().toUtf8());
    QVERIFY(WriteFile(folders().data + "/certs.pem", ReadAll(certs() + "/trusted.pem")));
    QVERIFY(QDir().mkpath(folders().data + "/db"));
    QCOMPARE(SystemDB::initialize(ustring((folders().data + "/db/sys.sqlite").toStdString())), 0);
    setUILanguage("enu");
    ClientManager::Options o;
    o.folders = folders();
    auto manager = std::make_unique<ClientManager>(o);
    manager->slotShowHelp_StartFromTray();
    HelpWindow* window = manager->helpWindow();
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QString("Larkspan Backup"));
    QCOMPARE(window->size(), QSize(700, 500));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint) &&
            !flags.testFlag(Qt::WindowMinimizeButtonHint));
    QTRY_VERIFY2_WITH_TIMEOUT(window->state() == HelpWindow::State::kOnline, qPrintable(log()), kCeilingMs);
    QCOMPARE(shown(*window), QString("online enu"));
    Screenshot(window, "help-online");
    window->close();
    QVERIFY(!window->isVisible());
    manager->slotShowHelp_StartFromTray();
    QCOMPARE(manager->helpWindow(), window);
    QVERIFY(window->isVisible());
    QTest::qWait(500);
    QCOMPARE(server.served().size(), 1);
    manager.reset();
    SystemDB::deinitialize();
    qunsetenv("LARKSPAN_HELP_HOST");
  }

  // The about window in English, as the tray opens it: bold name and full
  // version, the notice with its year, OK only, not modal; OK hides it and
  // the next request shows the same window.
  void theAboutWindowReadsTheFullVersion() {
    QVERIFY(QDir().mkpath(folders().data + "/db"));
    ClientManager::Options o;
    o.folders = folders();
    auto manager = std::make_unique<ClientManager>(o);
    manager->slotShowAbout_StartFromTray();
    AboutWindow* about = manager->aboutWindow();
    QVERIFY(about != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->text(), QString("<font size = 4 ><b>Larkspan Backup Version 4.2.8-4421 </b></font>"));
    QCOMPARE(about->windowTitle(), QString("About Larkspan Backup"));
    QVERIFY(about->informativeText().contains("Copyright 2018 "));
    QCOMPARE(about->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowModality(), Qt::NonModal);
    Screenshot(about, "about");
    QTest::mouseClick(about->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!about->isVisible(), kCeilingMs);
    manager->slotShowAbout_StartFromTray();
    QCOMPARE(manager->aboutWindow(), about);
    QVERIFY(about->isVisible());
  }

 private:
  std::unique_ptr<TempDir> dir_;
};

LARKSPAN_QT_WINDOW_TEST(HelpWindowTest);

#include "help-window_test.moc"
