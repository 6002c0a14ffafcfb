#include "ui-backup/settings/pref-folder.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <list>
#include <string>

#include "component/message-helpers.h"
#include "component/treedialog/set-sync-folder.h"
#include "component/ui-resource-manager.h"
#include "filter/black-list.h"
#include "gui-data/server-view.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libui/ShAPI-win.h"
#include "libui/protocol-ui.h"
#include "libui/share-monitor.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/task-creation.h"

namespace {

constexpr const char* kLog = "controlcenter_debug";
// The page's layout at 96 DPI.
constexpr int kTopMarginPx = 20;
constexpr int kBottomMarginPx = 8;
constexpr int kSpacingPx = 4;
constexpr int kSpacingBelowChooserPx = 8;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const ustring& text) { return QString::fromUtf8(text.c_str_utf8()); }
unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }

// A local folder as the chooser names it: its real form (toNativePath; a
// path that cannot be resolved stays as it is) without a trailing "/", so
// that a stored folder and a chosen one compare as texts.
QString RealForm(const QString& folder) {
  ustring path(Utf8(folder));
  toNativePath(path);
  QString real = FromUtf8(path);
  while (real.size() > 1 && real.endsWith(QLatin1Char('/'))) real.chop(1);
  return real;
}

// An exclusion the tree may show: "/" and one or more names, none empty,
// "." or "..", so that joined to its task's folder it names a folder
// inside it. Anything else would reach the folder itself, a sibling
// ("/data/a" and "bc"), or a folder outside, whose check must not change.
bool IsPlainSubPath(const QString& entry) {
  if (!entry.startsWith(QLatin1Char('/')) || entry.size() < 2) return false;
  for (const QString& part : entry.mid(1).split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  return true;
}

QString JoinExcluded(const QString& folder, const QString& entry) {
  return folder == QLatin1String("/") ? entry : folder + entry;
}

// Sorted by UTF-16 code units (case counts), each text once.
QStringList SortedSet(QStringList texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

bool IsUsable(const View& view) {
  return !view.no_access && !view.read_only && (!view.is_encryption || view.is_mounted);
}

// The stored destination without leading "/" (the wizard stores none; a
// path that had one would name its share by an empty first part).
QString WithoutLeadingSlashes(QString path) {
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return path;
}

}  // namespace

FolderSettingPage::FolderSettingPage(QWidget* parent) : FolderSettingPage(parent, AppFoldersOfThisProgram()) {}

FolderSettingPage::FolderSettingPage(QWidget* parent, const AppFolders& folders)
    : PreferencePage(parent), folders_(folders), chooser_(new BackupChooser(this)) {
  setObjectName(QStringLiteral("FolderSettingPage"));
  chooser_->setSelectButtonHidden(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, Scaled(kTopMarginPx), 0, Scaled(kBottomMarginPx));
  layout->setSpacing(Scaled(kSpacingPx));
  layout->addWidget(chooser_, 1);
  layout->addSpacing(Scaled(kSpacingBelowChooserPx));

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &FolderSettingPage::sigSetSessions, hub, &GlobalConnecter::sigSetSessions);
  connect(this, &FolderSettingPage::sigRemoveSessionEnvs, hub, &GlobalConnecter::sigRemoveSessionEnvs);
  connect(this, &FolderSettingPage::sigReloadSession, hub, &GlobalConnecter::sigReloadSession);
  connect(this, &FolderSettingPage::sigRemoveFromQueue, hub, &GlobalConnecter::sigRemoveFromQueue);
  connect(this, &FolderSettingPage::sigCloseSettingDialog, hub, &GlobalConnecter::sigCloseSettingDialog);
}

void FolderSettingPage::setupTabOrder(QWidget* previous, QWidget** last) { chooser_->setTabOrderFrom(previous, last); }

void FolderSettingPage::showEvent(QShowEvent* event) {
  PreferencePage::showEvent(event);
  // The window system showing the window again (after a minimise) is no
  // return to the page: the user's edits stay.
  if (event->spontaneous()) return;
  load();
}

void FolderSettingPage::load() {
  QList<ConnectionEntry> entries;
  if (SystemDB::getConnectionEntryList(&entries) != 0 || entries.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "No ConnectionEntry\n");
    return;
  }
  QList<SessionInfo> tasks;
  if (SystemDB::getUsedSession(&tasks) != 0) {
    // A partial list would let an apply make a second task of a folder it
    // did not read.
    LK_LOG(Logger::L_ERR, kLog, "failed to read the stored tasks\n");
    return;
  }
  connection_ = entries.front();
  tasks_ = tasks;
  loadSelection();
  loadServerViews();
}

