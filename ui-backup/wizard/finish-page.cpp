#include "ui-backup/wizard/finish-page.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>

#include "component/treedialog/set-sync-folder.h"
#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/wizard/summarize-table.h"
#include "ui-backup/wizard/wizard-title-widget.h"
#include "ui-backup/wizard/wizard.h"

namespace {

// The scroll areas' style of the kit.
constexpr int kScrollAreaStyle = 21;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

QString FromUtf8(const ustring& text) { return QString::fromUtf8(text.c_str_utf8()); }

}  // namespace

FinishPage::FinishPage(Wizard* wizard)
    : WizardPageFrame(Text("wizard_summary_title"), Text("wizard_summary_desc"), wizard),
      wizard_(wizard),
      scroll_(new QScrollArea(this)),
      summary_(new SummarizeTable(scroll_)) {
  UIResourceManager* look = UIResourceManager::getInstance();
  scroll_->setWidget(summary_);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  scroll_->setStyleSheet(look->scaleStyleSheet(
      look->getStyleSheet(kScrollAreaStyle) + "QScrollArea { background-color: transparent; border: none;}"));
  scroll_->viewport()->setAutoFillBackground(false);
  body()->setContentsMargins(Scaled(20), Scaled(12), Scaled(20), Scaled(8));
  body()->addWidget(scroll_, 1);
  back_ = addButton(Text("btn_back"), /*forward=*/false);
  done_ = addButton(Text("btn_done"), /*forward=*/true);
  connect(back_, &QPushButton::clicked, this, &FinishPage::sigChangeToPrevPage);
  connect(done_, &QPushButton::clicked, this, &FinishPage::sigChangeToNextPage);
}

void FinishPage::showEvent(QShowEvent* event) {
  WizardPageFrame::showEvent(event);
  const SessionInfo session = wizard_->getSessionInfo();
  const ConnectionInfo& info = wizard_->connectionEntry().conn_info;
  summary_->setServerInfo(FromUtf8(info.server_name), FromUtf8(info.username),
                          makeServerPath(FromUtf8(session.share_name), FromUtf8(session.remote_path)));
  summary_->setBackupSyncPaths(wizard_->getBackupSyncPaths());
  titleWidget()->setFocus(Qt::OtherFocusReason);
}
