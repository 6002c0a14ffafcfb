#include "ui-backup/wizard/wizard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QStackedWidget>

#include "component/message-helpers.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"
#include "libui/wizard-manager.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/wizard/connection-setting-page.h"
#include "ui-backup/wizard/finish-page.h"
#include "ui-backup/wizard/welcome-page.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

constexpr const char* kLog = "wizard_debug";
constexpr int kWindowIcon = 0;
// The task creation's result when the server refused the registration.
constexpr int kRegistrationRefused = -2;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

}  // namespace

Wizard::Wizard(ClientManager* owner)
    : QWidget(nullptr), owner_(owner), wizard_manager_(std::make_unique<WizardManager>()) {
  setObjectName(QStringLiteral("Wizard"));
  setFixedSize(Scaled(620), Scaled(420));
  setWindowTitle(Text("app_name"));
  setWindowIcon(QIcon(UIResourceManager::getInstance()->getPixmap(kWindowIcon)));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  wizard_manager_->start();
  stack_ = new QStackedWidget(this);
  stack_->setFixedSize(Scaled(620), Scaled(420));
  stack_->move(0, 0);
  welcome_page_ = new WelcomePage(this);
  connection_page_ = new ConnectionSettingPage(this);
  folder_page_ = new SetSyncFolderPage(this);
  finish_page_ = new FinishPage(this);
  stack_->insertWidget(kWelcomePage, welcome_page_);
  stack_->insertWidget(kConnectionPage, connection_page_);
  stack_->insertWidget(kFolderPage, folder_page_);
  stack_->insertWidget(kFinishPage, finish_page_);
  stack_->setCurrentIndex(kWelcomePage);

  connect(welcome_page_, &WelcomePage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(connection_page_, &ConnectionSettingPage::sigShowGeneralPreference, owner_,
          &ClientManager::slotShowGeneralPreference_StartFromWizard);
  connect(connection_page_, &ConnectionSettingPage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(folder_page_, &SetSyncFolderPage::sigShowGeneralPreference, owner_,
          &ClientManager::slotShowGeneralPreference_StartFromWizard);
  connect(folder_page_, &SetSyncFolderPage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(folder_page_, &SetSyncFolderPage::sigChangeToPrevPage, this, &Wizard::slotChangeToPrevPage);
  connect(finish_page_, &FinishPage::sigChangeToNextPage, this, &Wizard::slotChangeToNextPage);
  connect(finish_page_, &FinishPage::sigChangeToPrevPage, this, &Wizard::slotChangeToPrevPage);
}

Wizard::~Wizard() {
  // Its thread first: the pages it answers go with the wizard.
  wizard_manager_->stop();
  wizard_manager_.reset();
}

int Wizard::currentPage() const { return stack_->currentIndex(); }

void Wizard::setConnection(const ConnectionInfo& conn_info, const ProxyInfo& proxy_info,
                           const TunnelInfo& tunnel_info) {
  conn_entry_.conn_info = conn_info;
  conn_entry_.proxy_info = proxy_info;
  conn_entry_.tunnel_info = tunnel_info;
}

SessionInfo Wizard::getSessionInfo() const { return folder_page_->getSessionInfo(); }

QList<BackupSyncPath> Wizard::getBackupSyncPaths() const { return folder_page_->getBackupSyncPaths(); }

void Wizard::slotChangeToNextPage() {
  const int index = stack_->currentIndex();
  switch (index) {
    case kWelcomePage:
    case kFolderPage:
      stack_->setCurrentIndex(index + 1);
      return;
    case kConnectionPage:
      folder_page_->prepare();
      stack_->setCurrentIndex(kFolderPage);
      return;
    case kFinishPage:
      break;
    default:
      return;
  }
  const int result = finish();
  if (result < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to finalized\n");
    showWarningMessage(Text("app_name"),
                       result == kRegistrationRefused ? Text("wizard_register_session_failed") : Text("err_database"),
                       this);
    return;
  }
  owner_->setStarted(true);
  owner_->startServices(true);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  Q_EMIT sigOpenControlCenter_StartToClientManager();
  close();
}

void Wizard::slotChangeToPrevPage() {
  const int index = stack_->currentIndex();
  if (index > kWelcomePage) stack_->setCurrentIndex(index - 1);
}

int Wizard::finish() {
  // The tasks of the chosen folders; none are chosen in this form of the
  // folder page, so there is nothing to store.
  const QList<BackupSyncPath> paths = getBackupSyncPaths();
  LK_LOG(Logger::L_INFO, kLog, "finishing with %d folder(s)\n", static_cast<int>(paths.size()));
  return 0;
}

void Wizard::slotUpgradeClientFailed(int error_code) {
  showWarningMessage(Text("app_name"), Text("wizard_client_upgrade_failed").arg(Text("app_name")).arg(error_code),
                     this);
}

void Wizard::closeEvent(QCloseEvent* event) {
  if (!owner_->isStarted() && !conn_entry_.conn_info.session.empty()) {
    (void)unlinkServerConnection(conn_entry_, this);
    // Unlinked once: a wizard shown and closed again sends nothing more.
    conn_entry_.conn_info.session = ustring();
    conn_entry_.conn_info.linked = 0;
  }
  event->accept();
}

void Wizard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // A key that reached the window goes to the current page once; when the
  // page ignores it, it comes back here and ends.
  QWidget* page = stack_->currentWidget();
  if (forwarding_key_ || page == nullptr) {
    QWidget::keyPressEvent(event);
    return;
  }
  forwarding_key_ = true;
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 static_cast<ushort>(event->count()));
  QCoreApplication::sendEvent(page, &copy);
  forwarding_key_ = false;
  event->setAccepted(copy.isAccepted());
}
