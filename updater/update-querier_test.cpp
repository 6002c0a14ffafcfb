// The update query against the stand-in update server over HTTPS with its
// test CA: the query items and their order, redirects and their limit over
// the querier's life, the reply's forms, HTTP errors, the time-out with and
// without a proxy (tinyproxy), and the transport rules (an untrusted
// certificate, a step down to plain HTTP, addresses that are refused
// without a byte sent).
#include "updater/update-querier.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QtTest/QtTest>

#include <memory>

#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "updater/testing/update-peers.h"
#include "updater/update-transport.h"

Q_DECLARE_METATYPE(UpdateQuerier::UpdateQuerierError)

namespace {

// What one query ended with.
struct Outcome {
  bool finished = false;
  QJsonObject reply;
  int code = 0;  // the error's code, 0 when finished
  QString text;
};

Outcome Run(UpdateQuerier* querier) {
  QSignalSpy done(querier, &UpdateQuerier::finished);
  QSignalSpy failed(querier, &UpdateQuerier::error);
  QEventLoop loop;
  QObject::connect(querier, &UpdateQuerier::finished, &loop, &QEventLoop::quit);
  QObject::connect(querier, &UpdateQuerier::error, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a hang guard only
  querier->query();
  if (done.isEmpty() && failed.isEmpty()) loop.exec();
  Outcome outcome;
  if (done.isEmpty() && failed.isEmpty()) {
    outcome.code = -2;
    return outcome;
  }
  if (!done.isEmpty()) {
    outcome.finished = true;
    outcome.reply = done.first().first().toJsonObject();
  } else {
    outcome.code = static_cast<int>(failed.first().first().value<UpdateQuerier::UpdateQuerierError>());
    outcome.text = failed.first().at(1).toString();
  }
  // Nothing more may follow the one result.
  QTest::qWait(0);
  if (done.size() + failed.size() != 1) outcome.code = -1;
  return outcome;
}

}  // namespace

class UpdateQuerierTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<updatertest::UpdateServerPeer> server_;
  std::unique_ptr<UpdateQuerier> querier_;

  void useServer(const QString& path) { querier_->setServerUrl(QString::fromStdString(server_->https()) + path); }
  QStringList requestsTo(const char* prefix) const {
    QStringList out;
    for (const std::string& line : server_->RequestsTo(prefix)) out << QString::fromStdString(line);
    return out;
  }

 private Q_SLOTS:
  void initTestCase() { qRegisterMetaType<UpdateQuerier::UpdateQuerierError>(); }

  void init() {
    server_ = std::make_unique<updatertest::UpdateServerPeer>();
    QVERIFY(server_->Start());
    querier_ = std::make_unique<UpdateQuerier>();
    QList<QSslCertificate> ca = QSslCertificate::fromPath(QString::fromStdString(server_->caPath()));
    QCOMPARE(ca.size(), 1);
    querier_->setSslConfiguration(updateTlsConfiguration(&ca));
  }
  void cleanup() {
    querier_.reset();
    server_.reset();
  }

