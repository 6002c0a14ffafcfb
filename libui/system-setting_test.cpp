// The setting cache over a real system database, judged by the sqlite3
// program; the system proxy comes from the INI file of the user's
// configuration folder. Each test function runs in a process of its own,
// so each starts from the cache's defaults.
#include "libui/system-setting.h"

#include <QDir>
#include <QObject>
#include <QSettings>
#include <QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui-data/system-db.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"

using larkspan::testing::TempDir;

namespace {

using libui::testing::Q;
using libui::testing::RunProgram;

}  // namespace

// Qt Test runs init and cleanup around each test function, so a test starts with an empty folder,
// a new database and no proxy file. Tests change the table and the proxy file from outside through
// Sql and Ini, then look at what SystemSetting returns and what it stored.
class SystemSettingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("system-setting");
    file_ = dir_->path() + "/sys.sqlite";
    // Points the system proxy lookup at the folder that Ini writes to; set before a test can
    // trigger a lookup.
    qputenv("XDG_CONFIG_HOME", (dir_->path() + "/config").c_str());
    // A proxy inherited from the shell that runs the tests must not reach the results.
    qunsetenv("http_proxy");
    QVERIFY(QDir().mkpath(Q(dir_->path()) + "/config/LarkspanBackup"));
    QCOMPARE(SystemDB::initialize(ustring(file_)), 0);
  }
  void cleanup() {
    // The database is closed before the folder that holds its file is given up.
    SystemDB::deinitialize();
    dir_.reset();
  }

  void defaultsBeforeAnyLoad() {
    GeneralOptions o;
    // Both flags start opposite to the defaults, so the checks below pass only if the getter
    // overwrote the caller's record.
    o.enable_startup = false;
    o.use_black_white_icon = true;
    SystemSetting::getGeneralOptions(&o);
    QVERIFY(o.enable_startup);
    QVERIFY(!o.use_black_white_icon);
    QVERIFY(o.enable_desktop_notification && o.show_tutorial);
    QCOMPARE(o.sync_mode, 0);
    ProxyInfo p;
    p.proxy_ip = "stale";
    SystemSetting::getProxyInfo(&p);
    QVERIFY(p == ProxyInfo());
  }

  // Stored keys replace the cached values; missing ones leave them.
  void loadTakesWhatTheTableHolds() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(Sql("INSERT OR REPLACE INTO system_table VALUES('use_black_white_icon', 1);"
                 "INSERT OR REPLACE INTO system_table VALUES('sync_mode', 3);"
                 "INSERT OR REPLACE INTO system_table VALUES('user_use_proxy', 1);"
                 "INSERT OR REPLACE INTO system_table VALUES('user_proxy_ip', '10.0.0.5');"
                 "INSERT OR REPLACE INTO system_table VALUES('user_proxy_port', 3128);"),
             QString());
    QCOMPARE(SystemSetting::load(), 0);
    GeneralOptions o;
    SystemSetting::getGeneralOptions(&o);
    QVERIFY(o.use_black_white_icon);
    QCOMPARE(o.sync_mode, 3);
    QVERIFY(o.enable_startup);  // not in the table: the default stays
    ProxyInfo p;
    // The system proxy is not chosen here, so this read returns the loaded values without a
    // refresh that would replace the address.
    SystemSetting::getProxyInfo(&p);
    QVERIFY(p.use_proxy);
    QCOMPARE(Q(p.proxy_ip), QString("10.0.0.5"));
    QCOMPARE(int(p.proxy_port), 3128);
  }

  // A failed store keeps the new values in memory and reports -1.
  void failedStoreKeepsTheNewOptions() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    // The trigger aborts every insert into the table, so storing fails while the database stays
    // open and readable.
    QCOMPARE(Sql("CREATE TRIGGER refuse BEFORE INSERT ON system_table BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
             QString());
    GeneralOptions o;
    o.enable_startup = false;
    o.sync_mode = 7;
    o.open_folder = ustring("/home/user/Backup");
    QCOMPARE(SystemSetting::setGeneralOptions(o), -1);
    GeneralOptions back;
    SystemSetting::getGeneralOptions(&back);
    QVERIFY(!back.enable_startup);
    QCOMPARE(back.sync_mode, 7);
    QCOMPARE(Q(back.open_folder.str()), QString("/home/user/Backup"));
    // No row was written, so the 7 read back above came from memory.
    QCOMPARE(Sql("SELECT count(*) FROM system_table WHERE key = 'sync_mode';"), QString("0"));

    QCOMPARE(Sql("DROP TRIGGER refuse;"), QString());
    // The same options store normally once the trigger is gone: the earlier failure leaves nothing
    // behind that blocks a retry.
    QCOMPARE(SystemSetting::setGeneralOptions(o), 0);
    QCOMPARE(Sql("SELECT value FROM system_table WHERE key = 'sync_mode';"), QString("7"));
  }

  // Without use_proxy the system proxy is not read, whatever
  // use_sys_proxy says.
  void systemProxyFlagAloneStoresTheValuesGiven() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    // Differs from the record set below, so a refresh made by mistake would show up as port 9999
    // instead of 3128.
    Ini(1, "http=10.9.9.9:9999");
    ProxyInfo p;
    p.use_sys_proxy = true;
    p.proxy_ip = "10.0.0.5";
    p.proxy_port = 3128;
    p.user_name = "bob";
    SystemSetting::setProxyInfo(p);
    QCOMPARE(Sql("SELECT value FROM system_table WHERE key = 'user_proxy_ip';"), QString("10.0.0.5"));
    ProxyInfo back;
    SystemSetting::getProxyInfo(&back);
    QVERIFY(back == p);
  }

  // With the system proxy chosen every read takes the system's current
  // proxy and stores it.
  void systemProxyIsReadAndStoredOnEveryRead() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    // With an entry per scheme, the http one is expected: port 3128, not 3129.
    Ini(1, "http=10.0.0.5:3128;https=10.0.0.5:3129");
    ProxyInfo chosen;
    chosen.use_proxy = true;
    chosen.use_sys_proxy = true;
    chosen.user_name = "bob";
    // `chosen` has no address of its own; the refresh inside setProxyInfo supplies it before the
    // store.
    SystemSetting::setProxyInfo(chosen);
    QCOMPARE(Stored("user_proxy_ip"), QString("10.0.0.5"));
    QCOMPARE(Stored("user_proxy_port"), QString("3128"));

    // Changes the system's proxy with no call to setProxyInfo, so the new values can arrive only
    // through the refresh in getProxyInfo. A bare host and port, with no scheme, is accepted too.
    Ini(1, "10.0.0.6:8080");
    ProxyInfo p;
    SystemSetting::getProxyInfo(&p);
    QCOMPARE(Q(p.proxy_ip), QString("10.0.0.6"));
    QCOMPARE(int(p.proxy_port), 8080);
    // The proxy file names no user: the refresh fills the cached record in place, so the user name
    // set earlier survives it.
    QCOMPARE(Q(p.user_name), QString("bob"));
    QCOMPARE(Stored("user_proxy_ip"), QString("10.0.0.6"));

    // No proxy in the system: the record still comes back, flags set,
    // address empty and port 80, and is stored so.
    Ini(0, "");
    SystemSetting::getProxyInfo(&p);
    QVERIFY(p.use_proxy && p.use_sys_proxy);
    QVERIFY(p.proxy_ip.empty());
    QCOMPARE(int(p.proxy_port), 80);
    QCOMPARE(Stored("user_proxy_ip"), QString(""));
    QCOMPARE(Stored("user_proxy_port"), QString("80"));
  }

  void resetProxyStoresAnEmptySetting() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    ProxyInfo p;
    p.use_proxy = true;
    p.proxy_ip = "10.0.0.5";
    p.proxy_port = 3128;
    p.user_name = "bob";
    p.password = "pw";
    SystemSetting::setProxyInfo(p);
    // Changed behind the cache, which still has the default true; the last check can see false
    // only if resetProxy reloaded the options.
    QCOMPARE(Sql("INSERT OR REPLACE INTO system_table VALUES('enable_startup', 0);"), QString());
    SystemSetting::resetProxy();
    QCOMPARE(Stored("user_use_proxy"), QString("0"));
    QCOMPARE(Stored("user_proxy_ip"), QString(""));
    QCOMPARE(Stored("user_proxy_user"), QString(""));
    QCOMPARE(Stored("user_proxy_pass"), QString(""));
    ProxyInfo back;
    SystemSetting::getProxyInfo(&back);
    QVERIFY(back == ProxyInfo());
    GeneralOptions o;
    SystemSetting::getGeneralOptions(&o);
    QVERIFY(!o.enable_startup);  // reloaded from the table
  }

  // Readers and writers on plain threads: every read sees a whole record,
  // and nothing deadlocks with the database's own lock.
  void threadsSeeWholeRecords() {
    Ini(1, "http=10.0.0.5:3128");
    // Worker threads record a mismatch here, and the test's own thread judges it after the joins,
    // because QVERIFY works by returning from the function it stands in.
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    // Threads 0 and 2 write, 1 and 3 read.
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t, &torn] {
        for (int i = 0; i < 200; ++i) {
          if (t % 2 == 0) {
            GeneralOptions o;
            o.sync_mode = i;
            // Ties two fields together so that a mixed record is recognisable: sync_mode 7 must
            // come with enable_startup false, 8 with true.
            o.enable_startup = (i % 2) == 0;
            (void)SystemSetting::setGeneralOptions(o);
            ProxyInfo p;
            // Every third record chooses the system proxy, so setting it, or reading it back, also
            // runs the refresh and a database store under the cache's mutex.
            p.use_proxy = (i % 3) == 0;
            p.use_sys_proxy = p.use_proxy;
            p.proxy_ip = "10.1.1." + std::to_string(i);
            // The port repeats the number in the address: for i = 57 the address ends in 57 and
            // the port is 1057, from which a reader gets 57 back.
            p.proxy_port = static_cast<uint16_t>(1000 + i);
            SystemSetting::setProxyInfo(p);
          } else {
            GeneralOptions o;
            SystemSetting::getGeneralOptions(&o);
            if (o.sync_mode != 0 && o.enable_startup != ((o.sync_mode % 2) == 0)) torn = true;
            ProxyInfo p;
            SystemSetting::getProxyInfo(&p);
            // Two kinds of record do not follow the pattern and are skipped: those using the
            // system proxy, whose address comes from the proxy file, and the default one seen
            // before the first write, whose address is empty.
            if (!p.use_proxy && !p.proxy_ip.empty() &&
                p.proxy_ip != "10.1.1." + std::to_string(p.proxy_port - 1000))
              torn = true;
          }
        }
      });
    }
    // The threads refer to `torn`, so they must end before it is read and before it goes out of
    // scope.
    for (std::thread& th : threads) th.join();
    QVERIFY(!torn);
  }

 private:
  // Runs in a separate process, so it sees what was really stored, not the cache. Returns the
  // trimmed output, empty for a statement that prints nothing; the FAILED prefix makes a failed
  // run differ from every expected value.
  QString Sql(const QString& sql) {
    const libui::testing::Run r = RunProgram("sqlite3", {Q(file_), sql});
    return r.code == 0 ? QString::fromUtf8(r.out.trimmed()) : "FAILED: " + QString::fromUtf8(r.out);
  }
  // Gives an empty string both for a stored empty text and for a key with no row.
  QString Stored(const char* key) {
    return Sql(QString("SELECT value FROM system_table WHERE key = '%1';").arg(key));
  }
  // Writes the file the system proxy is read from; `enable` 0 means that no proxy is set.
  void Ini(int enable, const QString& server) {
    QSettings ini(Q(dir_->path()) + "/config/LarkspanBackup/proxy.conf", QSettings::IniFormat);
    ini.setValue("ProxyEnable", enable);
    ini.setValue("ProxyServer", server);
    // Writes the values out now, so the next proxy lookup finds them in the file.
    ini.sync();
  }

  // Held by pointer so that init can make a new folder for a test and cleanup can drop it.
  std::unique_ptr<TempDir> dir_;
  std::string file_;
};

LARKSPAN_QT_TEST(SystemSettingTest);
#include "system-setting_test.moc"
