// The engine's configuration file: the whole text for a program tree, the
// quote rule read back by the engine's own reader, the relay's port file,
// and the replacement of an old file.
#include "libui/daemon-config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest/QtTest>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/config-reader.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}

}  // namespace

class DaemonConfigTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The tree is reached through a link: a path whose folder exists is
  // written in its real form, one whose folder does not yet as built.
  void writesTheThirteenKeysOfATree() {
    TempDir dir("conf-golden");
    const std::string real = dir.path("real");
    QVERIFY(QDir().mkpath(Q(real + "/data/config")));
    QVERIFY(QDir().mkpath(Q(real + "/Larkspan.app/log_template")));
    QVERIFY(QDir().mkpath(Q(real + "/Larkspan.app/conf")));
    WriteFileBytes(real + "/Larkspan.app/log_template/syncfolder_c.debug", "");
    WriteFileBytes(real + "/Larkspan.app/conf/filter", "");
    QCOMPARE(symlink(real.c_str(), dir.path("via-link").c_str()), 0);
    const AppFolders folders = AppFoldersFrom(Q(dir.path("via-link/Larkspan.app/bin")));
    QCOMPARE(folders.base, Q(dir.path("via-link")));

    Config config;
    FillDaemonConfig(DaemonConfigPathsFor(folders), 1024, ReadPunchdPort(PunchdPortFilePath(folders)),
                     SupportsSnapshot(), &config);
    const std::string link = dir.path("via-link");
    const QString file = DaemonConfigFilePath(folders);
    QCOMPARE(WriteDaemonConfig(file, config), 0);

    const std::string want =
        "cert_path=\"" + real + "/data/certs.pem\"\n"
        "config_path=\"" + real + "/data/config/client.conf\"\n"
        "db_path=\"" + real + "/data/db\"\n"
        "filter_db_path=\"" + link + "/data/db/filter.sqlite\"\n"
        "fstat_db_path=\"" + link + "/data/db/file-status.sqlite\"\n"
        "log_file_path=\"" + link + "/log/daemon.log\"\n"
        "log_level_file_path=\"" + real + "/Larkspan.app/log_template/syncfolder_c.debug\"\n"
        "log_path=\"" + real + "/log\"\n"
        "pid_file_path=\"" + real + "/daemon.pid\"\n"
        "punchd_port=\"-1\"\n"
        "support_snapshot=\"true\"\n"
        "system_filter_path=\"" + real + "/Larkspan.app/conf/filter\"\n"
        "ui_port=\"1024\"\n";
    QCOMPARE(Q(ReadFileBytes(real + "/data/config/client.conf")), Q(want));
    QCOMPARE(ModeOf(real + "/data/config/client.conf"), 0600u);
    // Nothing else is left beside it.
    QCOMPARE(QDir(Q(real + "/data/config")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"client.conf"});

    // The engine's reader gets every value back without its quotes.
    Config back;
    QCOMPARE(back.read(ustring(real + "/data/config/client.conf")), 0);
    QCOMPARE(int(back.store.size()), 13);
    QCOMPARE(Q(back["ui_port"].str()), QString("1024"));
    QCOMPARE(back.GetInteger("punchd_port"), int64_t{-1});
    QVERIFY(back.GetBoolean("support_snapshot"));
    QCOMPARE(Q(back["pid_file_path"].str()), Q(real + "/daemon.pid"));
  }

  void quotesEachValueSoItReadsBack_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain value in double quotes") << "C:/Program Files/x" << "k=\"C:/Program Files/x\"\n";
    QTest::newRow("a double quote: single quotes") << "say \"hi\"" << "k='say \"hi\"'\n";
    QTest::newRow("both quotes: bare") << "it's\"quoted\"" << "k=it's\"quoted\"\n";
    QTest::newRow("empty value") << "" << "k=\"\"\n";
    QTest::newRow("UTF-8 kept") << QString::fromUtf8("D\xc3\xa9j\xc3\xa0") << QString::fromUtf8("k=\"D\xc3\xa9j\xc3\xa0\"\n");
    QTest::newRow("a hash inside belongs to the value") << "a#b" << "k=\"a#b\"\n";
  }
  void quotesEachValueSoItReadsBack() {
    QFETCH(QString, value);
    QFETCH(QString, line);
    Config config;
    config.store["k"] = ustring(value.toStdString());
    std::string text;
    QCOMPARE(DaemonConfigText(config, &text), 0);
    QCOMPARE(Q(text), line);

    TempDir dir("conf-quote");
    WriteFileBytes(dir.path("c.conf"), text);
    Config back;
    QCOMPARE(back.read(ustring(dir.path("c.conf"))), 0);
    QCOMPARE(Q(back["k"].str()), value);
  }

  // A value the reader could not take back as itself is not written at
  // all: a line end would start a key of its own (a second ui_port), and a
  // bad line makes the reader drop the whole file.
  void refusesValuesThatWouldNotReadBack_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("a line end would add a key") << QByteArray("x\"\nui_port=\"9");
    QTest::newRow("a carriage return") << QByteArray("a\rb");
    QTest::newRow("a tab") << QByteArray("a\tb");
    QTest::newRow("DEL") << QByteArray("a\x7f");
    QTest::newRow("bare value with a blank") << QByteArray("it's \"x\"");
    QTest::newRow("bare value beginning with a quote") << QByteArray("\"it's");
  }
  void refusesValuesThatWouldNotReadBack() {
    QFETCH(QByteArray, value);
    Config config;
    config.store["a_key"] = ustring("fine");
    config.store["k"] = ustring(value.toStdString());
    std::string text = "left";
    QCOMPARE(DaemonConfigText(config, &text), -1);
    QVERIFY(text.empty());

    TempDir dir("conf-refuse");
    WriteFileBytes(dir.path("client.conf"), "ui_port=\"7\"\n");
    QVERIFY(WriteDaemonConfig(Q(dir.path("client.conf")), config) != 0);
    QCOMPARE(Q(ReadFileBytes(dir.path("client.conf"))), QString("ui_port=\"7\"\n"));
  }

  void readsTheRelayPortFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("want");
    QTest::newRow("missing") << "none" << QByteArray() << -1;
    QTest::newRow("a port and a line end") << "file" << QByteArray("1025\n") << 1025;
    QTest::newRow("a port without a line end") << "file" << QByteArray("65535") << 65535;
    QTest::newRow("blanks and CR LF around it") << "file" << QByteArray(" 4000 \r\nrest") << 4000;
    QTest::newRow("only the first line counts") << "file" << QByteArray("x\n1025\n") << -1;
    QTest::newRow("garbage") << "file" << QByteArray("garbage\x01\xff") << -1;
    QTest::newRow("empty") << "file" << QByteArray() << -1;
    QTest::newRow("port 0") << "file" << QByteArray("0\n") << -1;
    QTest::newRow("beyond the port range") << "file" << QByteArray("70000\n") << -1;
    QTest::newRow("negative") << "file" << QByteArray("-5\n") << -1;
    QTest::newRow("a folder in its place") << "folder" << QByteArray() << -1;
    QTest::newRow("a FIFO is not opened") << "fifo" << QByteArray() << -1;
  }
  void readsTheRelayPortFile() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, want);
    TempDir dir("conf-port");
    const std::string path = dir.path("larkspan-connect.port");
    if (kind == "file") WriteFileBytes(path, content.toStdString());
    if (kind == "folder") QVERIFY(QDir().mkdir(Q(path)));
    if (kind == "fifo") QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    QCOMPARE(ReadPunchdPort(Q(path)), want);
  }

  // The old file is replaced, not rewritten: a file of another mode (or a
  // hard link to it elsewhere) keeps nothing of the new text, and the new
  // file is the owner's alone.
  void replacesTheOldFileWithAnOwnerOnlyOne() {
    TempDir dir("conf-replace");
    const std::string path = dir.path("client.conf");
    WriteFileBytes(path, "ui_port=\"1\"\n");
    QCOMPARE(chmod(path.c_str(), 0644), 0);
    QCOMPARE(link(path.c_str(), dir.path("other-name").c_str()), 0);
    Config config;
    config.store["ui_port"] = ustring("2000");
    QCOMPARE(WriteDaemonConfig(Q(path), config), 0);
    QCOMPARE(Q(ReadFileBytes(path)), QString("ui_port=\"2000\"\n"));
    QCOMPARE(ModeOf(path), 0600u);
    QCOMPARE(Q(ReadFileBytes(dir.path("other-name"))), QString("ui_port=\"1\"\n"));
  }

  void aFolderInPlaceOfTheFileIsAFailure() {
    TempDir dir("conf-folder");
    const std::string path = dir.path("client.conf");
    QVERIFY(QDir().mkpath(Q(path + "/inside")));
    Config config;
    config.store["ui_port"] = ustring("2000");
    QVERIFY(WriteDaemonConfig(Q(path), config) < 0);
    QVERIFY(QFileInfo(Q(path + "/inside")).isDir());
    QCOMPARE(QDir(Q(dir.path())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"client.conf"});
  }
};
LARKSPAN_QT_TEST(DaemonConfigTest);

#include "daemon-config_test.moc"
