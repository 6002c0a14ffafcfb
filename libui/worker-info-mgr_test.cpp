// The notification queues' matching and return codes, and the transfers'
// bit rates on an injected clock.
#include "libui/worker-info-mgr.h"

#include <QtTest/QtTest>

#include "lib/testing/qt-test-main.h"

namespace {

FileNotifyEntry Entry(uint64_t task, const char* path, const char* opt = "") {
  FileNotifyEntry e;
  e.type = 0x11;
  e.session_id = task;
  e.path = path;
  e.opt = opt;
  return e;
}

// The queue every matching row starts from.
void FillSample(NotificationList* list) {
  list->append(Entry(1, "/a"));
  list->append(Entry(1, "/b", "/b2"));
  list->append(Entry(2, "/a"));
}

// The queue as "task:path:opt" words, oldest first, emptied by draining it
// the way the consumers do (size read once).
QString Drain(NotificationList* list) {
  QStringList words;
  const int n = list->size();
  for (int i = 0; i < n; ++i) {
    FileNotifyEntry e;
    if (list->takeFirst(&e) != 0) return "takeFirst failed";
    words << QString("%1:%2:%3").arg(e.session_id).arg(QString::fromStdString(e.path), QString::fromStdString(e.opt));
  }
  return words.join(' ');
}

WorkerInfo Worker(uint64_t task, const char* path, const char* action, uint64_t bytes, uint64_t total = 10000) {
  WorkerInfo w;
  w.session_id = task;
  w.file_name = path;
  w.action = action;
  w.trans_bytes = bytes;
  w.total_bytes = total;
  return w;
}

WorkerInfoMap MapOf(std::initializer_list<WorkerInfo> workers) {
  WorkerInfoMap m;
  for (const WorkerInfo& w : workers) m[{w.session_id, w.file_name}] = w;
  return m;
}

QStringList Repeat(int n, const char* word) {
  QStringList words;
  for (int i = 0; i < n; ++i) words << word;
  return words;
}

}  // namespace

class WorkerInfoMgrTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void notificationMatching_data() {
    QTest::addColumn<QString>("op");  // contains, remove or byPath
    QTest::addColumn<quint64>("task");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opt");
    QTest::addColumn<int>("want");
    QTest::addColumn<QString>("left");
    const QString all = "1:/a: 1:/b:/b2 2:/a:";
    QTest::newRow("contains: same task, path and opt") << "contains" << quint64{1} << "/a" << "" << 1 << all;
    QTest::newRow("contains: empty path matches any entry of the task") << "contains" << quint64{2} << "" << "x" << 1 << all;
    QTest::newRow("contains: other task") << "contains" << quint64{3} << "" << "" << 0 << all;
    QTest::newRow("contains: path without its opt") << "contains" << quint64{1} << "/b" << "" << 0 << all;
    QTest::newRow("contains: path case differs") << "contains" << quint64{1} << "/A" << "" << 0 << all;
    QTest::newRow("remove: the first match only") << "remove" << quint64{1} << "" << "" << 1 << "1:/b:/b2 2:/a:";
    QTest::newRow("remove: path and opt") << "remove" << quint64{1} << "/b" << "/b2" << 1 << "1:/a: 2:/a:";
    QTest::newRow("remove: no match answers 0") << "remove" << quint64{3} << "/a" << "" << 0 << all;
    QTest::newRow("byPath: empty path removes the whole task") << "byPath" << quint64{1} << "" << "" << 1 << "2:/a:";
    QTest::newRow("byPath: empty path of an unknown task answers 1") << "byPath" << quint64{9} << "" << "" << 1 << all;
    QTest::newRow("byPath: a path removes its entry") << "byPath" << quint64{2} << "/a" << "" << 1 << "1:/a: 1:/b:/b2";
    QTest::newRow("byPath: an entry with an opt stays") << "byPath" << quint64{1} << "/b" << "" << 0 << all;
  }
  void notificationMatching() {
    QFETCH(QString, op);
    QFETCH(quint64, task);
    QFETCH(QString, path);
    QFETCH(QString, opt);
    QFETCH(int, want);
    QFETCH(QString, left);
    NotificationList list;
    FillSample(&list);
    const FileNotifyEntry probe = Entry(task, path.toUtf8().constData(), opt.toUtf8().constData());
    int got = -7;
    if (op == "contains") got = list.contains(probe) ? 1 : 0;
    if (op == "remove") got = list.remove(probe);
    if (op == "byPath") got = list.removeByPath(task, probe.path);
    QCOMPARE(got, want);
    QCOMPARE(Drain(&list), left);
  }

  void emptyListAnswers() {
    NotificationList list;
    QCOMPARE(list.remove(Entry(1, "/a")), 1);
    QCOMPARE(list.removeByPath(1, "/a"), 1);
    QCOMPARE(list.removeByPath(1, ""), 1);
    QVERIFY(!list.contains(Entry(1, "")));
    FileNotifyEntry untouched = Entry(5, "/kept", "/opt");
    untouched.error_code = -3;
    QCOMPARE(list.takeFirst(&untouched), -1);
    QCOMPARE(untouched.session_id, uint64_t{5});
    QCOMPARE(untouched.path, std::string("/kept"));
    QCOMPARE(untouched.error_code, -3);
  }

  void drainLeavesLaterEntriesForTheNextRound() {
    NotificationList list;
    list.append(Entry(1, "/a"));
    const int n = list.size();
    list.append(Entry(1, "/late"));
    FileNotifyEntry e;
    for (int i = 0; i < n; ++i) QCOMPARE(list.takeFirst(&e), 0);
    QCOMPARE(e.path, std::string("/a"));
    QCOMPARE(list.size(), 1);
    list.clear();
    QCOMPARE(list.size(), 0);
  }

  void bitRate_data() {
    QTest::addColumn<QList<quint64>>("bytes");   // one status reply each
    QTest::addColumn<QList<qint64>>("times");    // clock of each reply
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QList<double>>("rates");
    QTest::newRow("the first two replies give 0")
        << QList<quint64>{1000, 3000, 6000} << QList<qint64>{1000, 2000, 3000}
        << QStringList{"uploading", "uploading", "uploading"} << QList<double>{0, 0, 3000};
    QTest::newRow("the rate spans at most six samples")
        << QList<quint64>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 17000}
        << QList<qint64>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}
        << Repeat(9, "uploading") << QList<double>{0, 0, 1000, 1000, 1000, 1000, 1000, 1000, 2800};
    QTest::newRow("a change of action restarts at 0")
        << QList<quint64>{1000, 3000, 6000, 9000, 12000} << QList<qint64>{1000, 2000, 3000, 4000, 5000}
        << QStringList{"uploading", "uploading", "downloading", "downloading", "downloading"}
        << QList<double>{0, 0, 0, 0, 3000};
    QTest::newRow("no growth gives 0") << QList<quint64>{5000, 5000, 5000} << QList<qint64>{0, 1000, 2000}
                                       << Repeat(3, "uploading") << QList<double>{0, 0, 0};
    QTest::newRow("replies at the same time give the delta")
        << QList<quint64>{1000, 2000, 2500} << QList<qint64>{7000, 7000, 7000} << Repeat(3, "uploading")
        << QList<double>{0, 0, 500};
  }
  void bitRate() {
    QFETCH(QList<quint64>, bytes);
    QFETCH(QList<qint64>, times);
    QFETCH(QStringList, actions);
    QFETCH(QList<double>, rates);
    int64_t now = 0;
    WorkerInfoManager mgr([&now] { return now; });
    for (int i = 0; i < bytes.size(); ++i) {
      now = times[i];
      mgr.update(MapOf({Worker(4, "/f", actions[i].toUtf8().constData(), bytes[i]), Worker(4, "/other", "uploading", 1)}));
      const WorkerInfoMap got = mgr.getWorkerInfoMap();
      QCOMPARE(got.size(), size_t{2});
      const WorkerInfo& w = got.at({4, "/f"});
      QVERIFY2(w.samples.size() <= WorkerInfoManager::kMaxSamples, qPrintable(QString::number(i)));
      QCOMPARE(w.update_time, uint64_t(now));
      QCOMPARE(w.bit_rate, rates[i]);
    }
  }

  void progressAndDroppedRecords() {
    int64_t now = 100;
    WorkerInfoManager mgr([&now] { return now; });
    mgr.update(MapOf({Worker(1, "/a", "uploading", 250, 1000), Worker(1, "/b", "uploading", 0, 1000),
                      Worker(2, "/z", "downloading", 10, 0)}));
    WorkerInfoMap got = mgr.getWorkerInfoMap();
    QCOMPARE(got.at({1, "/a"}).progress, 25.0);
    QCOMPARE(got.at({1, "/b"}).progress, 0.0);
    QCOMPARE(got.at({2, "/z"}).progress, 0.0);  // no size: no infinite percentage
    mgr.update(MapOf({Worker(1, "/b", "uploading", 10, 1000)}));
    QCOMPARE(mgr.count(), 1);
    mgr.update({});
    QCOMPARE(mgr.count(), 0);
    mgr.update(MapOf({Worker(1, "/b", "uploading", 10, 1000)}));
    mgr.clear();
    QCOMPARE(mgr.count(), 0);
  }

  void removeSessionWorkersErasesEveryRecordOfTheTask() {
    WorkerInfoManager mgr([] { return int64_t{0}; });
    mgr.update(MapOf({Worker(1, "/a", "uploading", 1), Worker(2, "/a", "uploading", 1), Worker(2, "/b", "uploading", 1),
                      Worker(2, "\xc3\xa9", "uploading", 1), Worker(3, "/a", "uploading", 1)}));
    mgr.removeSessionWorkers(2);
    const WorkerInfoMap got = mgr.getWorkerInfoMap();
    QCOMPARE(got.size(), size_t{2});
    QVERIFY(got.count({1, "/a"}) == 1);
    QVERIFY(got.count({3, "/a"}) == 1);
    mgr.removeSessionWorkers(9);
    QCOMPARE(mgr.count(), 2);
  }

  void statusCacheStartsAtZero() {
    SystemStatusCache cache;
    QCOMPARE(cache.getStatus(), 0);
    QCOMPARE(cache.getUnfinished(), 0);
    cache.setStatus(-26);
    cache.setUnfinished(12);
    QCOMPARE(cache.getStatus(), -26);
    QCOMPARE(cache.getUnfinished(), 12);
  }

  void accessorsAnswerTheSameListEachTime() {
    QCOMPARE(&FileNotificationCaches::getErrorFileList(), &FileNotificationCaches::getErrorFileList());
    QVERIFY(&FileNotificationCaches::getErrorFileList() != &FileNotificationCaches::getRecentFileList());
    QCOMPARE(&WorkerInfoManager::getInstance(), &WorkerInfoManager::getInstance());
  }
};

LARKSPAN_QT_TEST(WorkerInfoMgrTest);
#include "worker-info-mgr_test.moc"
