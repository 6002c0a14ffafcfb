// The shell helpers and the device identity file against real peers: the
// logon entry read by desktop-file-validate and started by gio, the
// cleaner's argument vector as a stub receives it, the identity file read
// by Python's json and locked by flock(1), and another uid that tries to
// read it.
#include "libui/ShAPI-win.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QWidget>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"
#include "lib/utility-lock.h"

using larkspan::testing::TempDir;

namespace {

using libui::testing::kCeilingMs;
using libui::testing::Q;
using libui::testing::Run;
using libui::testing::RunProgram;

bool WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions mode = {}) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok = f.write(bytes) == bytes.size();
  f.close();
  if (mode) f.setPermissions(mode);
  return ok;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool WaitForFile(const QString& path) {
  for (int waited = 0; waited < kCeilingMs; waited += 20) {
    if (QFileInfo(path).size() > 0) return true;
    QTest::qWait(20);
  }
  return false;
}

// Points the helpers' folders at `home` for the life of the object.
class TestHome {
 public:
  explicit TestHome(const TempDir& dir) : home_(Q(dir.path("home"))) {
    QDir().mkpath(home_);
    qputenv("HOME", home_.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home_ + "/.local/share").toUtf8());
  }
  const QString& path() const { return home_; }

 private:
  QString home_;
};

const char kStub[] =
    "#!/bin/sh\n"
    "# Records where it ran and each argument on a line of its own.\n"
    "{ pwd; printf '%s\\n' \"$0\" \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$RECORD.part\"\n"
    "mv \"$RECORD.part\" \"$RECORD\"\n";

}  // namespace

class ShellHelpersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    qunsetenv("LARKSPAN_PROGRAM_FILES");
    qunsetenv("RECORD");
  }

  // The logon entry passes desktop-file-validate, and what it starts is the
  // installed launcher when there is one (gio starts it, however odd the
  // prefix), else the running GUI. Removal leaves none.
  void startupEntryStartsTheLauncherElseTheGui_data() {
    QTest::addColumn<QString>("prefix_name");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("launch");  // gio starts it (its load takes no "%" in the program's name)
    QTest::newRow("installed launcher under a plain prefix") << "prefix" << true << true;
    QTest::newRow("installed launcher under a prefix with a blank, quote, dollar, backslash, backtick")
        << "pre fix \"q\" $HOME \\b `t`" << true << true;
    QTest::newRow("installed launcher under a prefix with a percent") << "100% pre%fix" << true << false;
    QTest::newRow("no launcher installed: the running GUI") << "empty prefix" << false << false;
  }
  void startupEntryStartsTheLauncherElseTheGui() {
    LARKSPAN_QREQUIRE_PROGRAM("desktop-file-validate");
    LARKSPAN_QREQUIRE_PROGRAM("gio");
    QFETCH(QString, prefix_name);
    QFETCH(bool, installed);
    QFETCH(bool, launch);
    TempDir dir("autostart");
    TestHome home(dir);
    const QString prefix = Q(dir.path()) + "/" + prefix_name;
    QVERIFY(QDir().mkpath(prefix));
    qputenv("LARKSPAN_PROGRAM_FILES", prefix.toUtf8());
    const QString launcher = prefix + "/Quillmar/LarkspanBackup/bin/launcher";
    QCOMPARE(installedLauncherPath(), launcher);
    // The installation's own icon, which the entry shows.
    const QString icon = prefix + "/Quillmar/LarkspanBackup/share/icons/hicolor/scalable/apps/larkspan-backup.svg";
    if (installed) {
      QVERIFY(QDir().mkpath(QFileInfo(launcher).path()));
      QVERIFY(WriteFile(launcher, kStub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
      QVERIFY(QDir().mkpath(QFileInfo(icon).path()));
      QVERIFY(WriteFile(icon, "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'/>",
                        QFile::ReadOwner | QFile::WriteOwner));
    }

    createStartupShortcut();
    const QString entry = home.path() + "/.config/autostart/Quillmar Larkspan Backup.desktop";
    QVERIFY2(QFileInfo(entry).isFile() && !QFileInfo(entry).isSymLink(), qPrintable(entry));
    const Run valid = RunProgram("desktop-file-validate", {entry});
    QVERIFY2(valid.code == 0 && valid.out.isEmpty(), valid.out.constData());
    // Python's GLib reads the Exec key as the session does: one argument.
    const Run exec = RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import sys\n"
         "from gi.repository import GLib\n"
         "k = GLib.KeyFile(); k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
         "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec').replace('%%', '%'))\n"
         "sys.stdout.write('\\n'.join(argv))\n",
         entry});
    QCOMPARE(exec.code, 0);
    const QString want = installed ? launcher : QCoreApplication::applicationFilePath();
    QCOMPARE(QString::fromUtf8(exec.out), want);
    // Without an icon beside either program the entry names none.
    const Run icon_key = RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import sys\n"
         "from gi.repository import GLib\n"
         "k = GLib.KeyFile(); k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
         "keys = k.get_keys('Desktop Entry')[0]\n"
         "sys.stdout.write(k.get_string('Desktop Entry', 'Icon') if 'Icon' in keys else '')\n",
         entry});
    QCOMPARE(icon_key.code, 0);
    QCOMPARE(QString::fromUtf8(icon_key.out), installed ? icon : QString());
    if (launch) {
      const QString record = Q(dir.path("record"));
      qputenv("RECORD", record.toUtf8());
      const Run launch = RunProgram("gio", {"launch", entry});
      QVERIFY2(launch.code == 0, launch.out.constData());
      QVERIFY(WaitForFile(record));
      QCOMPARE(ReadFile(record).split('\n').value(1), launcher.toUtf8());
    }

    removeStartupShortcut();
    QVERIFY(!QFileInfo::exists(entry));
    removeStartupShortcut();  // none there: nothing happens
    QVERIFY(QDir(home.path() + "/.config/autostart").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
  }

  // A path that would end a line of the entry is refused; the old entry
  // stays as it was.
  void startupEntryRefusesALineBreakInThePath() {
    TempDir dir("autostart-break");
    TestHome home(dir);
    const QString prefix = Q(dir.path()) + "/evil\nExec=/bin/false";
    QVERIFY(QDir().mkpath(prefix + "/Quillmar/LarkspanBackup/bin"));
    QVERIFY(WriteFile(prefix + "/Quillmar/LarkspanBackup/bin/launcher", kStub));
    createStartupShortcut();  // the GUI itself, no prefix set yet
    const QString entry = home.path() + "/.config/autostart/Quillmar Larkspan Backup.desktop";
    const QByteArray before = ReadFile(entry);
    QVERIFY(!before.isEmpty());
    qputenv("LARKSPAN_PROGRAM_FILES", prefix.toUtf8());
    createStartupShortcut();
    QCOMPARE(ReadFile(entry), before);
  }

  void toNativePathGivesTheRealForm_data() {
    QTest::addColumn<QString>("given");  // relative to the test folder; "@" is the folder
    QTest::addColumn<QString>("want");
    QTest::newRow("\"..\" and \".\" are cleaned") << "@/real/sub/../sub/./file" << "@/real/sub/file";
    QTest::newRow("a link in a folder of the path is resolved") << "@/link-to-real/sub/file" << "@/real/sub/file";
    QTest::newRow("a link in the last place is kept") << "@/real/link-to-sub" << "@/real/link-to-sub";
    QTest::newRow("a missing last name under a real folder") << "@/real/none" << "@/real/none";
    QTest::newRow("a missing folder: unchanged, slashes stay") << "@/none/../x/y" << "@/none/../x/y";
    QTest::newRow("trailing slashes dropped") << "@/real/sub//" << "@/real/sub";
  }
  void toNativePathGivesTheRealForm() {
    QFETCH(QString, given);
    QFETCH(QString, want);
    TempDir dir("native");
    const QString root = QDir(Q(dir.path())).canonicalPath();
    QVERIFY(QDir().mkpath(root + "/real/sub"));
    QVERIFY(WriteFile(root + "/real/sub/file", "x"));
    QVERIFY(QFile::link(root + "/real", root + "/link-to-real"));
    QVERIFY(QFile::link(root + "/real/sub", root + "/real/link-to-sub"));
    ustring path(given.replace("@", root).toStdString());
    toNativePath(path);
    QCOMPARE(QString::fromUtf8(path.c_str_utf8()), want.replace("@", root));
  }

  // The cleaner gets its eight arguments as given, a home path with a
  // quote and a blank among them, and runs in the per-user base.
  void launchCleanerPassesEightArgumentsIntact() {
    TempDir dir("cleaner");
    const QString base = Q(dir.path());
    const QString home = base + "/my \"quoted\" home";
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", home.toUtf8());
    const AppFolders folders = AppFoldersFrom(base + "/Larkspan.app/bin");
    QCOMPARE(launchCleaner(folders), -1);  // not there yet
    QVERIFY(QDir().mkpath(folders.app + "/bin"));
    QVERIFY(WriteFile(folders.app + "/bin/larkspan-cleaner", kStub,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString record = base + "/record";
    qputenv("RECORD", record.toUtf8());
    QCOMPARE(launchCleaner(folders), 0);
    QVERIFY(WaitForFile(record));
    const QStringList lines = QString::fromUtf8(ReadFile(record)).split('\n');
    const QStringList want = {base, folders.app + "/bin/larkspan-cleaner", "8",
                              "--log_folder", base + "/log",
                              "--info_folder", ".",
                              "--log_level", "Larkspan.app/log_template/syncfolder_c.debug",
                              "--home_path", home, ""};
    QCOMPARE(lines, want);
  }

  void computerNameIsTheHostName() {
    LARKSPAN_QREQUIRE_PROGRAM("hostname");
    QString name = "untouched";
    QVERIFY(getComputerName(name));
    const Run host = RunProgram("hostname", {});
    QCOMPARE(name, QString::fromUtf8(host.out).trimmed().left(kComputerNameMaxChars));
  }

  // While disabled, the window system's Close is ignored on the top-level
  // window; the program's own close() still works, and enabling again lets
  // the window system's Close through.
  void closeIsRefusedWhileDisabled() {
    QWidget window;
    QWidget* inner = new QWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto spontaneous_close = [&window] {
      QCloseEvent event;
      QSpontaneKeyEvent::setSpontaneous(&event);
      // notify(), not sendEvent(), which would clear the mark.
      QCoreApplication::instance()->notify(&window, &event);
      return event.isAccepted();
    };
    setCloseMenuEnabled(inner, false);
    setCloseMenuEnabled(inner, false);  // twice: still one filter
    QVERIFY(!spontaneous_close());
    QVERIFY(window.isVisible());
    setCloseMenuEnabled(&window, true);
    QVERIFY(spontaneous_close());
    setCloseMenuEnabled(inner, false);
    QVERIFY(window.close());  // the program's own close goes through
    QVERIFY(!window.isVisible());
    setCloseMenuEnabled(nullptr, false);
  }

  void nothingToDoForFileManagers() {
    QVERIFY(!isWindows10Release());
    refreshExplorerWindows();
    refreshShellPath("/tmp");
    shellFolderHook("/tmp");
    CleanerChecker checker;
    checker.slotLaunchCleaner_StartFromClientManager();
    checker.slotLaunchCleaner_StartFromTimer();
  }
};

class DeviceUuidTest : public QObject {
  Q_OBJECT

 private:
  // The strings of the identity file as Python's json reads them, one per
  // line; "not a list" otherwise.
  static QStringList StoredStrings(const QString& path) {
    const Run r = RunProgram("/usr/bin/python3",
                             {"-c",
                              "import json, sys\n"
                              "v = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                              "print('\\n'.join(v) if isinstance(v, list) else 'not a list', end='')\n",
                              path});
    if (r.code != 0) return {"unreadable: " + QString::fromUtf8(r.out)};
    return QString::fromUtf8(r.out).split('\n');
  }

 private Q_SLOTS:
  void newIdentityIsStoredAlone() {
    TempDir dir("uuid-new");
    const QString home = Q(dir.path());
    ustring uuid;
    loadDeviceUuid(ustring(home.toStdString()), uuid);
    QVERIFY(DeviceUUID::IsWellFormed(uuid));
    const QString text = QString::fromUtf8(uuid.c_str_utf8());
    QCOMPARE(text, text.toLower());
    QCOMPARE(StoredStrings(home + "/.uuid"), QStringList{text});
    struct stat st {};
    QCOMPARE(stat((home + "/.uuid").toUtf8().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(!QFileInfo::exists(home + "/uuid-lock"));
    // The next start takes it.
    ustring again;
    loadDeviceUuid(ustring(home.toStdString()), again);
    QCOMPARE(QString::fromUtf8(again.c_str_utf8()), text);
    // Two homes never share one.
    TempDir other("uuid-other");
    ustring second;
    loadDeviceUuid(ustring(other.path()), second);
    QVERIFY(QString::fromUtf8(second.c_str_utf8()) != text);
  }

  void storedIdentityKeptOrReplaced_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kept");  // the identity taken; "" when replaced
    const QByteArray upper = "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D";
    const QByteArray good = "0f0e0d0c-0b0a-4908-8706-050403020100";
    auto row = [](const char* name, const QByteArray& content, const QByteArray& kept) {
      QTest::newRow(name) << content << QString::fromUtf8(kept);
    };
    row("upper-case identity kept as it is", "[\"" + upper + "\"]\n", upper);
    row("a second element ignored, file untouched", "[\"" + good + "\",\"junk\"]\n", good);
    row("37 characters replaced", "[\"" + good + "0\"]\n", "");
    row("a misplaced hyphen replaced", "[\"0f0e0d0c0-b0a-4908-8706-050403020100\"]\n", "");
    row("a non-hex digit replaced", "[\"0f0e0d0c-0b0a-4908-8706-05040302010g\"]\n", "");
    row("not an array replaced", "{\"uuid\":\"" + good + "\"}\n", "");
    // The list holds the array's strings only (the string-list reader skips
    // other values), so the identity after a number is the first.
    row("a number before a well-formed identity: kept, file untouched", "[7,\"" + good + "\"]\n", good);
    row("a number alone replaced", "[7]\n", "");
    row("an empty array replaced", "[]\n", "");
    row("an empty file replaced", "", "");
    row("binary junk replaced", QByteArray("\xff\xfe\0[\"", 5), "");
  }
  void storedIdentityKeptOrReplaced() {
    QFETCH(QByteArray, content);
    QFETCH(QString, kept);
    TempDir dir("uuid-stored");
    const QString home = Q(dir.path());
    const QString file = home + "/.uuid";
    QVERIFY(WriteFile(file, content));
    struct stat before {};
    QCOMPARE(stat(file.toUtf8().constData(), &before), 0);
    ustring uuid;
    loadDeviceUuid(ustring(home.toStdString()), uuid);
    const QString got = QString::fromUtf8(uuid.c_str_utf8());
    QVERIFY(DeviceUUID::IsWellFormed(uuid));
    if (!kept.isEmpty()) {
      QCOMPARE(got, kept);
      QCOMPARE(ReadFile(file), content);
      struct stat after {};
      QCOMPARE(stat(file.toUtf8().constData(), &after), 0);
      QCOMPARE(after.st_ino, before.st_ino);  // not rewritten
    } else {
      QCOMPARE(StoredStrings(file), QStringList{got});
    }
  }

  // A folder that has the file's name is the user's: it keeps what it
  // holds, and the load still ends with a new identity (for this run).
  void folderInThePlaceOfTheFileIsLeftAlone() {
    TempDir dir("uuid-folder");
    const QString home = Q(dir.path());
    QVERIFY(QDir().mkpath(home + "/.uuid/keep"));
    QVERIFY(WriteFile(home + "/.uuid/keep/mine.txt", "mine"));
    ustring uuid;
    loadDeviceUuid(ustring(home.toStdString()), uuid);
    QVERIFY(DeviceUUID::IsWellFormed(uuid));
    QCOMPARE(ReadFile(home + "/.uuid/keep/mine.txt"), QByteArray("mine"));
  }

  // Another program holds uuid-lock (flock(1), until we end it): the load
  // waits its ten seconds for the lock, then goes on without it and still
  // ends with the stored identity.
  void lockHeldElsewhereDelaysTheLoadOnly() {
    LARKSPAN_QREQUIRE_PROGRAM("flock");
    TempDir dir("uuid-lock");
    const QString home = Q(dir.path());
    const QString stored = "0f0e0d0c-0b0a-4908-8706-050403020100";
    QVERIFY(WriteFile(home + "/.uuid", "[\"" + stored.toUtf8() + "\"]\n"));
    QProcess holder;
    holder.start("flock", {home + "/uuid-lock", "sleep", "600"});
    QVERIFY(holder.waitForStarted(kCeilingMs));
    bool held = false;
    for (int waited = 0; waited < kCeilingMs && !held; waited += 20) {
      held = RunProgram("flock", {"-n", home + "/uuid-lock", "true"}).code == 1;
      if (!held) QTest::qWait(20);
    }
    QVERIFY(held);
    const auto start = std::chrono::steady_clock::now();
    ustring uuid;
    loadDeviceUuid(ustring(home.toStdString()), uuid);
    const auto waited_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    QVERIFY(holder.state() == QProcess::Running);
    holder.kill();
    holder.waitForFinished(kCeilingMs);
    QCOMPARE(QString::fromUtf8(uuid.c_str_utf8()), stored);
    QVERIFY2(waited_ms >= CriticalSection::kFileLockWaitMs, qPrintable(QString::number(waited_ms)));
    QCOMPARE(StoredStrings(home + "/.uuid"), QStringList{stored});
  }

  // Another local user can neither read the identity nor put one in its
  // place.
  void anotherUserCannotReadOrPlantIt() {
    LARKSPAN_QREQUIRE_PROGRAM("setpriv");
    if (geteuid() != 0) QSKIP("needs root to become another user; the mode is checked by newIdentityIsStoredAlone");
    TempDir dir("uuid-foreign");
    const QString home = Q(dir.path());
    QVERIFY(QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    ustring uuid;
    loadDeviceUuid(ustring(home.toStdString()), uuid);
    const QStringList as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all"};
    // The other user reaches the folder (else the refusals below prove
    // nothing).
    QVERIFY(WriteFile(home + "/control", "open"));
    QVERIFY(QFile::setPermissions(home + "/control", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (RunProgram("setpriv", as_nobody + QStringList{"cat", home + "/control"}).out != "open") {
      QSKIP("another user cannot reach the build tree's folders");
    }
    const Run read = RunProgram("setpriv", as_nobody + QStringList{"cat", home + "/.uuid"});
    QVERIFY2(read.code != 0 && !read.out.contains(uuid.c_str_utf8()), read.out.constData());
    const Run plant = RunProgram("setpriv", as_nobody + QStringList{"sh", "-c", "echo '[\"x\"]' > \"$0\"", home + "/.uuid"});
    QVERIFY(plant.code != 0);
    QCOMPARE(StoredStrings(home + "/.uuid"), QStringList{QString::fromUtf8(uuid.c_str_utf8())});
  }
};

LARKSPAN_QT_WIDGETS_TEST(ShellHelpersTest);
LARKSPAN_QT_TEST(DeviceUuidTest);
#include "ShAPI-win_test.moc"
