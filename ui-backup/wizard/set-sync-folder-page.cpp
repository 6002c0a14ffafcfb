#include "ui-backup/wizard/set-sync-folder-page.h"

#include <QBoxLayout>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "component/message-helpers.h"
#include "component/treedialog/set-sync-folder.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard-server-calls.h"
#include "ui-backup/wizard/wizard-title-widget.h"
#include "ui-backup/wizard/wizard.h"

namespace {

constexpr const char* kLog = "wizard_debug";
// sigShowGeneralPreference: the filter page alone.
constexpr int kFilterPage = 2;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

}  // namespace

SetSyncFolderPage::SetSyncFolderPage(Wizard* wizard)
    : WizardPageFrame(Text("wizard_setsyncfolder_title"), Text("wizard_setsyncfolder_desc"), wizard),
      wizard_(wizard),
      chooser_(new BackupChooser(this)) {
  // The chooser keeps its own side margins.
  body()->setContentsMargins(0, Scaled(20), 0, Scaled(8));
  body()->addWidget(chooser_, 1);
  rules_ = addLeadingButton(Text("setting_tab_filter"));
  back_ = addButton(Text("btn_back"), /*forward=*/false);
  next_ = addButton(Text("btn_next"), /*forward=*/true);
  connect(rules_, &QPushButton::clicked, this, &SetSyncFolderPage::slotShowAdvanced);
  connect(back_, &QPushButton::clicked, this, &SetSyncFolderPage::slotBackButtonClicked);
  connect(next_, &QPushButton::clicked, this, &SetSyncFolderPage::slotNextButtonClicked);
  connect(chooser_, &BackupChooser::sigUpdateServerSyncInfo, this, &SetSyncFolderPage::slotUpdateServerSyncInfo);
}

void SetSyncFolderPage::slotShowAdvanced() { Q_EMIT sigShowGeneralPreference(kFilterPage); }

void SetSyncFolderPage::slotBackButtonClicked() {
  ConnectionEntry entry = wizard_->connectionEntry();
  if (!entry.conn_info.session.empty()) {
    if (!unlinkServerConnection(entry, this)) LK_LOG(Logger::L_WARNING, kLog, "the unlink on Back failed\n");
  }
  // Gone from the record whatever the server said: a new Next signs in anew.
  entry.conn_info.session = ustring();
  entry.conn_info.linked = 0;
  wizard_->setConnection(entry.conn_info, entry.proxy_info, entry.tunnel_info);
  Q_EMIT sigChangeToPrevPage();
}

void SetSyncFolderPage::slotUpdateServerSyncInfo() {
  const QString destination = chooser_->getServerSyncPath();
  QString share;
  QString path;
  splitServerPath(destination, &share, &path);
  bool found = false;
  if (!destination.isEmpty()) {
    for (const SessionInfo& candidate : candidates_) {
      if (QString::fromUtf8(candidate.share_name.c_str_utf8()) == share) {
        session_info_ = candidate;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    // No usable shared folder of that name: no view to register the path in.
    session_info_.share_name = ustring();
    session_info_.view_id = 0;
    session_info_.node_id = 0;
  }
  session_info_.remote_path = ustring(path.toUtf8().toStdString());
}

void SetSyncFolderPage::slotNextButtonClicked() {
  const QStringList chosen = chooser_->chosenFolders();
  if (chosen.isEmpty() || chooser_->getServerSyncPath().isEmpty() || session_info_.view_id == 0) {
    showWarningMessage(Text("app_name"), Text("backup_chooser_choose_source"), this);
    return;
  }
  const QString unreadable = getReadOnlyFolderWarning(chosen);
  if (!unreadable.isEmpty()) {
    showWarningMessage(Text("app_name"), unreadable, this);
    return;
  }
  ConnectionEntry entry = wizard_->connectionEntry();
  entry.conn_info.computer_name = ustring(chooser_->computerName().toUtf8().toStdString());
  wizard_->setConnection(entry.conn_info, entry.proxy_info, entry.tunnel_info);
  const int conflict = checkBackupPathConflict(wizard_->connectionEntry(), session_info_.view_id,
                                               QString::fromUtf8(session_info_.remote_path.c_str_utf8()), this);
  if (conflict == 1) {
    showWarningMessage(Text("app_name"), Text("wizard_conflict_backup_warning"), this);
    return;
  }
  if (conflict != 0) {
    showErrorMessage(Text("app_name"), Text("err_network"), this);
    return;
  }
  sync_paths_.clear();
  for (const QString& folder : chosen) {
    BackupSyncPath path;
    path.path = folder;
    chooser_->getExcludedSubPaths(folder, &path.excluded);
    sync_paths_ << path;
  }
  Q_EMIT sigChangeToNextPage();
}

void SetSyncFolderPage::prepare() {
  session_info_ = SessionInfo();
  sync_paths_.clear();
  const std::list<View> views = wizard_->serverViews();
  buildDefaultSessions(views);
  bool has_home = false;
  for (const SessionInfo& candidate : candidates_) has_home = has_home || candidate.share_name == ustring("home");
  std::list<View> sorted = views;
  sorted.sort([](const View& a, const View& b) { return a.view_id < b.view_id; });
  chooser_->resetSelection();
  chooser_->setConnection(wizard_->connectionEntry(), sorted);
  chooser_->setServerSyncPath(has_home ? QStringLiteral("home") : QString());
  titleWidget()->setFocus(Qt::OtherFocusReason);
}

void SetSyncFolderPage::buildDefaultSessions(const std::list<View>& views) {
  wizard_->setServerViews(views);
  std::vector<View> sorted(views.begin(), views.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const View& a, const View& b) { return a.view_id < b.view_id; });
  candidates_.clear();
  for (const View& view : sorted) candidates_ << taskTemplateOf(view, wizard_->connectionEntry().conn_info.conn_id);
}

void SetSyncFolderPage::showEvent(QShowEvent* event) {
  WizardPageFrame::showEvent(event);
  chooser_->updateDestinationLabel();
}
