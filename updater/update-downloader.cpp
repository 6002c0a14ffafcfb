/*
 * Fetches one file into a ".download" file beside its destination, compares its MD5 with the
 * expected one and renames it into place. download() opens that temp file, asks for the bytes it
 * lacks and returns; the rest runs from the reply's signals and two timers. decideBody judges the
 * answer's status, readyRead writes what belongs to the file, and downloadFinished settles the
 * result or follows a redirect by calling download() again. Trouble with the body sets a flag that
 * downloadFinished reads before the reply's own error. Network and proxy errors leave the temp
 * file for a later run to resume.
 */
#include "updater/update-downloader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/volume.h"
#include "updater/update-transport.h"

namespace {

constexpr const char* kLog = "auto_updater";
// Added to the whole name, so "client.bin" is fetched as "client.bin.download". Being in the same
// folder keeps the final rename on one volume.
constexpr const char* kTempSuffix = ".download";

// The platform functions take the path as bytes in the file system's encoding, which encodeName
// produces.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// UnknownError leaves the switch and shares the last text with any value outside the enum. With no
// default case, compilers can warn when a new code is not handled.
const char* textOf(UpdateDownloader::UpdateDownloaderError code) {
  switch (code) {
    case UpdateDownloader::NetworkError: return "Download failed since network error";
    case UpdateDownloader::ProxyError: return "Download failed since proxy error";
    case UpdateDownloader::HttpError: return "Download failed since http error";
    case UpdateDownloader::RedirectError: return "Max redirection hit.";
    case UpdateDownloader::FileError: return "File checksum not matched";
    case UpdateDownloader::UnknownError: break;
  }
  return "Download failed since unknown error";
}

// The first byte of a Content-Range header ("bytes 1000-4999/5000"), or -1.
qint64 rangeStart(const QByteArray& content_range) {
  // Compiled once and kept. The total after the slash may be "*", which HTTP allows when the full
  // length is unknown; only the start of the range is used.
  static const QRegularExpression kRange(QStringLiteral("^\\s*bytes\\s+(\\d+)-\\d+/(\\d+|\\*)\\s*$"));
  const QRegularExpressionMatch match = kRange.match(QString::fromLatin1(content_range));
  return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

UpdateDownloader::UpdateDownloader(QObject* parent)
    : QObject(parent), manager_(this), timer_(this), deadline_timer_(this) {
  // Restarted by each readyRead, so this timer measures silence from the server and not the length
  // of the download.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &UpdateDownloader::queryTimeout);
  deadline_timer_.setSingleShot(true);
  // Qt's default coarse timers may be off by 5 per cent, which for a deadline of 60 s would be 3
  // s.
  deadline_timer_.setTimerType(Qt::PreciseTimer);
  connect(&deadline_timer_, &QTimer::timeout, this, &UpdateDownloader::deadlineReached);
  // Without an explicit NoProxy the manager would follow the application's proxy settings. A proxy
  // is used only after setProxy.
  manager_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  tls_ = updateTlsConfiguration(nullptr);
}

UpdateDownloader::~UpdateDownloader() {
  if (reply_ != nullptr) {
    // abort() emits finished before it returns. Disconnecting first keeps downloadFinished from
    // running on an object that is being destroyed.
    reply_->disconnect(this);
    reply_->abort();
    delete reply_;
  }
}

QString UpdateDownloader::tempPathFor(const QString& save_path) { return save_path + kTempSuffix; }

void UpdateDownloader::setProxy(const QNetworkProxy& proxy) { manager_.setProxy(proxy); }

// For failures that have no reply to inspect. It draws the same line as downloadFinished: with a
// proxy set, a failed connection counts as the proxy's.
UpdateDownloader::UpdateDownloaderError UpdateDownloader::networkFailure() const {
  return manager_.proxy().type() != QNetworkProxy::NoProxy ? ProxyError : NetworkError;
}

// Queued, so the caller of download() has returned to the event loop before error() arrives. A
// failure found at once therefore looks to the caller like one found later, and the call is
// dropped if this object is gone by then.
void UpdateDownloader::failLater(UpdateDownloaderError code, const QString& text) {
  QMetaObject::invokeMethod(this, [this, code, text] { Q_EMIT error(code, text); }, Qt::QueuedConnection);
}

// Opens the temp file and sets resume_offset_ to what it already holds. On failure it has queued
// the error itself, so the caller just returns.
bool UpdateDownloader::openTempFile() {
  const QString path = tempPathFor(save_path_);
  platform::NodeInfo info;
  // Looks at the node itself, not at what a link points to; otherwise a link to a regular file
  // would pass for a partial download and be appended to.
  const bool exists = platform::StatNoFollow(Local(path), &info) == 0;
  if (exists && info.kind != platform::NodeKind::kRegular) {
    // Whatever planted a link or another kind of node here, it is not a
    // partial download of ours.
    LK_LOG(Logger::L_WARNING, kLog, "Remove '%s': not a regular file.\n", path.toUtf8().constData());
    (void)platform::Unlink(Local(path));
  }
  auto file = std::make_unique<QFile>(path);
  // False after the removal above too, since info still describes the removed node; the file is
  // then created empty.
  const bool append = exists && info.kind == platform::NodeKind::kRegular;
  // Unbuffered: what arrived is in the file at once, so a process killed
  // in the middle still leaves it for the next try to resume from.
  if (append) {
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      LK_LOG(Logger::L_ERR, kLog, "Fail to open temp file '%s' in append mode. (reason: %s)\n",
             path.toUtf8().constData(), file->errorString().toUtf8().constData());
      failLater(FileError, "fail to open temp file in append mode");
      return false;
    }
  } else if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to open temp file '%s' in write only mode. (reason: %s)\n",
           path.toUtf8().constData(), file->errorString().toUtf8().constData());
    failLater(FileError, "fail to open temp file in write only mode");
    return false;
  }
  // The count held is also the position of the next byte: 1000 bytes held are bytes 0 to 999, so
  // the request starts at 1000. A new file gives 0.
  resume_offset_ = file->size();
  // More bytes than the whole file cannot be its beginning. Exactly max_bytes_ is kept, as
  // download() may find the file complete.
  if (max_bytes_ >= 0 && resume_offset_ > max_bytes_) {
    LK_LOG(Logger::L_WARNING, kLog, "Temp file '%s' holds %lld bytes of a file of %lld; start anew.\n",
           path.toUtf8().constData(), static_cast<long long>(resume_offset_), static_cast<long long>(max_bytes_));
    if (!file->resize(0)) {
      LK_LOG(Logger::L_ERR, kLog, "Fail to empty temp file '%s'. (reason: %s)\n", path.toUtf8().constData(),
             file->errorString().toUtf8().constData());
      failLater(FileError, "fail to open temp file in append mode");
      return false;
    }
    resume_offset_ = 0;
  }
  // The member is set only on success, so after a false return there is no open temp file to
  // close.
  temp_file_ = std::move(file);
  return true;
}

