// The wizard's folder page (stack index 2): the local folders to back up
// and the destination on the NAS. prepare() rebuilds its choices from the
// wizard's shared-folder list and connection record whenever the wizard
// comes here from the connection page.
//
// This form is the page's frame: Back and Next ask the wizard for the
// pages before and after; the choices are the page's own to come, and
// until then it chooses nothing. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "gui-data/session-info.h"
#include "ui-backup/wizard/wizard-page-frame.h"

class QPushButton;
class Wizard;

// One local folder chosen for backup and the sub-folders below it that
// are left out.
struct BackupSyncPath {
  QString path;          // the local folder
  QStringList excluded;  // relative to `path`, each beginning with "/", "/" separated
};

class SetSyncFolderPage : public WizardPageFrame {
  Q_OBJECT

 public:
  explicit SetSyncFolderPage(Wizard* wizard);

  // Rebuilds the choices from the wizard's shared folders and record.
  void prepare();
  // The task template (destination share, view id, remote path) and the
  // chosen folders.
  SessionInfo getSessionInfo() const { return session_info_; }
  QList<BackupSyncPath> getBackupSyncPaths() const { return sync_paths_; }

  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }

 Q_SIGNALS:
  void sigShowGeneralPreference(int page);
  void sigChangeToNextPage();
  void sigChangeToPrevPage();

 private:
  SessionInfo session_info_;
  QList<BackupSyncPath> sync_paths_;
  QPushButton* back_;     // child
  QPushButton* next_;     // child
};
