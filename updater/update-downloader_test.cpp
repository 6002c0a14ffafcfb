// The resumable download against the stand-in update server: what goes
// into the ".download" file for each answer (206 appended at the right
// byte, 200 written from byte 0, redirect and error bodies never), which
// failures keep it for the next try and which remove it, redirects and
// their limit over the downloader's life, the digest, a link planted at
// the ".download" path, and the size bound of a signed release (what it
// lets through, refuses, starts anew or finishes without a request).
// verifyFileChecksum's rules as a table.
#include "updater/update-downloader.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QtTest/QtTest>

#include <filesystem>
#include <memory>
#include <numeric>

#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "updater/testing/update-peers.h"
#include "updater/update-transport.h"

Q_DECLARE_METATYPE(UpdateDownloader::UpdateDownloaderError)

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

namespace {

constexpr size_t kPayloadBytes = 300 * 1024;

// Bytes that differ at every offset, so a piece in the wrong place shows.
std::string Payload() {
  std::string bytes(kPayloadBytes, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

QString Md5(const std::string& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex());
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

struct Outcome {
  bool finished = false;
  int code = 0;
  QString text;
  QList<QPair<qint64, qint64>> progress;
};

Outcome Run(UpdateDownloader* downloader) {
  QSignalSpy done(downloader, &UpdateDownloader::finished);
  QSignalSpy failed(downloader, &UpdateDownloader::error);
  QSignalSpy progress(downloader, &UpdateDownloader::downloadProgress);
  QEventLoop loop;
  QObject::connect(downloader, &UpdateDownloader::finished, &loop, &QEventLoop::quit);
  QObject::connect(downloader, &UpdateDownloader::error, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a hang guard only
  downloader->download();
  if (done.isEmpty() && failed.isEmpty()) loop.exec();
  Outcome outcome;
  outcome.finished = !done.isEmpty();
  if (!failed.isEmpty()) {
    outcome.code = static_cast<int>(failed.first().first().value<UpdateDownloader::UpdateDownloaderError>());
    outcome.text = failed.first().at(1).toString();
  }
  if (done.isEmpty() && failed.isEmpty()) outcome.code = -2;
  for (const QList<QVariant>& p : progress) outcome.progress << qMakePair(p.at(0).toLongLong(), p.at(1).toLongLong());
  return outcome;
}

}  // namespace

class UpdateDownloaderTest : public QObject {
  Q_OBJECT

 private:
  const std::string payload_ = Payload();
  std::unique_ptr<updatertest::UpdateServerPeer> server_;
  std::unique_ptr<larkspan::testing::TempDir> dir_;
  std::unique_ptr<UpdateDownloader> downloader_;

  std::string save() const { return dir_->path("payload.bin"); }
  std::string partial() const { return save() + ".download"; }
  QList<QSslCertificate> ca() const { return QSslCertificate::fromPath(QString::fromStdString(server_->caPath())); }
  void fetch(const std::string& path) {
    downloader_->setUrl(QString::fromStdString(server_->https() + path));
    downloader_->setSavePath(QString::fromStdString(save()));
    downloader_->setChecksum(Md5(payload_));
  }
  std::vector<std::string> ranges(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : server_->RequestsTo(prefix)) out.push_back(line.substr(line.rfind(" range=") + 7));
    return out;
  }

 private Q_SLOTS:
  void initTestCase() { qRegisterMetaType<UpdateDownloader::UpdateDownloaderError>(); }

  void init() {
    server_ = std::make_unique<updatertest::UpdateServerPeer>();
    QVERIFY(server_->Start());
    server_->AddFile("payload.bin", payload_);
    dir_ = std::make_unique<larkspan::testing::TempDir>("downloader");
    downloader_ = std::make_unique<UpdateDownloader>();
    const QList<QSslCertificate> certificates = ca();
    downloader_->setSslConfiguration(updateTlsConfiguration(&certificates));
  }
  void cleanup() {
    downloader_.reset();
    dir_.reset();
    server_.reset();
  }

  // Without a ".download" file: no Range, the file in place, the partial
  // gone, progress ending at the whole size.
  void aFreshDownload() {
    fetch("/files/payload.bin");
    const Outcome outcome = Run(downloader_.get());
    QVERIFY(outcome.finished);
    QVERIFY(ReadFileBytes(save()) == payload_);
    QVERIFY(!Exists(partial()));
    QCOMPARE(ranges("/files/"), std::vector<std::string>{"-"});
    QVERIFY(!outcome.progress.isEmpty());
    QCOMPARE(outcome.progress.last(), qMakePair(qint64(kPayloadBytes), qint64(kPayloadBytes)));
  }

  // What the ".download" file held and how the server answered the Range:
  // the finished file is the payload every time.
  void resumes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("held_is_garbage");  // the 1000 bytes held are not the file's
    QTest::addColumn<qint64>("first_progress_at_least");
    QTest::newRow("206 appended after the 1000 bytes held") << "/files/payload.bin" << false << qint64(1000);
    QTest::newRow("200 to the Range: written from byte 0") << "/norange/payload.bin" << true << qint64(0);
  }
  void resumes() {
    QFETCH(QString, path);
    QFETCH(bool, held_is_garbage);
    QFETCH(qint64, first_progress_at_least);
    WriteFileBytes(partial(), held_is_garbage ? std::string(1000, 'g') : payload_.substr(0, 1000));
    fetch(path.toStdString());
    const Outcome outcome = Run(downloader_.get());
    QVERIFY(outcome.finished);
    QVERIFY(ReadFileBytes(save()) == payload_);
    QCOMPARE(ranges(path.section('/', 0, 1).toStdString() + "/"), std::vector<std::string>{"bytes=1000-"});
    QVERIFY(!outcome.progress.isEmpty());
    QVERIFY(outcome.progress.first().first >= first_progress_at_least);
    QCOMPARE(outcome.progress.last(), qMakePair(qint64(kPayloadBytes), qint64(kPayloadBytes)));
    for (const auto& p : outcome.progress) QVERIFY(p.first <= p.second);
  }

  // Failures: which keep the partial file (the next try resumes) and
  // which remove it; an existing file at the save path stays until a new
  // one has matched.
  void failures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("held");   // bytes of the payload held before, -1: the whole file
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kept");   // bytes the ".download" file holds after, -1: removed
    QTest::newRow("404") << "/status/404" << 0 << int(UpdateDownloader::HttpError)
                         << "Download failed since http error" << -1;
    QTest::newRow("500") << "/status/500" << 100 << int(UpdateDownloader::HttpError)
                         << "Download failed since http error" << -1;
    QTest::newRow("a digest mismatch") << "/tampered/payload.bin" << 0 << int(UpdateDownloader::FileError)
                                       << "File checksum not matched" << -1;
    QTest::newRow("the whole file held: 416") << "/files/payload.bin" << -1 << int(UpdateDownloader::HttpError)
                                              << "Download failed since http error" << -1;
    QTest::newRow("a 206 from the wrong byte") << "/badrange/payload.bin" << 1000 << int(UpdateDownloader::HttpError)
                                               << "Download failed since http error" << -1;
    QTest::newRow("a body cut after 3000 bytes") << "/cut/3000/payload.bin" << 0 << int(UpdateDownloader::NetworkError)
                                                 << "Download failed since network error" << 3000;
    QTest::newRow("a connection closed unanswered") << "/close/payload.bin" << 500
                                                    << int(UpdateDownloader::NetworkError)
                                                    << "Download failed since network error" << 500;
    QTest::newRow("a step down to plain HTTP") << "/to-http/files/payload.bin" << 200
                                               << int(UpdateDownloader::RedirectError)
                                               << "Redirect to an insecure address refused." << 200;
  }
  void failures() {
    QFETCH(QString, path);
    QFETCH(int, held);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, kept);
    WriteFileBytes(save(), "the older file");
    if (held != 0) WriteFileBytes(partial(), held < 0 ? payload_ : payload_.substr(0, static_cast<size_t>(held)));
    fetch(path.toStdString());
    const Outcome outcome = Run(downloader_.get());
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.text, text);
    if (kept < 0) {
      QVERIFY(!Exists(partial()));
    } else {
      QVERIFY(ReadFileBytes(partial()) == payload_.substr(0, static_cast<size_t>(kept)));
    }
    QCOMPARE(ReadFileBytes(save()), std::string("the older file"));
    for (const std::string& line : server_->Requests()) QVERIFY2(line.rfind("https ", 0) == 0, line.c_str());
  }

  // A cut body is kept, and the next try asks for the rest only.
  void aCutDownloadResumesOnTheNextTry() {
    fetch("/cut/3000/payload.bin");
    QCOMPARE(Run(downloader_.get()).code, int(UpdateDownloader::NetworkError));
    fetch("/files/payload.bin");
    QVERIFY(Run(downloader_.get()).finished);
    QVERIFY(ReadFileBytes(save()) == payload_);
    QCOMPARE(ranges("/files/"), std::vector<std::string>{"bytes=3000-"});
  }

  // A silence of the time-out aborts the download: a network error.
  void silenceAborts() {
    downloader_->setTimeout(300);
    fetch("/stall/payload.bin");
    const Outcome outcome = Run(downloader_.get());
    QCOMPARE(outcome.code, int(UpdateDownloader::NetworkError));
    QCOMPARE(outcome.text, QString("Download failed since network error"));
  }

  // What arrived before an abort (the time-out's and the lost network's
  // way out) is on disk and stays; through a proxy the abort is a proxy
  // error, and the next try asks for the rest.
  void anAbortKeepsWhatArrived() {
    int code = 0;
    auto abortAt = [&](const std::string& path, size_t held) {
      code = -1;
      fetch(path);
      QSignalSpy failed(downloader_.get(), &UpdateDownloader::error);
      downloader_->download();
      QTRY_VERIFY_WITH_TIMEOUT(ReadFileBytes(partial()).size() == held, 30000);
      downloader_->abort();  // the reply may end inside the call
      if (failed.isEmpty()) QVERIFY(failed.wait(30000));
      code = static_cast<int>(failed.first().first().value<UpdateDownloader::UpdateDownloaderError>());
    };
    abortAt("/stall-after/2000/payload.bin", 2000);
    QCOMPARE(code, int(UpdateDownloader::NetworkError));
    QVERIFY(ReadFileBytes(partial()) == payload_.substr(0, 2000));

    LARKSPAN_QREQUIRE_PROGRAM("tinyproxy");
    proxytest::TinyproxyPeer proxy;
    QVERIFY(proxy.Start());
    downloader_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    abortAt("/stall-after/1000/payload.bin", 3000);
    QCOMPARE(code, int(UpdateDownloader::ProxyError));
    QVERIFY(ReadFileBytes(partial()) == payload_.substr(0, 3000));
    QCOMPARE(ranges("/stall-after/").back(), std::string("bytes=2000-"));
  }

  // A proxy that cannot be reached is a proxy error, the partial kept.
  void anUnreachableProxyIsAProxyError() {
    WriteFileBytes(partial(), payload_.substr(0, 10));
    downloader_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxytest::PickFreePort()));
    fetch("/files/payload.bin");
    QCOMPARE(Run(downloader_.get()).code, int(UpdateDownloader::ProxyError));
    QVERIFY(ReadFileBytes(partial()) == payload_.substr(0, 10));
    QVERIFY(server_->Requests().empty());
  }

  // Redirect answers carry bodies of their own: none reaches the file.
  // 33 redirects are followed in the downloader's life, across files.
  void redirectsAndTheirLimit() {
    fetch("/redirect/3/files/payload.bin");
    QVERIFY(Run(downloader_.get()).finished);
    QVERIFY(ReadFileBytes(save()) == payload_);

    fetch("/redirect/30/files/payload.bin");
    const Outcome outcome = Run(downloader_.get());
    QCOMPARE(outcome.code, int(UpdateDownloader::RedirectError));
    QCOMPARE(outcome.text, QString("Max redirection hit."));
    // 4 followed, then 29 more: the 34th is refused.
    QCOMPARE(server_->RequestsTo("/redirect/").size(), size_t(4 + 30));
    QVERIFY(!Exists(partial()) || ReadFileBytes(partial()).empty());
  }

  // A link at the ".download" path (planted before the folder was ours)
  // is removed, not written through.
  void aLinkAtTheDownloadPathIsNotFollowed() {
    const std::string victim = dir_->path("victim");
    WriteFileBytes(victim, "keep me");
    std::filesystem::create_symlink(victim, partial());
    fetch("/files/payload.bin");
    QVERIFY(Run(downloader_.get()).finished);
    QCOMPARE(ReadFileBytes(victim), std::string("keep me"));
    QVERIFY(ReadFileBytes(save()) == payload_);
    QCOMPARE(ranges("/files/"), std::vector<std::string>{"-"});
  }

  // The size the release announces bounds what is held: a server that
  // says or sends more is cut off at once (the file removed, the server
  // stopped long before its 256 MiB); a ".download" file longer than the
  // bound starts anew; one that holds the bound's bytes is finished
  // without a request when it matches; a bound beyond the free space asks
  // nothing.
  void theSizeBound_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("held");   // "", "1000", "whole", "whole garbage", "longer"
    QTest::addColumn<qint64>("max");
    QTest::addColumn<int>("code");       // 0: finished
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ranges");  // the requests' Range headers, joined by ","
    const qint64 whole = kPayloadBytes;
    const QString huge = QString::number(256 << 20);
    QTest::newRow("a Content-Length past the bound") << "/oversize/" + huge + "/payload.bin" << "" << whole
                                                     << int(UpdateDownloader::FileError)
                                                     << "File larger than announced" << "-";
    QTest::newRow("a body of untold length past the bound") << "/oversize-nolength/" + huge + "/payload.bin" << ""
                                                            << whole << int(UpdateDownloader::FileError)
                                                            << "File larger than announced" << "-";
    QTest::newRow("a rest that would pass the bound") << "/files/payload.bin" << "1000" << whole - 1
                                                      << int(UpdateDownloader::FileError)
                                                      << "File larger than announced" << "bytes=1000-";
    QTest::newRow("exactly the bound") << "/files/payload.bin" << "" << whole << 0 << "" << "-";
    QTest::newRow("more held than the bound: from byte 0") << "/files/payload.bin" << "longer" << whole << 0 << ""
                                                           << "-";
    QTest::newRow("the whole file held: no request") << "/files/payload.bin" << "whole" << whole << 0 << "" << "";
    QTest::newRow("the bound's bytes held but not the file's: anew") << "/files/payload.bin" << "whole garbage"
                                                                    << whole << 0 << "" << "-";
    QTest::newRow("more than the free space: no request") << "/files/payload.bin" << "" << (qint64{1} << 52)
                                                          << int(UpdateDownloader::FileError)
                                                          << "Not enough free space" << "";
  }
  void theSizeBound() {
    QFETCH(QString, path);
    QFETCH(QString, held);
    QFETCH(qint64, max);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, ranges);
    if (held == "1000") WriteFileBytes(partial(), payload_.substr(0, 1000));
    if (held == "whole") WriteFileBytes(partial(), payload_);
    if (held == "whole garbage") WriteFileBytes(partial(), std::string(kPayloadBytes, 'g'));
    if (held == "longer") WriteFileBytes(partial(), payload_ + "and more");
    fetch(path.toStdString());
    downloader_->setMaxSize(max);
    const Outcome outcome = Run(downloader_.get());
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.text, text);
    if (code == 0) {
      QVERIFY(outcome.finished);
      QVERIFY(ReadFileBytes(save()) == payload_);
    } else {
      QVERIFY(!Exists(save()));
    }
    QVERIFY(!Exists(partial()) || (code != 0 && ReadFileBytes(partial()).size() <= static_cast<size_t>(max)));
    std::vector<std::string> sent;
    for (const std::string& line : server_->Requests()) sent.push_back(line.substr(line.rfind(" range=") + 7));
    QCOMPARE(QString::fromStdString(std::accumulate(sent.begin(), sent.end(), std::string(),
                                                    [](const std::string& a, const std::string& b) {
                                                      return a.empty() ? b : a + "," + b;
                                                    })),
             ranges);
    if (path.startsWith("/oversize")) {
      QTRY_VERIFY_WITH_TIMEOUT(!server_->BodyBytesSent().empty(), 30000);
      QVERIFY2(server_->BodyBytesSent().front() < (64u << 20),
               std::to_string(server_->BodyBytesSent().front()).c_str());
    }
  }

  // A deadline bounds the whole of a download, however steadily the bytes
  // come: a drip that keeps the silence limit away is aborted at it, what
  // arrived is kept, and a try after it fails at once, asking nothing.
  void theDeadlineEndsADrip() {
    downloader_->setDeadline(QDeadlineTimer(1500));
    fetch("/drip/100/payload.bin");
    const Outcome outcome = Run(downloader_.get());
    QCOMPARE(outcome.code, int(UpdateDownloader::NetworkError));
    QVERIFY(downloader_->deadlinePassed());
    const size_t held = ReadFileBytes(partial()).size();
    QVERIFY(held > 0);
    QVERIFY(ReadFileBytes(partial()) == payload_.substr(0, held));
    const size_t requests = server_->Requests().size();
    fetch("/files/payload.bin");
    QCOMPARE(Run(downloader_.get()).code, int(UpdateDownloader::NetworkError));
    QCOMPARE(server_->Requests().size(), requests);
    QCOMPARE(ReadFileBytes(partial()).size(), held);
  }

  // Errors found before the request is sent come from the event loop.
  void refusedOrUnopenableFailLater() {
    downloader_->setUrl("http://192.0.2.1/payload.bin");
    downloader_->setSavePath(QString::fromStdString(save()));
    QSignalSpy failed(downloader_.get(), &UpdateDownloader::error);
    downloader_->download();
    QCOMPARE(failed.size(), 0);
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().at(1).toString(), QString("Download address is not allowed."));

    fetch("/files/payload.bin");
    downloader_->setSavePath(QString::fromStdString(dir_->path("no/such/folder/payload.bin")));
    QCOMPARE(Run(downloader_.get()).text, QString("fail to open temp file in write only mode"));
  }

  void checksums_data() {
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("want");
    const QString md5 = Md5("hello\n");
    QTest::newRow("lower case") << md5 << true << true;
    QTest::newRow("upper case") << md5.toUpper() << true << true;
    QTest::newRow("another digest") << Md5("hello") << true << false;
    QTest::newRow("empty never matches") << "" << true << false;
    QTest::newRow("a missing file") << md5 << false << false;
  }
  void checksums() {
    QFETCH(QString, checksum);
    QFETCH(bool, exists);
    QFETCH(bool, want);
    const std::string path = dir_->path("f");
    if (exists) WriteFileBytes(path, "hello\n");
    QCOMPARE(verifyFileChecksum(QString::fromStdString(path), checksum), want);
  }
};

LARKSPAN_QT_TEST(UpdateDownloaderTest);

#include "update-downloader_test.moc"
