// The explorer's controller on its own thread, driven through the hub as
// the views drive it and watched through the hub as the views see it,
// against the stand-in NAS program over TLS; what it asked for is read
// back from the stand-in's request log: the query state each request
// leaves (pages, sort, filter, moments, windows), the tree walk of the
// current path, the zone offset at the epoch, one error per failure,
// hostile listings, the paths handed to restores and downloads, and
// listings at a moment between two versions.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest/QtTest>

#include <time.h>

#include <functional>
#include <memory>
#include <vector>

#include "gui-data/system-db.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "libui/ui-pause-cache.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/controller-thread-manager.h"
#include "ui-backup/explorer/controller.h"
#include "ui-backup/explorer/protocol/testing/nas-stand-in.h"
#include "ui-backup/global-connecter.h"

using explorer_testing::kCeilingMs;
using explorer_testing::NasStandIn;
using explorer_testing::Q;
using explorer_testing::ReadAll;
using explorer_testing::WriteAll;
using larkspan::testing::TempDir;

namespace {

// The id is written into entry_ before the task is registered, and the failure rows remove the
// connection by it. Both uses must name the same value, or the removal would leave the connection
// in place.
constexpr uint64_t kConnId = 1;
// Register() files the task's session under this id, and the "no_session" row removes it by the
// same id while the connection stays.
constexpr uint64_t kSessionId = 21;

// One reply as the views receive it from the hub.
struct Reply {
  // The tag says which of the fields below were filled in. The others keep their defaults, so a
  // test checks the kind before it reads a field.
  QString kind;  // "explorer", "timeline", "path", "subfolder", "filter", "reset_sort",
                 // "error", "versions", "restore", "download"
  ServerResponse resp;
  int code = 0;
  QString text;             // error: the message; restore and download: the location
  VersionDataList versions;
  VersionData version;      // download
  uint64_t id = 0;          // restore: the view id; download: the node id
  uint64_t time = 0;        // restore
  std::vector<Larkspan::Node> nodes;  // restore
};

// Listens on the hub in place of the views and files what arrives into one vector, in order of
// arrival across the different signals. That single order is what lets a test say that the
// listing's reply precedes the histogram's. The object is created on the main thread and is the
// context of its connections, so the handlers run there and the connections end when it is
// destroyed.
class Recorder : public QObject {
 public:
  Recorder() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // Builds one handler per listing signal that differs only in its tag. The tag is captured as a
    // bare pointer, which holds because the callers pass string literals, and these live as long
    // as the program.
    const auto response = [this](const char* kind) {
      return [this, kind](ServerResponse resp) {
        Reply r;
        r.kind = kind;
        r.resp = resp;
        replies.push_back(r);
      };
    };
    connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this, response("explorer"));
    connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForTimeLine, this, response("timeline"));
    connect(hub, &GlobalConnecter::sigResponsePathChange, this, response("path"));
    connect(hub, &GlobalConnecter::sigResponseSubfolderRequest, this, response("subfolder"));
    connect(hub, &GlobalConnecter::sigResponseFilterChange, this, response("filter"));
    connect(hub, &GlobalConnecter::sigResponseResetTableSortIndicator, this,
            [this] {
              Reply r;
              r.kind = "reset_sort";
              replies.push_back(r);
            });
    // Errors go into the same vector as the replies, so comparing the list of kinds also proves
    // that no error came along with a good reply.
    connect(hub, &GlobalConnecter::sigRaiseError, this, [this](int code, QString text) {
      Reply r;
      r.kind = "error";
      r.code = code;
      r.text = text;
      replies.push_back(r);
    });
    connect(hub, &GlobalConnecter::sigResponseBrowseVersionRequest, this, [this](VersionDataList list) {
      Reply r;
      r.kind = "versions";
      r.versions = list;
      replies.push_back(r);
    });
    // The hub has two signals of this name: the view's request, which carries only nodes, and the
    // completed one with view, location and time. The overload must be chosen here, and the
    // completed one is what the controller sends on to the queue.
    connect(hub, qOverload<uint64_t, QString, std::vector<Larkspan::Node>, uint64_t>(&GlobalConnecter::sigRequestRestore),
            this, [this](uint64_t view, QString location, std::vector<Larkspan::Node> nodes, uint64_t time) {
              Reply r;
              r.kind = "restore";
              r.id = view;
              r.text = location;
              r.nodes = nodes;
              r.time = time;
              replies.push_back(r);
            });
    // This is the completed download on its way to the queue. The view's own request is a
    // different signal, sigRequestDownload, so the recorder does not hear the tests' own
    // emissions.
    connect(hub, &GlobalConnecter::sigRequestDownloadVersion, this,
            [this](QString location, VersionData version, uint64_t node_id) {
              Reply r;
              r.kind = "download";
              r.text = location;
              r.version = version;
              r.id = node_id;
              replies.push_back(r);
            });
  }
  QStringList Kinds() const {
    QStringList out;
    for (const Reply& r : replies) out << r.kind;
    return out;
  }
  // The pointer leads into the vector and is valid until the next reply is recorded or the vector
  // is cleared. It is null when nothing of that kind arrived, which callers check before use.
  const Reply* First(const QString& kind) const {
    for (const Reply& r : replies) {
      if (r.kind == kind) return &r;
    }
    return nullptr;
  }
  std::vector<Reply> replies;
};

// One "list" request of the log.
struct Listing {
  QJsonObject members;
  QByteArray line;
  // A histogram travels as the same "list" action as a page of nodes and is told apart by this
  // flag. A request without the member yields an invalid variant, which converts to 0 and so reads
  // as false.
  bool activity() const { return members.value("list_activity").toVariant().toULongLong() != 0; }
  bool folders_only() const { return members.value("list_dir_only").toVariant().toULongLong() != 0; }
  bool by_path() const { return members.contains("path"); }
  QString path() const { return members.value("path").toString(); }
  // A missing member gives 0, the same as a member that is 0, so a comparison with 0 accepts
  // either. JSON numbers pass through a double, which is exact for whole numbers up to 2^53.
  quint64 Number(const char* key) const { return static_cast<quint64>(members.value(key).toDouble()); }
  // Offset, limit, sort and filter bounds sit one object deeper than the request's own members. If
  // that object is missing the result is 0, and for Text() an empty string.
  quint64 Criterion(const char* key) const {
    return static_cast<quint64>(members.value("search_criteria").toObject().value(key).toDouble());
  }
  QString Text(const char* key) const { return members.value("search_criteria").toObject().value(key).toString(); }
  // The zone offset, a signed 32-bit value that the log writes unsigned.
  int32_t ZoneOffset() const {
    // Works on the raw line, which is why Listing keeps it beside the parsed members. An offset of
    // -210 minutes is logged as 4294967086; cut to 32 bits and read as signed it is -210 again. If
    // the member is missing the capture is empty and the result is 0.
    const QRegularExpressionMatch m = QRegularExpression("\"activity_tz_offset\":\\s*(\\d+)").match(QString(line));
    return static_cast<int32_t>(static_cast<uint32_t>(m.captured(1).toULongLong()));
  }
};

