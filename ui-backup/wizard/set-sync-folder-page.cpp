#include "ui-backup/wizard/set-sync-folder-page.h"

#include <QBoxLayout>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard-title-widget.h"
#include "ui-backup/wizard/wizard.h"

namespace {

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
  back_ = addButton(Text("btn_back"), /*forward=*/false);
  next_ = addButton(Text("btn_next"), /*forward=*/true);
  connect(back_, &QPushButton::clicked, this, &SetSyncFolderPage::sigChangeToPrevPage);
  connect(next_, &QPushButton::clicked, this, &SetSyncFolderPage::sigChangeToNextPage);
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
  for (const View& view : sorted) {
    SessionInfo candidate;
    candidate.share_name = view.name;
    candidate.remote_path = ustring("/");
    candidate.view_id = view.view_id;
    candidate.node_id = view.node_id;
    candidate.conn_id = wizard_->connectionEntry().conn_info.conn_id;
    candidate.is_read_only = false;
    candidate.is_daemon_enable = true;
    candidates_ << candidate;
  }
}

void SetSyncFolderPage::showEvent(QShowEvent* event) {
  WizardPageFrame::showEvent(event);
  chooser_->updateDestinationLabel();
}
