// The tray on an Xvfb display of the test's own with a real notification
// area (trayer, XEmbed): the mode table through the hub's block and
// unblock, the double-click in each mode (Qt's activation, and a real
// double click by xdotool on the embedded icon), the tool tip, the picture
// files, and the reconnect hook setting the picture again. The tray is the
// one a real controller makes.
#include "ui-backup/sys-tray.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

#include "lib/platform/console-session.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/global-connecter.h"

using larkspan::testing::TempDir;

namespace {

// The four entries' enabled states as "1111" (main app, help, about, exit).
QString Enabled(SysTray* tray) {
  QString s;
  for (QAction* a : tray->menu()->actions()) s += a->isEnabled() ? '1' : '0';
  return s;
}

}  // namespace

class SysTrayTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ClientManager> manager_;
  SysTray* tray_ = nullptr;

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("sys-tray");
    ClientManager::Options options;
    options.folders.base = QString::fromStdString(dir_->path());
    options.folders.data = options.folders.base + "/data";
    options.folders.app = options.folders.base + "/Larkspan.app";
    manager_ = std::make_unique<ClientManager>(options);
    tray_ = manager_->sysTray();
  }
  void cleanup() {
    manager_.reset();
    dir_.reset();
  }

  // Each row: hub signals and tray calls in order, then the four entries'
  // states and what a double-click emits.
  void modeTable_data() {
    QTest::addColumn<QString>("steps");    // block, unblock, apply, mode N
    QTest::addColumn<QString>("enabled");  // main app, help, about, exit
    QTest::addColumn<QString>("double_click");  // launch, wizard or none
    QTest::newRow("after construction: mode 2 stored, all enabled, nothing opens") << "" << "1111" << "none";
    QTest::newRow("mode 0 stored only") << "mode 0" << "1111" << "wizard";
    QTest::newRow("unblock in mode 0 disables only Main app") << "mode 0;block;unblock" << "0111" << "wizard";
    QTest::newRow("unblock in mode 1 enables all") << "block;mode 1;unblock" << "1111" << "launch";
    QTest::newRow("unblock in mode 2 disables all") << "block;unblock" << "0000" << "none";
    QTest::newRow("mode 1 without unblock leaves the block") << "block;mode 1" << "0000" << "launch";
    QTest::newRow("apply in mode 0 after a block enables Help, About, Exit") << "block;mode 0;apply" << "0111"
                                                                              << "wizard";
    QTest::newRow("an unknown mode changes nothing") << "mode 0;apply;mode 7;apply;unblock" << "1111" << "none";
  }
  void modeTable() {
    QFETCH(QString, steps);
    QFETCH(QString, enabled);
    QFETCH(QString, double_click);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
      if (step == "block") Q_EMIT hub->sigBlockUI();
      else if (step == "unblock") Q_EMIT hub->sigUnBlockUI();
      else if (step == "apply") tray_->applyMode();
      else if (step.startsWith("mode ")) tray_->setMode(step.mid(5).toInt());
      else QFAIL(qPrintable("bad step " + step));
    }
    QCOMPARE(Enabled(tray_), enabled);
    QSignalSpy launch(tray_, &SysTray::sigLaunchPreference);
    QSignalSpy wizard(tray_, &SysTray::sigRaiseWizard);
    // Only a double click counts on an XEmbed area; a single click, the
    // middle button and the menu request never do.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Context}) {
      Q_EMIT tray_->activated(reason);
    }
    QCOMPARE(launch.size() + wizard.size(), 0);
    Q_EMIT tray_->activated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(QString(launch.size() == 1 ? "launch" : wizard.size() == 1 ? "wizard" : "none"), double_click);
    QCOMPARE(launch.size() + wizard.size(), double_click == "none" ? 0 : 1);
  }

  void toolTipAndTexts() {
    QCOMPARE(tray_->toolTip(), QString("Larkspan Backup 4.2.8-4421"));
    QStringList texts;
    for (QAction* a : tray_->menu()->actions()) texts << a->text();
    QCOMPARE(texts, (QStringList{"Main app", "Help", "About", "Exit"}));
    QCOMPARE(tray_->contextMenu(), tray_->menu());
  }

  // The two folders, the one file name; the staged pictures load, a
  // missing one is a null icon (the test program has no Larkspan.app two
  // levels up).
  void pictures() {
    const QString app = LARKSPAN_STAGE_DIR "/Larkspan.app";
    QCOMPARE(SysTray::picturePath(app, false), app + "/images/tray/normal/normal.png");
    QCOMPARE(SysTray::picturePath(app, true), app + "/images/tray/win-linux-black/normal.png");
    for (bool black_white : {false, true}) {
      QVERIFY2(!QIcon(SysTray::picturePath(app, black_white)).pixmap(16, 16).isNull(),
               qPrintable(SysTray::picturePath(app, black_white)));
    }
    QVERIFY(tray_->icon().pixmap(16, 16).isNull());
  }

  // A reconnection (the hook's trigger, as the login manager would pull
  // it) reaches the hub and sets the picture again.
  void reconnectSetsThePictureAgain() {
    QSignalSpy relayed(GlobalConnecter::getInstance(), &GlobalConnecter::sigWTSConsoleConnect);
    const qint64 before = tray_->icon().cacheKey();
    tray_->sessionNotifier()->trigger();
    QCOMPARE(relayed.size(), 1);
    QVERIFY(tray_->icon().cacheKey() != before);
  }

  // The icon embedded in trayer: a real double click on it opens the
  // control center's request in mode 1; a screenshot of the display and of
  // the open menu for the eye.
  void embeddedIconTakesARealDoubleClick() {
    LARKSPAN_QREQUIRE_PROGRAM("trayer");
    LARKSPAN_QREQUIRE_PROGRAM("xdotool");
    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                            "--height", "32", "--transparent", "false", "--tint", "0x404040"});
    QVERIFY(trayer.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 30000);
    // The tray was made before the area existed; showing it again embeds it.
    tray_->hide();
    tray_->setIcon(QIcon(SysTray::picturePath(LARKSPAN_STAGE_DIR "/Larkspan.app", false)));
    tray_->show();
    // Embedded: the icon window sits inside the area, away from the origin.
    QTRY_VERIFY_WITH_TIMEOUT(tray_->geometry().x() > 0 && tray_->geometry().width() > 0, 30000);
    const QRect where = tray_->geometry();

    tray_->setMode(SysTray::kModeRunning);
    tray_->applyMode();
    QSignalSpy launch(tray_, &SysTray::sigLaunchPreference);
    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", QString::number(where.center().x()), QString::number(where.center().y()),
                              "click", "--repeat", "2", "--delay", "80", "1"});
    QVERIFY(xdotool.waitForFinished(30000));
    QTRY_COMPARE_WITH_TIMEOUT(launch.size(), 1, 30000);

    if (!qEnvironmentVariableIsEmpty("LARKSPAN_SCREENSHOTS")) {
      const QString out = qEnvironmentVariable("LARKSPAN_SCREENSHOTS");
      QProcess::execute("/usr/bin/import", {"-window", "root", "-crop", "400x200+880+0", out + "/tray.png"});
      tray_->menu()->popup(where.bottomLeft());
      QTRY_VERIFY_WITH_TIMEOUT(tray_->menu()->isVisible(), 30000);
      QTest::qWait(300);  // let the window system draw the menu before the screenshot
      QProcess::execute("/usr/bin/import", {"-window", "root", "-crop", "400x300+880+0", out + "/tray-menu.png"});
      tray_->menu()->hide();
    }
    tray_->hide();
    trayer.terminate();
    QVERIFY(trayer.waitForFinished(30000));
  }
};