// A negative max_bytes_ means no limit. Otherwise bytes from earlier runs, from this request and
// the new ones count together: with a limit of 5000, 1000 held and 3000 received, 1000 more fit
// and 1001 do not.
bool UpdateDownloader::fitsBound(qint64 more) const {
  return max_bytes_ < 0 || resume_offset_ + body_bytes_ + more <= max_bytes_;
}

// Finishes without a request when the temp file has reached the expected size. The size alone
// proves nothing, so the checksum still decides. On a mismatch the file is removed first, so that
// download() finds nothing held and asks for the whole file.
void UpdateDownloader::completeHeldFile() {
  const QString temp_path = tempPathFor(save_path_);
  if (!verifyFileChecksum(temp_path, checksum_)) {
    LK_LOG(Logger::L_INFO, kLog, "Temp file '%s' is whole but does not match; start anew.\n",
           temp_path.toUtf8().constData());
    (void)QFile::remove(temp_path);
    download();
    return;
  }
  LK_LOG(Logger::L_INFO, kLog, "Temp file '%s' already holds the whole file.\n", temp_path.toUtf8().constData());
  if (platform::RenameReplace(Local(temp_path), Local(save_path_)) < 0) {
    (void)QFile::remove(temp_path);
    LK_LOG(Logger::L_ERR, kLog, "Fail to rename temp file to path '%s'.\n", save_path_.toUtf8().constData());
    Q_EMIT error(FileError, "Fail to rename temp file");
    return;
  }
  Q_EMIT finished();
}

