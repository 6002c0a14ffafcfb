#include "ui-backup/wizard/wizard.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui-backup/client-manager.h"

Wizard::Wizard(int flag, ClientManager* manager)
    : QWidget(nullptr), flag_(flag), client_manager_(manager), finish_button_(new QPushButton(this)) {
  setObjectName(QStringLiteral("Wizard"));
  setWindowTitle(QStringLiteral("Larkspan Backup"));
  auto* layout = new QVBoxLayout(this);
  finish_button_->setText(QStringLiteral("Finish"));
  layout->addWidget(finish_button_);
  connect(finish_button_, &QPushButton::clicked, this, &Wizard::finish);
}

Wizard::~Wizard() = default;

void Wizard::finish() {
  client_manager_->setStarted(true);
  client_manager_->startServices(true);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  Q_EMIT sigOpenControlCenter_StartToClientManager();
  close();
}

void Wizard::slotUpgradeClientFailed(int) {}
