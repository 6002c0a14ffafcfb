#include "ui-backup/control-center-dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui-backup/global-connecter.h"

ControlCenterDialog::ControlCenterDialog() : QDialog(nullptr), status_label_(new QLabel(this)) {
  setObjectName(QStringLiteral("ControlCenterDialog"));
  setWindowTitle(QStringLiteral("Larkspan Backup"));
  auto* layout = new QVBoxLayout(this);
  status_label_->setText(QStringLiteral("Larkspan Backup"));
  layout->addWidget(status_label_);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(hub, &GlobalConnecter::sigUpdateSystemStatus, this, &ControlCenterDialog::slotUpdateSystemStatus);
  connect(hub, &GlobalConnecter::sigUpdateRecentActivities, this, &ControlCenterDialog::slotUpdateRecentActivities);
  connect(hub, &GlobalConnecter::sigSettingClicked, this, &ControlCenterDialog::slotSettingClicked);
  connect(hub, &GlobalConnecter::sigCloseSettingDialog, this, &ControlCenterDialog::slotCloseSettingDialog);
  connect(this, &ControlCenterDialog::sigCheckUpdate, hub, &GlobalConnecter::sigCheckUpdate);
  connect(this, &ControlCenterDialog::sigDumpEvent, hub, &GlobalConnecter::sigDumpEvent);
}

ControlCenterDialog::~ControlCenterDialog() = default;

void ControlCenterDialog::slotUpdateSystemStatus() {}

void ControlCenterDialog::slotUpdateRecentActivities(QVector<FileEventItem>) {}

void ControlCenterDialog::slotSettingClicked() {}

void ControlCenterDialog::slotCloseSettingDialog() {}

void ControlCenterDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F7:
      Q_EMIT sigCheckUpdate();
      return;
    case Qt::Key_F8:
      Q_EMIT sigDumpEvent();
      return;
    case Qt::Key_Escape:
      hide();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}
