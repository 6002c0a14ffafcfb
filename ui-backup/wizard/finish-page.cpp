#include "ui-backup/wizard/finish-page.h"

#include <QBoxLayout>
#include <QPushButton>

#include "libui/ui-string-table.h"
#include "ui-backup/wizard/wizard.h"

namespace {

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

}  // namespace

FinishPage::FinishPage(Wizard* wizard)
    : WizardPageFrame(Text("wizard_summary_title"), Text("wizard_summary_desc"), wizard) {
  body()->addStretch(1);
  back_ = addButton(Text("btn_back"), /*forward=*/false);
  done_ = addButton(Text("btn_done"), /*forward=*/true);
  connect(back_, &QPushButton::clicked, this, &FinishPage::sigChangeToPrevPage);
  connect(done_, &QPushButton::clicked, this, &FinishPage::sigChangeToNextPage);
}