// Also the entry for each redirect, so the address check, the deadline and the free space are
// looked at again for every hop. The temp file is reopened and resume_offset_ measured anew.
void UpdateDownloader::download() {
  const QUrl url(url_, QUrl::TolerantMode);
  if (!isAllowedUpdateUrl(url)) {
    LK_LOG(Logger::L_ERR, kLog, "Refuse to download '%s': only HTTPS, or HTTP to a loopback address.\n",
           url_.toUtf8().constData());
    failLater(UnknownError, "Download address is not allowed.");
    return;
  }
  if (deadlinePassed()) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to download file '%s'. (reason: deadline)\n", url_.toUtf8().constData());
    failLater(networkFailure(), textOf(networkFailure()));
    return;
  }
  if (!openTempFile()) return;
  if (max_bytes_ >= 0) {
    // A limit of 0 is left out, because an empty temp file would otherwise always count as
    // complete.
    if (max_bytes_ > 0 && resume_offset_ == max_bytes_) {
      // Killed after the last byte and before the rename: nothing to ask.
      temp_file_->close();
      temp_file_.reset();
      QMetaObject::invokeMethod(this, &UpdateDownloader::completeHeldFile, Qt::QueuedConnection);
      return;
    }
    uint64_t free_bytes = 0;
    const std::string folder = Local(QFileInfo(save_path_).absolutePath());
    const int rc = platform::FreeBytesOf(folder, &free_bytes);
    // Not negative, since openTempFile has emptied a file above the limit; the unsigned comparison
    // relies on that. With a limit of 5000 and 1000 held, 4000 bytes must be free.
    const qint64 missing = max_bytes_ - resume_offset_;
    if (rc < 0 || free_bytes < static_cast<uint64_t>(missing)) {
      const std::string room =
          rc < 0 ? "free space unknown: " + platform::ErrorText(rc) : std::to_string(free_bytes) + " bytes free";
      LK_LOG(Logger::L_ERR, kLog, "Fail to download file '%s'. (reason: %lld bytes to come, %s in '%s')\n",
             url_.toUtf8().constData(), static_cast<long long>(missing), room.c_str(), folder.c_str());
      temp_file_->close();
      temp_file_.reset();
      // What was held stays for a later run; a file made just now goes.
      if (resume_offset_ == 0) (void)QFile::remove(tempPathFor(save_path_));
      failLater(FileError, "Not enough free space");
      return;
    }
  }
  QNetworkRequest request = makeUpdateRequest(url, tls_);
  if (resume_offset_ != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "Resume download start from byte: %lld.\n", static_cast<long long>(resume_offset_));
    // An open-ended range: with 1000 bytes held it reads "bytes=1000-". The server may ignore it
    // and send everything, which decideBody handles.
    request.setRawHeader("Range", "bytes=" + QByteArray::number(resume_offset_) + "-");
  }
  // These describe one request and start afresh after a redirect. redirect_count_ and deadline_
  // are left alone because they span the whole chain.
  body_ = Body::kUndecided;
  range_mismatch_ = false;
  write_failed_ = false;
  too_large_ = false;
  body_bytes_ = 0;
  // Below any real count, so that a first report of 0 bytes is still passed on.
  last_progress_ = -1;
  timer_.start(timeout_ms_);
  if (!deadline_.isForever()) {
    // Each hop gets only the time that is left, not a full period. The cap is needed because
    // QTimer takes an int.
    deadline_timer_.start(static_cast<int>(std::min<qint64>(deadline_.remainingTime(), INT32_MAX)));
  }
  reply_ = manager_.get(request);
  connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownloader::readyRead);
  connect(reply_, &QNetworkReply::finished, this, &UpdateDownloader::downloadFinished);
  connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateDownloader::adjustDownloadProgress);
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  disconnect(accessibility_);
  // The manager outlives the request, so the connection is kept in accessibility_ and taken off
  // when the reply ends. Otherwise redirects would pile up handlers.
  accessibility_ = connect(&manager_, &QNetworkAccessManager::networkAccessibleChanged, this,
                           [this](QNetworkAccessManager::NetworkAccessibility accessible) {
                             networkAccessibleChanged(static_cast<int>(accessible));
                           });
  QT_WARNING_POP
}

