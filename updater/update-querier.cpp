#include "updater/update-querier.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "lib/log.h"
#include "updater/update-transport.h"

namespace {

constexpr const char* kLog = "auto_updater";
// A body logged when it is not JSON is cut here: an HTML page or worse
// would otherwise fill the log.
constexpr int kLoggedBodyChars = 4096;
// Set on a reply that was cut off for its size.
constexpr const char* kTooLarge = "larkspan_too_large";

const char* textOf(UpdateQuerier::UpdateQuerierError code) {
  switch (code) {
    case UpdateQuerier::NetworkError: return "Request failed since network error.";
    case UpdateQuerier::ProxyError: return "Request failed since proxy error.";
    case UpdateQuerier::HttpError: return "Request failed since http error.";
    case UpdateQuerier::ResponseError: return "Response is not in Json format.";
    case UpdateQuerier::UnknownError: break;
  }
  return "Request failed since unknown error.";
}

}  // namespace

UpdateQuerier::UpdateQuerier(QObject* parent) : QObject(parent), manager_(this), timer_(this) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &UpdateQuerier::queryTimeout);
  connect(&manager_, &QNetworkAccessManager::finished, this, &UpdateQuerier::receiveReply);
  manager_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  tls_ = updateTlsConfiguration(nullptr);
}

UpdateQuerier::~UpdateQuerier() = default;

void UpdateQuerier::setProxy(const QNetworkProxy& proxy) { manager_.setProxy(proxy); }

void UpdateQuerier::failLater(UpdateQuerierError code, const QString& text) {
  QMetaObject::invokeMethod(this, [this, code, text] { Q_EMIT error(code, text); }, Qt::QueuedConnection);
}

void UpdateQuerier::query() {
  QStringList servers;
  for (int32_t version : server_versions_) servers << QString::number(static_cast<quint32>(version));
  QUrl url(server_url_, QUrl::TolerantMode);
  if (!url.hasQuery()) {
    // An empty value is sent as "key=", never as a bare "key" (which
    // QUrlQuery writes for a null text).
    auto value = [](const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; };
    QUrlQuery items;
    items.addQueryItem("identify", value(identify_));
    items.addQueryItem("type", "updater");
    items.addQueryItem("client", QString::number(static_cast<quint32>(client_version_)));
    items.addQueryItem("server", value(servers.join(',')));
    items.addQueryItem("os", value(os_));
    items.addQueryItem("arch", value(arch_));
    items.addQueryItem("osversion", value(osversion_));
    items.addQueryItem("installer", value(installer_));
    url.setQuery(items);
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Query server to host '%s' with query '%s'\n",
         url.host(QUrl::FullyDecoded).toUtf8().constData(), url.query().toUtf8().constData());
  if (!isAllowedUpdateUrl(url)) {
    LK_LOG(Logger::L_ERR, kLog, "Refuse to query '%s': only HTTPS, or HTTP to a loopback address.\n",
           url.toString().toUtf8().constData());
    failLater(UnknownError, "Server address is not allowed.");
    return;
  }
  timer_.start(timeout_ms_);
  QNetworkReply* reply = manager_.get(makeUpdateRequest(url, tls_));
  connect(this, &UpdateQuerier::abort_request, reply, &QNetworkReply::abort);
  // Qt keeps the whole body in memory until the reply ends: a server that
  // announces or sends more than a reply needs is cut off.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if ((received > kMaxReplyBytes || total > kMaxReplyBytes) && !reply->property(kTooLarge).toBool()) {
      reply->setProperty(kTooLarge, true);
      reply->abort();
    }
  });
}

void UpdateQuerier::abort() { Q_EMIT abort_request(); }

void UpdateQuerier::queryTimeout() {
  LK_LOG(Logger::L_ERR, kLog, "Query server timeout.\n");
  Q_EMIT abort_request();
}

void UpdateQuerier::receiveReply(QNetworkReply* reply) {
  timer_.stop();
  reply->deleteLater();
  disconnect(this, &UpdateQuerier::abort_request, reply, &QNetworkReply::abort);

  if (reply->property(kTooLarge).toBool()) {
    LK_LOG(Logger::L_ERR, kLog, "Response too large. (more than %lld bytes)\n", static_cast<long long>(kMaxReplyBytes));
    Q_EMIT error(ResponseError, "Response too large.");
    return;
  }
  if (reply->error() != QNetworkReply::NoError) {
    const int code = static_cast<int>(reply->error());
    LK_LOG(Logger::L_ERR, kLog, "Request failed. (code: %d, reason: %s)\n", code,
           reply->errorString().toUtf8().constData());
    UpdateQuerierError kind = UnknownError;
    switch (code / 100) {
      case 0: kind = manager_.proxy().type() != QNetworkProxy::NoProxy ? ProxyError : NetworkError; break;
      case 1: kind = ProxyError; break;
      case 2: kind = HttpError; break;
      default: kind = UnknownError; break;
    }
    Q_EMIT error(kind, textOf(kind));
    return;
  }

  const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
  if (target.isValid()) {
    const QUrl resolved = reply->url().resolved(target.toUrl());
    if (!resolved.isEmpty() && resolved != reply->url()) {
      const QByteArray shown = resolved.toString().toUtf8();
      LK_LOG(Logger::L_INFO, kLog, "Redirect to %s\n", shown.constData());
      if (!isAllowedRedirect(reply->url(), resolved)) {
        LK_LOG(Logger::L_ERR, kLog, "Refuse redirect from '%s' to '%s'.\n",
               reply->url().toString().toUtf8().constData(), shown.constData());
        Q_EMIT error(ResponseError, "Redirect to an insecure address refused.");
        return;
      }
      if (redirect_count_ < kMaxRedirects) {
        ++redirect_count_;
        server_url_ = resolved.toString();
        query();
      } else {
        LK_LOG(Logger::L_ERR, kLog, "Max redirection hit. (%s)\n", shown.constData());
        Q_EMIT error(ResponseError, "Max redirection hit.");
      }
      return;
    }
  }

  const QByteArray body = reply->readAll();
  QJsonParseError parse_error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
  if (parse_error.error == QJsonParseError::NoError && document.isObject()) {
    Q_EMIT finished(document.object());
    return;
  }
  // The text up to its first NUL byte, as the server sent it.
  const QByteArray text = QByteArray(body.constData()).left(kLoggedBodyChars);
  LK_LOG(Logger::L_ERR, kLog, "Response is not in Json format. (receive: '%s')\n", text.constData());
  Q_EMIT error(ResponseError, "Response is not in Json format.");
}
