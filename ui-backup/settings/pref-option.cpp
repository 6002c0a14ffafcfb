#include "ui-backup/settings/pref-option.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "component/message-helpers.h"
#include "component/quil-combo-box.h"
#include "component/ui-resource-manager.h"
#include "gui-data/general-options.h"
#include "lib/log.h"
#include "libui/ShAPI-win.h"
#include "libui/system-setting.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr const char* kLog = "preference_debug";
constexpr int kCheckBoxStyle = 0;
constexpr const char kDefaultLanguage[] = "def";

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(double px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

QString ScaledSheet(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

QCheckBox* MakeCheckBox(const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setFixedHeight(Scaled(32));
  box->setStyleSheet(ScaledSheet(UIResourceManager::getInstance()->getStyleSheet(kCheckBoxStyle)));
  return box;
}

}  // namespace

OptionSettingPage::OptionSettingPage(QWidget* dialog) : PreferencePage(dialog) {
  start_box_ = MakeCheckBox(Text("setting_option_start_upon_login"), this);
  tray_box_ = MakeCheckBox(Text("setting_option_use_black_white_icon"), this);

  language_row_ = new QHBoxLayout;
  language_row_->setContentsMargins(0, 0, 0, 0);
  language_row_->setSpacing(0);
  language_row_->setAlignment(Qt::AlignLeft);
  language_label_ = new QLabel(
      ScaledSheet(QStringLiteral("<div style='line-height: 16px;'>%1</div>").arg(Text("setting_option_language_title"))),
      this);
  language_label_->setFocusPolicy(Qt::WheelFocus);
  language_label_->setFixedSize(Scaled(90), Scaled(32));
  language_label_->setStyleSheet(ScaledSheet(QStringLiteral("QLabel { color: #505A64; font-size: 12px; }")));
  language_box_ = new QuilComboBox(this);
  language_box_->setFixedSize(Scaled(200), Scaled(32));
  language_box_->setAccessibleName(Text("setting_option_language_title"));
  language_box_->addItem(Text("setting_option_language_default"), QString::fromLatin1(kDefaultLanguage));
  for (const QPair<QString, QString>& language : LanguageTable::getInstance().getList()) {
    language_box_->addItem(language.second, language.first);
  }
  language_row_->addWidget(language_label_);
  language_row_->addWidget(language_box_, 0, Qt::AlignVCenter);

  layout_ = new QVBoxLayout(this);
  layout_->setAlignment(Qt::AlignTop);
  layout_->setContentsMargins(Scaled(20), 0, 0, 0);
  layout_->addWidget(start_box_);
  layout_->addWidget(tray_box_);
  layout_->addLayout(language_row_);

  connect(start_box_, &QCheckBox::clicked, this, &PreferencePage::sigContentChanged);
  connect(tray_box_, &QCheckBox::clicked, this, &PreferencePage::sigContentChanged);
  connect(language_box_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &PreferencePage::sigContentChanged);
  connect(this, &OptionSettingPage::sigUpdateTray, GlobalConnecter::getInstance(), &GlobalConnecter::sigUpdateTray);
}

void OptionSettingPage::setupTabOrder(QWidget* previous, QWidget** last) {
  setTabOrder(previous, start_box_);
  setTabOrder(start_box_, tray_box_);
  setTabOrder(tray_box_, language_label_);
  setTabOrder(language_label_, language_box_);
  *last = language_box_;
}

void OptionSettingPage::showEvent(QShowEvent* event) {
  PreferencePage::showEvent(event);
  GeneralOptions options;
  SystemSetting::getGeneralOptions(&options);
  start_box_->setChecked(options.enable_startup);
  tray_box_->setChecked(options.use_black_white_icon);
  // What storage holds is no change of the user's.
  const QSignalBlocker quiet(language_box_);
  language_box_->setCurrentIndex(language_box_->findData(getUILanguage(), Qt::UserRole, Qt::MatchExactly |
                                                                                          Qt::MatchCaseSensitive));
}

void OptionSettingPage::apply() {
  GeneralOptions options;
  GeneralOptions stored;
  SystemSetting::getGeneralOptions(&options);
  SystemSetting::getGeneralOptions(&stored);
  const QString stored_language = getUILanguage();

  options.enable_startup = start_box_->isChecked();
  options.use_black_white_icon = tray_box_->isChecked();
  // A box without a current item (a stored code the table lacks) keeps
  // that code: an empty one would name no language at all.
  const QString language =
      language_box_->currentIndex() >= 0 ? language_box_->currentData(Qt::UserRole).toString() : stored_language;

  if (SystemSetting::setGeneralOptions(options) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot store the general options\n");
    // The cache keeps what it was given; it goes back to what is stored,
    // and nothing follows the boxes that the database did not take.
    (void)SystemSetting::setGeneralOptions(stored);
    showErrorMessage(Text("app_name"), Text("err_database"), this);
    return;
  }
  setUILanguage(language);
  LK_LOG(Logger::L_INFO, kLog, "options stored: start %d, black-and-white tray %d, language %s\n",
         options.enable_startup ? 1 : 0, options.use_black_white_icon ? 1 : 0, language.toUtf8().constData());

  if (language != stored_language) {
    showInformationMessage(Text("app_name"), Text("setting_option_language_restart").arg(Text("app_name")), this);
  }
  if (options.enable_startup != stored.enable_startup) {
    if (options.enable_startup) {
      createStartupShortcut();
    } else {
      removeStartupShortcut();
    }
  }
  if (options.use_black_white_icon != stored.use_black_white_icon) Q_EMIT sigUpdateTray();
}
