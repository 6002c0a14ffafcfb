/*
 * Builds the greeting page in its constructor and then only reacts to signals, keys and resizes.
 * The info button starts a cycle: the page's widgets give up keyboard focus, the mask goes up and
 * a nested event loop holds the slot until the mask's signal leads to hideMask, which ends the
 * loop and gives the focus policies back. That loop's running state also tells callers whether the
 * help is open. Start is passed on as a signal, while picking another language stores it and asks
 * for a restart, since the texts are read just once, during construction.
 */
#include "ui-backup/wizard/welcome-page.h"

#include <QBrush>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "component/quil-icon-menu.h"
#include "component/ui-helpers.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/wizard/page-mask.h"

namespace {

constexpr const char* kLog = "wizard_debug";
// Pixmap ids.
constexpr int kBackground = 9;
constexpr int kLanguageNormal = 13, kLanguageHover = 14, kLanguagePressed = 15;
constexpr int kPicture = 16;
constexpr int kInfoIcon = 17;
// Style id of the start button.
constexpr int kStartButtonStyle = 6;
// The key of the language menu's first entry: the system's language.
constexpr char kSystemLanguage[] = "def";

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

double Scale() { return UIResourceManager::getInstance()->getScale(); }
// Truncates rather than rounds: at scale 1.25, 30 becomes 37 (from 37.5) and 620 becomes 775.
int Scaled(int px) { return static_cast<int>(px * Scale()); }
QString ScaledStyle(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

}  // namespace

// Members are initialized in the header's declaration order, so info_bar_ must stay declared
// before info_text_, which takes it as its parent.
WelcomePage::WelcomePage(QWidget* wizard)
    : QWidget(wizard),
      title_(new QLabel(Text("wizard_welcome_slogan"), this)),
      description_(new QLabel(this)),
      picture_(new QLabel(this)),
      info_bar_(new QWidget(this)),
      info_text_(new QLabel(Text("wizard_welcome_info"), info_bar_)),
      info_button_(new QuilIconButton(kInfoIcon)),
      start_button_(new QuilButton(Text("btn_start_now"), QuilButton::kBlue)),
      language_menu_(new QuilIconMenu(kLanguageNormal, this)),
      mask_(new PageMask(wizard)),
      help_loop_(new QEventLoop(this)) {
  UIResourceManager* look = UIResourceManager::getInstance();
  setFixedSize(Scaled(620), Scaled(420));
  setContentsMargins(0, 0, 0, 0);
  {
    const QPixmap background = look->getPixmap(kBackground);
    // Pixmaps are measured in device pixels: at ratio 2, a 1240 pixel wide background is brought
    // down to 620. A ratio of zero or less counts as 1.0, which keeps the division valid.
    const double ratio = look->getDevicePixelRatio() > 0 ? look->getDevicePixelRatio() : 1.0;
    const QSize size(qRound(background.width() / ratio), qRound(background.height() / ratio));
    QPalette palette = this->palette();
    palette.setBrush(backgroundRole(), QBrush(background.isNull() ? background : background.scaled(size)));
    setPalette(palette);
    // A child widget doesn't paint its palette's background brush unless this is set.
    setAutoFillBackground(true);
  }

  // Labels take no focus by default; this lets Tab reach the text, here and on the other two text
  // labels.
  title_->setFocusPolicy(Qt::StrongFocus);
  title_->setStyleSheet(ScaledStyle(QStringLiteral("QLabel { font-size : 30px;\n color : #FFFFFF }")));
  // The line height sits in the HTML because Qt style sheets have no such property, so this string
  // needs scaling as well.
  description_->setText(
      ScaledStyle(QStringLiteral("<div style='line-height: 20px;'>%1</div>").arg(Text("wizard_welcome_desc"))));
  description_->setFocusPolicy(Qt::StrongFocus);
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignCenter);
  description_->setFixedWidth(Scaled(580));
  description_->setStyleSheet(ScaledStyle(QStringLiteral("QLabel { font-size : 15px;\n color : #FFFFFF }")));
  picture_->setPixmap(look->getPixmap(kPicture));

  info_bar_->setFixedSize(Scaled(620), Scaled(28));
  info_bar_->setAttribute(Qt::WA_StyledBackground, true);
  info_bar_->setStyleSheet(ScaledStyle(
      QStringLiteral("QWidget { border: none; border-top: 1px solid #a3dffb; background-color: #e8f7fe; }")));
  info_text_->setFocusPolicy(Qt::StrongFocus);
  // The bar's QWidget rule also applies to its children; without "border:none" here the label
  // would draw the bar's top line again.
  info_text_->setStyleSheet(ScaledStyle(QStringLiteral("QLabel { border:none; font-size: 12px; color: #14a5e9; }")));
  info_button_->setAccessibleName(Text("accessible_info_button"));
  info_button_->setToolTip(Text("tray_help"));  // it shows the help
  auto* info_layout = new QHBoxLayout(info_bar_);
  info_layout->setAlignment(Qt::AlignCenter);
  info_layout->setContentsMargins(0, 0, 0, 0);
  info_layout->addWidget(info_text_);
  info_layout->addWidget(info_button_);

