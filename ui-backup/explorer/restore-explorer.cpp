#include "ui-backup/explorer/restore-explorer.h"

#include "ui-backup/global-connecter.h"

RestoreExplorer::RestoreExplorer() : QWidget(nullptr) {
  setObjectName(QStringLiteral("RestoreExplorer"));
  setWindowTitle(QStringLiteral("Restore"));
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(hub, &GlobalConnecter::sigRaiseError, this, &RestoreExplorer::slotRaiseError);
  connect(hub, &GlobalConnecter::sigShowTaskQueue, this, &RestoreExplorer::slotShowTaskQueue);
  connect(hub, &GlobalConnecter::sigResponseBrowseVersionRequest, this, &RestoreExplorer::slotShowVersionDialog);
  connect(this, &RestoreExplorer::sigLaunchControlCenterDialog, hub, &GlobalConnecter::sigLaunchControlCenterDialog);
}

RestoreExplorer::~RestoreExplorer() = default;

void RestoreExplorer::resetView() { ++resets_; }

void RestoreExplorer::slotRaiseError(int, QString) {}
void RestoreExplorer::slotMaskRestoreExplorer() { masked_ = true; }
void RestoreExplorer::slotUnMaskRestoreExplorer() { masked_ = false; }
void RestoreExplorer::slotShowTaskQueue() {}
void RestoreExplorer::slotShowVersionDialog(VersionDataList) {}
void RestoreExplorer::slotHandleAnimation() {}
