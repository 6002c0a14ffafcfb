#include "libui/wizard-manager.h"

#include <QMetaType>

#include "lib/log.h"
#include "libui/protocol-ui.h"

namespace {

constexpr const char* kLog = "wizard_debug";

}  // namespace

WizardManager::WizardManager() : thread_(std::make_unique<QThread>()) {
  qRegisterMetaType<ConnectionEntry>("ConnectionEntry");
  qRegisterMetaType<ustring>("ustring");
  qRegisterMetaType<uint64_t>("uint64_t");
  qRegisterMetaType<std::list<ustring>>("std::list<ustring>");
  moveToThread(thread_.get());
}

WizardManager::~WizardManager() {
  // A running thread may not be destroyed: a wizard that forgot stop()
  // waits here instead.
  if (thread_->isRunning()) stop();
}

void WizardManager::start() { thread_->start(QThread::InheritPriority); }

void WizardManager::stop() {
  thread_->quit();
  thread_->wait();
}

void WizardManager::getServerFolderList(ConnectionEntry conn_entry, uint64_t sess_id, uint64_t view_id,
                                        ustring path) {
  LK_LOG(Logger::L_DEBUG, kLog, "Recieve List Folder request for path '%s'.\n", path.c_str_utf8());
  std::list<ustring> names;
  const int rc = ProBHGetSubFolderListBySession(&names, conn_entry, view_id, path);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to ProBHGetSubFolderListBySession '%d'.\n", rc);
    names.clear();
  }
  Q_EMIT sigReturnSvrFolderList(sess_id, path, names);
}
