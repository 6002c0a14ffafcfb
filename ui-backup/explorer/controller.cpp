/*
 * Turns the explorer's requests into server queries and sends the results back, with the hub's
 * signals as both entrance and exit. The handlers share one state: folder, node id, moment, bucket
 * width and filter. Those that change it do so before they query, so it stays changed when a query
 * fails, and later queries build on it. The list and activity queries raise their own error to the
 * user and return nonzero, after which the handler logs and stops. Where a handler serves both
 * views, the explorer's reply goes out before the timeline's activity is asked for.
 */
#include "ui-backup/explorer/controller.h"

#include <QCollator>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <list>

#include "gui-data/session-info.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/platform/local-roots.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr char kLog[] = "default_component";
constexpr int kTextLoadFailed = 240;  // msg_fail_load_session
constexpr int kTextNetwork = 75;      // err_network
// Listings of a path change, a moment and a calendar date; the filter's
// default (50) holds before the first of them.
constexpr uint64_t kFolderPageLimit = 1000;
// The timeline's window: this many buckets either side of the moment.
constexpr int64_t kWindowBuckets = 70;
constexpr char kLogTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// A moment as whole seconds since 1970, unsigned 32-bit widened (the
// protocol's moments are 32-bit); a null moment is 0.
uint64_t Seconds(const QDateTime& t) {
  if (!t.isValid()) return 0;
  return static_cast<uint64_t>(static_cast<uint32_t>(t.toSecsSinceEpoch()));
}

QByteArray LogTime(const QDateTime& t) { return t.toLocalTime().toString(kLogTimeFormat).toUtf8(); }
QByteArray LogTime(uint64_t seconds) {
  return LogTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds)));
}

// Seconds of local midnight at the start of `date`; 0 for an invalid date.
uint64_t MidnightSeconds(const QDate& date) {
  if (!date.isValid()) return 0;
  return Seconds(QDateTime(date, QTime(0, 0), Qt::LocalTime));
}

QStringList Components(const QString& path) { return path.split('/', Qt::SkipEmptyParts); }

}  // namespace