// Decides once per request whether the body is appended, replaces what is held or is dropped. It
// is called from several signals because any of them may be the first to see the headers; later
// calls return at once.
void UpdateDownloader::decideBody() {
  if (body_ != Body::kUndecided || reply_ == nullptr) return;
  const QVariant status_attribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status_attribute.isValid()) return;  // no headers yet
  const int status = status_attribute.toInt();
  if (status == 206) {
    // Appending is right only if the part starts exactly where the file ends. With 1000 bytes
    // held, a part starting at 900 or 1100 would duplicate or skip bytes; a missing or malformed
    // header gives -1 and is refused too.
    if (rangeStart(reply_->rawHeader("Content-Range")) != resume_offset_) {
      LK_LOG(Logger::L_ERR, kLog, "Server sent the range '%s' for a file held up to byte %lld.\n",
             reply_->rawHeader("Content-Range").constData(), static_cast<long long>(resume_offset_));
      range_mismatch_ = true;
      body_ = Body::kDiscard;
      if (!reply_->isFinished()) reply_->abort();
      return;
    }
    body_ = Body::kAppend;
  } else if (status >= 200 && status < 300) {
    // The whole file: what the ".download" file held is replaced.
    if (resume_offset_ != 0) {
      LK_LOG(Logger::L_INFO, kLog, "Server sent the whole file to a range request; start from byte 0.\n");
      // The file was opened for appending, so after this the next write lands at byte 0.
      if (!temp_file_->resize(0)) write_failed_ = true;
      resume_offset_ = 0;
      last_progress_ = -1;
    }
    body_ = Body::kFromStart;
  } else {
    // A redirect's or an error's body is not part of the file.
    body_ = Body::kDiscard;
    return;
  }
  // For a 206 this is the length of the part, not of the file. With 1000 held and a limit of 5000,
  // an announced 4000 fits and 4001 ends the request before its body is stored.
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && !fitsBound(length.toLongLong())) {
    LK_LOG(Logger::L_ERR, kLog, "Server announces %lld more bytes for a file of %lld, %lld held. (reason: too large)\n",
           length.toLongLong(), static_cast<long long>(max_bytes_), static_cast<long long>(resume_offset_));
    too_large_ = true;
    body_ = Body::kDiscard;
    if (!reply_->isFinished()) reply_->abort();
  }
}

void UpdateDownloader::readyRead() {
  if (reply_ == nullptr) return;
  timer_.start(timeout_ms_);
  decideBody();
  // An abort in decideBody finishes the reply at once: it is gone.
  if (reply_ == nullptr) return;
  const QByteArray data = reply_->readAll();
  if (body_ == Body::kDiscard || write_failed_ || data.isEmpty()) return;
  // The announced length may be absent, so the bytes are counted as they come. The check precedes
  // the write, which keeps the temp file within the limit.
  if (!fitsBound(data.size())) {
    LK_LOG(Logger::L_ERR, kLog, "Server sends more than the %lld bytes of the file. (reason: too large)\n",
           static_cast<long long>(max_bytes_));
    too_large_ = true;
    body_ = Body::kDiscard;
    if (!reply_->isFinished()) reply_->abort();
    return;
  }
  // A short write counts as a failure as well. downloadFinished then removes the file, whose end
  // can no longer be relied on as a resume point.
  if (temp_file_->write(data) != data.size()) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to write temp file '%s'. (reason: %s)\n",
           temp_file_->fileName().toUtf8().constData(), temp_file_->errorString().toUtf8().constData());
    write_failed_ = true;
    if (!reply_->isFinished()) reply_->abort();
    return;
  }
  // Qt holds its own progress report back for a while after the request
  // starts; what was written is reported at once.
  body_bytes_ += data.size();
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  adjustDownloadProgress(body_bytes_, length.isValid() ? length.toLongLong() : -1);
}

