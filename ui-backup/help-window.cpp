/*
 * Builds the guide's dialog and settles in the constructor which page it will show. A usable host
 * gives a URL, a GET and a running timer; an unusable or empty one goes straight to the installed
 * page. The timer never changes the page itself: it aborts the reply, whose finish then reaches
 * the same slot as a normal answer. That slot shows the body or falls back to the installed copy.
 * The language code and offline folder must therefore be set before either path starts.
 */
#include "ui-backup/help-window.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTextBrowser>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libcommon/quil-locale.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"

namespace {

constexpr char kComponent[] = "ui_debug";
constexpr char kHostVariable[] = "LARKSPAN_HELP_HOST";
constexpr int kAppNameRow = 100;
constexpr int kLogoPixmap = 0;
constexpr int kWidth = 700;
constexpr int kHeight = 500;
constexpr char kPageName[] = "larkspanbackup.html";

AppFolders FoldersOf(const HelpWindow::Options& options) {
  // An empty base is the sign that the caller left the folders unset.
  return options.folders.base.isEmpty() ? AppFoldersOfThisProgram() : options.folders;
}

}  // namespace

HelpWindow::Options HelpWindow::optionsFor(const AppFolders& folders) {
  Options options;
  // An unset or blank variable both end as an empty host, which means no request.
  options.host = qEnvironmentVariable(kHostVariable).trimmed();
  options.ca_bundle = folders.data + "/certs.pem";
  options.folders = folders;
  return options;
}

QString HelpWindow::guideLanguage(const QString& ui_language) {
  static const QStringList kEnglishGuide{"dan", "sve", "hun", "trk", "nor", "ptg", "ptb"};
  // Other codes pass through unchanged: "dan" gives "enu", "deu" stays "deu".
  return kEnglishGuide.contains(ui_language) ? QStringLiteral("enu") : ui_language;
}