  // The eight items in their order, in QUrlQuery's encoding; an address
  // that has a query of its own is sent as it is.
  void queryItems_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("client");
    QTest::addColumn<QList<int32_t>>("servers");
    QTest::addColumn<QString>("want");
    QTest::newRow("two servers in order, client -1 as unsigned")
        << "/query" << -1 << QList<int32_t>{4200, 3100}
        << "/query?identify=id%26x&type=updater&client=4294967295&server=4200,3100&os=linux&arch=x86_64"
           "&osversion=12%20bookworm&installer=deb";
    QTest::newRow("no servers: an empty item") << "/query" << 4421 << QList<int32_t>{}
                                               << "/query?identify=id%26x&type=updater&client=4421&server=&os=linux"
                                                  "&arch=x86_64&osversion=12%20bookworm&installer=deb";
    QTest::newRow("an address with a query is unchanged") << "/query?channel=beta" << 4421 << QList<int32_t>{4200}
                                                          << "/query?channel=beta";
  }
  void queryItems() {
    QFETCH(QString, path);
    QFETCH(int, client);
    QFETCH(QList<int32_t>, servers);
    QFETCH(QString, want);
    useServer(path);
    querier_->setClientVersion(client);
    querier_->setServerVersions(servers);
    querier_->setIdentify("id&x");
    querier_->setOs("linux");
    querier_->setArch("x86_64");
    querier_->setOsVersion("12 bookworm");
    querier_->setInstaller("deb");
    server_->SetReply(R"({"updater": {"name": "u"}})");
    const Outcome outcome = Run(querier_.get());
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.reply.value("updater").toObject().value("name").toString(), QString("u"));
    QCOMPARE(requestsTo("/query"), QStringList{"https " + want + " range=-"});
  }

  // Each followed redirect is one more request; a target with a query of
  // its own keeps it, one without gets the items again.
  void redirects_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("want");  // request targets after the first, without the items' values
    QTest::newRow("a chain of three") << "/redirect/2/query"
                                      << QStringList{"/redirect/1/query?identify", "/redirect/0/query?identify",
                                                     "/query?identify"};
    QTest::newRow("a target with its own query") << "/with-query/query" << QStringList{"/query?own=1 "};
    QTest::newRow("a target without a query gets the items") << "/drop-query/query" << QStringList{"/query?identify"};
  }
  void redirects() {
    QFETCH(QString, path);
    QFETCH(QStringList, want);
    useServer(path);
    server_->SetReply(R"({"a": 1})");
    QVERIFY(Run(querier_.get()).finished);
    const QStringList seen = requestsTo("/");
    QCOMPARE(seen.size(), want.size() + 1);
    for (int i = 0; i < want.size(); ++i) QVERIFY2(seen[i + 1].startsWith("https " + want[i]), qPrintable(seen[i + 1]));
  }

  // 33 redirects are followed in the querier's life; the 34th fails, and
  // a second query does not start the count again.
  void theThirtyFourthRedirectFails() {
    useServer("/redirect/34/query");
    Outcome outcome = Run(querier_.get());
    QCOMPARE(outcome.code, int(UpdateQuerier::ResponseError));
    QCOMPARE(outcome.text, QString("Max redirection hit."));
    QCOMPARE(requestsTo("/").size(), 34);

    auto fresh = std::make_unique<UpdateQuerier>();
    querier_.swap(fresh);
    QList<QSslCertificate> ca = QSslCertificate::fromPath(QString::fromStdString(server_->caPath()));
    querier_->setSslConfiguration(updateTlsConfiguration(&ca));
    useServer("/redirect/32/query");  // 33 redirects: the last one allowed
    QVERIFY(Run(querier_.get()).finished);
    useServer("/redirect/0/query");
    outcome = Run(querier_.get());
    QCOMPARE(outcome.code, int(UpdateQuerier::ResponseError));
    QCOMPARE(outcome.text, QString("Max redirection hit."));
  }

  void replyForms_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("code");  // 0: finished
    QTest::addColumn<QString>("text");
    QTest::newRow("{} is an empty object") << "/query" << "{}" << 0 << "";
    QTest::newRow("a JSON array") << "/query" << "[1, 2]" << int(UpdateQuerier::ResponseError)
                                  << "Response is not in Json format.";
    QTest::newRow("a scalar") << "/query" << "3" << int(UpdateQuerier::ResponseError)
                              << "Response is not in Json format.";
    QTest::newRow("empty text") << "/query" << "" << int(UpdateQuerier::ResponseError)
                                << "Response is not in Json format.";
    QTest::newRow("HTML") << "/html" << "" << int(UpdateQuerier::ResponseError) << "Response is not in Json format.";
    QTest::newRow("404") << "/status/404" << "" << int(UpdateQuerier::HttpError) << "Request failed since http error.";
    QTest::newRow("500") << "/status/500" << "" << int(UpdateQuerier::UnknownError)
                         << "Request failed since unknown error.";
    QTest::newRow("a connection closed unanswered") << "/close/" << "" << int(UpdateQuerier::NetworkError)
                                                    << "Request failed since network error.";
  }
  void replyForms() {
    QFETCH(QString, path);
    QFETCH(QString, reply);
    QFETCH(int, code);
    QFETCH(QString, text);
    useServer(path);
    server_->SetReply(reply.toStdString());
    const Outcome outcome = Run(querier_.get());
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.text, text);
    if (code == 0) QVERIFY(outcome.reply.isEmpty());
  }

  // A reply is held in memory whole, so it is bounded: one of the bound's
  // size is taken; a longer one, told or untold, is cut off long before the
  // 256 MiB the server would send.
  void theReplyIsBounded() {
    const int bound = static_cast<int>(UpdateQuerier::kMaxReplyBytes);
    // (No raw strings in a class moc reads.)
    const std::string opening = "{\"pad\": \"";
    server_->SetReply(opening + std::string(static_cast<size_t>(bound) - opening.size() - 2, 'x') + "\"}");
    useServer("/query");
    Outcome outcome = Run(querier_.get());
    QCOMPARE(outcome.code, 0);
    QCOMPARE(outcome.reply.value("pad").toString().size(), bound - static_cast<int>(opening.size()) - 2);

    server_->AddFile("reply.json", opening);
    for (const char* path : {"/oversize/268435456/reply.json", "/oversize-nolength/268435456/reply.json"}) {
      const size_t ended = server_->BodyBytesSent().size();
      useServer(path);
      outcome = Run(querier_.get());
      QCOMPARE(outcome.code, int(UpdateQuerier::ResponseError));
      QCOMPARE(outcome.text, QString("Response too large."));
      QTRY_VERIFY_WITH_TIMEOUT(server_->BodyBytesSent().size() > ended, 30000);
      QVERIFY2(server_->BodyBytesSent().back() < (64u << 20), std::to_string(server_->BodyBytesSent().back()).c_str());
    }
  }

  // The time-out covers the whole request: a server that never answers is
  // aborted, a network error without a proxy, a proxy error with one.
  void aServerThatNeverAnswersTimesOut() {
    querier_->setTimeout(300);
    useServer("/stall/");
    QCOMPARE(Run(querier_.get()).code, int(UpdateQuerier::NetworkError));

    LARKSPAN_QREQUIRE_PROGRAM("tinyproxy");
    proxytest::TinyproxyPeer proxy;
    QVERIFY(proxy.Start());
    querier_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    const Outcome outcome = Run(querier_.get());
    QCOMPARE(outcome.code, int(UpdateQuerier::ProxyError));
    QCOMPARE(outcome.text, QString("Request failed since proxy error."));
    // It went to the proxy (whether the stand-in saw it before the time
    // ran out depends on the machine's load).
    QTRY_VERIFY_WITH_TIMEOUT(larkspan::testing::ReadFileBytes(proxy.LogPath()).find("CONNECT") != std::string::npos,
                             30000);
  }

  // The server's certificate must verify; a redirect may not step down to
  // plain HTTP (even to loopback), and nothing is sent there.
  void theTransportIsVerifiedHttps() {
    auto untrusting = std::make_unique<UpdateQuerier>();
    QList<QSslCertificate> none;
    untrusting->setSslConfiguration(updateTlsConfiguration(&none));
    untrusting->setServerUrl(QString::fromStdString(server_->https()) + "/query");
    QCOMPARE(Run(untrusting.get()).code, int(UpdateQuerier::NetworkError));
    QVERIFY(requestsTo("/query").isEmpty());

    useServer("/to-http/query");
    const Outcome outcome = Run(querier_.get());
    QCOMPARE(outcome.code, int(UpdateQuerier::ResponseError));
    QCOMPARE(outcome.text, QString("Redirect to an insecure address refused."));
    for (const QString& line : requestsTo("/")) QVERIFY2(line.startsWith("https "), qPrintable(line));

    // Plain HTTP to loopback is the tests' own way in.
    querier_->setServerUrl(QString::fromStdString(server_->http()) + "/query");
    QVERIFY(Run(querier_.get()).finished);
  }

  // Addresses refused before anything is sent; the error still comes from
  // the event loop, never from inside query().
  void refusedAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("empty (no update.conf)") << "";
    QTest::newRow("plain HTTP to a name") << "http://localhost:1/query";
    QTest::newRow("plain HTTP to another address") << "http://192.0.2.1/query";
    QTest::newRow("another scheme") << "ftp://127.0.0.1/query";
    QTest::newRow("a file") << "file:///etc/passwd";
  }
  void refusedAddresses() {
    QFETCH(QString, url);
    querier_->setServerUrl(url);
    QSignalSpy failed(querier_.get(), &UpdateQuerier::error);
    querier_->query();
    QCOMPARE(failed.size(), 0);
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().first().value<UpdateQuerier::UpdateQuerierError>(), UpdateQuerier::UnknownError);
    QCOMPARE(failed.first().at(1).toString(), QString("Server address is not allowed."));
  }
};