LARKSPAN_QT_WINDOW_TEST(SysTrayTest);

// Through a StatusNotifierItem host (a stand-in watcher on a session bus
// of the test's own, set before anything reaches the bus) a single click
// is the double click; the double click, should one come, still counts.
class SysTrayNotifierHostTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir_;
  QProcess bus_;
  QProcess watcher_;

  static bool readLine(QProcess* p, QByteArray* line) {
    while (!p->canReadLine()) {
      if (!p->waitForReadyRead(30000)) return false;
    }
    *line = p->readLine().trimmed();
    return true;
  }

 private Q_SLOTS:
  void initTestCase() {
    LARKSPAN_QREQUIRE_PROGRAM("dbus-daemon");
    dir_ = std::make_unique<TempDir>("sys-tray-sni");
    const QString address = "unix:path=" + QString::fromStdString(dir_->path("bus"));
    bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address=1"});
    QByteArray line;
    QVERIFY(bus_.waitForStarted(30000) && readLine(&bus_, &line));
    qputenv("DBUS_SESSION_BUS_ADDRESS", line);
    watcher_.start(QString(LARKSPAN_LOGIN_MANAGER_STANDIN), {"--notifier-watcher"});
    QVERIFY(watcher_.waitForStarted(30000) && readLine(&watcher_, &line));
    QCOMPARE(line, QByteArray("ready"));
  }
  void cleanupTestCase() {
    watcher_.terminate();
    watcher_.waitForFinished(30000);
    bus_.terminate();
    bus_.waitForFinished(30000);
  }

  void aSingleClickIsTheDoubleClick() {
    ClientManager::Options options;
    options.folders.base = QString::fromStdString(dir_->path());
    options.folders.data = options.folders.base + "/data";
    options.folders.app = options.folders.base + "/Larkspan.app";
    ClientManager manager(options);
    SysTray* tray = manager.sysTray();
    QVERIFY(tray->takesTriggerAsDoubleClick());
    QSignalSpy launch(tray, &SysTray::sigLaunchPreference);
    QSignalSpy wizard(tray, &SysTray::sigRaiseWizard);
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(launch.size() + wizard.size(), 0);  // mode 2: nothing
    tray->setMode(SysTray::kModeRunning);
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(launch.size(), 1);
    tray->setMode(SysTray::kModeWizard);
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    Q_EMIT tray->activated(QSystemTrayIcon::DoubleClick);
    Q_EMIT tray->activated(QSystemTrayIcon::Context);
    QCOMPARE(wizard.size(), 2);
  }

  // Without a watcher on the bus the same tray keeps to the double click.
  void withoutAHostOnlyTheDoubleClickCounts() {
    watcher_.terminate();
    QVERIFY(watcher_.waitForFinished(30000));
    ClientManager::Options options;
    options.folders.base = QString::fromStdString(dir_->path());
    options.folders.data = options.folders.base + "/data";
    options.folders.app = options.folders.base + "/Larkspan.app";
    ClientManager manager(options);
    SysTray* tray = manager.sysTray();
    QVERIFY(!tray->takesTriggerAsDoubleClick());
    tray->setMode(SysTray::kModeRunning);
    QSignalSpy launch(tray, &SysTray::sigLaunchPreference);
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(launch.size(), 0);
  }
};

LARKSPAN_QT_WINDOW_TEST(SysTrayNotifierHostTest);

#include "sys-tray_test.moc"