QUrl HelpWindow::helpUrl(const QString& host, const QString& language_code) {
  if (host.isEmpty()) return QUrl();
  // "host" or "host:port", nothing more: a path, query or user part in the
  // setting would change what is asked of whom.
  const QUrl authority = QUrl::fromUserInput("https://" + host);
  // The parsed authority must equal the whole setting, so anything left over rejects it: "host/x"
  // parses to authority "host", which differs from "host/x". Comparing in lower case lets
  // "Host:8443" through, since the parser lowers host names.
  if (!authority.isValid() || authority.host().isEmpty() || !authority.userInfo().isEmpty() ||
      authority.authority() != host.toLower() || (!authority.path().isEmpty() && authority.path() != "/")) {
    return QUrl();
  }
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(authority.host());
  // Without a port in the setting this passes -1, which leaves the port out of the URL.
  url.setPort(authority.port());
  url.setPath(QStringLiteral("/cgi/knowledgebase/"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("action"), QStringLiteral("findHelpFile"));
  query.addQueryItem(QStringLiteral("section"), QStringLiteral("LarkspanBackup"));
  query.addQueryItem(QStringLiteral("lang"), language_code);
  query.addQueryItem(QStringLiteral("link"), QStringLiteral("larkspanbackup.html"));
  query.addQueryItem(QStringLiteral("unique"), QStringLiteral("quillmar_utility_help"));
  query.addQueryItem(QStringLiteral("version"), QStringLiteral("1.0"));
  url.setQuery(query);
  return url;
}

HelpWindow::HelpWindow(QWidget* parent) : HelpWindow(optionsFor(AppFoldersOfThisProgram()), parent) {}

HelpWindow::HelpWindow(const Options& options, QWidget* parent)
    : QDialog(parent),
      options_(options),
      browser_(new QTextBrowser(this)),
      network_(new QNetworkAccessManager(nullptr)),
      query_timer_(new QTimer(nullptr)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(UiStringTable::get(kAppNameRow));
  setWindowIcon(QIcon(UIResourceManager::getInstance()->getPixmap(kLogoPixmap)));
  // CustomizeWindowHint drops the default decorations, so only the hints named here are requested.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  resize(kWidth, kHeight);

  QString language = getUILanguage();
  if (language == QLatin1String("def")) language = QuilLocale::getDefaultLanguage();
  language_code_ = guideLanguage(language);
  const QString help_code = toHelpLanguageCode(language_code_);
  // Two mappings apply in turn: "dan" becomes "enu" and reads help/enu, while "deu" stays and
  // reads help/ger.
  offline_folder_ = QDir::cleanPath(FoldersOf(options_).app) + "/" + "help/" + help_code;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  // The page is set as text and has no address of its own, so its relative images are found
  // through this path.
  browser_->setSearchPaths({offline_folder_});
  browser_->setOpenExternalLinks(true);

  connect(network_, &QNetworkAccessManager::finished, this, &HelpWindow::slotReceiveReply);
  query_timer_->setSingleShot(true);
  connect(query_timer_, &QTimer::timeout, this, &HelpWindow::slotQueryTimeout);

  request_url_ = helpUrl(options_.host, language_code_);
  LK_LOG(Logger::L_DEBUG, kComponent, "help: language %s, offline folder %s\n", qUtf8Printable(language_code_),
         qUtf8Printable(offline_folder_));
  // The URL is empty for a missing host and for a malformed one; only the second earns a warning.
  // The timer has not been started here.
  if (request_url_.isEmpty()) {
    if (!options_.host.isEmpty()) {
      LK_LOG(Logger::L_WARNING, kComponent, "%s is no host: %s\n", kHostVariable, qUtf8Printable(options_.host));
    }
    showOffline();
    return;
  }
  QNetworkRequest request(request_url_);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> trusted =
      options_.ca_bundle.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(options_.ca_bundle);
  // The list replaces Qt's own, so an empty one would leave no authority to trust and every
  // connection would fail.
  if (!trusted.isEmpty()) tls.setCaCertificates(trusted);
  request.setSslConfiguration(tls);
  query_timer_->start(options_.timeout_ms);
  QNetworkReply* reply = network_->get(request);
  connect(this, &HelpWindow::sigAbortRequest, reply, &QNetworkReply::abort);
}

HelpWindow::~HelpWindow() {
  // Neither object has a parent, so nothing else deletes them.
  query_timer_->stop();
  delete query_timer_;
  // Replies still under way are the manager's children and go with it.
  delete network_;
}

// The abort ends the reply with an error, and slotReceiveReply then shows the installed page.
void HelpWindow::slotQueryTimeout() { Q_EMIT sigAbortRequest(); }

void HelpWindow::slotReceiveReply(QNetworkReply* reply) {
  query_timer_->stop();
  // Deletion waits for the event loop, so the reply can still be read below.
  reply->deleteLater();
  disconnect(this, &HelpWindow::sigAbortRequest, reply, &QNetworkReply::abort);
  // HTTP error statuses such as 404 count as errors here too.
  if (reply->error() != QNetworkReply::NoError) {
    // The kind only: the text may carry the host's answer.
    LK_LOG(Logger::L_DEBUG, kComponent, "help request: error %d\n", static_cast<int>(reply->error()));
    showOffline();
    return;
  }
  QByteArray body = reply->readAll();
  const int zero = body.indexOf('\0');
  // A body of "abc", a zero byte and "def" is cut from 7 bytes to 3, and the log gives the cut
  // size.
  if (zero >= 0) body.truncate(zero);
  browser_->setText(QString::fromUtf8(body));
  state_ = State::kOnline;
  LK_LOG(Logger::L_DEBUG, kComponent, "help page: online, %d bytes\n", static_cast<int>(body.size()));
}

void HelpWindow::showOffline() {
  LK_LOG(Logger::L_DEBUG, kComponent, "Retrieve online help failed. Fall back to offline help.\n");
  // Set before the file is opened, so the state is kOffline even when no page is found and the
  // browser stays empty.
  state_ = State::kOffline;
  QFile page(offline_folder_ + "/" + kPageName);
  if (!page.open(QIODevice::ReadOnly)) {
    LK_LOG(Logger::L_DEBUG, kComponent, "help page: none\n");
    return;
  }
  browser_->setText(QString::fromUtf8(page.readAll()));
  LK_LOG(Logger::L_DEBUG, kComponent, "help page: offline\n");
}