Controller::Controller(BHManager* registry)
    : QObject(nullptr), registry_(registry != nullptr ? registry : &BHManager::getInstance()) {
  readRootPath();
  time_ = QDateTime::currentDateTime();
  // Has to come before the first signal crosses threads, since a queued call needs its argument
  // types known to copy them.
  registerQueuedTypes();

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  using DateOnly = void (Controller::*)(QDateTime);
  using DateWindow = void (Controller::*)(QDateTime, uint64_t, uint64_t, uint32_t);
  // Qt picks direct or queued delivery when a signal is emitted, by the receiver's thread at that
  // time, so these connections still hold after the object is moved to another thread.
  connect(hub, &GlobalConnecter::sigInit, this, &Controller::slotHandleInitialize);
  connect(hub, &GlobalConnecter::sigRequestPathChange, this, &Controller::slotHandlePathChange);
  connect(hub, &GlobalConnecter::sigRequestPathChangeFromTable, this, &Controller::slotHandlePathChangeFromTable);
  connect(hub, &GlobalConnecter::sigRequestSubfolderList, this, &Controller::slotHandleSubfolderListRequest);
  connect(hub, &GlobalConnecter::sigRequestPagingChange, this, &Controller::slotHandlePagingChange);
  connect(hub, &GlobalConnecter::sigRequestSortTable, this, &Controller::slotHandleSortTableRequest);
  connect(hub, &GlobalConnecter::sigRequestFilterChange, this, &Controller::slotHandleFilterChange);
  connect(hub, &GlobalConnecter::sigRequestShowRemovedNode, this, &Controller::slotHandleShowRemovedRequest);
  connect(hub, qOverload<QDateTime>(&GlobalConnecter::sigRequestDateTimeChange), this,
          static_cast<DateOnly>(&Controller::slotHandleDateTimeChange));
  connect(hub, qOverload<QDateTime, uint64_t, uint64_t, uint32_t>(&GlobalConnecter::sigRequestDateTimeChange), this,
          static_cast<DateWindow>(&Controller::slotHandleDateTimeChange));
  connect(hub, &GlobalConnecter::sigRequestTimeScaleChange, this, &Controller::slotHandleTimeScaleChange);
  connect(hub, &GlobalConnecter::sigDateSelect, this, &Controller::slotHandleDatTimeChangeFromCalendar);
  connect(hub, &GlobalConnecter::sigRequestBrowseVersion, this, &Controller::slotHandleBrowseVersionRequest);
  // The hub has two signals of this name: the one with nodes alone comes in here, the one with
  // view, folder and moment goes out through sigResponseRestore, so the answer does not come back
  // as a request.
  connect(hub, qOverload<std::vector<Larkspan::Node>>(&GlobalConnecter::sigRequestRestore), this,
          &Controller::slotHandlePrepareRestore);
  connect(hub, &GlobalConnecter::sigRequestDownload, this, &Controller::slotHandlePrepareDownload);

  connect(this, &Controller::sigRaiseError, hub, &GlobalConnecter::sigRaiseError);
  connect(this, &Controller::sigResponseRestore, hub,
          qOverload<uint64_t, QString, std::vector<Larkspan::Node>, uint64_t>(&GlobalConnecter::sigRequestRestore));
  connect(this, &Controller::sigResponseDownload, hub, &GlobalConnecter::sigRequestDownloadVersion);
  connect(this, &Controller::sigResponseBrowseVersionRequest, hub, &GlobalConnecter::sigResponseBrowseVersionRequest);
  connect(this, &Controller::sigResponseDateTimeChangeForTimeLine, hub,
          &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
  connect(this, &Controller::sigResponseDateTimeChangeForExplorer, hub,
          &GlobalConnecter::sigResponseDateTimeChangeForExplorer);
  connect(this, &Controller::sigResponsePathChange, hub, &GlobalConnecter::sigResponsePathChange);
  connect(this, &Controller::sigResponseSubfolderList, hub, &GlobalConnecter::sigResponseSubfolderRequest);
  connect(this, &Controller::sigResponseFilterChange, hub, &GlobalConnecter::sigResponseFilterChange);
  connect(this, &Controller::sigResponseResetTableSortIndicator, hub,
          &GlobalConnecter::sigResponseResetTableSortIndicator);
}

Controller::~Controller() = default;

void Controller::registerQueuedTypes() {
  qRegisterMetaType<ServerResponse>("ServerResponse");
  qRegisterMetaType<VersionDataList>("VersionDataList");
  qRegisterMetaType<VersionData>("VersionData");
  qRegisterMetaType<FilterStatus>("FilterStatus");
  qRegisterMetaType<std::vector<Larkspan::Node>>("std::vector<Larkspan::Node>");
  qRegisterMetaType<quint32>("uint32_t");
}

// ---- paths and moments ----

QString Controller::toRootPath(const QString& remote_path) {
  // Drops the first component: "/task/a/b" becomes "/a/b". A path of one component, or none, gives
  // "/".
  QStringList parts = Components(remote_path);
  if (!parts.isEmpty()) parts.removeFirst();
  return "/" + parts.join('/');
}

// False means that the path is refused; local is then empty, and the callers stop with an error
// instead of using it.
bool Controller::toLocalPath(const QString& path, QString* local) {
  local->clear();
  std::string mapped;
  if (!platform::LocalFolderOfServerPath(path.toUtf8().toStdString(), &mapped)) return false;
  *local = QString::fromUtf8(mapped.c_str());
  return true;
}

int64_t Controller::epochZoneOffsetSeconds() {
  // The wall-clock reading of the epoch here, read back as if it were UTC.
  const QDateTime here = QDateTime::fromSecsSinceEpoch(0, Qt::LocalTime);
  // At UTC+8 the epoch reads 08:00, which gives 28800; at UTC-5 it reads 19:00 on the day before,
  // which gives -18000. The offset is the one in force at the epoch, whatever moment is being
  // shown.
  return QDateTime(here.date(), here.time(), Qt::UTC).toSecsSinceEpoch();
}

// Caches the stored path in the form the queries for node id 0 take; a later change of the stored
// path shows only after the next call.
void Controller::readRootPath() {
  ustring stored;
  (void)SystemDB::getBackupRemotePath(&stored);
  root_path_ = ustring(toRootPath(QString::fromUtf8(stored.c_str_utf8())).toUtf8().toStdString());
}

// With hourly buckets, interval_ 3600, the start lies 252000 seconds, or 70 hours, before time_.
// Both ends read time_ and interval_, so a handler has to store new values before it asks for the
// window.
uint64_t Controller::windowStart() const {
  return Seconds(time_.addSecs(-kWindowBuckets * static_cast<int64_t>(interval_)));
}

uint64_t Controller::windowEnd() const {
  return Seconds(time_.addSecs(kWindowBuckets * static_cast<int64_t>(interval_)));
}

// ---- server requests ----

int Controller::chooseConnection(ConnectionEntry* entry, uint64_t* view_id, bool for_download) {
  // Takes the first connection and the first session on it. Both outputs are written only on
  // success; each failure has already been logged and shown to the user, so callers just return.
  QList<ConnectionEntry> entries;
  registry_->getConnectionEntryList(&entries);
  if (entries.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "ConnectionEntry is not ready yet.\n");
    Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed));
    return -1;
  }
  const uint64_t conn_id = entries.front().conn_info.conn_id;
  QList<SessionInfo> sessions;
  if (registry_->getSessionListByConnection(conn_id, &sessions) < 0) {
    if (for_download) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to get session list by conn_id %llu\n", static_cast<unsigned long long>(conn_id));
    } else {
      LK_LOG(Logger::L_ERR, kLog, "Failed to ge session list by conn_id %llu\n", static_cast<unsigned long long>(conn_id));
    }
    Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed));
    return -1;
  }
  // A connection without tasks has no view to show.
  if (sessions.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "No session is registered on conn_id %llu\n",
           static_cast<unsigned long long>(conn_id));
    Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed));
    return -1;
  }
  *entry = entries.front();
  *view_id = sessions.front().view_id;
  return 0;
}

