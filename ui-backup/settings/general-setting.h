// GeneralSetting: the settings window of larkspan-ui. A parentless,
// application-modal dialog with a strip of tabs (one TabWidget label per
// page), the pages in a stack under it and a footer with Apply, Cancel,
// Unlink and Backup rules. Its openers add the pages it shows and size it:
// the control center (backup source, connection, options), the proxy
// window, the backup-rules window and the pages the wizard asks for.
// `flag` (origin) is 1 when opened for the wizard, else 0; it is handed to
// the backup-rules window and changes nothing else.
//
// Pages are PreferencePage objects: each loads itself whenever it is shown
// and stores its edits when OK applies it; only the page showing is
// applied. Footer by page: the connection page enables OK and shows
// Unlink, the backup-source page enables OK and shows Backup rules, every
// other page disables OK until its first change and again after an apply.
// Cancel, Escape and the close button close the window without storing or
// undoing anything.
//
// Unlink (connection page): after the user confirms, the session of every
// stored connection is revoked on its server (one sheet each), then the
// window emits sigUnlinkClient (to the shell, through the hub) and waits
// behind the sheet "connection_unlinking" until the hub's sigUnlinkSuccess
// arrives, also when the shell answers before the sheet shows; after
// unlinkTimeoutMs without an answer the sheet ends and a warning says the
// unlink failed. The window itself is left to the shell.
//
// Log component "preference_debug". GUI thread only. The accessibility
// layer recognises the window by its class name: it keeps it.
#pragma once

#include <QList>
#include <QWidget>

class EditConnectionPage;
class FileFilterPage;
class OptionSettingPage;
class PreferencePage;
class ProxySettingPage;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QuilFootbar;

class GeneralSetting : public QWidget {
  Q_OBJECT

 public:
  // The page kinds, as pages() lists them.
  static constexpr int kFilterPage = 0;
  static constexpr int kConnectionPage = 1;
  static constexpr int kProxyPage = 2;
  static constexpr int kOptionPage = 3;
  static constexpr int kFolderPage = 4;

  // The unlink's wait for the shell when nothing else is set.
  static constexpr int kDefaultUnlinkTimeoutMs = 120000;
  // How long an unlink waits for the shell's answer (process-wide; the
  // default above until set). Values below 1 are taken as 1.
  static void setUnlinkTimeoutMs(int timeout_ms);
  static int unlinkTimeoutMs();

  explicit GeneralSetting(int flag);
  ~GeneralSetting() override;

  // Each adds its page as the next tab.
  void addFilterPage();
  void addConnectionPage();
  void addProxyPage();
  void addOptionPage();
  void addFolderPage();
  // Hides (true) or shows the tab strip.
  void setPageListHidden(bool hidden = true);

  int flag() const { return flag_; }
  // The kinds of the pages added, in tab order.
  const QList<int>& pages() const { return kinds_; }
  bool isPageListHidden() const;

  // The widgets, for tests and the accessibility layer (null until made).
  QListWidget* pageList() const { return page_list_; }
  QStackedWidget* pageStack() const { return page_stack_; }
  QPushButton* okButton() const { return ok_button_; }
  QPushButton* cancelButton() const { return cancel_button_; }
  QPushButton* unlinkButton() const { return unlink_button_; }
  QPushButton* syncRuleButton() const { return sync_rule_button_; }
  EditConnectionPage* connectionPage() const { return connection_page_; }
  OptionSettingPage* optionPage() const { return option_page_; }
  FileFilterPage* filterPage() const { return filter_page_; }
  ProxySettingPage* proxyPage() const { return proxy_page_; }
  // The backup-rules window this window opened, or null.
  GeneralSetting* syncRuleWindow() const { return sync_rule_window_; }

 public Q_SLOTS:
  void slotChangePage(QListWidgetItem* current, QListWidgetItem* previous);
  void slotEnableOkButton();
  void slotOkButtonClicked();
  void slotCancelButtonClicked();
  void slotUnlinkButtonClicked();
  void slotSyncRuleButtonClicked();
  void slotSyncRuleChanged();

 Q_SIGNALS:
  void sigUnlinkClient();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void addPage(int kind, const char* title_key, PreferencePage* page);
  // The confirmation sheet; true for OK.
  bool confirmUnlink();
  // The kind of the page in the stack at `index`, or -1.
  int kindAt(int index) const;

  const int flag_;
  QListWidget* page_list_;          // child: the tab strip
  QStackedWidget* page_stack_;      // child
  QuilFootbar* footer_;             // child
  QPushButton* ok_button_;          // in the footer
  QPushButton* cancel_button_;      // in the footer
  QPushButton* unlink_button_;      // in the footer
  QPushButton* sync_rule_button_;   // in the footer
  QVBoxLayout* layout_;             // the dialog's
  QList<int> kinds_;                // per stack index
  FileFilterPage* filter_page_ = nullptr;        // child, when added
  EditConnectionPage* connection_page_ = nullptr;
  ProxySettingPage* proxy_page_ = nullptr;
  OptionSettingPage* option_page_ = nullptr;
  PreferencePage* folder_page_ = nullptr;
  GeneralSetting* sync_rule_window_ = nullptr;   // owned; parentless
};