LARKSPAN_QT_TEST(UpdateQuerierTest);

// The rules themselves, as a table.
class UpdateTransportTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void allowed_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("HTTPS to a name") << "https://updates.example.invalid/q" << true;
    QTest::newRow("HTTPS to an address") << "https://192.0.2.7:8443/q" << true;
    QTest::newRow("HTTP to 127.0.0.1") << "http://127.0.0.1:8080/q" << true;
    QTest::newRow("HTTP to 127.9.9.9") << "http://127.9.9.9/q" << true;
    QTest::newRow("HTTP to ::1") << "http://[::1]:8080/q" << true;
    QTest::newRow("HTTP to localhost (a name)") << "http://localhost/q" << false;
    QTest::newRow("HTTP to another address") << "http://192.0.2.7/q" << false;
    QTest::newRow("HTTPS without a host") << "https:///q" << false;
    QTest::newRow("a relative address") << "/q" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/q" << false;
  }
  void allowed() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedUpdateUrl(QUrl(url)), allowed);
  }
  void redirect_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("HTTPS to HTTPS") << "https://a.invalid/x" << "https://b.invalid/y" << true;
    QTest::newRow("HTTPS down to HTTP on loopback") << "https://127.0.0.1/x" << "http://127.0.0.1/y" << false;
    QTest::newRow("loopback HTTP up to HTTPS") << "http://127.0.0.1/x" << "https://b.invalid/y" << true;
    QTest::newRow("loopback HTTP to loopback HTTP") << "http://127.0.0.1/x" << "http://127.0.0.1:81/y" << true;
    QTest::newRow("loopback HTTP out to HTTP elsewhere") << "http://127.0.0.1/x" << "http://192.0.2.7/y" << false;
  }
  void redirect() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedRedirect(QUrl(from), QUrl(to)), allowed);
  }
};

LARKSPAN_QT_TEST(UpdateTransportTest);

#include "update-querier_test.moc"
