// HelpWindow: the user guide, opened from the tray's Help entry. The
// controller makes it once, without a parent, on the first request, and
// keeps it; closing only hides it. So the online page is asked for once
// per process, when the window is made.
//
// The window asks the online help service (HTTPS GET of
// "/cgi/knowledgebase/" with action, section, lang, link, unique and
// version) for the page in the UI language and shows the reply in a text
// browser: its body up to the first zero byte, as UTF-8, rich text
// recognised. A failed request (network, HTTP or TLS error, or no reply
// within the time-out, after which the request is aborted) shows the
// installed copy instead: Larkspan.app/help/<help code>/larkspanbackup.html.
// The browser runs no scripts, resolves relative links and images in the
// offline folder and opens other links in the system's browser.
//
// The service's host is a setting ($LARKSPAN_HELP_HOST, "host" or
// "host:port"); without one, nothing is sent and the installed copy shows
// at once. The request trusts the certificates of the program's CA bundle
// (data/certs.pem, written at every start from the system's and the
// user's stores).
//
// Languages: the stored UI language, or for "def" the system's; "dan",
// "sve", "hun", "trk", "nor", "ptg" and "ptb" read the English guide
// ("enu"). The request carries that code; the offline folder is named by
// its help code (toHelpLanguageCode: "deu" "ger", "esn" "spn", "fra" "fre").
//
// GUI thread only. Log lines go to "ui_debug".
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include "libui/app-folders.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QTimer;

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  struct Options {
    // The online help service: "host" or "host:port" (HTTPS); empty: none.
    QString host;
    // PEM certificates the request trusts; empty or unreadable: Qt's own
    // (the system's).
    QString ca_bundle;
    // The program's folders; an empty base: the running program's.
    AppFolders folders;
    // How long the online page may take.
    int timeout_ms = 10000;
  };
  // The program's settings for `folders`: the host from
  // $LARKSPAN_HELP_HOST, the CA bundle data + "/certs.pem".
  static Options optionsFor(const AppFolders& folders);

  enum class State {
    kWaiting,  // the online request is under way
    kOnline,   // the service's page shows
    kOffline,  // the installed copy shows (or nothing, without one)
  };

  // The window for the running program's folders and settings.
  explicit HelpWindow(QWidget* parent = nullptr);
  HelpWindow(const Options& options, QWidget* parent);
  ~HelpWindow() override;
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  State state() const { return state_; }
  // The language code the request carries, and the folder of the
  // installed copy.
  QString languageCode() const { return language_code_; }
  QString offlineFolder() const { return offline_folder_; }
  // The request sent (an empty URL when none was).
  QUrl requestUrl() const { return request_url_; }
  QTextBrowser* browser() const { return browser_; }

  // The request's URL for `host` and `language_code`; an empty URL for an
  // empty or malformed host.
  static QUrl helpUrl(const QString& host, const QString& language_code);
  // The code the guide is asked for in, for a UI language code (not
  // "def"): the seven languages without a guide of their own read "enu".
  static QString guideLanguage(const QString& ui_language);

 Q_SIGNALS:
  // Aborts the request under way (connected to its reply).
  void sigAbortRequest();

 public Q_SLOTS:
  void slotReceiveReply(QNetworkReply* reply);
  void slotQueryTimeout();

 private:
  void showOffline();

  const Options options_;
  QString language_code_;
  QString offline_folder_;
  QUrl request_url_;
  State state_ = State::kWaiting;

  QTextBrowser* browser_;            // child
  QNetworkAccessManager* network_;  // owned, no parent
  QTimer* query_timer_;              // owned, no parent
};
