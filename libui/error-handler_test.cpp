// The error codes' tables and the choice of recovery, through a handler
// that records which recovery it was asked for; and the folders a wipe may
// list, on real folders and links.
#include "libui/error-handler.h"

#include <QDir>
#include <QFile>
#include <QtTest/QtTest>

#include <unistd.h>

#include <memory>
#include <string>

#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::TempDir;

namespace {

// Records each recovery as "Name:code" (code -1 where none is passed),
// with the connection's BH id or the task's id where they tell apart.
class RecordingHandler : public ErrorHandler {
 public:
  QStringList calls;

  int SetSessionReadOnly(const SessionInfo& t) override { return Note("SetSessionReadOnly", -1, t.id); }
  int PauseConnection(const ConnectionEntry& c, int code) override { return Note("PauseConnection", code, c); }
  int CleanList(const ConnectionEntry& c, int code) override { return Note("CleanList", code, c); }
  int RecordConnectionError(const ConnectionEntry& c, int code) override {
    return Note("RecordConnectionError", code, c);
  }
  int UnlinkConnection(const ConnectionEntry& c, int code) override { return Note("UnlinkConnection", code, c); }
  int UpgradeConnection(uint64_t id, const ConnectionEntry& previous, const ConnectionEntry& current) override {
    calls << QString("UpgradeConnection:%1:%2>%3")
                 .arg(id)
                 .arg(previous.conn_info.version_info.build_number)
                 .arg(current.conn_info.version_info.build_number);
    return 0;
  }
  int PauseSession(const SessionInfo& t, int code) override { return Note("PauseSession", code, t.id); }
  int RemoveSession(const SessionInfo& t, int code) override { return Note("RemoveSession", code, t.id); }
  int IgnoreSessionError(const SessionInfo& t, int code) override { return Note("IgnoreSessionError", code, t.id); }

 private:
  int Note(const char* name, int code, uint64_t task) {
    calls << QString("%1:%2:task%3").arg(name).arg(code).arg(task);
    return 0;
  }
  int Note(const char* name, int code, const ConnectionEntry& c) {
    calls << QString("%1:%2:%3").arg(name).arg(code).arg(QString::fromStdString(c.conn_info.bh_id.str()));
    return 0;
  }
};

ConnectionEntry Server(const char* bh_id, int protocol, int build) {
  ConnectionEntry e;
  e.conn_info.conn_id = 4;
  e.conn_info.bh_id = ustring(bh_id);
  e.conn_info.protocol_version = protocol;
  e.conn_info.version_info.build_number = build;
  return e;
}

}  // namespace

class ErrorHandlerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Every code from -1 to 36 and the recovery it gets; 16 here comes
  // without the previous connection, as the engine's notifications give it.
  void eachCodeRunsItsRecovery_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("want");
    const QString task = ":task9";
    const QString conn = ":cur";
    struct Row {
      int code;
      QString want;
    };
    const Row rows[] = {
        {-1, ""},
        {0, ""},
        {1, "RemoveSession:1" + task},
        {2, "RemoveSession:2" + task},
        {3, "PauseSession:3" + task},
        {4, "SetSessionReadOnly:-1" + task},
        {5, "PauseConnection:5" + conn},
        {6, "PauseConnection:6" + conn},
        {7, "PauseSession:7" + task},
        {8, "PauseSession:8" + task},
        {9, "PauseSession:9" + task},
        {10, "PauseSession:10" + task},
        {11, "RemoveSession:11" + task},
        {12, "IgnoreSessionError:12" + task},
        {13, "RecordConnectionError:13" + conn},
        {14, "PauseConnection:14" + conn},
        {15, "PauseSession:15" + task},
        {16, ""},
        {17, "RemoveSession:17" + task},
        {18, "RemoveSession:18" + task},
        {26, "RecordConnectionError:26" + conn},
        {30, ""},
        {31, "PauseSession:31" + task},
        {32, "PauseConnection:32" + conn + " CleanList:32" + conn},
        {36, ""},
        {-42, ""},
    };
    for (const Row& r : rows) QTest::newRow(qPrintable(QString("code %1").arg(r.code))) << r.code << r.want;
    for (int code : {19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 33, 34, 35}) {
      QTest::newRow(qPrintable(QString("code %1").arg(code))) << code << QString("PauseConnection:%1:cur").arg(code);
    }
  }
  void eachCodeRunsItsRecovery() {
    QFETCH(int, code);
    QFETCH(QString, want);
    RecordingHandler h;
    SessionInfo task;
    task.id = 9;
    QCOMPARE(h.HandleError(Server("cur", 70, 5000), task, code, nullptr), 0);
    QCOMPARE(h.calls.join(" "), want);
  }

  // The two conversion tables, whole, and their fallbacks.
  void codesConvertToTaskAndConnectionErrors() {
    const int task_errors[] = {-8,  -1, -13, -2, -7, -8, -8, -3, -14, -4, -5, -6, -8, -8, -8, -9, -8, -10, -11,
                               -8,  -8, -8,  -8, -8, -8, -8, -8, -8,  -8, -8, -12, -15, -8, -8, -8, -8, -8};
    const int connection_errors[] = {-13, -13, -13, -13, -13, -6, -9,  -13, -13, -13, -13, -13, -13,
                                     -1,  -4,  -13, -13, -13, -13, -7, -8,  -5,  -2,  -3,  -4,  -5,
                                     -1,  -6,  -7,  -8,  -13, -13, -13, -10, -11, -12, -13};
    for (int code = 0; code <= 36; ++code) {
      QCOMPARE(daemonErrToSessionErr(code), task_errors[code]);
      QCOMPARE(ToConnectionError(code), connection_errors[code]);
    }
    QCOMPARE(daemonErrToSessionErr(-1), -8);
    QCOMPARE(ToConnectionError(-1), -13);
  }

  // A changed package version (code 16 with the previous connection):
  // another BH id wins over every version, then the protocol check, then
  // the too-old builds, and only then the upgrade.
  void aServerVersionChangeIsJudgedInOrder_data() {
    QTest::addColumn<QString>("bh_id");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("want");
    QTest::newRow("another BH id, versions changed too") << "other" << 60 << 4000 << "PauseConnection:21:prev";
    QTest::newRow("protocol 69 is too old") << "same" << 69 << 5000 << "PauseConnection:22:prev";
    QTest::newRow("protocol 80 is too new") << "same" << 80 << 5000 << "PauseConnection:23:prev";
    QTest::newRow("build 4000 is too old") << "same" << 70 << 4000 << "PauseConnection:22:prev";
    QTest::newRow("build 4149 is too old") << "same" << 79 << 4149 << "PauseConnection:22:prev";
    QTest::newRow("build 3999 upgrades") << "same" << 70 << 3999 << "UpgradeConnection:4:3207>3999";
    QTest::newRow("build 4150 upgrades") << "same" << 79 << 4150 << "UpgradeConnection:4:3207>4150";
  }
  void aServerVersionChangeIsJudgedInOrder() {
    QFETCH(QString, bh_id);
    QFETCH(int, protocol);
    QFETCH(int, build);
    QFETCH(QString, want);
    RecordingHandler h;
    const ConnectionEntry previous = Server("same", 70, 3207);
    const ConnectionEntry current = Server(bh_id.toUtf8().constData(), protocol, build);
    QCOMPARE(h.HandleError(current, SessionInfo(), 16, &previous), 0);
    // The pause of a refused change names the connection as it was.
    want.replace(":prev", ":same");
    QCOMPARE(h.calls.join(" "), want);
  }

  // What a wipe may list: only a task's own, existing, absolute folder,
  // never the root, the home folder or one above it, links resolved.
  void onlyATasksOwnFolderIsListedForEmptying() {
    TempDir dir("error-handler-clean");
    const QString root = QString::fromStdString(dir.path(""));
    const QString home = root + "/home/user";
    QVERIFY(QDir().mkpath(home + "/docs"));
    QVERIFY(QDir().mkpath(root + "/data"));
    {
      QFile f(root + "/a-file");
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QCOMPARE(::symlink(home.toUtf8().constData(), (root + "/link-to-home").toUtf8().constData()), 0);
    QCOMPARE(::symlink("/", (root + "/link-to-root").toUtf8().constData()), 0);

    struct Row {
      const char* name;
      QString folder;
      QString want;  // empty: not listed
    };
    const QString real_root = QDir(root).canonicalPath();
    const Row rows[] = {
        {"a folder of the user's", home + "/docs", real_root + "/home/user/docs"},
        {"a trailing separator is dropped", home + "/docs/", real_root + "/home/user/docs"},
        {"a folder outside the home folder", root + "/data", real_root + "/data"},
        {"a reset task's empty folder", "", ""},
        {"a reset task's root", "/", ""},
        {"a relative folder", "docs", ""},
        {"the home folder", home, ""},
        {"a folder above the home folder", root + "/home", ""},
        {"a missing folder", root + "/gone", ""},
        {"a file", root + "/a-file", ""},
        {"a link to the home folder", root + "/link-to-home", ""},
        {"a link to the root", root + "/link-to-root", ""},
    };
    for (const Row& r : rows) {
      ustring got;
      const bool listed = PCClientErrorHandler::CleanableFolder(ustring(r.folder.toStdString()), home, &got);
      QVERIFY2(listed == !r.want.isEmpty(), r.name);
      if (listed) QCOMPARE(QString::fromStdString(got.str()), r.want);
    }
  }
};

LARKSPAN_QT_TEST(ErrorHandlerTest);
#include "error-handler_test.moc"