void UpdateDownloader::adjustDownloadProgress(qint64 bytes_received, qint64 bytes_total) {
  if (reply_ == nullptr || reply_->error() != QNetworkReply::NoError) return;
  decideBody();
  if (reply_ == nullptr || body_ == Body::kDiscard) return;
  // Reported from two places (here from Qt's signal, and from readyRead):
  // only what moves forward is passed on.
  const qint64 held = bytes_received + resume_offset_;
  if (held <= last_progress_) return;
  last_progress_ = held;
  Q_EMIT downloadProgress(held, bytes_total < 0 ? -1 : bytes_total + resume_offset_);
}

void UpdateDownloader::deadlineReached() {
  deadline_hit_ = true;
  LK_LOG(Logger::L_ERR, kLog, "Fail to download file '%s'. (reason: deadline)\n", url_.toUtf8().constData());
  abort();
}

void UpdateDownloader::queryTimeout() {
  LK_LOG(Logger::L_ERR, kLog, "Fail to download file '%s'. (reason: timeout)\n", url_.toUtf8().constData());
  abort();
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void UpdateDownloader::networkAccessibleChanged(int accessible) {
  // An unknown state is treated like a lost network and ends the download; the part held so far
  // remains.
  if (accessible == QNetworkAccessManager::NotAccessible || accessible == QNetworkAccessManager::UnknownAccessibility) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to download file '%s'. (reason: network disconnected)\n",
           url_.toUtf8().constData());
    abort();
  }
}
QT_WARNING_POP

void UpdateDownloader::abort() {
  if (reply_ == nullptr) return;
  LK_LOG(Logger::L_DEBUG, kLog, "Abort request.\n");
  // finished is emitted inside this call, so downloadFinished has run and reply_ is null when it
  // returns. The cancelled reply carries a code below 100, which is handled as a network or proxy
  // error and keeps the temp file.
  reply_->abort();
}

void UpdateDownloader::cleanup() {
  deadline_timer_.stop();
  if (reply_ != nullptr) {
    reply_->disconnect(this);
    // This runs inside a slot called by the reply itself, so deleting it directly would pull it
    // away under its own signal.
    reply_->deleteLater();
    reply_ = nullptr;
  }
  if (temp_file_) {
    temp_file_->close();
    temp_file_.reset();
  }
}

