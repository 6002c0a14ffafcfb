#include "ui-backup/wizard/connection-setting-page.h"

#include <QLabel>
#include <QPushButton>
#include <QBoxLayout>

#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard.h"

namespace {

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

}  // namespace

ConnectionSettingPage::ConnectionSettingPage(Wizard* wizard)
    : WizardPageFrame(Text("wizard_connection_title"), Text("wizard_connection_desc"), wizard) {
  body()->addStretch(1);
  next_ = addButton(Text("btn_next"), /*forward=*/true);
  connect(next_, &QPushButton::clicked, this, &ConnectionSettingPage::sigChangeToNextPage);
}