// Reads the log as one JSON object per line, in the order of the requests. An empty last line or
// one that does not parse becomes an empty object, has no "list" action and drops out, as do
// uploads and version requests.
std::vector<Listing> Listings(const QString& log) {
  std::vector<Listing> out;
  for (const QByteArray& line : ReadAll(log).split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.value("action").toString() != "list") continue;
    out.push_back({o.value("members").toObject(), line});
  }
  return out;
}

// Copies the matching requests and keeps their order, so positions in the result can still be used
// to check what was asked first.
std::vector<Listing> Only(const std::vector<Listing>& all, const std::function<bool(const Listing&)>& keep) {
  std::vector<Listing> out;
  for (const Listing& l : all) {
    if (keep(l)) out.push_back(l);
  }
  return out;
}

// Order and duplicates are kept. Tests rely on both: for sort results, and for listings in which
// one name comes twice.
QStringList Names(const std::vector<Larkspan::Node>& nodes) {
  QStringList out;
  for (const Larkspan::Node& n : nodes) out << Q(n.name);
  return out;
}

// The log's numbers are read as unsigned, so moments are converted to match. The moments used here
// lie after 1970; an earlier one would wrap to a huge value.
uint64_t Seconds(const QDateTime& t) { return static_cast<uint64_t>(t.toSecsSinceEpoch()); }

// Changing the variable alone may leave the C library with the zone it has already read, hence
// tzset(). The zone belongs to the whole process, so the controller's thread sees the change as
// well.
void SetZone(const QByteArray& zone) {
  qputenv("TZ", zone);
  tzset();
}

}  // namespace

class ControllerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The order matters: the controller reads the task's root from the system database when it is
  // constructed, so the database and its stored path come first. The registry must hold the task
  // before the thread starts to serve requests.
  void initTestCase() {
    // UTC is the baseline of the whole run: with an offset of 0 the histogram's ends appear in the
    // log exactly as they were requested. The zone test returns to it after its request.
    SetZone("UTC");
    // The shell's registration (ClientManager makes it in the program).
    qRegisterMetaType<uint64_t>("uint64_t");
    // The expected error texts are looked up in this table by number, 75 and 240, so it has to be
    // filled before a failure is compared.
    UiStringTable::init();
    QVERIFY(SystemDB::initialize(ustring((Q(db_dir_.path()) + "/sys.sqlite").toStdString())) == 0);
    // The task's destination "home": its root inside the view is "/".
    QVERIFY(SystemDB::setBackupRemotePath(ustring("home")) == 0);
    QVERIFY(nas_.Start());
    entry_ = nas_.Entry();
    QVERIFY(!entry_.conn_info.session.empty());
    // Set before Register() passes the entry on, so that the connection can later be removed by
    // this id.
    entry_.conn_info.conn_id = kConnId;
    view_ = NasStandIn::HomeView(entry_);
    QVERIFY(view_ != 0);
    // The sizes are chosen for the filter and sort steps: alpha.txt has 5 bytes, bravo.bin 10 and
    // charlie.md 1. A lower bound of 2 drops charlie.md, and both bounds at 10 leave bravo.bin.
    // Changing a text here changes those results.
    QVERIFY(nas_.Upload(view_, "/D/Users/me/alpha.txt", "alpha"));
    QVERIFY(nas_.Upload(view_, "/D/Users/me/bravo.bin", QByteArray(10, 'b')));
    QVERIFY(nas_.Upload(view_, "/D/Users/me/charlie.md", "c"));
    QVERIFY(nas_.Upload(view_, "/D/Users/top.txt", "top"));
    d_ = NasStandIn::Find(entry_, view_, "/", "D");
    users_ = NasStandIn::Find(entry_, view_, "/D", "Users");
    me_ = NasStandIn::Find(entry_, view_, "/D/Users", "me");
    alpha_ = NasStandIn::Find(entry_, view_, "/D/Users/me", "alpha.txt");
    // Stops here if a lookup found nothing. An id of 0 means the root to the controller, so a
    // missed lookup would otherwise make later tests list the root instead of the folder they
    // name.
    QVERIFY(d_.node_id != 0 && users_.node_id != 0 && me_.node_id != 0 && alpha_.node_id != 0);

    registry_ = std::make_unique<BHManager>(&pause_cache_, [] { return int64_t{0}; });
    Register();
    manager_ = std::make_unique<ControllerThreadManager>(registry_.get());
    manager_->start();
  }

  void cleanupTestCase() {
    // Qt Test calls this even when initTestCase() failed half-way, so the manager may not exist
    // yet. The controller's thread is ended and its manager destroyed before the database that the
    // controller uses is closed.
    if (manager_) manager_->slotQuit();
    manager_.reset();
    SystemDB::deinitialize();
  }

  // Runs before each test function and again before each data row, so faults set by one row do not
  // reach the next. The query state inside the controller is not reset here.
  void init() {
    nas_.Faults("");
    recorder_ = std::make_unique<Recorder>();
    ClearLog();
  }
  // Destroying the recorder drops its hub connections. Without this, replies would still be
  // delivered to an object whose test is over.
  void cleanup() { recorder_.reset(); }

  // Each request of the views against what reached the server and what
  // came back, in one sequence: the query state carries from row to row.
  void requestsFollowEachAction() {
    // One hour ahead lies after every upload of the fixture, so a listing limited to versions up
    // to this moment still shows the files.
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    // One row of the sequence: the request to send, the exact kinds expected back in order, and a
    // closer look at the log and replies. The check may be null for a row that merely prepares the
    // state for the next one.
    struct Step {
      const char* name;
      std::function<void()> request;
      QStringList replies;
      std::function<void(const std::vector<Listing>&, const Recorder&)> check;
    };
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // The rows cannot be reordered or run alone. Each starts from the folder, page, sort, filter
    // and moment that the rows before it left in the controller.
    const std::vector<Step> steps = {
        {"paging before any path change lists the root by path from 100, 50 of them",
         [hub] { Q_EMIT hub->sigRequestPagingChange(100, 50); },
         {"filter"},
         [](const std::vector<Listing>& log, const Recorder&) {
           // A single request: paging lists the page and asks for neither the tree nor the
           // histogram.
           QCOMPARE(log.size(), size_t{1});
           // The stored destination is "home". Its first component is the shared folder and is
           // left out, which leaves "/" as the root inside the view.
           QCOMPARE(log[0].path(), QString("/"));
           QCOMPARE(log[0].Criterion("offset"), 100u);
           QCOMPARE(log[0].Criterion("limit"), 50u);
         }},
        {"a path change lists by node id from 0, 1000 of them, then the window's histogram",
         [hub, this] { Q_EMIT hub->sigRequestPathChange("D/Users/me", me_.node_id); },
         {"path", "timeline"},
         [this](const std::vector<Listing>& log, const Recorder& rec) {
           QCOMPARE(log.size(), size_t{2});
           QCOMPARE(log[0].Number("node_id"), me_.node_id);
           // The row before left offset 100 and limit 50. Seeing 0 and 1000 here shows that
           // entering a folder starts its listing over.
           QCOMPARE(log[0].Criterion("offset"), 0u);
           QCOMPARE(log[0].Criterion("limit"), 1000u);
           QVERIFY(log[1].activity());
           QCOMPARE(rec.replies[0].resp.node_id, me_.node_id);
           QCOMPARE(rec.replies[0].resp.path, QString("D/Users/me"));
           QCOMPARE(Names(rec.replies[0].resp.node_list), QStringList({"alpha.txt", "bravo.bin", "charlie.md"}));
           QCOMPARE(rec.replies[0].resp.total_count, 3);
         }},
        {"size mode 3 sends both bounds, an invalid first date no lower bound, type 1 files only",
         [hub] {
           FilterStatus f;
           f.second_date = QDate(2030, 1, 2);
           f.size_mode = 3;
           f.size = 10;
           f.file_type = 1;
           f.keyword = "b";
           Q_EMIT hub->sigRequestFilterChange(f);
         },
         {"filter"},
         [](const std::vector<Listing>& log, const Recorder& rec) {
           QCOMPARE(log.size(), size_t{1});
           QCOMPARE(log[0].Criterion("version_file_size_lower_bound"), 10u);
           QCOMPARE(log[0].Criterion("version_file_size_upper_bound"), 10u);
           QCOMPARE(log[0].Criterion("version_mtime_lower_bound"), 0u);
           // The upper bound is the midnight that opens the chosen day in local time. In the run's
           // UTC zone 2 January 2030 becomes 1893542400.
           QCOMPARE(log[0].Criterion("version_mtime_upper_bound"),
                    Seconds(QDateTime(QDate(2030, 1, 2), QTime(0, 0), Qt::LocalTime)));
           QCOMPARE(log[0].Text("file_type"), QString("file"));
           QCOMPARE(log[0].Text("keyword"), QString("b"));
           QCOMPARE(log[0].Criterion("limit"), 1000u);
           QCOMPARE(Names(rec.replies[0].resp.node_list), QStringList({"bravo.bin"}));
         }},
        {"size mode 1 only the lower bound, type 0 any",
         [hub] {
           FilterStatus f;
           f.size_mode = 1;
           f.size = 2;
           Q_EMIT hub->sigRequestFilterChange(f);
         },
         {"filter"},
         [](const std::vector<Listing>& log, const Recorder& rec) {
           QCOMPARE(log[0].Criterion("version_file_size_lower_bound"), 2u);
           QCOMPARE(log[0].Criterion("version_file_size_upper_bound"), 0u);
           QCOMPARE(log[0].Text("file_type"), QString("any"));
           // The new filter replaces the old one as a whole. The earlier keyword "b" would have
           // kept alpha.txt out, and its return shows that the keyword is gone. charlie.md, with 1
           // byte, falls below the bound of 2.
           QCOMPARE(Names(rec.replies[0].resp.node_list), QStringList({"alpha.txt", "bravo.bin"}));
         }},
        {"the filter cleared",
         [hub] { Q_EMIT hub->sigRequestFilterChange(FilterStatus()); },
         {"filter"},
         [](const std::vector<Listing>&, const Recorder& rec) { QCOMPARE(rec.replies[0].resp.total_count, 3); }},
        {"paging from 1", [hub] { Q_EMIT hub->sigRequestPagingChange(1, 50); }, {"filter"}, nullptr},
        {"a sort keeps the offset, by name downwards",
         [hub] { Q_EMIT hub->sigRequestSortTable("name", "desc"); },
         {"filter"},
         [](const std::vector<Listing>& log, const Recorder& rec) {
           QCOMPARE(log[0].Text("sort_by"), QString("name"));
           QCOMPARE(log[0].Text("sort_direction"), QString("desc"));
           QCOMPARE(log[0].Criterion("offset"), 1u);
           // Downwards the names run charlie.md, bravo.bin, alpha.txt. Offset 1 skips the first of
           // them, so two remain.
           QCOMPARE(Names(rec.replies[0].resp.node_list), QStringList({"bravo.bin", "alpha.txt"}));
         }},
        {"by size upwards",
         [hub] {
           // Goes back to offset 0 first, so that the sorted reply holds the three files. Two
           // requests give two replies, and the check reads the second.
           Q_EMIT hub->sigRequestPagingChange(0, 50);
           Q_EMIT hub->sigRequestSortTable("v_file_size", "asc");
         },
         {"filter", "filter"},
         [](const std::vector<Listing>&, const Recorder& rec) {
           QCOMPARE(Names(rec.replies[1].resp.node_list), QStringList({"charlie.md", "alpha.txt", "bravo.bin"}));
         }},
        {"a moment clears the sort, lists from 0, 1000 of them up to it, then the tree, then resets the indicator",
         [hub, later] { Q_EMIT hub->sigRequestDateTimeChange(later); },
         {"explorer", "reset_sort"},
         [later](const std::vector<Listing>& log, const Recorder& rec) {
           // The path is still "D/Users/me": the root and three components make four tree levels,
           // each with a request of its own.
           QCOMPARE(log.size(), size_t{5});  // the listing, then four tree levels
           QVERIFY(!log[0].folders_only());
           QCOMPARE(log[0].Text("sort_by"), QString());
           QCOMPARE(log[0].Text("sort_direction"), QString());
           QCOMPARE(log[0].Criterion("offset"), 0u);
           QCOMPARE(log[0].Criterion("limit"), 1000u);
           QCOMPARE(log[0].Criterion("version_ctime_upper_bound"), Seconds(later));
           for (size_t i = 1; i < log.size(); ++i) {
             QVERIFY(log[i].folders_only());
             QCOMPARE(log[i].Criterion("version_ctime_upper_bound"), Seconds(later));
             QCOMPARE(log[i].Criterion("limit"), 50u);
           }
           // The reply to a plain moment leaves its time unset, unlike the replies to a calendar
           // date or a time-scale change, which carry the moment back.
           QVERIFY(!rec.replies[0].resp.time.isValid());
           QCOMPARE(rec.replies[0].resp.tree_levels.size(), size_t{4});
         }},
        {"a calendar date asks the tree before the listing and gives two flagged replies with the same nodes",
         [hub, later] { Q_EMIT hub->sigDateSelect(later.addSecs(60)); },
         {"explorer", "timeline"},
         [later](const std::vector<Listing>& log, const Recorder& rec) {
           QCOMPARE(log.size(), size_t{6});  // four tree levels, the listing, the histogram
           // The opposite order to a plain moment change: here the four folder requests come first
           // and the page of nodes follows.
           for (size_t i = 0; i < 4; ++i) QVERIFY(log[i].folders_only());
           QVERIFY(!log[4].folders_only() && !log[4].activity());
           QCOMPARE(log[4].Criterion("limit"), 1000u);
           QVERIFY(log[5].activity());
           const ServerResponse& a = rec.replies[0].resp;
           const ServerResponse& b = rec.replies[1].resp;
           QVERIFY(a.from_calendar && b.from_calendar);
           QCOMPARE(a.time, later.addSecs(60));
           QCOMPARE(Names(a.node_list), Names(b.node_list));
           QCOMPARE(Names(a.node_list).size(), 3);
           QCOMPARE(a.tree_levels.size(), size_t{4});
           QCOMPARE(b.tree_levels.size(), a.tree_levels.size());
           // The two replies must agree level by level, since both come from the one set of
           // requests counted above.
           for (size_t i = 0; i < a.tree_levels.size(); ++i) {
             QCOMPARE(Names(b.tree_levels[i].node_list), Names(a.tree_levels[i].node_list));
             QCOMPARE(b.tree_levels[i].node_id, a.tree_levels[i].node_id);
           }
         }},
        {"a time-scale change: the explorer's reply, then the whole four-argument date change",
         [hub, later] { Q_EMIT hub->sigRequestTimeScaleChange(later, 1000000, 2000000, 600); },
         {"explorer", "timeline"},
         [later](const std::vector<Listing>& log, const Recorder& rec) {
           QCOMPARE(log.size(), size_t{6});  // the listing, four tree levels, the histogram
           QVERIFY(log[5].activity());
           // The ends arrive unchanged only because the run's zone is UTC. Elsewhere the zone's
           // offset is added to both, as the zone test shows.
           QCOMPARE(log[5].Number("activity_start_date"), 1000000u);
           QCOMPARE(log[5].Number("activity_end_date"), 2000000u);
           QCOMPARE(log[5].Number("activity_interval"), 600u);
           QCOMPARE(rec.replies[0].resp.tree_levels.size(), size_t{4});
           QCOMPARE(rec.replies[0].resp.time, later);
           QVERIFY(!rec.replies[0].resp.from_calendar);
           // The second reply brings the histogram alone. Nodes and tree were already delivered
           // with the first, and this request does not list them again.
           QVERIFY(rec.replies[1].resp.node_list.empty());
           QVERIFY(rec.replies[1].resp.tree_levels.empty());
           QCOMPARE(rec.replies[1].resp.time, later);
         }},
        {"interval 3600 at a moment, then a path change: the window runs 70 hours either side",
         [hub, later, this] {
           // The ends 5 and 6 serve this one histogram, while the interval of 3600 stays in the
           // query state. The path change that follows names no window, so the controller builds
           // one from the stored moment and interval.
           Q_EMIT hub->sigRequestDateTimeChange(later, 5, 6, 3600);
           Q_EMIT hub->sigRequestPathChange("D/Users", users_.node_id);
         },
         {"timeline", "path", "timeline"},
         [later, this](const std::vector<Listing>& log, const Recorder&) {
           QCOMPARE(log.size(), size_t{3});
           QVERIFY(log[0].activity());
           QCOMPARE(log[0].Number("activity_start_date"), 5u);
           QCOMPARE(log[0].Number("activity_end_date"), 6u);
           QCOMPARE(log[1].Number("node_id"), users_.node_id);
           QVERIFY(log[2].activity());
           QCOMPARE(log[2].Number("node_id"), users_.node_id);
           // 70 buckets of 3600 seconds are 252000 seconds before the moment, and the same after
           // it.
           QCOMPARE(log[2].Number("activity_start_date"), Seconds(later) - 70 * 3600);
           QCOMPARE(log[2].Number("activity_end_date"), Seconds(later) + 70 * 3600);
           QCOMPARE(log[2].Number("activity_interval"), 3600u);
         }},
        {"a folder of the table below the current path",
         [hub] { Q_EMIT hub->sigRequestPathChangeFromTable("me", 0); },
         {"path", "timeline"},
         [](const std::vector<Listing>&, const Recorder& rec) {
           // The previous row left the path at "D/Users", and the table sends just the folder's
           // name, so the controller joins the two. The node id sent is 0, which stands for the
           // root, so the check looks at the path and not at the nodes.
           QCOMPARE(rec.replies[0].resp.path, QString("D/Users/me"));
         }},
        {"initialize back to the root: tree, listing, then the histogram of its own window",
         [hub] { Q_EMIT hub->sigInit(7000, 8000, 100, true); },
         {"explorer", "timeline"},
         [](const std::vector<Listing>& log, const Recorder& rec) {
           // At the root the tree has a single level, hence one folder request, one listing and
           // one histogram.
           QCOMPARE(log.size(), size_t{3});
           QVERIFY(log[0].folders_only() && log[0].by_path());
           QVERIFY(log[1].by_path() && !log[1].folders_only());
           QCOMPARE(log[2].Number("activity_start_date"), 7000u);
           QCOMPARE(log[2].Number("activity_end_date"), 8000u);
           QCOMPARE(log[2].Number("activity_interval"), 100u);
           QCOMPARE(rec.replies[0].resp.path, QString());
           // Holds as long as "D" is the only entry at the root. The tests that create "many" and
           // "S" there come later in the class.
           QCOMPARE(Names(rec.replies[0].resp.node_list), QStringList({"D"}));
         }},
    };
    // The log and the replies are emptied before the request and read after Drain(), so a row sees
    // just what its own request caused.
    for (const Step& step : steps) {
      ClearLog();
      recorder_->replies.clear();
      step.request();
      Drain();
      // The full list of kinds is compared, so an extra reply, a missing one or an error fails the
      // row before its check indexes into the replies.
      QVERIFY2(recorder_->Kinds() == step.replies,
               qPrintable(QString("%1: %2").arg(step.name, recorder_->Kinds().join(","))));
      if (step.check) {
        step.check(Only(Listings(nas_.requestLog()), [](const Listing&) { return true; }), *recorder_);
        // A failed QCOMPARE inside the check returns from that lambda only. This test of the
        // failure flag ends the whole function and names the row, which is needed because later
        // rows build on its state.
        if (QTest::currentTestFailed()) QFAIL(step.name);
      }
    }
  }

  // The tree walk down the current path: one listing per level, the root
  // by path, none below the first missing component.
  void treeWalksDownThePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("listings");
    QTest::addColumn<QStringList>("found");  // per level: the node followed ("-" the root)
    QTest::addColumn<QList<int>>("listed");  // per level: how many sub-folders came
    // The root's listing leads to "D", D's to "Users" and Users' to "me". The last level has
    // nothing left to follow and keeps the id of "me", whose own listing has no sub-folders.
    QTest::newRow("three components that exist") << "D/Users/me" << 4 << QStringList({"D", "Users", "me", "me"})
                                                 << QList<int>({1, 1, 1, 0});
    // The root's listing finds "D", but D's listing has no "Nobody", so the walk stops asking
    // after two requests. The remaining levels are still present, empty, and keep D's id.
    QTest::newRow("a missing second component") << "D/Nobody/me" << 2 << QStringList({"D", "D", "D", "D"})
                                                << QList<int>({1, 1, 0, 0});
    QTest::newRow("the root alone") << "" << 1 << QStringList({"-"}) << QList<int>({1});
  }
  void treeWalksDownThePath() {
    QFETCH(QString, path);
    QFETCH(int, listings);
    QFETCH(QStringList, found);
    QFETCH(QList<int>, listed);
    // Translates the names of the data rows into ids known only at run time. "-" is the root,
    // which has id 0 in the tree.
    const QMap<QString, uint64_t> ids{{"-", 0}, {"D", d_.node_id}, {"Users", users_.node_id}, {"me", me_.node_id}};
    const ServerResponse resp = WalkTo(path);
    // The moment change also makes an ordinary listing, so the tree's requests are picked out by
    // their folders-only flag.
    const std::vector<Listing> log = Only(Listings(nas_.requestLog()), [](const Listing& l) { return l.folders_only(); });
    QCOMPARE(static_cast<int>(log.size()), listings);
    QVERIFY(log[0].by_path());
    QCOMPARE(log[0].path(), QString("/"));
    // Level i is asked by the id that level i - 1 found, so the index into the expected nodes lags
    // by one.
    for (int i = 1; i < listings; ++i) QCOMPARE(log[i].Number("node_id"), ids[found[i - 1]]);
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    // One level for the root and one per component, whether the component exists or not.
    // "D/Nobody/me" still gives four.
    QCOMPARE(static_cast<int>(resp.tree_levels.size()), parts.size() + 1);
    QString accumulated;
    for (int i = 0; i <= parts.size(); ++i) {
      const TreeStructureLevel& level = resp.tree_levels[i];
      QCOMPARE(level.node_id, ids[found[i]]);
      QCOMPARE(static_cast<int>(level.node_list.size()), listed[i]);
      QCOMPARE(level.name, i == 0 ? QString() : parts[i - 1]);
      QCOMPARE(level.path, accumulated);
      // The path grows without a leading slash: "" for the root, then "D", "D/Users" and
      // "D/Users/me".
      if (i < parts.size()) accumulated = i == 0 ? parts[0] : accumulated + "/" + parts[i];
    }
  }

  // Beyond the first page of 50 sub-folders a component is not found; of
  // two equal names the later one listed is followed.
  void treeWalkReadsOnePageAndFollowsTheLastMatch() {
    QVERIFY(nas_.Client(view_, {"mkdir", "/many"}));
    // Counts to 50 inclusive and so makes 51 folders, f00 to f50. The padding to two digits keeps
    // f50 last in name order, one past the page of 50.
    for (int i = 0; i <= 50; ++i) {
      uint64_t id = 0;
      QCOMPARE(ProBHUploadEmptyFolder(&id, entry_, view_, ustring(QString("/many/f%1").arg(i, 2, 10, QChar('0')).toStdString())),
               0);
    }
    const Larkspan::Node many = NasStandIn::Find(entry_, view_, "/", "many");
    ServerResponse resp = WalkTo("many/f50");
    QCOMPARE(resp.tree_levels.size(), size_t{3});
    QCOMPARE(resp.tree_levels[1].node_list.size(), size_t{50});
    // f50 is not among the 50 names that came, so the level stays on "many" itself and the level
    // below is left empty without a request.
    QCOMPARE(resp.tree_levels[1].node_id, many.node_id);
    QVERIFY(resp.tree_levels[2].node_list.empty());
    QCOMPARE(resp.tree_levels[2].node_id, many.node_id);

    // Every folder listed twice: a twin the server does not know, then
    // the folder itself.
    nas_.Faults("twin_folders=1\n");
    resp = WalkTo("D/Users");
    QCOMPARE(resp.tree_levels.size(), size_t{3});
    // The twin comes first in the listing. A walk that took the first match would hold an id the
    // server does not know, and its next request would fail, hence the check for errors at the
    // end.
    QCOMPARE(resp.tree_levels[0].node_id, d_.node_id);
    QCOMPARE(resp.tree_levels[1].node_id, users_.node_id);
    QCOMPARE(Names(resp.tree_levels[1].node_list), QStringList({"Users", "Users"}));
    QCOMPARE(recorder_->Kinds().count("error"), 0);
  }

  // The histogram's zone offset is the zone's at the epoch, in minutes,
  // and both ends move by it in seconds; Python's zoneinfo is the oracle.
  void zoneOffsetIsTheOneAtTheEpoch_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("minutes");
    QTest::newRow("Asia/Taipei") << QByteArray("Asia/Taipei") << 480;
    QTest::newRow("America/St_Johns") << QByteArray("America/St_Johns") << -210;
    // Singapore's clocks were 7.5 hours ahead in 1970 and are 8 ahead today, and London kept one
    // hour ahead all through that winter. These rows would fail if today's offset were used.
    QTest::newRow("Asia/Singapore") << QByteArray("Asia/Singapore") << 450;
    QTest::newRow("Europe/London") << QByteArray("Europe/London") << 60;
  }
  void zoneOffsetIsTheOneAtTheEpoch() {
    QFETCH(QByteArray, zone);
    QFETCH(int, minutes);
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, datetime, zoneinfo\n"
                             "z = zoneinfo.ZoneInfo(sys.argv[1])\n"
                             "print(int(datetime.datetime.fromtimestamp(0, z).utcoffset().total_seconds()))\n",
                             QString(zone)});
    QVERIFY(python.waitForFinished(kCeilingMs));
    LARKSPAN_QREQUIRE_PEER(python.exitCode() == 0, "python3 with zoneinfo and the zone database");
    const qint64 oracle_seconds = python.readAllStandardOutput().trimmed().toLongLong();
    // Checks the table against the zone database before it is used: for Singapore 27000 seconds
    // are 450 minutes. A mistake in the table is thus told apart from one in the controller.
    QCOMPARE(oracle_seconds / 60, qint64{minutes});

    // Must precede the request, because the controller works out the offset on its own thread
    // while it handles it. Drain() below then makes sure the request is finished before the zone
    // changes again.
    SetZone(zone);
    Q_EMIT GlobalConnecter::getInstance()->sigRequestDateTimeChange(QDateTime::currentDateTime(), 1000000, 1003600,
                                                                     600);
    Drain();
    // Restored before the first comparison. A failing QCOMPARE leaves the function at once and
    // would otherwise leave the following tests in a foreign zone.
    SetZone("UTC");
    QCOMPARE(recorder_->Kinds(), QStringList({"timeline"}));
    const std::vector<Listing> log = Listings(nas_.requestLog());
    QCOMPARE(log.size(), size_t{1});
    QCOMPARE(log[0].ZoneOffset(), minutes);
    // The offset goes out in minutes but moves the ends in seconds. For St. John's, 1000000
    // becomes 987400.
    QCOMPARE(static_cast<qint64>(log[0].Number("activity_start_date")), 1000000 + oracle_seconds);
    QCOMPARE(static_cast<qint64>(log[0].Number("activity_end_date")), 1003600 + oracle_seconds);
  }

  // Every failure reaches the views as one error and no reply.
  void eachFailureRaisesOneError_data() {
    QTest::addColumn<QString>("setup");     // "faults:TEXT", "no_connection", "no_session"
    QTest::addColumn<QString>("request");   // "page", "window", "versions", "unknown_node", "restore"
    QTest::addColumn<int>("code");          // 0: any negative code
    QTest::addColumn<int>("text");
    QTest::newRow("no connection registered") << "no_connection" << "page" << -1 << 240;
    QTest::newRow("a connection without sessions") << "no_session" << "page" << -1 << 240;
    QTest::newRow("no connection for a download") << "no_connection" << "download" << -1 << 240;
    QTest::newRow("a listing refused by the server") << "faults:error.list=0x3001" << "page" << 0 << 75;
    QTest::newRow("a histogram refused by the server") << "faults:error.list=0x3001" << "window" << 0 << 75;
    QTest::newRow("a listing cut short") << "faults:drop_after_bytes.list=12" << "page" << 0 << 75;
    QTest::newRow("a node id the server does not know") << "" << "unknown_node" << 0 << 75;
    QTest::newRow("versions refused: code 1") << "faults:error.list_version=0x5001" << "versions" << 1 << 75;
  }
  void eachFailureRaisesOneError() {
    QFETCH(QString, setup);
    QFETCH(QString, request);
    QFETCH(int, code);
    QFETCH(int, text);
    if (setup.startsWith("faults:")) nas_.Faults(setup.mid(7).toUtf8() + "\n");
    // The code the server call itself gives under the same fault.
    int direct = 0;
    std::vector<Larkspan::Node> nodes;
    std::vector<Larkspan::NodeActivity> activities;
    int32_t total = 0;
    // The same server call is made here directly, under the same fault, to learn its code. The
    // test can then demand that exact code from the controller without writing it down. Rows that
    // expect a fixed code ignore this result.
    if (request == "page") direct = ProBHGetNodeListBySessionWithFilter(&nodes, &total, entry_, view_, ustring("/"), {});
    if (request == "window") {
      direct = ProBHGetActivityListBySession(&activities, entry_, view_, ustring("/"), 100, 200, 10, 0);
    }
    if (request == "unknown_node") {
      direct = ProBHGetNodeListBySessionWithFilter(&nodes, &total, entry_, view_, uint64_t{987654321}, {});
    }
    // Emptied after the direct calls above, so the log holds the controller's requests alone. The
    // last check, that nothing reached the server, depends on it.
    ClearLog();
    std::vector<uint64_t> removed;
    // The task is removed while the controller is already running. This has an effect because the
    // controller asks the registry afresh for every request.
    if (setup == "no_connection") registry_->removeConnection(kConnId, &removed);
    if (setup == "no_session") registry_->removeSession(kSessionId);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    if (request == "page") Q_EMIT hub->sigRequestPagingChange(0, 50);
    if (request == "window") Q_EMIT hub->sigRequestDateTimeChange(QDateTime::currentDateTime(), 100, 200, 10);
    if (request == "versions") Q_EMIT hub->sigRequestBrowseVersion({alpha_});
    // The failed listing does not undo the change of folder, so the controller stays on the
    // unknown node. The next test therefore begins by entering a folder of its own.
    if (request == "unknown_node") Q_EMIT hub->sigRequestPathChange("D/ghost", 987654321);
    if (request == "download") Q_EMIT hub->sigRequestDownload("/tmp/x", {alpha_});
    Drain();
    // Put back before the comparisons, since a failing one returns early and would leave later
    // rows without a task. It also runs after rows that removed nothing.
    Register();
    // Exactly one entry: a failed step ends its request, so no listing, histogram or second error
    // may follow.
    QCOMPARE(recorder_->Kinds(), QStringList({"error"}));
    const Reply& r = recorder_->replies[0];
    if (code == 0) {
      QVERIFY2(direct < 0, qPrintable(QString::number(direct)));
      QCOMPARE(r.code, direct);
    } else {
      QCOMPARE(r.code, code);
    }
    QCOMPARE(r.text, UiStringTable::get(text));
    // Without a connection nothing reaches the server.
    if (code == -1) QVERIFY(Listings(nas_.requestLog()).empty());
  }

  // Hostile listings: names that would lead elsewhere travel as data, a
  // restore or the versions into such a folder are refused with one error,
  // and more nodes than a page come as they are.
  void hostileNamesNeverBecomeLocalPaths() {
    nas_.Faults("bad_paths.list=1\n");
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigRequestPathChange("", 0);
    Drain();
    QCOMPARE(recorder_->Kinds(), QStringList({"path", "timeline"}));
    QVERIFY(Names(recorder_->replies[0].resp.node_list).contains(".."));
    // A page of one that comes with four more nodes is read as it comes.
    recorder_->replies.clear();
    Q_EMIT hub->sigRequestPagingChange(0, 1);
    Drain();
    QCOMPARE(recorder_->Kinds(), QStringList({"filter"}));
    QCOMPARE(Names(recorder_->replies[0].resp.node_list), QStringList({"D", "..", "/etc/passwd", "a/b", ""}));
    recorder_->replies.clear();
    // The listing of this unknown id fails, but the path stays at "..". The two requests that
    // follow rely on that: neither can turn the path into a local folder, and each ends in an
    // error of its own.
    Q_EMIT hub->sigRequestPathChangeFromTable("..", 900001);
    Q_EMIT hub->sigRequestRestore(std::vector<Larkspan::Node>{me_});
    Q_EMIT hub->sigRequestBrowseVersion({alpha_});
    Drain();
    const QStringList kinds = recorder_->Kinds();
    QVERIFY2(!kinds.contains("restore") && !kinds.contains("versions"), qPrintable(kinds.join(",")));
    QCOMPARE(kinds.count("error"), 3);  // the unknown node, the restore, the versions
  }

  // What a restore and a download hand to the queue: the view, the local
  // location, the moment, and for a download the server path joined as
  // it stands ("//D/Users/..." below the root "/").
  void restoresAndDownloadsCarryThePaths() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // Back at the task's root, whatever a request before left.
    Q_EMIT hub->sigInit(0, 60, 60, true);
    Drain();
    // Drops the replies to the initialisation, so the errors and restores counted below belong to
    // this test's requests.
    recorder_->replies.clear();
    const QDateTime moment = QDateTime::currentDateTime().addSecs(120);
    Q_EMIT hub->sigRequestDateTimeChange(moment);
    Q_EMIT hub->sigRequestPathChange("", 0);
    Q_EMIT hub->sigRequestRestore(std::vector<Larkspan::Node>{d_});
    Q_EMIT hub->sigRequestPathChange("D/Users", users_.node_id);
    const Larkspan::Node top = NasStandIn::Find(entry_, view_, "/D/Users", "top.txt");
    QVERIFY(top.sync_id != 0);
    Q_EMIT hub->sigRequestRestore(std::vector<Larkspan::Node>{top, me_});
    Q_EMIT hub->sigRequestDownload("/home/ann/Downloads", {top});
    // An empty selection gives neither a reply nor an error, which is why one download is counted
    // below although two were requested.
    Q_EMIT hub->sigRequestDownload("/home/ann/Downloads", {});
    Drain();
    // The pointers lead into the recorder's vector. They stay valid because nothing more is
    // recorded between here and the end of the test.
    std::vector<const Reply*> restores;
    const Reply* download = nullptr;
    for (const Reply& r : recorder_->replies) {
      if (r.kind == "restore") restores.push_back(&r);
      if (r.kind == "download") download = &r;
    }
    QCOMPARE(recorder_->Kinds().count("error"), 0);
    QCOMPARE(recorder_->Kinds().count("download"), 1);
    QCOMPARE(restores.size(), size_t{2});
    // At the task's root the current path is empty and so is the local location. One folder down,
    // "D/Users" becomes "/D/Users", as the second restore shows.
    QCOMPARE(restores[0]->text, QString());
    QCOMPARE(restores[0]->id, view_);
    QCOMPARE(restores[0]->time, Seconds(moment));
    QCOMPARE(Names(restores[0]->nodes), QStringList({"D"}));
    QCOMPARE(restores[1]->text, QString("/D/Users"));
    QCOMPARE(Names(restores[1]->nodes), QStringList({"top.txt", "me"}));
    QVERIFY(download != nullptr);
    QCOMPARE(download->text, QString("/home/ann/Downloads"));
    QCOMPARE(download->id, top.node_id);
    QCOMPARE(Q(download->version.path.str()), QString("//D/Users/top.txt"));
    QCOMPARE(download->version.sync_id, top.sync_id);
    QCOMPARE(download->version.view_id, view_);
    QCOMPARE(download->version.size, top.file_size);  // what the listing announced
  }

  // A moment between a file's two versions lists the first one; a folder
  // made after the moment is neither listed nor in the tree; the versions
  // carry when they were stored and the client that stored them.
  // The name sort lists folders first, then files, each as a file manager
  // orders names in the user's language (case and accents by the
  // language, numbers by value), upwards and downwards; the stand-in's
  // byte order puts capitals and folders anywhere.
  void nameSortListsFoldersFirstInTheLanguagesOrder_data() {
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QStringList>("want");
    QTest::newRow("upwards") << "asc"
                             << QStringList{"Alpha", "zeta", "A.txt", "b.txt", "e.txt", "é.txt", "file2.txt",
                                            "file10.txt", "Z.txt"};
    // The direction turns the order inside each group but not the groups: the folders still come
    // before the files, so this is not the first list read backwards.
    QTest::newRow("downwards") << "desc"
                               << QStringList{"zeta", "Alpha", "Z.txt", "file10.txt", "file2.txt", "é.txt", "e.txt",
                                              "b.txt", "A.txt"};
  }
  void nameSortListsFoldersFirstInTheLanguagesOrder() {
    QFETCH(QString, direction);
    QFETCH(QStringList, want);
    // A default-constructed QLocale is a copy of the current default. The default belongs to the
    // whole process, and the sort on the controller's thread depends on it, so it is restored only
    // after Drain() has seen the request through.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The function runs once per row against the same NAS. On the second row these names already
    // exist, and the uploads and folder requests must succeed again.
    for (const char* name : {"b.txt", "Z.txt", "é.txt", "A.txt", "file10.txt", "e.txt", "file2.txt"}) {
      QVERIFY(nas_.Upload(view_, QString("/S/") + QString::fromUtf8(name), name));
    }
    QVERIFY(nas_.Client(view_, {"mkdir", "/S/zeta"}));
    QVERIFY(nas_.Client(view_, {"mkdir", "/S/Alpha"}));
    const Larkspan::Node folder = NasStandIn::Find(entry_, view_, "/", "S");
    QVERIFY(folder.node_id != 0);
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    // No moment is requested here, so the listing uses the one in the query state. The sort is
    // sent after the path change because it lists the folder that is current when it arrives.
    Q_EMIT hub->sigRequestPathChange("S", folder.node_id);
    Q_EMIT hub->sigRequestSortTable("name", direction);
    Drain();
    QLocale::setDefault(before);
    // The path change answers with a listing and a histogram first. The sorted listing is the last
    // reply, and the null case covers a run in which nothing arrived.
    const Reply* sorted = recorder_->replies.empty() ? nullptr : &recorder_->replies.back();
    QVERIFY(sorted != nullptr);
    QCOMPARE(Names(sorted->resp.node_list), want);
  }

  void listingsAtAMomentShowTheNasAsItWas() {
    TempDir local("controller-upload");
    const QString file = Q(local.path()) + "/story";
    // Each version stored in a session of its own client.
    const auto store = [&](const QByteArray& bytes, const QString& client) {
      // Overwrites the one local file and uploads it to the same place again, so the second call
      // adds a version to the same node. The client name is what the versions later report as the
      // computer.
      return WriteAll(file, bytes) &&
             nas_.Client(view_, {"--client", client, "upload", file, "/D/Users/me/story.txt"});
    };
    QVERIFY(store("first", "office-pc"));
    std::list<VersionData> versions;
    const Larkspan::Node story = NasStandIn::Find(entry_, view_, "/D/Users/me", "story.txt");
    QCOMPARE(ProBHGetListVersionBySessionAndNodeId(&versions, entry_, story.node_id, view_), 0);
    QCOMPARE(versions.size(), size_t{1});
    // Stored times are whole seconds. This one is used below as the moment, so it has to come from
    // the server's record and not from a clock reading around the upload.
    const uint32_t first_stored = versions.front().ctime;
    const uint64_t first_sync_id = versions.front().sync_id;
    QVERIFY(first_stored != 0);
    // The next version must be stored in a later second of the server's clock.
    QVERIFY(larkspan::testing::WaitFor(
        [&] { return QDateTime::currentSecsSinceEpoch() > static_cast<qint64>(first_stored); }, kCeilingMs));
    QVERIFY(store("second", "laptop"));
    // Made after the first version's second has passed, so the folder must be missing at that
    // moment and present at a later one.
    QVERIFY(nas_.Client(view_, {"mkdir", "/D/Users/me/later"}));

    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Q_EMIT hub->sigRequestPathChange("D/Users/me", me_.node_id);
    Q_EMIT hub->sigRequestBrowseVersion({story});
    // The moment equals the second in which the first version was stored, and the file is expected
    // in the listing. The upper bound therefore includes its own second.
    Q_EMIT hub->sigDateSelect(QDateTime::fromSecsSinceEpoch(first_stored));
    Drain();
    // Three requests give five replies: the path change two, the versions one, the calendar date
    // two. The fixed positions 2 and 3 used below follow from this order.
    QCOMPARE(recorder_->Kinds(), QStringList({"path", "timeline", "versions", "explorer", "timeline"}));
    const Reply* listed = &recorder_->replies[3];
    QVERIFY(!Names(listed->resp.node_list).contains("later"));
    bool found = false;
    for (const Larkspan::Node& n : listed->resp.node_list) {
      if (n.name == "story.txt") {
        found = true;
        // Both versions belong to one node with one name, so the sync id is what shows which of
        // them was listed.
        QCOMPARE(n.sync_id, first_sync_id);
      }
    }
    QVERIFY(found);
    QCOMPARE(listed->resp.tree_levels.size(), size_t{4});
    // Level 3 is "me" itself. At this moment its one later sub-folder does not exist yet, so the
    // level is there but empty.
    QVERIFY(Names(listed->resp.tree_levels[3].node_list).isEmpty());
    // Copied, not pointed to, because the vector is cleared before the list is checked at the end.
    const VersionDataList list = recorder_->replies[2].versions;
    // Now the folder is there.
    recorder_->replies.clear();
    Q_EMIT hub->sigRequestDateTimeChange(QDateTime::currentDateTime().addSecs(60));
    Drain();
    const Reply* now = recorder_->First("explorer");
    QVERIFY(now != nullptr);
    QVERIFY(Names(now->resp.node_list).contains("later"));
    QCOMPARE(Names(now->resp.tree_levels[3].node_list), QStringList({"later"}));

    // The versions carry the folder in its local form, made from the current path "D/Users/me",
    // and the file's name separately.
    QCOMPARE(list.location, QString("/D/Users/me"));
    QCOMPARE(list.name, QString("story.txt"));
    QCOMPARE(list.node_id, story.node_id);
    QCOMPARE(list.version_list.size(), 2);
    // The older version comes first, and the computer names below follow the same order.
    QCOMPARE(list.version_list[0].ctime, first_stored);
    QVERIFY(list.version_list[1].ctime > first_stored);
    QCOMPARE(Q(list.version_list[0].computer_name.str()), QString("office-pc"));
    QCOMPARE(Q(list.version_list[1].computer_name.str()), QString("laptop"));
  }

 private:
  // Shared by the first setup and by the failure rows, so the task returns with the same ids after
  // it was removed.
  void Register() { explorer_testing::RegisterTask(registry_.get(), entry_, kSessionId, view_); }
  // QVERIFY inside a helper returns from the helper alone. The test is marked as failed, but its
  // caller goes on; the same holds for Drain().
  void ClearLog() { QVERIFY(WriteAll(nas_.requestLog(), "")); }
  // Waits until the controller has handled every request sent so far and
  // the main thread has received what it relayed.
  void Drain() {
    // The empty call queues behind the requests already sent and blocks until it has run, so those
    // requests are finished by then. It has to come from another thread than the controller's,
    // since a blocking call into the own thread would wait for itself.
    QVERIFY(QMetaObject::invokeMethod(manager_->controller(), [] {}, Qt::BlockingQueuedConnection));
    // The controller's answers are queued into the main thread, which was blocked until now.
    // Without delivering them here the recorder would still be empty when the test reads it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // Enters `path` and moves to a moment: the tree of the explorer's reply.
  ServerResponse WalkTo(const QString& path) {
    // Id 0 is enough because the tree is found from the path's names, starting at the root.
    // Callers may thus pass paths that do not exist.
    Q_EMIT GlobalConnecter::getInstance()->sigRequestPathChange(path, 0);
    Drain();
    ClearLog();
    recorder_->replies.clear();
    // Moving to a moment is what makes the controller build the tree. A minute ahead covers the
    // folders created up to now.
    Q_EMIT GlobalConnecter::getInstance()->sigRequestDateTimeChange(QDateTime::currentDateTime().addSecs(60));
    Drain();
    const Reply* r = recorder_->First("explorer");
    // Without a reply the result is empty, so the caller's comparison of the number of levels
    // fails in an orderly way and no null pointer is followed.
    return r != nullptr ? r->resp : ServerResponse();
  }

  // Declared first and so destroyed last: the directory outlives the members below it.
  TempDir db_dir_{"controller-db"};
  NasStandIn nas_;
  ConnectionEntry entry_;
  uint64_t view_ = 0;
  Larkspan::Node d_, users_, me_, alpha_;
  // The registry is given this object's address, so the cache must be declared before it. Members
  // are destroyed in reverse order, which ends the manager before the registry and the registry
  // before the cache.
  UIPauseCache pause_cache_;
  std::unique_ptr<BHManager> registry_;
  std::unique_ptr<ControllerThreadManager> manager_;
  std::unique_ptr<Recorder> recorder_;
};

// The class uses Q_OBJECT inside a .cpp file, so its generated meta-object code has to be included
// after it, as the last line does.
LARKSPAN_QT_TEST(ControllerTest);
#include "controller_test.moc"