// Every request ends here, whether complete, failed or aborted. Each branch reads what it needs
// from the reply, calls cleanup() and only then emits, so a handler finds no request open.
void UpdateDownloader::downloadFinished() {
  disconnect(accessibility_);
  timer_.stop();
  deadline_timer_.stop();
  // The last bytes may arrive with finished rather than a readyRead.
  // (readyRead and decideBody do not abort once the reply has finished.)
  if (reply_->bytesAvailable() > 0) readyRead();
  decideBody();
  if (!temp_file_->flush()) write_failed_ = true;
  temp_file_->close();
  const QString temp_path = tempPathFor(save_path_);

  // The three flags come before the reply's error, because they usually caused the abort. Seen as
  // a mere cancelled reply, they would be reported as a network error and the bad temp file would
  // be kept.
  if (write_failed_) {
    (void)QFile::remove(temp_path);
    cleanup();
    Q_EMIT error(FileError, "Fail to write temp file");
    return;
  }
  if (range_mismatch_) {
    (void)QFile::remove(temp_path);
    cleanup();
    Q_EMIT error(HttpError, textOf(HttpError));
    return;
  }
  if (too_large_) {
    (void)QFile::remove(temp_path);
    cleanup();
    Q_EMIT error(FileError, "File larger than announced");
    return;
  }

  if (reply_->error() != QNetworkReply::NoError) {
    const int code = static_cast<int>(reply_->error());
    const QByteArray text = reply_->errorString().toUtf8();
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt groups its error codes by hundreds: 4 (timeout) gives 0, connection trouble; 105 (proxy
    // wants a login) gives 1, proxy; 203 (not found) gives 2, content. Higher groups count as HTTP
    // errors only when a status outside 200 to 299 came with them; otherwise they are unknown.
    const int kind = code / 100;
    const bool proxied = manager_.proxy().type() != QNetworkProxy::NoProxy;
    if ((kind == 0 && proxied) || kind == 1) {
      LK_LOG(Logger::L_ERR, kLog, "Fail to download file. (code: %d, reason: proxy error. %s)\n", code, text.constData());
      cleanup();
      Q_EMIT error(ProxyError, textOf(ProxyError));
    } else if (kind == 0) {
      LK_LOG(Logger::L_ERR, kLog, "Fail to download file. (code: %d, reason: network error. %s)\n", code,
             text.constData());
      cleanup();
      Q_EMIT error(NetworkError, textOf(NetworkError));
    } else if (kind == 2 || (kind >= 3 && status != 0 && (status < 200 || status > 299))) {
      (void)QFile::remove(temp_path);
      LK_LOG(Logger::L_ERR, kLog, "Fail to download file. (code: %d, reason: HTTP error. %s, HTTP status code: %d)\n",
             code, text.constData(), status);
      cleanup();
      Q_EMIT error(HttpError, textOf(HttpError));
    } else {
      (void)QFile::remove(temp_path);
      LK_LOG(Logger::L_ERR, kLog, "Fail to download file. (code: %d, reason: unkonwn error. %s)\n", code,
             text.constData());
      cleanup();
      Q_EMIT error(UnknownError, textOf(UnknownError));
    }
    return;
  }

  const QUrl from(url_, QUrl::TolerantMode);
  const QVariant target = reply_->attribute(QNetworkRequest::RedirectionTargetAttribute);
  if (target.isValid()) {
    const QUrl resolved = from.resolved(target.toUrl());
    if (!resolved.isEmpty() && resolved != from) {
      const QByteArray shown = resolved.toString().toUtf8();
      LK_LOG(Logger::L_INFO, kLog, "Redirect to %s\n", shown.constData());
      if (!isAllowedRedirect(from, resolved)) {
        LK_LOG(Logger::L_ERR, kLog, "Refuse redirect from '%s' to '%s'.\n", url_.toUtf8().constData(),
               shown.constData());
        cleanup();
        Q_EMIT error(RedirectError, "Redirect to an insecure address refused.");
        return;
      }
      if (redirect_count_ < kMaxRedirects) {
        ++redirect_count_;
        url_ = resolved.toString();
        // Must come before download(), which opens the temp file again and overwrites reply_.
        cleanup();
        download();
      } else {
        LK_LOG(Logger::L_ERR, kLog, "Max redirection hit. (%s)\n", shown.constData());
        cleanup();
        Q_EMIT error(RedirectError, "Max redirection hit.");
      }
      return;
    }
  }

  // Covers the whole file, including bytes kept from earlier runs, so a stale beginning joined to
  // a new end is caught here. The file is then removed and the next try starts from byte 0.
  if (!verifyFileChecksum(temp_path, checksum_)) {
    (void)QFile::remove(temp_path);
    cleanup();
    LK_LOG(Logger::L_ERR, kLog, "Fail to download file. (reason: checksum not matched)\n");
    Q_EMIT error(FileError, "File checksum not matched");
    return;
  }
  // One step: the old file stays whole until the new one replaces it.
  const int renamed = platform::RenameReplace(Local(temp_path), Local(save_path_));
  cleanup();
  if (renamed < 0) {
    (void)QFile::remove(temp_path);
    LK_LOG(Logger::L_ERR, kLog, "Fail to rename temp file to path '%s'.\n", save_path_.toUtf8().constData());
    Q_EMIT error(FileError, "Fail to rename temp file");
    return;
  }
  Q_EMIT finished();
}

// True only if the file could be read to its end and its MD5 matches. A missing checksum counts as
// a failure, so a file without one is not accepted.
bool verifyFileChecksum(const QString& path, const QString& checksum) {
  if (checksum.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "No checksum to verify '%s' against.\n", path.toUtf8().constData());
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to open file for '%s'.\n", path.toUtf8().constData());
    return false;
  }
  QCryptographicHash md5(QCryptographicHash::Md5);
  if (!md5.addData(&file)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to read file '%s'.\n", path.toUtf8().constData());
    return false;
  }
  // toHex gives lower case; ignoring case accepts an expected value such as "0A1F..." for
  // "0a1f...".
  return QString::fromLatin1(md5.result().toHex()).compare(checksum, Qt::CaseInsensitive) == 0;
}
