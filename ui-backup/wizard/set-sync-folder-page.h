// The wizard's folder page (stack index 2): the local folders to back up
// and the destination on the NAS. prepare() rebuilds its choices from the
// wizard's shared-folder list and connection record whenever the wizard
// comes here from the connection page.
//
// The page holds the backup chooser (backup-chooser.h): prepare() resets
// its check marks, gives it the connection and the usable shared folders
// and sets the destination to "home" when the account has that shared
// folder (home/Backup/<computer name>), else to none ("Not yet
// selected"). buildDefaultSessions turns each usable shared folder into a
// candidate task, in ascending view id. Every change of the destination
// copies the candidate of its shared folder (exact name) into the chosen
// session with the destination's path; a destination whose shared folder
// matches no candidate leaves the chosen session without a view, so Next
// refuses it rather than register the path in another share.
//
// Next: at least one folder and a destination ("backup_chooser_choose_source"
// otherwise), every folder readable (getReadOnlyFolderWarning), the
// computer name of the chooser into the wizard's record, and no backup task
// of the server in or above the destination (checkBackupPathConflict:
// "wizard_conflict_backup_warning", or "err_network" when it cannot be
// asked); then the chosen folders with their excluded sub-folders are
// recorded and the wizard moves on. Back unlinks the session the
// connection page made (whatever the server answers, the record's session
// is cleared) and returns. "Backup rules" asks the shell for the filter
// page (sigShowGeneralPreference(2)). Warnings are sheets over the page.
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <list>

#include "gui-data/session-info.h"
#include "libui/protocol-ui.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/backup-sync-path.h"
#include "ui-backup/wizard/wizard-page-frame.h"

class QPushButton;
class QShowEvent;
class Wizard;

class SetSyncFolderPage : public WizardPageFrame, public BackupChooserHost {
  Q_OBJECT

 public:
  explicit SetSyncFolderPage(Wizard* wizard);

  // Rebuilds the choices from the wizard's shared folders and record.
  void prepare();
  // The wizard's shared folders become `views`; the candidates become one
  // task template per view (share name, "/", view and node id, the
  // record's connection id), in ascending view id.
  void buildDefaultSessions(const std::list<View>& views) override;
  const QList<SessionInfo>& candidates() const { return candidates_; }
  BackupChooser* chooser() const { return chooser_; }
  // The task template (destination share, view id, remote path) and the
  // chosen folders.
  SessionInfo getSessionInfo() const { return session_info_; }
  QList<BackupSyncPath> getBackupSyncPaths() const { return sync_paths_; }

  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* rulesButton() const { return rules_; }

 public Q_SLOTS:
  void slotShowAdvanced();
  void slotBackButtonClicked();
  void slotNextButtonClicked();
  // The chooser's destination changed.
  void slotUpdateServerSyncInfo();

 Q_SIGNALS:
  void sigShowGeneralPreference(int page);
  void sigChangeToNextPage();
  void sigChangeToPrevPage();

 protected:
  // Re-fits the chooser's destination to the width it has.
  void showEvent(QShowEvent* event) override;

 private:
  Wizard* const wizard_;  // the parent
  BackupChooser* chooser_;  // child
  QList<SessionInfo> candidates_;
  SessionInfo session_info_;
  QList<BackupSyncPath> sync_paths_;
  QPushButton* back_;     // child
  QPushButton* next_;     // child
  QPushButton* rules_;    // child
};
