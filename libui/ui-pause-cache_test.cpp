// UIPauseCache: the edge cases the registry's status folds rely on, as
// scripts of operations and reads, and many threads sharing one cache.
#include "libui/ui-pause-cache.h"

#include <QtTest/QtTest>

#include <thread>
#include <vector>

#include "lib/testing/qt-test-main.h"

namespace {

// Runs `script` on `cache`: ';'-separated steps of words.
//   reg C T | rm T | all W | ss T W | ssif T E W | cs C W | csif C E W
//   cp C B | cr C B | sp T B | sr T B | ap B | ar B   (reads, B is 0 or 1)
// Returns an empty text, or what the first failed read said.
QString RunScript(UIPauseCache* cache, const QString& script) {
  using S = UIPauseCache::State;
  for (const QString& raw : script.split(';', Qt::SkipEmptyParts)) {
    const QStringList w = raw.simplified().split(' ');
    auto n = [&](int i) { return w.value(i).toULongLong(); };
    auto st = [&](int i) { return static_cast<S>(w.value(i).toInt()); };
    const QString op = w.value(0);
    bool got = false;
    int want_at = -1;
    if (op == "reg") cache->registerSession(n(1), n(2));
    else if (op == "rm") cache->removeSession(n(1));
    else if (op == "all") cache->setAll(st(1));
    else if (op == "ss") cache->setSessionState(n(1), st(2));
    else if (op == "ssif") cache->setSessionStateIf(n(1), st(2), st(3));
    else if (op == "cs") cache->setConnectionState(n(1), st(2));
    else if (op == "csif") cache->setConnectionStateIf(n(1), st(2), st(3));
    else if (op == "cp") { got = cache->isConnectionPaused(n(1)); want_at = 2; }
    else if (op == "cr") { got = cache->isConnectionResumed(n(1)); want_at = 2; }
    else if (op == "sp") { got = cache->isSessionPaused(n(1)); want_at = 2; }
    else if (op == "sr") { got = cache->isSessionResumed(n(1)); want_at = 2; }
    else if (op == "ap") { got = cache->isAllConnectionsPaused(); want_at = 1; }
    else if (op == "ar") { got = cache->isAllConnectionsResumed(); want_at = 1; }
    else return "unknown step: " + raw;
    if (want_at >= 0 && got != (w.value(want_at) == "1")) return "step '" + raw.simplified() + "' answered " + QString::number(got);
  }
  return {};
}

}  // namespace

class UiPauseCacheTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void edgeCases_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("an unknown connection reads as paused, then is known") << "cp 7 1; cs 7 1; cr 7 1; cp 7 0";
    QTest::newRow("an unknown connection is not set before it is read") << "cs 7 1; cr 7 0";
    QTest::newRow("an unknown task reads as paused") << "sp 9 1; sr 9 0";
    QTest::newRow("setting an unknown task changes nothing") << "ss 9 1; reg 1 10; sr 9 0; ar 0";
    QTest::newRow("a registered task and its connection wish nothing") << "reg 1 10; cp 1 0; cr 1 0; sp 10 0; sr 10 0";
    QTest::newRow("setting a registered task sets only the task") << "reg 1 10; ss 10 1; sr 10 1; cr 1 0; cp 1 0";
    QTest::newRow("a connection pause reaches its two tasks") << "reg 1 10; reg 1 11; reg 2 20; cs 1 0; cp 1 1; sp 10 1; sp 11 1; sp 20 0";
    QTest::newRow("clearing a connection leaves its tasks") << "reg 1 10; reg 1 11; cs 1 0; cs 1 2; cp 1 0; sp 10 1; sp 11 1";
    QTest::newRow("a conditional clear of another wish changes nothing") << "reg 1 10; cs 1 1; csif 1 0 2; cr 1 1; sr 10 1";
    QTest::newRow("a conditional clear of the same wish clears it") << "reg 1 10; cs 1 0; csif 1 0 2; cp 1 0; sp 10 1";
    QTest::newRow("a conditional task set of another wish changes nothing") << "reg 1 10; ss 10 0; ssif 10 1 2; sp 10 1";
    QTest::newRow("a conditional task set of the same wish sets it") << "reg 1 10; ss 10 0; ssif 10 0 1; sr 10 1";
    QTest::newRow("resume of everything reaches connection and task") << "reg 1 10; all 1; cr 1 1; sr 10 1; ar 1";
    QTest::newRow("a removed task is not brought back by everything") << "reg 1 10; reg 1 11; rm 11; all 1; sr 10 1; sp 11 1";
    QTest::newRow("a removed task's connection keeps its wish") << "reg 1 10; cs 1 0; rm 10; cp 1 1";
    QTest::newRow("registering another task resets the connection") << "reg 1 10; cs 1 0; rm 10; reg 1 11; cp 1 0; cr 1 0";
    QTest::newRow("with no connection both whole reads are true") << "ap 1; ar 1";
    QTest::newRow("whole reads insert nothing") << "ap 1; ar 1; ap 1";
    QTest::newRow("one paused and one resumed connection") << "reg 1 10; reg 2 20; all 0; cs 2 1; ap 0; ar 0";
    QTest::newRow("a task read before registration links to connection 0")
        << "sp 5 1; ap 1; ss 5 1; sr 5 1; ap 1; cp 0 1";
    QTest::newRow("connection 0 is made known only by the task set") << "sp 5 1; cs 0 1; cr 0 0; ss 5 1; cs 0 1; cr 0 1; sr 5 1";
  }
  void edgeCases() {
    QFETCH(QString, script);
    UIPauseCache cache;
    QCOMPARE(RunScript(&cache, script), QString());
  }

  // The walk reads what the single reads read, absent ids inserted as
  // they insert them.
  void wishesInOneWalkMatchTheSingleReads() {
    UIPauseCache walked;
    UIPauseCache single;
    for (UIPauseCache* c : {&walked, &single}) {
      c->registerSession(1, 10);
      c->registerSession(1, 20);
      c->registerSession(2, 30);
      c->setSessionState(20, UIPauseCache::kResumeWished);
      c->setSessionState(30, UIPauseCache::kPauseWished);
    }
    const std::vector<uint64_t> ids = {5, 10, 20, 25, 30, 40};
    std::vector<UIPauseCache::State> got = {UIPauseCache::kResumeWished};
    walked.sessionWishes(ids, &got);
    QCOMPARE(got.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) QCOMPARE(got[i], single.sessionWish(ids[i]));
    QCOMPARE(got[1], UIPauseCache::kNothingWished);
    QCOMPARE(got[2], UIPauseCache::kResumeWished);
    QCOMPARE(got[0], UIPauseCache::kPauseWished);
    // The absent ids are held now, as after a single read.
    QVERIFY(walked.isSessionPaused(25));
    walked.setSessionState(40, UIPauseCache::kResumeWished);
    QVERIFY(walked.isSessionResumed(40));
    walked.sessionWishes({}, &got);
    QVERIFY(got.empty());
  }

  // Eight threads register, set and read wishes on one cache; each ends by
  // registering its own tasks again, which leaves them wishing nothing. Run
  // under a LARKSPAN_TSAN build, this is the race check.
  void manyThreadsShareOneCache() {
    UIPauseCache cache;
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&cache, t] {
        const uint64_t conn = 100 + t % 3;
        for (int i = 0; i < kRounds; ++i) {
          const uint64_t task = 1000 * (t + 1) + i % 16;
          cache.registerSession(conn, task);
          cache.setConnectionState(conn, static_cast<UIPauseCache::State>(i % 3));
          cache.setSessionStateIf(task, UIPauseCache::kPauseWished, UIPauseCache::kNothingWished);
          if (i % 7 == 0) cache.setAll(UIPauseCache::kResumeWished);
          (void)cache.isSessionPaused(task);
          (void)cache.isConnectionResumed(conn);
          (void)cache.isAllConnectionsPaused();
          if (i % 5 == 0) cache.removeSession(task);
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      for (int k = 0; k < 16; ++k) cache.registerSession(100 + t % 3, 1000 * (t + 1) + k);
    }
    for (int t = 0; t < kThreads; ++t) {
      for (int k = 0; k < 16; ++k) {
        const uint64_t task = 1000 * (t + 1) + k;
        QVERIFY2(!cache.isSessionPaused(task) && !cache.isSessionResumed(task), qPrintable(QString::number(task)));
      }
    }
    QVERIFY(!cache.isConnectionPaused(100));
    QVERIFY(!cache.isAllConnectionsResumed());
  }
};

LARKSPAN_QT_TEST(UiPauseCacheTest);
#include "ui-pause-cache_test.moc"