void FolderSettingPage::loadSelection() {
  chooser_->resetSelection();
  loaded_exclusions_.clear();
  stored_exclusions_.clear();
  kept_exclusions_.clear();
  unshown_tasks_.clear();
  task_folders_.clear();
  for (const SessionInfo& task : tasks_) task_folders_ << RealForm(FromUtf8(task.sync_folder));

  // Every folder first, then the exclusions of the folders that are chosen
  // then: a task inside another task's folder is no chosen folder of the
  // tree, and neither its check nor its exclusions may change what the
  // outer task shows.
  for (int i = 0; i < tasks_.size(); ++i) {
    if (!chooser_->checkPath(task_folders_[i])) {
      LK_LOG(Logger::L_WARNING, kLog, "the folder %s of task %llu is not in the tree; the task stays as it is\n",
             Utf8(task_folders_[i]).c_str(), Id(tasks_[i].id));
    }
  }
  const QStringList checked = chooser_->chosenFolders();
  QVector<bool> loaded(tasks_.size(), false);
  QVector<QStringList> stored(tasks_.size());
  for (int i = 0; i < tasks_.size(); ++i) {
    const uint64_t id = tasks_[i].id;
    const QString& folder = task_folders_[i];
    const QString file = TaskFilterFolder(folders_, id) + "/blacklist.filter";
    BlackList2 list;
    if (list.Load(ustring(Utf8(file))) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to read filter file %s\n", Utf8(file).c_str());
      continue;
    }
    loaded[i] = true;
    Filter* filter = list.GetFilter();
    for (size_t k = 0; k < filter->Common.black_dir_prefix.used; ++k) {
      stored[i] << QString::fromUtf8(filter->Common.black_dir_prefix.set[k]);
    }
    list.ReturnFilter();
    // A second row of the same folder takes no part: the tree has one item
    // for both, and an apply handles the first.
    if (checked.contains(folder) && findSessionId(folder) == id) {
      for (const QString& entry : stored[i]) {
        if (!IsPlainSubPath(entry) || !chooser_->uncheckPath(JoinExcluded(folder, entry))) {
          LK_LOG(Logger::L_INFO, kLog, "the exclusion %s of task %llu is not in the tree; it is kept\n",
                 Utf8(entry).c_str(), Id(id));
        }
      }
    }
    BackupSyncPath exclusions;
    exclusions.path = folder;
    exclusions.excluded = stored[i];
    std::sort(exclusions.excluded.begin(), exclusions.excluded.end());
    loaded_exclusions_ << exclusions;
  }

  const QStringList chosen = chooser_->chosenFolders();
  for (int i = 0; i < tasks_.size(); ++i) {
    const uint64_t id = tasks_[i].id;
    const bool shown = chosen.contains(task_folders_[i]) && findSessionId(task_folders_[i]) == id;
    if (!shown) {
      unshown_tasks_.insert(id);
      LK_LOG(Logger::L_WARNING, kLog, "task %llu (%s) is not shown as chosen; an apply keeps it\n", Id(id),
             Utf8(task_folders_[i]).c_str());
    }
    if (!loaded[i]) continue;
    stored_exclusions_.insert(id, SortedSet(stored[i]));
    // What the tree does not show of the task's entries (unreachable, no
    // plain sub-path, inside another exclusion, or every entry of a task
    // the tree does not show as chosen) goes into its new lists unchanged.
    // Chosen folders do not nest, so no other task's exclusions are among
    // what the tree shows for this one.
    QStringList excluded;
    if (shown) chooser_->getExcludedSubPaths(task_folders_[i], &excluded);
    QStringList kept;
    for (const QString& entry : stored[i]) {
      if (!excluded.contains(entry)) kept << entry;
    }
    if (!kept.isEmpty()) kept_exclusions_.insert(id, kept);
  }
  chooser_->selectFirstItem();
}

void FolderSettingPage::loadServerViews() {
  const uint64_t conn_id = connection_.conn_info.conn_id;
  std::list<ServerView> rows;
  if (SystemDB::getServerViewList(conn_id, &rows) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "SystemDB::getServerViewList Failed, conn_id = (%llu)\n", Id(conn_id));
  }
  std::list<View> usable;
  for (const ServerView& row : rows) {
    const View view = serverViewToView(row);
    if (IsUsable(view)) usable.push_back(view);
  }
  candidates_.clear();
  for (const View& view : usable) candidates_ << taskTemplateOf(view, conn_id);
  chooser_->setConnection(connection_, usable);
  ustring stored;
  if (SystemDB::getBackupRemotePath(&stored) != 0) stored = ustring();
  const QString destination = WithoutLeadingSlashes(FromUtf8(stored));
  // No destination is shown as the chooser shows one not chosen yet, not
  // as the empty server path "//".
  if (destination.isEmpty()) {
    chooser_->setServerSyncPath(QString());
  } else {
    chooser_->setRemotePath(destination);
  }
}

