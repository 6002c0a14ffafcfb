// Test helpers of the explorer's timeline: the process's time zone, a
// fixed clock, the zone oracle (ui-backup/explorer/testdata/
// timeline-oracle.py over Python's zoneinfo), a recorder of the requests
// the timeline sends through the hub, and answers shaped as the stand-in
// NAS shapes them. Used by the test's main thread only.
#pragma once

#include <time.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/time-line.h"
#include "ui-backup/global-connecter.h"

namespace timeline_testing {

constexpr int kCeilingMs = 60000;  // guards against a hang only

inline void SetZone(const QByteArray& zone) {
  qputenv("TZ", zone);
  tzset();
}

// A clock that always reads `seconds` since 1970.
inline TimeLine::Clock FixedClock(qint64 seconds) {
  return [seconds] { return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime); };
}

// What the oracle says of one query (see the script's opening comment).
struct OracleAnswer {
  qint64 selected = 0;
  qint64 rounded = 0;
  QVector<qint64> marks;
  QVector<bool> major;
  QStringList label;
  QStringList boundary;
  qint64 init_from = 0;
  qint64 init_to = 0;
  QVector<qint64> entries;
  QVector<int> counts;
  int outside = 0;
};

// Asks the oracle `queries` (JSON objects) under `zone`. False when python3
// with zoneinfo cannot answer.
inline bool AskOracle(const QByteArray& zone, const QJsonArray& queries, std::vector<OracleAnswer>* answers) {
  QProcess python;
  python.start("python3", {LARKSPAN_SOURCE_DIR "/ui-backup/explorer/testdata/timeline-oracle.py"});
  if (!python.waitForStarted(kCeilingMs)) return false;
  python.write(QJsonDocument(QJsonObject{{"zone", QString(zone)}, {"queries", queries}}).toJson());
  python.closeWriteChannel();
  if (!python.waitForFinished(kCeilingMs) || python.exitCode() != 0) return false;
  const QJsonArray all = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  answers->clear();
  for (const QJsonValue& v : all) {
    const QJsonObject o = v.toObject();
    OracleAnswer a;
    a.selected = o["selected"].toVariant().toLongLong();
    a.rounded = o["rounded"].toVariant().toLongLong();
    for (const QJsonValue& m : o["marks"].toArray()) a.marks.append(m.toVariant().toLongLong());
    for (const QJsonValue& m : o["major"].toArray()) a.major.append(m.toBool());
    for (const QJsonValue& m : o["label"].toArray()) a.label.append(m.toString());
    for (const QJsonValue& m : o["boundary"].toArray()) a.boundary.append(m.toString());
    a.init_from = o["init"].toArray()[0].toVariant().toLongLong();
    a.init_to = o["init"].toArray()[1].toVariant().toLongLong();
    for (const QJsonValue& m : o["entries"].toArray()) a.entries.append(m.toVariant().toLongLong());
    for (const QJsonValue& m : o["counts"].toArray()) a.counts.append(m.toInt());
    a.outside = o["outside"].toInt();
    answers->push_back(a);
  }
  return answers->size() == static_cast<size_t>(queries.size());
}

// One change at each of `moments`.
inline std::vector<Larkspan::NodeActivity> Activity(const QVector<qint64>& moments, int count = 1) {
  std::vector<Larkspan::NodeActivity> list;
  for (qint64 m : moments) {
    Larkspan::NodeActivity a;
    a.timestamp = static_cast<int32_t>(m);
    a.activity_count = count;
    list.push_back(a);
  }
  return list;
}

// A timeline answer: a calendar date's (rebuilt around `time`) or not.
inline ServerResponse Answer(const std::vector<Larkspan::NodeActivity>& activity, bool from_calendar = false,
                             const QDateTime& time = QDateTime()) {
  ServerResponse resp;
  resp.activity_list = activity;
  resp.from_calendar = from_calendar;
  resp.time = time;
  return resp;
}

// The requests the timeline sent through the hub, in order.
class Requests : public QObject {
 public:
  struct Request {
    QString kind;  // "init", "moment", "window", "scale", "error", "date"
    QDateTime time;
    quint64 from = 0;
    quint64 to = 0;
    quint32 interval = 0;
    bool reset_path = false;
    int error = 0;
  };

  Requests() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    using HubDateOnly = void (GlobalConnecter::*)(QDateTime);
    using HubDateWindow = void (GlobalConnecter::*)(QDateTime, uint64_t, uint64_t, uint32_t);
    connect(hub, &GlobalConnecter::sigInit, this, [this](uint64_t from, uint64_t to, uint32_t interval, bool reset) {
      list.push_back({"init", {}, from, to, interval, reset, 0});
    });
    connect(hub, static_cast<HubDateOnly>(&GlobalConnecter::sigRequestDateTimeChange), this,
            [this](QDateTime t) { list.push_back({"moment", t, 0, 0, 0, false, 0}); });
    connect(hub, static_cast<HubDateWindow>(&GlobalConnecter::sigRequestDateTimeChange), this,
            [this](QDateTime t, uint64_t from, uint64_t to, uint32_t interval) {
              list.push_back({"window", t, from, to, interval, false, 0});
            });
    connect(hub, &GlobalConnecter::sigRequestTimeScaleChange, this,
            [this](QDateTime t, uint64_t from, uint64_t to, uint32_t interval) {
              list.push_back({"scale", t, from, to, interval, false, 0});
            });
    connect(hub, &GlobalConnecter::sigRaiseError, this,
            [this](int code, QString) { list.push_back({"error", {}, 0, 0, 0, false, code}); });
    connect(hub, &GlobalConnecter::sigDateSelect, this,
            [this](QDateTime t) { list.push_back({"date", t, 0, 0, 0, false, 0}); });
  }

  QStringList Kinds() const {
    QStringList kinds;
    for (const Request& r : list) kinds << r.kind;
    return kinds;
  }
  void Clear() { list.clear(); }

  std::vector<Request> list;
};

// The seconds of every mark of `timeline`, in order.
inline QVector<qint64> MarkSeconds(const TimeLine& timeline) {
  QVector<qint64> seconds;
  for (const GraphicsEventItem* mark : timeline.marks()) seconds.append(mark->dateTime().toSecsSinceEpoch());
  return seconds;
}

// The index of the mark whose pixels hold the cursor, or -1.
inline int MarkUnderCursor(const TimeLine& timeline) {
  const qreal x = timeline.cursorX();
  int index = 0;
  for (const GraphicsEventItem* mark : timeline.marks()) {
    if (mark->x() <= x && x < mark->x() + timeline.markPitch()) return index;
    ++index;
  }
  return -1;
}

}  // namespace timeline_testing