  start_button_->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kStartButtonStyle)));
  language_menu_->button()->setHoverIcon(kLanguageHover);
  language_menu_->button()->setPressedIcon(kLanguagePressed);
  language_menu_->button()->setAccessibleName(Text("accessible_language_button"));
  language_menu_->button()->setToolTip(Text("setting_option_language_title"));
  language_menu_->setFocusPolicy(Qt::NoFocus);
  language_menu_->addAction(QString::fromLatin1(kSystemLanguage), Text("setting_option_language_default"));
  for (const auto& language : LanguageTable::getInstance().getList()) {
    language_menu_->addAction(language.first, language.second);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setAlignment(Qt::AlignCenter);
  // Offsets the gap and language menu on the right; without it the centred row would push the
  // start button left.
  buttons->addSpacing(Scaled(50));
  buttons->addWidget(start_button_);
  buttons->addSpacing(Scaled(10));
  buttons->addWidget(language_menu_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);
  layout->addSpacing(Scaled(30));
  layout->addWidget(title_, 0, Qt::AlignHCenter);
  layout->addSpacing(Scaled(8));
  layout->addWidget(description_, 0, Qt::AlignHCenter);
  // Takes up the spare height, keeping the picture, buttons and info bar at the bottom.
  layout->addStretch(1);
  layout->addWidget(picture_, 0, Qt::AlignHCenter);
  layout->addLayout(buttons);
  layout->addSpacing(Scaled(20));
  layout->addWidget(info_bar_);

  connect(info_button_, &QAbstractButton::clicked, this, &WelcomePage::slotInfoButtonClicked);
  connect(start_button_, &QAbstractButton::clicked, this, &WelcomePage::sigChangeToNextPage);
  connect(language_menu_, &QuilIconMenu::sigActionTriggered, this, &WelcomePage::slotLanguageClicked);
  connect(mask_, &PageMask::buttonClick, this, &WelcomePage::hideMask);
  connect(this, &WelcomePage::sigRestartApp, GlobalConnecter::getInstance(), &GlobalConnecter::sigRestartApp);
}

WelcomePage::~WelcomePage() = default;

bool WelcomePage::isHelpShown() const { return help_loop_->isRunning(); }

// Keeps the first non-empty result, so the widgets visible at that moment are the ones switched
// off and on from then on.
void WelcomePage::collectFocusList() {
  if (focus_list_.isEmpty()) focus_list_ = collectVisibleWidgets(this, {});
}

void WelcomePage::slotInfoButtonClicked() {
  // The nested loop still delivers events, so a second click could arrive here while the first
  // call is waiting in exec.
  if (help_loop_->isRunning()) return;
  collectFocusList();
  setFocusPolicyForWidgets(Qt::NoFocus, focus_list_);
  // A widget of the page that keeps the focus would still take keys.
  if (QWidget* focused = focusWidget(); focused != nullptr && isAncestorOf(focused)) focused->clearFocus();
  mask_->raise();
  mask_->show();
  LK_LOG(Logger::L_DEBUG, kLog, "help shown\n");
  // The page may be destroyed while exec runs; the pointer then turns null and the slot returns
  // without touching members.
  QPointer<WelcomePage> alive(this);
  help_loop_->exec();
  if (alive.isNull()) return;
  LK_LOG(Logger::L_DEBUG, kLog, "help hidden\n");
}

void WelcomePage::hideMask() {
  mask_->hide();
  // exit only tells the loop to finish, so the focus policies below are restored before
  // slotInfoButtonClicked resumes.
  help_loop_->exit();
  collectFocusList();
  setFocusPolicyForWidgets(Qt::StrongFocus, focus_list_);
}

void WelcomePage::slotLanguageClicked(QString lang) {
  if (lang == getUILanguage()) return;
  LK_LOG(Logger::L_INFO, kLog, "UI language %s chosen; restarting\n", lang.toUtf8().constData());
  // Stored before the signal, so the choice is already set when the restart is requested.
  setUILanguage(lang);
  Q_EMIT sigRestartApp();
}

void WelcomePage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    start_button_->click();
    // Returning without the base call leaves the event accepted, so the wizard doesn't get this
    // key too.
    return;
  }
  QWidget::keyPressEvent(event);
}

void WelcomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The constructor fixed the label's width, so its wrapped height can be worked out here. Setting
  // it can't cause another page resize, as the page's own size is fixed.
  description_->setFixedHeight(static_cast<int>(description_->heightForWidth(description_->width()) * Scale()));
}
