/*
 * Runs a tabbed dialog driven by its tab strip: showing the window selects the first tab, and a
 * change of the current tab raises the matching page, rebuilds the focus chain and sets the footer
 * for that kind of page. Apply hands over to the current page's own apply. Unlink blocks in nested
 * event loops while it asks the user, calls the servers and waits for the answer that comes back
 * through GlobalConnecter. The backup-rules window is a second GeneralSetting that holds just the
 * filter page.
 */
#include "ui-backup/settings/general-setting.h"

#include <QAbstractButton>
#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

#include "component/message-helpers.h"
#include "component/quil-button.h"
#include "component/quil-footbar.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "component/tab-widget.h"
#include "component/ui-resource-manager.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/pref-connection.h"
#include "ui-backup/settings/pref-filter.h"
#include "ui-backup/settings/pref-folder.h"
#include "ui-backup/settings/pref-option.h"
#include "ui-backup/settings/pref-proxy.h"
#include "ui-backup/settings/preference-page.h"
#include "ui-backup/wizard/wizard-server-calls.h"

namespace {

constexpr const char* kLog = "preference_debug";
constexpr int kTabStripStyle = 2;
constexpr int kRedPushButtonStyle = 9;
constexpr int kWaitSheet = 0;
constexpr int kQuestionSheet = 3;
// This and the lengths below are pixels at scale 1; they pass through Scaled before use.
constexpr int kTabStripHeight = 40;
constexpr int kFooterBottomMargin = 8;
constexpr int kProxyPageWidth = 620;
constexpr int kProxyPageHeight = 320;
constexpr int kFolderPageHeight = 336;
constexpr int kRulesWindowWidth = 420;
constexpr int kRulesWindowHeight = 480;
const QColor kMaskColour(0, 0, 0, 20);

std::atomic<int> unlink_timeout_ms{GeneralSetting::kDefaultUnlinkTimeoutMs};

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

// Drops the fraction instead of rounding: at a scale of 1.3, 8 becomes 10.4 and then 10.
int Scaled(double px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

// The page kinds whose own work this window does not hold: an empty page
// that stores nothing, so that the tabs and the footer behave as they do
// around the real one.
class EmptyPreferencePage : public PreferencePage {
 public:
  explicit EmptyPreferencePage(QWidget* parent) : PreferencePage(parent) {}
  void apply() override {}
  void setupTabOrder(QWidget* previous, QWidget** last) override { *last = previous; }
};

}  // namespace

void GeneralSetting::setUnlinkTimeoutMs(int timeout_ms) { unlink_timeout_ms = std::max(1, timeout_ms); }

int GeneralSetting::unlinkTimeoutMs() { return unlink_timeout_ms; }

GeneralSetting::GeneralSetting(int flag) : QWidget(nullptr), flag_(flag) {
  setObjectName(QStringLiteral("GeneralSetting"));
  QPalette look = palette();
  look.setColor(backgroundRole(), QColor(QStringLiteral("white")));
  setPalette(look);
  setAutoFillBackground(true);

  UIResourceManager* resources = UIResourceManager::getInstance();
  page_list_ = new QListWidget(this);
  page_list_->setViewMode(QListView::IconMode);
  page_list_->setFlow(QListView::LeftToRight);
  page_list_->setMovement(QListView::Static);
  page_list_->setAttribute(Qt::WA_MacShowFocusRect, false);
  page_list_->setSpacing(0);
  page_list_->setStyleSheet(resources->scaleStyleSheet(resources->getStyleSheet(kTabStripStyle)));
  page_list_->setFixedHeight(Scaled(kTabStripHeight));
  page_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  page_stack_ = new QStackedWidget(this);

  ok_button_ = new QuilButton(Text("btn_apply"), QuilButton::kBlue);
  cancel_button_ = new QuilButton(Text("btn_cancel"), QuilButton::kGrey);
  unlink_button_ = new QuilButton(Text("btn_unlink"), QuilButton::kGrey);
  sync_rule_button_ = new QuilButton(Text("setting_tab_filter"), QuilButton::kGrey);
  ok_button_->setFocusPolicy(Qt::TabFocus);
  cancel_button_->setFocusPolicy(Qt::TabFocus);
  footer_ = new QuilFootbar(this);
  footer_->addRightWidget(ok_button_);
  footer_->addRightWidget(cancel_button_);
  footer_->addLeftWidget(unlink_button_);
  footer_->addLeftWidget(sync_rule_button_);
  footer_->setupLayout();
  footer_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
  // Both start hidden; slotChangePage reveals each one for its own page kind.
  unlink_button_->hide();
  sync_rule_button_->hide();

  layout_ = new QVBoxLayout(this);
  layout_->setAlignment(Qt::AlignTop);
  layout_->setContentsMargins(0, 0, 0, Scaled(kFooterBottomMargin));
  layout_->setSpacing(0);
  layout_->addWidget(page_list_, 0);
  layout_->addWidget(page_stack_, 1);
  layout_->addWidget(footer_, 0);

  connect(page_list_, &QListWidget::currentItemChanged, this, &GeneralSetting::slotChangePage);
  page_list_->installEventFilter(this);

  setWindowTitle(Text("app_name"));
  setAccessibleName(Text("accessible_title_settings"));
  setAccessibleDescription(Text("accessible_dialogue"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowModality(Qt::ApplicationModal);

  connect(ok_button_, &QPushButton::clicked, this, &GeneralSetting::slotOkButtonClicked);
  connect(cancel_button_, &QPushButton::clicked, this, &GeneralSetting::slotCancelButtonClicked);
  connect(unlink_button_, &QPushButton::clicked, this, &GeneralSetting::slotUnlinkButtonClicked);
  connect(sync_rule_button_, &QPushButton::clicked, this, &GeneralSetting::slotSyncRuleButtonClicked);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  // Signal to signal: when directly connected, the hub's listeners run inside the emission in
  // slotUnlinkButtonClicked, before it returns.
  connect(this, &GeneralSetting::sigUnlinkClient, hub, &GlobalConnecter::sigUnlinkClient);
  connect(hub, &GlobalConnecter::sigSyncRuleChanged, this, &GeneralSetting::slotSyncRuleChanged);
}

// The rules window has no parent, so Qt's cleanup of children would not reach it. The pointer is
// null if none was opened, which delete accepts.
GeneralSetting::~GeneralSetting() { delete sync_rule_window_; }

void GeneralSetting::addFilterPage() {
  filter_page_ = new FileFilterPage(this);
  addPage(kFilterPage, "setting_tab_filter", filter_page_);
}

void GeneralSetting::addConnectionPage() {
  connection_page_ = new EditConnectionPage(this);
  addPage(kConnectionPage, "setting_tab_connection", connection_page_);
}

void GeneralSetting::addProxyPage() {
  proxy_page_ = new ProxySettingPage(this);
  proxy_page_->setFixedSize(Scaled(kProxyPageWidth), Scaled(kProxyPageHeight));
  addPage(kProxyPage, "setting_tab_proxy", proxy_page_);
}

void GeneralSetting::addOptionPage() {
  option_page_ = new OptionSettingPage(this);
  addPage(kOptionPage, "setting_tab_option", option_page_);
}

void GeneralSetting::addFolderPage() {
  folder_page_ = new FolderSettingPage(this);
  folder_page_->setFixedHeight(Scaled(kFolderPageHeight));
  addPage(kFolderPage, "setting_tab_folder", folder_page_);
}

// Stack, kinds_ and strip each grow by one here, and must stay in step: slotChangePage uses a
// strip row as the index into the other two. With the folder, connection and option pages added in
// that order, kinds_ is {4, 1, 3} and row 1 is the connection page.
void GeneralSetting::addPage(int kind, const char* title_key, PreferencePage* page) {
  const QString title = Text(title_key);
  page->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  // The stack becomes the page's parent and deletes it with itself.
  page_stack_->addWidget(page);
  kinds_.append(kind);
  // The count is read before addItem below, so the last argument is true for the first tab alone.
  auto* label = new TabWidget(title, this, page_list_->count() == 0);
  auto* item = new QListWidgetItem();
  item->setTextAlignment(Qt::AlignCenter);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  // An item does not grow to fit the widget set on it, so it takes the label's size here.
  item->setSizeHint(label->sizeHint());
  // The visible title belongs to the label and the item has no text, so a screen reader gets the
  // title from this role.
  item->setData(Qt::AccessibleTextRole, title);
  page_list_->addItem(item);
  // The item must already be in the list, because the widget is attached through the item's index.
  page_list_->setItemWidget(item, label);
  label->setUnselected();
  connect(page, &PreferencePage::sigContentChanged, this, &GeneralSetting::slotEnableOkButton);
}

void GeneralSetting::setPageListHidden(bool hidden) { page_list_->setHidden(hidden); }

bool GeneralSetting::isPageListHidden() const { return page_list_->isHidden(); }

// The -1 equals none of the page kinds, so callers can compare it without a check of their own.
// With kinds_ {4, 1, 3}, index 1 gives 1 while index 3 or -1 gives -1.
int GeneralSetting::kindAt(int index) const { return index >= 0 && index < kinds_.size() ? kinds_.at(index) : -1; }

void GeneralSetting::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // On the first show this fires currentItemChanged, and slotChangePage then sets up page and
  // footer. If row 0 is already current, no signal follows.
  if (page_list_->count() > 0) page_list_->setCurrentRow(0);
}

void GeneralSetting::slotChangePage(QListWidgetItem* current, QListWidgetItem* previous) {
  if (previous != nullptr) {
    if (auto* tab = qobject_cast<TabWidget*>(page_list_->itemWidget(previous))) tab->setUnselected();
  }
  // After setCurrentRow(-1) there is no current item. Falling back to the previous one keeps its
  // page up and selects its label again, which was unselected just above.
  QListWidgetItem* shown = current != nullptr ? current : previous;
  if (shown == nullptr) return;
  if (auto* tab = qobject_cast<TabWidget*>(page_list_->itemWidget(shown))) tab->setSelected();
  const int row = page_list_->row(shown);
  page_stack_->setCurrentIndex(row);

  // The page moves last on to its final widget, and the footer buttons are chained after that.
  // This is redone at each switch because the pages hold different widgets. Hidden or disabled
  // buttons keep their place in the chain, and Qt skips them when tabbing.
  QWidget* last = page_list_;
  if (auto* page = qobject_cast<PreferencePage*>(page_stack_->currentWidget())) {
    page->setupTabOrder(page_list_, &last);
  }
  for (QWidget* next : {static_cast<QWidget*>(sync_rule_button_), static_cast<QWidget*>(unlink_button_),
                        static_cast<QWidget*>(ok_button_), static_cast<QWidget*>(cancel_button_)}) {
    setTabOrder(last, next);
    last = next;
  }

  const int kind = kindAt(row);
  // Must come after setCurrentIndex: if a page emits sigContentChanged while it is being shown,
  // slotEnableOkButton turns the button on, and this line then has the last word.
  ok_button_->setEnabled(kind == kConnectionPage || kind == kFolderPage);
  unlink_button_->setVisible(kind == kConnectionPage);
  sync_rule_button_->setVisible(kind == kFolderPage);
}

bool GeneralSetting::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_list_ && event->type() == QEvent::FocusIn) {
    // Runs the page switch again on the same page, so that the focus chain
    // starts afresh from the strip.
    const int row = page_list_->currentRow();
    // Clearing the row first is needed, since setting the same row again emits nothing. The stack
    // index stays the same through both calls, so the page is not hidden and shown again.
    page_list_->setCurrentRow(-1);
    page_list_->setCurrentRow(row);
    // Returning true stops the event, so the list's own focus-in handling does not run.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void GeneralSetting::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget does not close on Escape the way a QDialog does.
  if (event->key() == Qt::Key_Escape) close();
}

void GeneralSetting::slotEnableOkButton() { ok_button_->setEnabled(true); }

void GeneralSetting::slotOkButtonClicked() {
  const int index = page_stack_->currentIndex();
  auto* page = qobject_cast<PreferencePage*>(page_stack_->currentWidget());
  // The current widget is null while no page has been added.
  if (page == nullptr) return;
  // The page may end its work by closing this window through the hub; the
  // window stays alive (closing only hides it).
  page->apply();
  // Uses the index read before apply, so the kind is that of the page applied even if another
  // became current meanwhile.
  const int kind = kindAt(index);
  // The page's next sigContentChanged enables the button again.
  if (kind != kConnectionPage && kind != kFolderPage) ok_button_->setEnabled(false);
}

void GeneralSetting::slotCancelButtonClicked() { close(); }

void GeneralSetting::slotSyncRuleButtonClicked() {
  // Without this check a second click would delete the open window along with its unsaved edits.
  if (sync_rule_window_ != nullptr && sync_rule_window_->isVisible()) return;
  // A closed rules window is merely hidden and still allocated, so it is freed before its
  // replacement is made.
  delete sync_rule_window_;
  sync_rule_window_ = new GeneralSetting(flag_);
  sync_rule_window_->addFilterPage();
  sync_rule_window_->setFixedSize(Scaled(kRulesWindowWidth), Scaled(kRulesWindowHeight));
  sync_rule_window_->setAccessibleName(Text("accessible_title_filter_setting"));
  // The hidden strip still drives the page: showEvent selects its row 0, and slotChangePage leaves
  // Apply disabled for the filter page.
  sync_rule_window_->setPageListHidden(true);
  sync_rule_window_->show();
  sync_rule_window_->raise();
}

// The hub's signal reaches each GeneralSetting. Testing for the filter page closes the rules
// window and leaves the settings window beneath it open.
void GeneralSetting::slotSyncRuleChanged() {
  if (filter_page_ != nullptr) close();
}

bool GeneralSetting::confirmUnlink() {
  QuilMessageSheet sheet(kQuestionSheet, Text("connection_unlink_confirm"), this);
  sheet.setWindowTitle(Text("app_name"));
  if (QAbstractButton* ok = sheet.button(QDialogButtonBox::Ok)) {
    UIResourceManager* resources = UIResourceManager::getInstance();
    ok->setStyleSheet(resources->scaleStyleSheet(resources->getStyleSheet(kRedPushButtonStyle)));
  }
  QuilMask::create(&sheet, window(), kMaskColour);
  // Leaving the sheet in any way other than OK counts as a refusal.
  return sheet.exec() == QDialogButtonBox::Ok;
}

// Works in a fixed order: confirmation, then the servers, then the local unlink. Failures at the
// servers are logged and do not stop the later steps.
void GeneralSetting::slotUnlinkButtonClicked() {
  if (!confirmUnlink()) return;
  QList<ConnectionEntry> entries;
  if (SystemDB::getConnectionEntryList(&entries) != 0 || entries.isEmpty()) {
    LK_LOG(Logger::L_WARNING, kLog, "Cannot get connection entry when unlink.\n");
    // A failed read may have left entries behind; with the list emptied the loop below does
    // nothing and the local unlink still runs.
    entries.clear();
  }
  // Every stored connection's session ends on its server: a link left on
  // a second server would go on holding this computer's session there.
  for (const ConnectionEntry& entry : entries) {
    if (!unlinkServerConnection(entry, this)) {
      LK_LOG(Logger::L_WARNING, kLog, "the server did not confirm the unlink of connection %llu\n",
             static_cast<unsigned long long>(entry.conn_info.conn_id));
    }
  }

  // The sheet listens before the shell is asked: a shell that finishes at
  // once answers inside the emission below, and the sheet then does not
  // wait at all.
  bool answered = false;
  bool timed_out = false;
  // The emission and the sheet's event loop can run code that destroys this window, so the pointer
  // is checked after each before a member is used.
  QPointer<GeneralSetting> alive(this);
  QuilMessageSheet sheet(kWaitSheet, Text("connection_unlinking"), this);
  sheet.setWindowTitle(Text("app_name"));
  // The mask holds the sheet from here on, and hands it back should this
  // window go away meanwhile.
  QuilMask::create(&sheet, window(), kMaskColour);
  // The sheet is the context object, so the connection ends with it. The captured flags are
  // declared earlier and therefore outlive the sheet.
  connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigUnlinkSuccess, &sheet, [&answered, &sheet] {
    answered = true;
    sheet.quit();
  });
  Q_EMIT sigUnlinkClient();
  if (alive.isNull()) return;
  if (!answered) {
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &sheet, [&timed_out, &sheet] {
      timed_out = true;
      sheet.quit();
    });
    // The timer can fire only once exec below runs the event loop. The default of 120000 gives the
    // shell two minutes.
    deadline.start(unlinkTimeoutMs());
    (void)sheet.exec();
  }
  if (alive.isNull() || answered) return;
  // With neither flag set the sheet was ended some other way, and no failure is reported.
  if (timed_out) {
    LK_LOG(Logger::L_WARNING, kLog, "the unlink did not finish within %d ms\n", unlinkTimeoutMs());
    showErrorMessage(Text("app_name"), Text("msg_fail"), this);
  }
}