namespace {

// The page as a file manager sorts it by name: folders first, then files,
// each by the user's locale's collation (accents and case as the language
// orders them, numbers by their value), downwards when asked; the server's
// own name order is by bytes and mixes the two.
void SortByName(std::vector<Larkspan::Node>* nodes, bool descending) {
  QCollator collator{QLocale()};
  collator.setNumericMode(true);
  std::stable_sort(nodes->begin(), nodes->end(), [&](const Larkspan::Node& a, const Larkspan::Node& b) {
    // Decided before the direction is looked at, so folders stay on top in a descending list too.
    if (a.is_dir != b.is_dir) return a.is_dir;
    const int order = collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name));
    // Equal names must give false both ways, as a sort's comparison has to; the stable sort then
    // leaves them in the server's order.
    return descending ? order > 0 : order < 0;
  });
}

}  // namespace

// Fills one page of a folder's entries. Node id 0 means the backup root, which is asked for by
// path instead of by id. With folders_only just the moment and the removed flag are taken from the
// current filter, so the table's keyword, size limits and paging do not affect the tree. Returns
// 0, or a nonzero code after the error has been raised.
int Controller::requestNodeList(std::vector<Larkspan::Node>* nodes, int32_t* total_count, uint64_t node_id,
                                bool folders_only) {
  Larkspan::SearchNodeFilter filter;
  if (folders_only) {
    filter.file_type = "folder";
    filter.list_removed = filter_.list_removed;
    filter.version_ctime_upper_bound = filter_.version_ctime_upper_bound;
  } else {
    filter = filter_;
  }
  ConnectionEntry entry;
  uint64_t view_id = 0;
  if (chooseConnection(&entry, &view_id) != 0) return -1;
  const int r = node_id != 0
                    ? ProBHGetNodeListBySessionWithFilter(nodes, total_count, entry, view_id, node_id, filter)
                    : ProBHGetNodeListBySessionWithFilter(nodes, total_count, entry, view_id, root_path_, filter);
  if (r < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get nod list for remote path %s with error code %d and view_id %llu\n",
           root_path_.c_str_utf8(), r, static_cast<unsigned long long>(view_id));
    Q_EMIT sigRaiseError(r, UiStringTable::get(kTextNetwork));
    return r;
  }
  // Sorts just the page received: which entries belong to it was settled by the server, and
  // total_count is left alone.
  if (filter.sort_by == "name") SortByName(nodes, filter.sort_direction == "desc");
  return 0;
}

