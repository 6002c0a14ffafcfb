#include "ui-backup/wizard/set-sync-folder-page.h"

#include <QBoxLayout>
#include <QPushButton>

#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard.h"

namespace {

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

}  // namespace

SetSyncFolderPage::SetSyncFolderPage(Wizard* wizard)
    : WizardPageFrame(Text("wizard_setsyncfolder_title"), Text("wizard_setsyncfolder_desc"), wizard) {
  body()->addStretch(1);
  back_ = addButton(Text("btn_back"), /*forward=*/false);
  next_ = addButton(Text("btn_next"), /*forward=*/true);
  connect(back_, &QPushButton::clicked, this, &SetSyncFolderPage::sigChangeToPrevPage);
  connect(next_, &QPushButton::clicked, this, &SetSyncFolderPage::sigChangeToNextPage);
}

void SetSyncFolderPage::prepare() {
  session_info_ = SessionInfo();
  sync_paths_.clear();
}
