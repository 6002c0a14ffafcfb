#include "ui-backup/settings/general-setting.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

GeneralSetting::GeneralSetting(int flag) : QWidget(nullptr), flag_(flag), pages_label_(new QLabel(this)) {
  setObjectName(QStringLiteral("GeneralSetting"));
  setWindowTitle(QStringLiteral("Settings"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_label_);
}

GeneralSetting::~GeneralSetting() = default;

void GeneralSetting::addFilterPage() { addPage(kFilterPage); }
void GeneralSetting::addConnectionPage() { addPage(kConnectionPage); }
void GeneralSetting::addProxyPage() { addPage(kProxyPage); }
void GeneralSetting::addOptionPage() { addPage(kOptionPage); }
void GeneralSetting::addFolderPage() { addPage(kFolderPage); }

void GeneralSetting::setPageListHidden() { page_list_hidden_ = true; }

void GeneralSetting::slotSyncRuleChanged() {}

void GeneralSetting::addPage(int page) {
  static const char* const kNames[] = {"Backup rules", "Connection", "Proxy", "Options", "Folders"};
  pages_.append(page);
  QStringList names;
  for (int added : pages_) names << QString::fromLatin1(kNames[added]);
  pages_label_->setText(names.join(QStringLiteral(", ")));
}