// Asks for the activity of node_id_, or of the root path while it is 0, between two moments in
// buckets of interval_ seconds. Both members have to be set before the call.
int Controller::requestActivityList(std::vector<Larkspan::NodeActivity>* activities, uint64_t from, uint64_t to) {
  const int64_t offset = epochZoneOffsetSeconds();
  const int32_t offset_minutes = static_cast<int32_t>(offset / 60);
  ConnectionEntry entry;
  uint64_t view_id = 0;
  if (chooseConnection(&entry, &view_id) != 0) return -1;
  // The moments are moved to the local clock: at UTC+8 a start of 100000 goes out as 128800, with
  // 480 offset minutes. A negative offset works through unsigned wrap-around: at UTC-5, 100000
  // becomes 82000.
  const uint64_t start = from + static_cast<uint64_t>(offset);
  const uint64_t end = to + static_cast<uint64_t>(offset);
  if (node_id_ != 0) {
    const int r =
        ProBHGetActivityListBySession(activities, entry, view_id, node_id_, start, end, interval_, offset_minutes);
    if (r < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to get activity list for node_id %llu with error code %d and view_id %llu\n",
             static_cast<unsigned long long>(node_id_), r, static_cast<unsigned long long>(view_id));
      Q_EMIT sigRaiseError(r, UiStringTable::get(kTextNetwork));
      return r;
    }
    return 0;
  }
  const int r =
      ProBHGetActivityListBySession(activities, entry, view_id, root_path_, start, end, interval_, offset_minutes);
  if (r < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get activity list for remote path %s with error code %d and view_id %llu\n",
           root_path_.c_str_utf8(), r, static_cast<unsigned long long>(view_id));
    Q_EMIT sigRaiseError(r, UiStringTable::get(kTextNetwork));
    return r;
  }
  return 0;
}

// Walks path_ down from the root and lists the folders at each depth, one query per level. A path
// of n components gives n + 1 levels, an empty path just the root's. On failure levels may hold
// the part already walked, which callers discard along with the reply.
int Controller::requestTreeStructure(std::vector<TreeStructureLevel>* levels) {
  const QStringList components = Components(path_);
  const int n = components.size();
  uint64_t found = 0;
  bool walking = true;
  QString accumulated;
  for (int i = 0; i <= n; ++i) {
    TreeStructureLevel level;
    // Once a component is missing, for example because the folder did not exist at the chosen
    // moment, the levels below it are still added by name, but with an empty list and without a
    // query.
    if (walking) {
      int32_t unused_total = 0;
      if (requestNodeList(&level.node_list, &unused_total, found, true) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to request node list for %s when request tree structure\n",
               accumulated.toUtf8().constData());
        return -1;
      }
      if (i < n) {
        // Exact byte comparison; of equal names the last one listed wins.
        const std::string wanted = components[i].toUtf8().toStdString();
        const uint64_t before = found;
        for (const Larkspan::Node& node : level.node_list) {
          if (node.name == wanted) found = node.node_id;
        }
        if (found == before) walking = false;
      }
    }
    level.path = accumulated;
    level.name = i == 0 ? QString() : components[i - 1];
    // Read after the lookup: for "a/b", level 0 lists the root and carries the id of a, level 1
    // carries that of b, and the last level, which looks nothing up, repeats b's.
    level.node_id = found;
    levels->push_back(std::move(level));
    if (i < n) accumulated = i == 0 ? components[0] : accumulated + "/" + components[i];
  }
  return 0;
}