int FolderSettingPage::findCandidateSession(const QString& server_path) {
  if (server_path.isEmpty()) return -1;
  const QString share = server_path.contains(QLatin1Char('/'))
                            ? server_path.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0)
                            : server_path;
  for (const SessionInfo& candidate : candidates_) {
    if (FromUtf8(candidate.share_name) == share) {
      template_ = candidate;
      return 0;
    }
  }
  return -1;
}

uint64_t FolderSettingPage::findSessionId(const QString& folder) const {
  const int at = task_folders_.indexOf(folder);
  return at < 0 ? 0 : tasks_[at].id;
}

bool FolderSettingPage::isFolderChosen(const QString& folder) const { return chosen_folders_.contains(folder); }

void FolderSettingPage::apply() {
  ustring stored;
  if (SystemDB::getBackupRemotePath(&stored) != 0) stored = ustring();
  const QString destination = WithoutLeadingSlashes(FromUtf8(stored));
  // Each apply starts from the defaults: a template left from an earlier
  // apply would make new tasks in a shared folder that is not the
  // destination's.
  template_ = SessionInfo();
  has_template_ = findCandidateSession(destination) == 0;
  QString share;
  QString sub_path;
  splitServerPath(destination, &share, &sub_path);
  template_.remote_path = ustring(Utf8(sub_path));
  template_.sync_direction = 1;
  template_.ignore_local_remove = SystemDB::getIgnoreLocalRemove();

  const QStringList chosen = chooser_->chosenFolders();
  if (chosen.isEmpty()) {
    showWarningMessage(Text("app_name"), Text("backup_chooser_choose_source"), this);
    return;
  }
  const QString unreadable = getReadOnlyFolderWarning(chosen);
  if (!unreadable.isEmpty()) {
    showWarningMessage(Text("app_name"), unreadable, this);
    return;
  }
  chosen_folders_.clear();
  for (const QString& folder : chosen) chosen_folders_ << RealForm(folder);
  commitChanges();
  Q_EMIT sigCloseSettingDialog();
}

void FolderSettingPage::commitChanges() {
  QVector<SessionInfo> added;
  QStringList failed;
  QStringList refused;
  for (const QString& folder : chosen_folders_) {
    BackupSyncPath path;
    path.path = folder;
    chooser_->getExcludedSubPaths(folder, &path.excluded);
    const uint64_t id = findSessionId(folder);
    if (id != 0) {
      path.excluded = SortedSet(path.excluded + kept_exclusions_.value(id));
      if (stored_exclusions_.value(id) == path.excluded) continue;
      if (updateSessionFilter(folders_, id, path) < 0) {
        // The other folders still get their changes, and the user learns
        // which folder kept its old rules.
        LK_LOG(Logger::L_ERR, kLog, "failed to updateSessionFilter for session %llu\n", Id(id));
        failed << folder;
        continue;
      }
      Q_EMIT sigReloadSession(id);
      continue;
    }
    if (!has_template_) {
      refused << folder;
      continue;
    }
    path.excluded = SortedSet(path.excluded);
    SessionInfo record = template_;
    if (addBackupSyncPaths(folders_, connection_, &record, path) != 0) {
      failed << folder;
    } else {
      added << record;
    }
  }
  if (!refused.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "no usable shared folder holds the destination; %d new folders refused\n",
           static_cast<int>(refused.size()));
    showWarningMessage(Text("app_name"), Text("err_no_valid_folder"), this);
  }
  if (!failed.isEmpty()) showCreateSessionFailMessage(failed, this);

  QVector<SessionInfo> removed;
  for (int i = 0; i < tasks_.size(); ++i) {
    if (unshown_tasks_.contains(tasks_[i].id) || isFolderChosen(task_folders_[i])) continue;
    removed << tasks_[i];
  }
  LK_LOG(Logger::L_INFO, kLog, "backup source applied: %d added, %d removed, %d failed\n",
         static_cast<int>(added.size()), static_cast<int>(removed.size()), static_cast<int>(failed.size()));
  Q_EMIT sigRemoveFromQueue(removed);
  Q_EMIT sigSetSessions(added, removed);
  for (const SessionInfo& task : removed) Q_EMIT sigRemoveSessionEnvs(task.id);
}
