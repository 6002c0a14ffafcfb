#include "ui-backup/control-center-dialog.h"

#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPalette>
#include <QVBoxLayout>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/expanded-header.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/main-status-widget.h"
#include "ui-backup/queue-table.h"
#include "ui-backup/settings/general-setting.h"

namespace {

// Lengths at 96 DPI.
constexpr int kStatusHeight = 140;
constexpr int kHeaderHeight = 28;
constexpr int kTableHeight = 224;
constexpr int kMarginSide = 20;
constexpr int kMarginTopBottom = 10;
constexpr int kSpacing = 4;
constexpr int kSettingWidth = 620;
constexpr int kSettingHeight = 420;
// The gradient's white stop: 186 of the collapsed 195 pixels.
constexpr double kWhiteStop = 0.9538461538461539;

QString UiText(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Px(int length) { return static_cast<int>(length * UIResourceManager::getInstance()->getScale()); }

}  // namespace

ControlCenterDialog::ControlCenterDialog(StatusSources sources)
    : QWidget(nullptr),
      statusWidget_(new MainStatusWidget(this, sources)),
      header_(new ExpandedHeader(this)),
      table_(new QueueTable(this, sources)),
      layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("ControlCenterDialog"));
  setContentsMargins(0, 0, 0, 0);
  setFixedSize(Px(kWidth), Px(kCollapsedHeight));
  setBackground();
  setWindowTitle(UiText("app_name"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  statusWidget_->setFixedHeight(Px(kStatusHeight));
  header_->setFocusPolicy(Qt::StrongFocus);
  header_->setText(UiText("main_queue_title"));
  header_->setAccessibleName(UiText("main_queue_title"));
  header_->setFixedHeight(Px(kHeaderHeight));
  table_->setFocusPolicy(Qt::StrongFocus);
  table_->setAccessibleName(UiText("accessible_queue_table"));
  table_->setFixedHeight(Px(kTableHeight));

  layout_->setContentsMargins(Px(kMarginSide), Px(kMarginTopBottom), Px(kMarginSide), Px(kMarginTopBottom));
  layout_->setSpacing(Px(kSpacing));
  layout_->setAlignment(Qt::AlignTop);
  layout_->addWidget(statusWidget_);
  layout_->addWidget(header_);
  layout_->addWidget(table_);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(header_, &ExpandedHeader::clicked, this, &ControlCenterDialog::slotExpandBtnClicked);
  connect(hub, &GlobalConnecter::sigUpdateSystemStatus, this, &ControlCenterDialog::slotUpdateSystemStatus);
  connect(hub, &GlobalConnecter::sigUpdateRecentActivities, this, &ControlCenterDialog::slotUpdateRecentActivities);
  connect(hub, &GlobalConnecter::sigSettingClicked, this, &ControlCenterDialog::slotSettingClicked);
  connect(hub, &GlobalConnecter::sigCloseSettingDialog, this, &ControlCenterDialog::slotCloseSettingDialog);
  connect(this, &ControlCenterDialog::sigCheckUpdate, hub, &GlobalConnecter::sigCheckUpdate);
  connect(this, &ControlCenterDialog::sigDumpEvent, hub, &GlobalConnecter::sigDumpEvent);

  expanded_ = false;
  header_->setExpanded(false);
  table_->hide();
}

ControlCenterDialog::~ControlCenterDialog() { delete settingWindow_; }

void ControlCenterDialog::setBackground() {
  // Made once for the collapsed height: an expanded window pads the rest
  // with the last stop's white.
  QLinearGradient gradient(0, 0, 0, rect().bottom());
  gradient.setColorAt(0, QColor(QStringLiteral("#EFF8FF")));
  gradient.setColorAt(kWhiteStop, Qt::white);
  const QBrush brush(gradient);
  QPalette palette = this->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setBrush(group, backgroundRole(), brush);
  }
  setPalette(palette);
}

void ControlCenterDialog::slotUpdateSystemStatus() { statusWidget_->refresh(); }

void ControlCenterDialog::slotUpdateRecentActivities(QVector<FileEventItem> events) {
  statusWidget_->refresh();
  table_->updateActivities(events);
}

void ControlCenterDialog::slotExpandBtnClicked() {
  expanded_ = !expanded_;
  header_->setExpanded(expanded_);
  table_->setVisible(expanded_);
  setFixedSize(Px(kWidth), Px(expanded_ ? kExpandedHeight : kCollapsedHeight));
}

void ControlCenterDialog::slotSettingClicked() {
  if (settingWindow_ != nullptr) {
    if (settingWindow_->isVisible()) return;
    delete settingWindow_;
    settingWindow_ = nullptr;
  }
  settingWindow_ = new GeneralSetting(0);
  settingWindow_->setFixedSize(Px(kSettingWidth), Px(kSettingHeight));
  settingWindow_->addFolderPage();
  settingWindow_->addConnectionPage();
  settingWindow_->addOptionPage();
  settingWindow_->show();
  settingWindow_->raise();
}

void ControlCenterDialog::slotCloseSettingDialog() {
  if (settingWindow_ != nullptr) settingWindow_->close();
}

void ControlCenterDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_F7:
      Q_EMIT sigCheckUpdate();
      return;
    case Qt::Key_F8:
      Q_EMIT sigDumpEvent();
      return;
    default:
      // Not passed on: the dialog has no default key handling to keep.
      return;
  }
}

void ControlCenterDialog::closeEvent(QCloseEvent* event) {
  if (settingWindow_ != nullptr) settingWindow_->close();
  event->accept();
}

void ControlCenterDialog::showEvent(QShowEvent*) {}