int Controller::listCurrent(ServerResponse* resp) {
  return requestNodeList(&resp->node_list, &resp->total_count, node_id_, false);
}

QString Controller::describeFilter() const {
  const auto text = [](const std::string& s) { return QString::fromUtf8(s.c_str()); };
  return QString(
             "(keyword: %1, file_type: %2, sort_dir: %3, sort_by: %4, list_removed: %5, litmit: %6, offset: %7, "
             "version_ctime_upper: %8, version_ctime_lower: %9")
             .arg(text(filter_.keyword), text(filter_.file_type), text(filter_.sort_direction), text(filter_.sort_by))
             .arg(filter_.list_removed ? 1 : 0)
             .arg(filter_.limit)
             .arg(filter_.offset)
             .arg(filter_.version_ctime_upper_bound)
             .arg(filter_.version_ctime_lower_bound) +
         QString(", version_mtime_upper: %1, version_mtime_lower: %2, version_size_upper: %3, version_size_lower: %4, "
                 "node_id: %5")
             .arg(filter_.version_mtime_upper_bound)
             .arg(filter_.version_mtime_lower_bound)
             .arg(filter_.version_file_size_upper_bound)
             .arg(filter_.version_file_size_lower_bound)
             .arg(node_id_);
}

// ---- the views' requests ----

void Controller::slotHandleInitialize(uint64_t from, uint64_t to, uint32_t interval, bool reset_path) {
  // Starts at the present moment, whatever the explorer showed before. The folder is kept unless
  // reset_path is set, which also reads the stored root path again.
  time_ = QDateTime::currentDateTime();
  interval_ = interval;
  filter_.version_ctime_upper_bound = Seconds(time_);
  if (reset_path) {
    readRootPath();
    // Id 0 and the empty path both stand for the root and have to change together, since listings
    // go by the id and replies name the path.
    node_id_ = 0;
    path_.clear();
  }
  ServerResponse resp;
  if (requestTreeStructure(&resp.tree_levels) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request tree structure when initialize\n");
    return;
  }
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request node when initialize\n");
    return;
  }
  resp.path = path_;
  resp.time = time_;
  resp.from_calendar = false;
  Q_EMIT sigResponseDateTimeChangeForExplorer(resp);
  // Asked after the explorer has its reply, so a failure here costs only the timeline. The same
  // resp is sent twice and still carries the tree and the listing.
  if (requestActivityList(&resp.activity_list, from, to) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request activity when initialize from: %s, to: %s, interval: %lu\n",
           LogTime(from).constData(), LogTime(to).constData(), static_cast<unsigned long>(interval));
    return;
  }
  Q_EMIT sigResponseDateTimeChangeForTimeLine(resp);
}

// Enters a folder and starts at its first page; keyword, sort order and moment carry over. The id
// decides what is listed, the path what the replies and later restores name.
void Controller::slotHandlePathChange(QString path, uint64_t node_id) {
  path_ = path;
  filter_.limit = kFolderPageLimit;
  filter_.offset = 0;
  node_id_ = node_id;
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request node when path change to: %s\n", path_.toUtf8().constData());
    return;
  }
  resp.path = path_;
  resp.time = time_;
  resp.from_calendar = false;
  resp.node_id = node_id_;
  Q_EMIT sigResponsePathChange(resp);
  const uint64_t from = windowStart();
  const uint64_t to = windowEnd();
  if (requestActivityList(&resp.activity_list, from, to) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request activity when path change to: %s, from: %s, to: %s, interval: %lu\n",
           path_.toUtf8().constData(), LogTime(from).constData(), LogTime(to).constData(),
           static_cast<unsigned long>(interval_));
    return;
  }
  Q_EMIT sigResponseDateTimeChangeForTimeLine(resp);
}

