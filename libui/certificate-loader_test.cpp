// The export of trusted certificates against real peers: openssl makes the
// certificates (under faketime for chosen expiry dates) and counts what the
// file holds, and nas-client signs in to a running nas-server with the
// exported file as its CA file.
#include "libui/certificate-loader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lib/platform/certificate-store.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"

using larkspan::testing::TempDir;

namespace {

using libui::testing::kCeilingMs;
using libui::testing::Q;
using libui::testing::Run;
using libui::testing::RunProgram;

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// A self-signed certificate named `cn`, valid until `not_after` (openssl
// under faketime, started a day before it), in PEM at `path`.
bool MakeCertificate(const QString& path, const QString& cn, const QDateTime& not_after) {
  const QString start = "@" + not_after.addDays(-1).toUTC().toString("yyyy-MM-dd HH:mm:ss");
  const Run r = RunProgram("faketime", {"-f", start, "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                        "ec_paramgen_curve:P-256", "-nodes", "-keyout", path + ".key", "-out", path,
                                        "-subj", "/CN=" + cn, "-days", "1"});
  QFile::remove(path + ".key");
  return r.code == 0;
}

bool ToDer(const QString& pem, const QString& der) {
  return RunProgram("openssl", {"x509", "-in", pem, "-outform", "DER", "-out", der}).code == 0;
}

// What openssl finds in the file: the certificate count, -1 when it cannot
// read it.
int CountWithOpenssl(const QString& path) {
  const Run r = RunProgram("openssl", {"storeutl", "-noout", "-certs", path});
  if (r.code != 0) return -1;
  const int at = r.out.lastIndexOf("Total found: ");
  if (at < 0) return -1;
  return r.out.mid(at + 13).trimmed().toInt();
}

// The subjects' common names openssl reads from the file, in order.
QStringList NamesWithOpenssl(const QString& path) {
  const Run r = RunProgram("openssl", {"storeutl", "-noout", "-certs", "-text", path});
  QStringList names;
  for (const QByteArray& line : r.out.split('\n')) {
    const int at = line.indexOf("Subject: CN=");
    if (at >= 0) names << QString::fromUtf8(line.mid(at + 12).trimmed());
  }
  return names;
}

// The system's list as the export reads it, without the certificates past
// their day.
int SystemCount() {
  int n = 0;
  const QDateTime now = QDateTime::currentDateTime();
  for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates()) {
    if (now.daysTo(c.expiryDate()) >= 0) ++n;
  }
  return n;
}

// The user's stores and the output file in a test folder of their own.
class Stores {
 public:
  Stores() : dir_("certs") {
    qputenv("HOME", dir_.path("home").c_str());
    qputenv("XDG_CONFIG_HOME", dir_.path("home/.config").c_str());
    QDir().mkpath(ca());
    QDir().mkpath(my());
    QDir().mkpath(data());
  }
  QString ca() const { return Q(dir_.path("home/.config/LarkspanBackup/certificates/CA")); }
  QString my() const { return Q(dir_.path("home/.config/LarkspanBackup/certificates/MY")); }
  QString data() const { return Q(dir_.path("data")); }
  QString out() const { return data() + "/certs.pem"; }
  QString path(const QString& name) const { return Q(dir_.path(name.toStdString())); }

 private:
  TempDir dir_;
};

}  // namespace

class CertificateExportTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    LARKSPAN_QREQUIRE_PROGRAM("openssl");
  }

  // The system list, then the CA store, then the MY store, PEM or DER,
  // each file in name order; a duplicate is written twice. Files that are
  // no certificate, too large, not regular or writable by others are
  // skipped, and so is a hidden name.
  void holdsTheSystemListAndBothStores() {
    LARKSPAN_QREQUIRE_PROGRAM("faketime");
    Stores s;
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(30);
    QVERIFY(MakeCertificate(s.path("one.pem"), "one", later));
    QVERIFY(MakeCertificate(s.path("two.pem"), "two", later));
    QVERIFY(MakeCertificate(s.path("three.pem"), "three", later));
    QVERIFY(QFile::copy(s.path("one.pem"), s.ca() + "/b-one.pem"));
    QVERIFY(ToDer(s.path("two.pem"), s.ca() + "/a-two.der"));
    QVERIFY(QFile::copy(s.path("one.pem"), s.ca() + "/c-one-again.crt"));
    QVERIFY(WriteFile(s.ca() + "/d-not-a-certificate.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n"));
    QVERIFY(WriteFile(s.ca() + "/e-garbage.der", QByteArray(300, '\x30')));
    // Past the limit by whole certificates, however large the machine's
    // openssl configuration makes one.
    const QByteArray three = ReadFile(s.path("three.pem"));
    QVERIFY(!three.isEmpty());
    QVERIFY(WriteFile(s.ca() + "/f-too-large.pem",
                      three.repeated(static_cast<int>(platform::kMaxCertificateFileBytes / three.size() + 1))));
    QVERIFY(QDir().mkdir(s.ca() + "/g-folder"));
    QCOMPARE(mkfifo((s.ca() + "/h-fifo").toUtf8().constData(), 0600), 0);
    QVERIFY(QFile::copy(s.path("three.pem"), s.ca() + "/i-planted.pem"));
    QCOMPARE(chmod((s.ca() + "/i-planted.pem").toUtf8().constData(), 0666), 0);
    QVERIFY(QFile::copy(s.path("three.pem"), s.ca() + "/.hidden.pem"));
    QVERIFY(QFile::copy(s.path("three.pem"), s.my() + "/three.pem"));

    exportCaCertificates(s.out());
    const int system = SystemCount();
    QCOMPARE(CountWithOpenssl(s.out()), system + 4);
    QCOMPARE(NamesWithOpenssl(s.out()).mid(NamesWithOpenssl(s.out()).size() - 4),
             (QStringList{"two", "one", "one", "three"}));
  }

  // A store folder that another user could write to is no trust anchor.
  void storeWritableByOthersIsSkipped() {
    LARKSPAN_QREQUIRE_PROGRAM("faketime");
    Stores s;
    QVERIFY(MakeCertificate(s.ca() + "/one.pem", "one", QDateTime::currentDateTimeUtc().addDays(30)));
    QCOMPARE(chmod(s.ca().toUtf8().constData(), 0777), 0);
    QVERIFY(QDir(s.my()).removeRecursively());  // a missing store
    exportCaCertificates(s.out());
    QCOMPARE(CountWithOpenssl(s.out()), SystemCount());
  }

  void expiryIsJudgedByTheDay_data() {
    QTest::addColumn<int>("seconds_from_midnight");  // of today, local time
    QTest::addColumn<bool>("kept");
    QTest::newRow("expired yesterday: dropped") << -3600 << false;
    QTest::newRow("expires later today: kept") << 24 * 3600 - 1 << true;
    QTest::newRow("expires tomorrow: kept") << 24 * 3600 + 3600 << true;
  }
  void expiryIsJudgedByTheDay() {
    LARKSPAN_QREQUIRE_PROGRAM("faketime");
    QFETCH(int, seconds_from_midnight);
    QFETCH(bool, kept);
    Stores s;
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    const QDateTime not_after = midnight.addSecs(seconds_from_midnight);
    QVERIFY(MakeCertificate(s.ca() + "/dated.pem", "dated", not_after));
    exportCaCertificates(s.out());
    QCOMPARE(NamesWithOpenssl(s.out()).contains("dated"), kept);
    QCOMPARE(CountWithOpenssl(s.out()), SystemCount() + (kept ? 1 : 0));
  }

  // An old file is replaced whole, through a new file (another inode), and
  // a failed write keeps what was there and leaves no temporary file.
  void oldFileIsReplacedWhole() {
    Stores s;
    QVERIFY(WriteFile(s.out(), QByteArray("stale text\n").repeated(100000)));
    struct stat before {};
    QCOMPARE(stat(s.out().toUtf8().constData(), &before), 0);
    exportCaCertificates(s.out());
    const QByteArray now = ReadFile(s.out());
    QVERIFY(!now.contains("stale"));
    QCOMPARE(CountWithOpenssl(s.out()), SystemCount());
    struct stat after {};
    QCOMPARE(stat(s.out().toUtf8().constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino);

    const QString blocked = s.data() + "/blocked.pem";  // a folder holds the name
    QVERIFY(QDir().mkpath(blocked + "/inside"));
    exportCaCertificates(blocked);
    QVERIFY(QFileInfo(blocked + "/inside").isDir());
    QCOMPARE(QDir(s.data()).entryList(QDir::Files | QDir::Hidden), QStringList{"certs.pem"});
  }

  // How a user trusts a self-signed NAS: its certificate in the CA store
  // ends up in the file nas-client (as the engine) verifies against.
  void standInCertificateInTheCaStoreLetsTheClientSignIn() {
    Stores s;
    const QString data = s.path("nas");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(WriteFile(data + "/accounts.conf", "demo plain:s3cret\n"));
    QProcess server;
    server.start(LARKSPAN_BINARY_DIR "/bin/nas-server", {"--data", data});
    QVERIFY(server.waitForStarted(kCeilingMs));
    QByteArray line;
    for (int waited = 0; waited < kCeilingMs && !line.endsWith('\n'); waited += 50) {
      server.waitForReadyRead(50);
      line += server.readLine();
    }
    QVERIFY2(line.startsWith("port "), line.constData());
    const QString port = QString::fromUtf8(line.mid(5).trimmed());
    auto sign_in = [&] {
      return RunProgram(LARKSPAN_BINARY_DIR "/bin/nas-client",
                        {"--host", "127.0.0.1", "--port", port, "--user", "demo", "--ca", s.out(), "sign-in"},
                        "s3cret\n");
    };

    exportCaCertificates(s.out());
    const Run refused = sign_in();
    QVERIFY2(refused.code == 1 && refused.out.contains("(-201)"), refused.out.constData());

    QVERIFY(QFile::copy(data + "/cert.pem", s.ca() + "/nas.pem"));
    exportCaCertificates(s.out());
    const Run accepted = sign_in();
    QVERIFY2(accepted.code == 0 && accepted.out.contains("signed in as demo"), accepted.out.constData());

    server.closeWriteChannel();
    if (!server.waitForFinished(kCeilingMs)) server.kill();
    server.waitForFinished(kCeilingMs);
  }
};

LARKSPAN_QT_TEST(CertificateExportTest);
#include "certificate-loader_test.moc"