void Controller::slotHandlePathChangeFromTable(QString folder, uint64_t node_id) {
  // "docs" opened inside "a/b" gives "a/b/docs"; at the root it is "docs", with no slash in front.
  const QString path = path_.isEmpty() ? folder : path_ + "/" + folder;
  slotHandlePathChange(path, node_id);
}

void Controller::slotHandleSubfolderListRequest(QString path, uint64_t node_id) {
  // The current path stays: later listings list this node while their
  // replies still name the folder entered before.
  node_id_ = node_id;
  ServerResponse resp;
  if (requestNodeList(&resp.node_list, &resp.total_count, node_id, true) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request subfolder list for %s\n", path.toUtf8().constData());
    return;
  }
  // The folder asked for, not path_, since the tree can open a branch other than the current one.
  resp.path = path;
  Q_EMIT sigResponseSubfolderList(resp);
}

void Controller::slotHandlePagingChange(int from, int range) {
  // from counts the entries to skip and range those to return: 100 and 50 ask for the third page
  // of 50. Both stay in force for later listings until a handler sets them anew.
  filter_.offset = static_cast<uint64_t>(static_cast<int64_t>(from));
  filter_.limit = static_cast<uint64_t>(static_cast<int64_t>(range));
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request node list when paging change from: %d, to: %d for path: %s\n",
           from, range, path_.toUtf8().constData());
    return;
  }
  resp.path = path_;
  Q_EMIT sigResponseFilterChange(resp);
}

void Controller::slotHandleSortTableRequest(QString sort_by, QString sort_direction) {
  // Stored in the filter, so the order also holds for pages and folders listed after this. The
  // value "name" gets the local sort in requestNodeList; other columns keep the server's order.
  filter_.sort_by = sort_by.toUtf8().toStdString();
  filter_.sort_direction = sort_direction.toUtf8().toStdString();
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request sort table when sort_by: %s and sor_dir: %s for path: %s\n",
           sort_by.toUtf8().constData(), sort_direction.toUtf8().constData(), path_.toUtf8().constData());
    return;
  }
  resp.path = path_;
  Q_EMIT sigResponseFilterChange(resp);
}

// Replaces the keyword, type, date and size conditions as a whole, so a field left empty clears
// what an earlier filter had set; the moment, sort order and removed flag stay.
void Controller::slotHandleFilterChange(FilterStatus filter) {
  filter_.keyword = filter.keyword.toUtf8().toStdString();
  filter_.file_type = filter.file_type == 0 ? "any" : filter.file_type == 1 ? "file" : "folder";
  // Each date stands for local midnight at its start, so the hours of second_date itself lie past
  // the upper bound. An invalid date gives 0.
  filter_.version_mtime_lower_bound = MidnightSeconds(filter.first_date);
  filter_.version_mtime_upper_bound = MidnightSeconds(filter.second_date);
  // Mode 1 sets a smallest size, 2 a largest and 3 both to the same value; for 1000 in mode 1 the
  // pair is 1000 and 0. The unused side is put back to 0, or a bound from the filter before would
  // remain.
  switch (filter.size_mode) {
    case 1:
      filter_.version_file_size_lower_bound = filter.size;
      filter_.version_file_size_upper_bound = 0;
      break;
    case 2:
      filter_.version_file_size_lower_bound = 0;
      filter_.version_file_size_upper_bound = filter.size;
      break;
    case 3:
      filter_.version_file_size_lower_bound = filter.size;
      filter_.version_file_size_upper_bound = filter.size;
      break;
    default:
      filter_.version_file_size_lower_bound = 0;
      filter_.version_file_size_upper_bound = 0;
      break;
  }
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request filter change for %s\n", describeFilter().toUtf8().constData());
    return;
  }
  resp.path = path_;
  Q_EMIT sigResponseFilterChange(resp);
}

void Controller::slotHandleShowRemovedRequest(bool show) {
  // Folder listings for the tree copy this flag too, but only the table is refreshed here; the
  // tree follows with its next query.
  filter_.list_removed = show;
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request node when show removed: %d for path: %s\n", show ? 1 : 0,
           path_.toUtf8().constData());
    return;
  }
  resp.path = path_;
  Q_EMIT sigResponseFilterChange(resp);
}

// Moves the explorer to another moment and leaves the timeline as it is. The listing and the tree
// both have to succeed before a reply goes out, so the two do not show different moments.
void Controller::slotHandleDateTimeChange(QDateTime datetime) {
  time_ = datetime;
  filter_.sort_by.clear();
  filter_.sort_direction.clear();
  filter_.offset = 0;
  filter_.limit = kFolderPageLimit;
  filter_.version_ctime_upper_bound = Seconds(datetime);
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request node when datetime change to: %s\n", LogTime(datetime).constData());
    return;
  }
  if (requestTreeStructure(&resp.tree_levels) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request tree structure when datetime change to: %s\n",
           LogTime(datetime).constData());
    return;
  }
  resp.path = path_;
  Q_EMIT sigResponseDateTimeChangeForExplorer(resp);
  // The sort was cleared above, so the table's header has to drop its indicator to match.
  Q_EMIT sigResponseResetTableSortIndicator();
}

// Serves the timeline alone: no listing is made, though the new moment goes into the filter and
// applies from the next one on.
void Controller::slotHandleDateTimeChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval) {
  interval_ = interval;
  time_ = datetime;
  filter_.version_ctime_upper_bound = Seconds(datetime);
  ServerResponse resp;
  resp.path = path_;
  resp.time = datetime;
  resp.from_calendar = false;
  if (requestActivityList(&resp.activity_list, from, to) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request activity when datetime change to: %s, from: %s, to: %s, interval: %lu\n",
           LogTime(datetime).constData(), LogTime(from).constData(), LogTime(to).constData(),
           static_cast<unsigned long>(interval));
    return;
  }
  Q_EMIT sigResponseDateTimeChangeForTimeLine(resp);
}

// Renews the explorer first and then the timeline. Sort order and paging are kept, unlike in a
// plain change of date.
void Controller::slotHandleTimeScaleChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval) {
  interval_ = interval;
  time_ = datetime;
  filter_.version_ctime_upper_bound = Seconds(datetime);
  ServerResponse resp;
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog,
           "Failed to request node list when timescale change, datetime: %s, from: %s, to: %s, interval: %lu\n",
           LogTime(datetime).constData(), LogTime(from).constData(), LogTime(to).constData(),
           static_cast<unsigned long>(interval));
    return;
  }
  if (requestTreeStructure(&resp.tree_levels) != 0) {
    LK_LOG(Logger::L_ERR, kLog,
           "Failed to request tree structure when timescale change, datetime: %s, from: %s, to: %s, interval: %lu\n",
           LogTime(datetime).constData(), LogTime(from).constData(), LogTime(to).constData(),
           static_cast<unsigned long>(interval));
    return;
  }
  resp.path = path_;
  resp.time = datetime;
  resp.from_calendar = false;
  Q_EMIT sigResponseDateTimeChangeForExplorer(resp);
  // Stores the same values once more and sends the timeline's reply; not reached when the listing
  // or the tree failed.
  slotHandleDateTimeChange(datetime, from, to, interval);
}

// A date picked in the calendar comes without a window, so one is built around it once time_ is
// set. The replies carry from_calendar, which tells them from a move on the timeline. Sort and
// paging start afresh.
void Controller::slotHandleDatTimeChangeFromCalendar(QDateTime datetime) {
  time_ = datetime;
  filter_.sort_by.clear();
  filter_.sort_direction.clear();
  filter_.offset = 0;
  filter_.limit = kFolderPageLimit;
  filter_.version_ctime_upper_bound = Seconds(datetime);
  ServerResponse resp;
  if (requestTreeStructure(&resp.tree_levels) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request tree structure when datetime change from calendar to: %s\n",
           LogTime(datetime).constData());
    return;
  }
  if (listCurrent(&resp) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to request node when datetime change from calendar to: %s\n",
           LogTime(datetime).constData());
    return;
  }
  resp.path = path_;
  resp.time = datetime;
  resp.from_calendar = true;
  Q_EMIT sigResponseDateTimeChangeForExplorer(resp);
  const uint64_t from = windowStart();
  const uint64_t to = windowEnd();
  if (requestActivityList(&resp.activity_list, from, to) != 0) {
    LK_LOG(Logger::L_ERR, kLog,
           "Failed to request activity when datetime change from calendar to: %s, from: %s, to: %s, interval: %lu\n",
           LogTime(datetime).constData(), LogTime(from).constData(), LogTime(to).constData(),
           static_cast<unsigned long>(interval_));
    return;
  }
  Q_EMIT sigResponseDateTimeChangeForTimeLine(resp);
}

// Collects the versions of the first node; further ones are ignored. The reply names the folder by
// its local path, and a path that cannot be mapped ends the request with an error.
void Controller::slotHandleBrowseVersionRequest(std::vector<Larkspan::Node> node_list) {
  if (node_list.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "A version request without a node is ignored\n");
    return;
  }
  const Larkspan::Node& node = node_list.front();
  ConnectionEntry entry;
  uint64_t view_id = 0;
  if (chooseConnection(&entry, &view_id) != 0) return;
  std::list<VersionData> versions;
  if (ProBHGetListVersionBySessionAndNodeId(&versions, entry, node.node_id, view_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get version list for node_id: %llu\n",
           static_cast<unsigned long long>(node.node_id));
    Q_EMIT sigRaiseError(1, UiStringTable::get(kTextNetwork));
    return;
  }
  VersionDataList reply;
  if (!toLocalPath(path_, &reply.location)) {
    LK_LOG(Logger::L_ERR, kLog, "Refused the versions of a folder that leads elsewhere: %s\n",
           path_.toUtf8().constData());
    Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed));
    return;
  }
  reply.name = QString::fromUtf8(node.name.c_str());
  for (VersionData& v : versions) reply.version_list.append(std::move(v));
  reply.node_id = node.node_id;
  Q_EMIT sigResponseBrowseVersionRequest(reply);
}

// Completes the selection to a restore request with the view, the local target folder and the
// moment shown, which ties the restore to the state the user was looking at.
void Controller::slotHandlePrepareRestore(std::vector<Larkspan::Node> node_list) {
  ConnectionEntry entry;
  uint64_t view_id = 0;
  if (chooseConnection(&entry, &view_id) != 0) return;
  QString location;
  if (!toLocalPath(path_, &location)) {
    // A folder name such as ".." would put the restore somewhere else.
    LK_LOG(Logger::L_ERR, kLog, "Refused to restore into a folder that leads elsewhere: %s\n",
           path_.toUtf8().constData());
    Q_EMIT sigRaiseError(-1, UiStringTable::get(kTextLoadFailed));
    return;
  }
  Q_EMIT sigResponseRestore(view_id, location, node_list, Seconds(time_));
}

// Describes the first node as a version to download. The target location comes from the caller, so
// path_ is not mapped to a local folder; it only goes into the server path: root "/a", path "b"
// and name "f" give "/a/b/f".
void Controller::slotHandlePrepareDownload(QString location, std::vector<Larkspan::Node> node_list) {
  if (node_list.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "A download request without a node is ignored\n");
    return;
  }
  ConnectionEntry entry;
  uint64_t view_id = 0;
  if (chooseConnection(&entry, &view_id, /*for_download=*/true) != 0) return;
  const Larkspan::Node& node = node_list.front();
  VersionData version;
  version.sync_id = node.sync_id;
  version.view_id = view_id;
  // What the listing announced: the queue holds the reply's file to it.
  version.size = node.file_size;
  // Joined as they are: the server resolves its own paths.
  version.path = ustring(std::string(root_path_.c_str_utf8()) + "/" + path_.toUtf8().toStdString() + "/" + node.name);
  Q_EMIT sigResponseDownload(location, version, node.node_id);
}
