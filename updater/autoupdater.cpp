/*
 * Carries one update run from a check of the download folder to the launch of the downloaded
 * updater. start() leads to a query; the reply is validated and its signed release accepted, then
 * the updater and an optional pack are fetched, offered and run, with Qt signals passing control
 * from step to step. reply_ supplies names, URLs and checksums, while release_ supplies the sizes,
 * digests and arguments, so acceptRelease() must have succeeded before a download starts. The run
 * ends through the finished or error signal, whose handlers share ended_ and leave the event loop
 * with 0 or the error's code.
 */
#include "updater/autoupdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonArray>
#include <QProcess>
#include <QProgressDialog>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "libui/ui-string-table.h"
#include "updater/update-signature.h"
#include "updater/update-verified-file.h"

namespace {

constexpr const char* kLog = "auto_updater";

// Rows of the text table.
constexpr int kTrayClickToUpdate = 19;
constexpr int kBtnCancel = 64;
constexpr int kAppName = 100;
constexpr int kDownloading = 231;
constexpr int kDownloadDone = 235;
constexpr int kTrayUpdating = 297;

// Milliseconds. The message that waits for a click is asked to stay a minute, the mere notice five
// seconds.
constexpr int kPermitMessageMs = 60000;
constexpr int kUpdatingMessageMs = 5000;
// Tries of one step before its proxy is dropped or its error ends the run.
constexpr int kRetriesBeforeGivingUp = 9;

// The folders a run's updater copy is made in, beside the downloads.
constexpr const char* kRunFolderPrefix = "run-";
// Owner-only read, write and execute, used for the run folder as well as the program in it: the
// folder needs the execute bit to be entered, the copy to be started.
constexpr uint32_t kProgramMode = 0700;

constexpr const char* kNormalIcon = ":/images/normal/icon_upgrade.png";
constexpr const char* kBlackWhiteIcon = ":/images/win-linux-black/icon_upgrade.png";

constexpr const char* kDialogStyle =
    "QProgressDialog { \n  background-color: whitesmoke; \n  vertical-align: middle; \n} \n"
    "QProgressDialog QLabel { \n  color: #505A64; \n  font-size: 12px \n} \n";

// Turns a Qt path into the byte form the platform calls take; prepareRun() goes the other way with
// QFile::decodeName.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }
// The last path component of a name the reply gives (tempFilePath's rule).
std::string LastComponent(const QString& path) { return Local(path.mid(path.lastIndexOf(QDir::separator()) + 1)); }
// For log arguments. The returned array is a temporary, so constData() on it is valid only within
// the same full expression and must not be kept in a variable.
QByteArray U8(const QString& text) { return text.toUtf8(); }

}  // namespace

// The downloader's finished signal is left unconnected here because its receiver differs between
// the updater and the pack; each download step connects its own. The object also listens to its
// own error and finished signals, so emitting one of them is what ends the run.
AutoUpdater::AutoUpdater(QObject* parent) : QObject(parent), tray_(this), querier_(this), downloader_(this) {
  setTrayIcon();
  connect(&querier_, &UpdateQuerier::finished, this, &AutoUpdater::queryServerDone);
  connect(&querier_, &UpdateQuerier::error, this, &AutoUpdater::handleQuerierError);
  connect(&downloader_, &UpdateDownloader::error, this, &AutoUpdater::handleDownloaderError);
  connect(this, &AutoUpdater::error, this, &AutoUpdater::handleError);
  connect(this, &AutoUpdater::finished, this, &AutoUpdater::terminate);
}

// QProgressDialog is a complete type in this file, which deleting dialog_ requires.
AutoUpdater::~AutoUpdater() = default;

// Sets the starting proxy for both parts. The later fallback to no proxy is made separately: a
// querier that drops its proxy leaves the downloader's in place.
void AutoUpdater::setProxy(const QNetworkProxy& proxy) {
  querier_.setProxy(proxy);
  downloader_.setProxy(proxy);
}

void AutoUpdater::setUseBlackWhiteIcon(bool black_white) {
  use_black_white_icon_ = black_white;
  setTrayIcon();
}

void AutoUpdater::setSslConfiguration(const QSslConfiguration& tls) {
  querier_.setSslConfiguration(tls);
  downloader_.setSslConfiguration(tls);
}

void AutoUpdater::setTimeouts(int query_timeout_ms, int download_timeout_ms) {
  querier_.setTimeout(query_timeout_ms);
  downloader_.setTimeout(download_timeout_ms);
}

void AutoUpdater::setTrayIcon() {
  const char* picture = use_black_white_icon_ ? kBlackWhiteIcon : kNormalIcon;
  LK_LOG(Logger::L_DEBUG, kLog, "Tray icon picture: %s\n", picture);
  tray_.setIcon(QIcon(picture));
}

// Emits the error from the event loop instead of from within the caller. QCoreApplication::exit()
// does nothing while no loop runs, so a direct emit from a start() called before exec() would set
// ended_ and yet not end the program.
void AutoUpdater::failLater(int code, const QString& text) {
  QMetaObject::invokeMethod(this, [this, code, text] { Q_EMIT error(code, text); }, Qt::QueuedConnection);
}

// Maps a name from the reply to a path directly inside the temp folder, dropping any folders it
// carries; an empty result means the name is unusable. "../../x/up.bin" becomes up.bin in the temp
// folder, while "dir/" and "a/.." give an empty string.
QString AutoUpdater::tempFilePath(const QString& name) const {
  // Both separators count on every platform. With neither present both searches give -1, so mid(0)
  // keeps the whole name.
  const int slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  const QString last = name.mid(slash + 1);
  // A NUL would end the name early for the system ("..\0" is "..").
  if (last.isEmpty() || last == "." || last == ".." || last.contains(QChar(0))) return QString();
  return temp_path_ + QDir::separator() + last;
}

void AutoUpdater::start() {
  LK_LOG(Logger::L_INFO, kLog, "Start auto updater.\n");
  // The downloads are run or trusted later: no one else may put a file
  // (or a link) into the folder they are kept in.
  const std::string folder = Local(temp_path_);
  // A missing folder is no error: it is created and then checked like an existing one. Other
  // failures go straight to the report below.
  int rc = platform::CheckOwnerOnlyFolder(folder);
  if (rc == -ENOENT) {
    rc = platform::MakeOwnerOnlyFolders(folder);
    if (rc == 0) rc = platform::CheckOwnerOnlyFolder(folder);
  }
  platform::OwnershipProblem problem;
  // The check is repeated to learn which ownership rule failed, for the log; its result replaces
  // the earlier one.
  if (rc < 0) rc = platform::CheckOwnerOnlyFolder(folder, &problem);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Temp folder '%s' is not private: %s (%s).\n", U8(temp_path_).constData(),
           std::strerror(-rc), platform::OwnershipProblemText(problem).c_str());
    failLater(kFileError, "Temp folder is not private.");
    return;
  }
  // Without the key nothing the server names could be trusted: ask nothing.
  if (signing_key_ == nullptr || !signing_key_->isLoaded()) {
    LK_LOG(Logger::L_ERR, kLog, "No usable update signing key in the installation; updates cannot be verified.\n");
    failLater(kFileError, "No update signing key.");
    return;
  }
  queryServer();
}

// Hands over the whole request once. The querier keeps these settings, so a retry in
// handleQuerierError() needs no more than another query().
void AutoUpdater::queryServer() {
  LK_LOG(Logger::L_INFO, kLog, "Start query update server.\n");
  query_retries_ = 0;
  querier_.setServerUrl(server_url_);
  querier_.setClientVersion(client_version_);
  querier_.setServerVersions(server_versions_);
  querier_.setIdentify(identify_);
  querier_.setOs(os_);
  querier_.setArch(arch_);
  querier_.setOsVersion(osversion_);
  querier_.setInstaller(installer_);
  querier_.query();
}

// Checks the reply in stages, and nothing is fetched or shown in the tray until the last has
// passed. An empty object means there is no update and ends the run with exit code 0.
void AutoUpdater::queryServerDone(QJsonObject resp) {
  LK_LOG(Logger::L_INFO, kLog, "Query update server done.\n");
  if (resp.isEmpty()) {
    LK_LOG(Logger::L_INFO, kLog, "Updater return empty response. No need to update.\n");
    Q_EMIT finished();
    return;
  }
  reply_ = resp;
  const QJsonObject updater = reply_.value("updater").toObject();
  // toObject() turns a missing or wrongly typed value into an empty object, so such an "updater"
  // fails on its empty checksum too.
  if (!reply_.contains("updater") || updater.value("checksum").toString().isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "Updater server provide invalid response.\n");
    Q_EMIT error(kInvalidReply, "No updater information in response.");
    return;
  }
  const QJsonObject pack = reply_.value("update_pack").toObject();
  // The pack is optional: an absent or empty "update_pack" passes, but one with any content must
  // carry a checksum.
  if (!pack.isEmpty() && pack.value("checksum").toString().isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "Updater server provide an update pack without checksum.\n");
    Q_EMIT error(kInvalidReply, "No update pack information in response.");
    return;
  }
  QList<QJsonObject> named{updater};
  if (!pack.isEmpty()) named << pack;
  // The names are tested here so that the later steps can use tempFilePath() without handling an
  // empty result.
  for (const QJsonObject& file : named) {
    const QString name = file.value("name").toString();
    if (tempFilePath(name).isEmpty()) {
      LK_LOG(Logger::L_ERR, kLog, "Updater server provide an unusable file name '%s'.\n", U8(name).constData());
      Q_EMIT error(kFileError, "Invalid file name in response.");
      return;
    }
  }
  // One file would replace the other after it was checked.
  if (!pack.isEmpty() &&
      tempFilePath(updater.value("name").toString()) == tempFilePath(pack.value("name").toString())) {
    LK_LOG(Logger::L_ERR, kLog, "Updater server names the updater and the update pack alike.\n");
    Q_EMIT error(kFileError, "Invalid file name in response.");
    return;
  }
  // Has to precede downloadUpdater(), which takes its size limit and digest from release_.
  if (!acceptRelease()) {
    Q_EMIT error(kInvalidReply, "Update release not accepted.");
    return;
  }
  tray_.setToolTip(UiStringTable::get(kDownloading) + "...");
  tray_.show();
  LK_LOG(Logger::L_DEBUG, kLog, "Tray icon shown.\n");
  downloadUpdater();
}

// Fills release_ only when every test has passed; on refusal the old value stays and the reason
// goes to the log, not to the caller.
bool AutoUpdater::acceptRelease() {
  QString why;
  UpdateRelease release;
  if (!parseUpdateRelease(reply_, &release, &why)) {
    LK_LOG(Logger::L_ERR, kLog, "Update refused: %s.\n", U8(why).constData());
    return false;
  }
  // The signed text is rebuilt from the parsed release rather than taken from the raw reply, so
  // the signature is tested against the very values that are stored below.
  if (!signing_key_->verifyData(updateReleaseText(release), reply_.value("release_signature").toString(), &why)) {
    LK_LOG(Logger::L_ERR, kLog, "Update refused: the release is not signed by the installation's key (%s).\n",
           U8(why).constData());
    return false;
  }
  // A valid signature is not enough, since an old release remains validly signed. With version 120
  // installed, 119 and 120 are refused and 121 passes.
  if (release.version <= client_version_) {
    LK_LOG(Logger::L_ERR, kLog, "Update refused: version %d is not above the installed version %d.\n",
           release.version, client_version_);
    return false;
  }
  // The result is a zero-based index, negative when no argument clashes; the log adds one, so
  // index 0 is reported as argument 1.
  const int fixed = firstArgumentNamingAFixedOption(release.arguments);
  if (fixed >= 0) {
    LK_LOG(Logger::L_ERR, kLog, "Update refused: server argument %d '%s' names an option the updater sets itself.\n",
           fixed + 1, U8(release.arguments[fixed]).constData());
    return false;
  }
  LK_LOG(Logger::L_INFO, kLog, "Update release %d signed by the installation's key.\n", release.version);
  release_ = release;
  return true;
}

// Decides whether a file from an earlier run can replace a download. It compares the reply's
// checksum; the release's digest is still tested afterwards, for the updater in
// downloadUpdaterDone() and for the pack in prepareRun().
bool AutoUpdater::heldAlready(const QString& save_path, const QString& checksum, qint64 size_bytes) const {
  // Only a file of the user's own: one that another user put there could
  // be changed by her after its checksum was read.
  platform::NodeInfo info;
  // The tests run from cheap to costly, and the file's content is read for the checksum only once
  // owner, kind and size fit.
  return platform::CheckOwnedFile(Local(save_path)) == 0 && platform::StatNoFollow(Local(save_path), &info) == 0 &&
         info.kind == platform::NodeKind::kRegular && static_cast<qint64>(info.size_bytes) == size_bytes &&
         verifyFileChecksum(save_path, checksum);
}

// One time limit spans both downloads and their retries: the first download to start sets it and
// later calls change nothing. With a limit of 600 s and 200 s spent on the updater, the pack has
// 400 s left. Files already held do not start the clock.
void AutoUpdater::startDeadline() {
  if (deadline_set_) return;
  deadline_set_ = true;
  downloader_.setDeadline(QDeadlineTimer(download_deadline_ms_));
}

void AutoUpdater::downloadUpdater() {
  const QJsonObject updater = reply_.value("updater").toObject();
  const QString save_path = tempFilePath(updater.value("name").toString());
  const QString checksum = updater.value("checksum").toString();
  LK_LOG(Logger::L_INFO, kLog, "Start download updater.\n");
  if (heldAlready(save_path, checksum, release_.updater.size_bytes)) {
    LK_LOG(Logger::L_INFO, kLog, "Updater file exists, use local file.\n");
    // Continues as if the download had just finished, so a local file passes through the same
    // release check.
    downloadUpdaterDone();
    return;
  }
  const QString url = updater.value("url").toString();
  LK_LOG(Logger::L_DEBUG, kLog, "Start download updater. (url: %s, checksum: %s, save_path: %s)\n", U8(url).constData(),
         U8(checksum).constData(), U8(save_path).constData());
  // Lives for this step only; downloadUpdaterDone() cuts it before the downloader is used again.
  download_done_ = connect(&downloader_, &UpdateDownloader::finished, this, &AutoUpdater::downloadUpdaterDone);
  download_retries_ = 0;
  downloader_.setUrl(url);
  downloader_.setChecksum(checksum);
  downloader_.setSavePath(save_path);
  // The limit comes from the signed release, not from the unsigned reply fields.
  downloader_.setMaxSize(release_.updater.size_bytes);
  startDeadline();
  downloader_.download();
}

void AutoUpdater::downloadUpdaterDone() {
  // The same downloader fetches the pack next, and a connection left in place would take the
  // pack's finished signal for the updater's. After a local file was used there is no connection
  // and this does nothing.
  disconnect(download_done_);
  LK_LOG(Logger::L_INFO, kLog, "Download updater done.\n");
  const QString path = tempFilePath(reply_.value("updater").toObject().value("name").toString());
  // Its MD5 matched; the release's SHA-256 is checked at once too, so a
  // file that would never run is not offered to the user.
  QString why;
  platform::FolderHandle temp;
  const int opened = temp.OpenNoFollow(Local(temp_path_));
  // If the folder did not open, the file check is skipped and leaves no reason, so the next line
  // supplies one from the error code.
  if (opened < 0 || !checkUpdateFile(temp, LastComponent(path), release_.updater, &why)) {
    if (opened < 0) why = QString::fromStdString(platform::ErrorText(opened));
    LK_LOG(Logger::L_ERR, kLog, "Updater file does not match the release: %s.\n", U8(why).constData());
    (void)QFile::remove(path);
    Q_EMIT error(kFileError, "Updater file does not match the release.");
    return;
  }
  if (reply_.contains("update_pack")) {
    LK_LOG(Logger::L_INFO, kLog, "Updater requires update pack, download it.\n");
    downloadUpdatePack();
  } else {
    offerUpdate();
  }
}

// Reaches downloadUpdatePackDone() by one of three ways: at once for an empty pack, at once for a
// file already held, or through the downloader's finished signal.
void AutoUpdater::downloadUpdatePack() {
  const QJsonObject pack = reply_.value("update_pack").toObject();
  LK_LOG(Logger::L_INFO, kLog, "Start download update pack.\n");
  if (pack.isEmpty()) {
    // Nothing named, nothing to fetch; the updater gets no pack.
    LK_LOG(Logger::L_INFO, kLog, "Update pack is empty, nothing to download.\n");
    downloadUpdatePackDone();
    return;
  }
  const QString save_path = tempFilePath(pack.value("name").toString());
  const QString checksum = pack.value("checksum").toString();
  if (heldAlready(save_path, checksum, release_.pack.size_bytes)) {
    LK_LOG(Logger::L_INFO, kLog, "Update pack file exists, use local file.\n");
    downloadUpdatePackDone();
    return;
  }
  const QString url = pack.value("url").toString();
  LK_LOG(Logger::L_DEBUG, kLog, "Start download update pack. (url: %s, checksum: %s, save_path: %s)\n",
         U8(url).constData(), U8(checksum).constData(), U8(save_path).constData());
  download_done_ = connect(&downloader_, &UpdateDownloader::finished, this, &AutoUpdater::downloadUpdatePackDone);
  // Progress is followed for the pack alone; the updater's own download opens no dialog.
  download_progress_ =
      connect(&downloader_, &UpdateDownloader::downloadProgress, this, &AutoUpdater::downloadProgress);
  download_retries_ = 0;
  downloader_.setUrl(url);
  downloader_.setChecksum(checksum);
  downloader_.setSavePath(save_path);
  downloader_.setMaxSize(release_.pack.size_bytes);
  startDeadline();
  downloader_.download();
}

// Either handle may be empty when nothing was fetched, which disconnect() tolerates. The pack's
// digest is tested later, in prepareRun(), just before use.
void AutoUpdater::downloadUpdatePackDone() {
  disconnect(download_done_);
  disconnect(download_progress_);
  LK_LOG(Logger::L_INFO, kLog, "Download update pack done.\n");
  offerUpdate();
}

void AutoUpdater::offerUpdate() {
  // Only the JSON value true asks the user first; a missing field, the number 1 or the string
  // "true" starts the update at once.
  const bool need_user_permit = reply_.value("updater").toObject().value("need_user_permit") == QJsonValue(true);
  const QString title = UiStringTable::get(kAppName);
  if (need_user_permit) {
    const QString text = UiStringTable::get(kTrayClickToUpdate);
    tray_.setToolTip(text);
    tray_.showMessage(title, text, QSystemTrayIcon::Information, kPermitMessageMs);
    // Under an XEmbed tray any press on the icon while the message shows
    // counts as a click on the message; the menu's (right) and the middle
    // button are not a permit.
    message_clicked_ = connect(&tray_, &QSystemTrayIcon::messageClicked, this, [this] {
      if ((QGuiApplication::mouseButtons() & (Qt::RightButton | Qt::MiddleButton)) != 0) {
        LK_LOG(Logger::L_DEBUG, kLog, "Message click by the menu button ignored.\n");
        return;
      }
      runUpdater();
    });
    // A click on the icon counts as a permit as well, for a user who missed the message. Both
    // connections are cut in runUpdater().
    tray_activated_ = connect(&tray_, &QSystemTrayIcon::activated, this, &AutoUpdater::clickTray);
    LK_LOG(Logger::L_INFO, kLog, "Wait for the user to permit the update.\n");
    return;
  }
  const QString text = UiStringTable::get(kTrayUpdating);
  tray_.setToolTip(text);
  tray_.showMessage(title, text, QSystemTrayIcon::Information, kUpdatingMessageMs);
  runUpdater();
}

// Of the activation reasons, a plain and a double click permit the update; the context menu and
// the middle button do not.
void AutoUpdater::clickTray(QSystemTrayIcon::ActivationReason reason) {
  LK_LOG(Logger::L_DEBUG, kLog, "Tray icon activated. (reason: %d)\n", static_cast<int>(reason));
  if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) runUpdater();
}

void AutoUpdater::runUpdater() {
  // A double click is also a click, and the message can be clicked too:
  // the updater starts once.
  if (updater_started_) return;
  // Set before the files are checked, so a refused file ends the run and a second click cannot try
  // again.
  updater_started_ = true;
  disconnect(message_clicked_);
  disconnect(tray_activated_);

  const QJsonObject pack = reply_.value("update_pack").toObject();
  const QString pack_path = pack.isEmpty() ? QString() : tempFilePath(pack.value("name").toString());
  LK_LOG(Logger::L_INFO, kLog, "Start running updater.\n");
  QString why;
  // The path returned is that of a checked copy in a new run folder, not of the download itself.
  const QString program = prepareRun(&why);
  if (program.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "Updater file not trusted before it ran: %s.\n", U8(why).constData());
    Q_EMIT error(kFileError, "Updater file changed before it ran.");
    return;
  }
  QStringList args{"--root-path", root_path_, "--portable-path", portable_path_};
  if (!pack.isEmpty()) args << "--update-pack-path" << pack_path;
  // The release's arguments come last; acceptRelease() has already refused any that name an option
  // set above. A release with the single argument "-q" and no pack yields --root-path, its value,
  // --portable-path, its value, then -q.
  args << release_.arguments;
  LK_LOG(Logger::L_DEBUG, kLog, "Start running updater with commmand: %s %s\n", U8(program).constData(),
         U8(args.join(' ')).constData());
  // A detached process does not depend on this one, which leaves its event loop right after.
  if (!QProcess::startDetached(program, args, temp_path_)) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to start updater.\n");
  }
  Q_EMIT finished();
}

// Readies the program to start and returns its path, or an empty string with the reason in why.
// Time may have passed since the download while the user was asked, so the files are checked again
// here. The order matters: the pack is tested first, and old run folders go before the new one is
// made, or the cleanup would delete it too.
QString AutoUpdater::prepareRun(QString* why) {
  const QString downloaded = tempFilePath(reply_.value("updater").toObject().value("name").toString());
  const std::string name = LastComponent(downloaded);
  platform::FolderHandle temp;
  int rc = temp.OpenNoFollow(Local(temp_path_));
  if (rc < 0) {
    *why = "cannot open the temp folder: " + QString::fromStdString(platform::ErrorText(rc));
    return QString();
  }
  const QJsonObject pack = reply_.value("update_pack").toObject();
  const std::string pack_name =
      pack.isEmpty() ? std::string() : LastComponent(tempFilePath(pack.value("name").toString()));
  if (!pack.isEmpty() && !checkUpdateFile(temp, pack_name, release_.pack, why)) {
    *why = "update pack: " + *why;
    // Not the release's either: never taken as a local file again.
    (void)temp.RemoveFile(pack_name);
    return QString();
  }
  // A copy of an earlier run may still be running, but it is never run
  // again: only the newest run folder stays.
  std::vector<std::string> entries;
  (void)temp.ListNames(&entries);
  for (const std::string& entry : entries) {
    // Only folders of that name: the downloads may be named anything.
    platform::FolderHandle earlier;
    // rfind() with position 0 tests for the prefix: "run-7" matches, "my-run-7" does not. Opening
    // the entry is only a probe that it is a folder.
    if (entry.rfind(kRunFolderPrefix, 0) != 0 || earlier.OpenChildNoFollow(temp, entry) < 0) continue;
    earlier.Close();
    // A folder that cannot be removed is logged and left, since the new run gets a folder of its
    // own.
    const int removed = platform::RemoveTree(Local(temp_path_) + "/" + entry, nullptr);
    if (removed < 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Cannot remove the earlier run folder '%s': %s.\n", entry.c_str(),
             platform::ErrorText(removed).c_str());
    }
  }
  std::string run_name;
  platform::FolderHandle run;
  rc = temp.MakeFreshChild(kRunFolderPrefix, kProgramMode, &run_name);
  if (rc == 0) rc = run.OpenChildNoFollow(temp, run_name);
  if (rc < 0) {
    *why = "cannot make a run folder: " + QString::fromStdString(platform::ErrorText(rc));
    return QString();
  }
  // Copies the updater into the run folder and checks it against the release in one call, so what
  // is started is the checked copy, whatever later happens to the download.
  if (!copyVerifiedUpdateFile(temp, name, run, name, kProgramMode, release_.updater, why)) {
    // Whatever it holds, it is not the release's: the next run fetches it anew.
    (void)temp.RemoveFile(name);
    return QString();
  }
  // With temp folder /t, run folder run-7 and file up, the result is /t/run-7/up.
  return temp_path_ + QDir::separator() + QString::fromStdString(run_name) + QDir::separator() +
         QFile::decodeName(name.c_str());
}

// Repeats the query after network and proxy errors; other errors end the run at once. The count is
// tested before it is raised: failures 1 to 10 each start another query, and the eleventh finds
// the count at 10, above the limit of 9. A proxy error then starts a fresh round without a proxy,
// anything else is reported.
void AutoUpdater::handleQuerierError(UpdateQuerier::UpdateQuerierError error_code, QString error_string) {
  if (query_retries_ > kRetriesBeforeGivingUp) {
    if (error_code == UpdateQuerier::ProxyError) {
      LK_LOG(Logger::L_ERR, kLog, "Querier connect proxy failed, fallback to no proxy.\n");
      query_retries_ = 0;
      querier_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      querier_.query();
    } else {
      Q_EMIT error(error_code, error_string);
    }
    return;
  }
  if (error_code == UpdateQuerier::NetworkError || error_code == UpdateQuerier::ProxyError) {
    LK_LOG(Logger::L_INFO, kLog, "Query failed, try again. (code: %d, reason: %s)\n", static_cast<int>(error_code),
           U8(error_string).constData());
    ++query_retries_;
    querier_.query();
    return;
  }
  Q_EMIT error(error_code, error_string);
}

void AutoUpdater::handleDownloaderError(UpdateDownloader::UpdateDownloaderError error_code, QString error_string) {
  // Tested before the retry rules, because a further try after the common time limit could not
  // finish in time.
  if (downloader_.deadlinePassed()) {
    LK_LOG(Logger::L_ERR, kLog, "Downloads did not finish within %d s; give up. (reason: deadline)\n",
           download_deadline_ms_ / 1000);
    Q_EMIT error(error_code, error_string);
    return;
  }
  // Counts as in handleQuerierError(), eleven failures to a round. Each download step starts from
  // zero, so the pack does not inherit the updater's failures.
  if (download_retries_ > kRetriesBeforeGivingUp) {
    if (error_code == UpdateDownloader::ProxyError) {
      LK_LOG(Logger::L_ERR, kLog, "Downlaoder connect proxy failed, fallback to no proxy.\n");
      download_retries_ = 0;
      downloader_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      // URL, checksum, path and size limit are still set in the downloader from the step that
      // began it, so a repeat needs none of them again.
      downloader_.download();
    } else {
      Q_EMIT error(error_code, error_string);
    }
    return;
  }
  if (error_code == UpdateDownloader::NetworkError || error_code == UpdateDownloader::ProxyError) {
    LK_LOG(Logger::L_INFO, kLog, "Download failed, try again. (code: %d, reason: %s)\n", static_cast<int>(error_code),
           U8(error_string).constData());
    ++download_retries_;
    downloader_.download();
    return;
  }
  Q_EMIT error(error_code, error_string);
}

// Expects dialog_ to exist already; downloadProgress() creates it just before the call.
void AutoUpdater::initProgressDialog() {
  dialog_->setWindowTitle(UiStringTable::get(kAppName));
  dialog_->setWindowIcon(QIcon(kNormalIcon));
  dialog_->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  // By default QProgressDialog resets and hides itself on reaching its maximum. With both switched
  // off it stays up with the "done" text until the run ends.
  dialog_->setAutoReset(false);
  dialog_->setAutoClose(false);
  dialog_->setRange(0, 100);
  dialog_->setValue(0);
  dialog_->setLabelText(UiStringTable::get(kDownloading));
  dialog_->setFont(QFont("verdana"));
  dialog_->setFixedWidth(400);
  dialog_->setModal(true);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setCancelButtonText(UiStringTable::get(kBtnCancel));
  dialog_->setStyleSheet(kDialogStyle);
}

void AutoUpdater::downloadProgress(qint64 bytes_received, qint64 bytes_total) {
  if (!show_dialog_) return;
  // The dialog is made on the first progress report, so a pack that is already held shows none.
  // Cancel leads to terminate() and thus to exit code 0.
  if (!dialog_) {
    dialog_ = std::make_unique<QProgressDialog>();
    initProgressDialog();
    connect(dialog_.get(), &QProgressDialog::canceled, this, &AutoUpdater::terminate);
    dialog_->show();
  }
  if (bytes_total <= 0) {
    // Size not told: a busy bar rather than a percentage.
    if (dialog_->maximum() != 0) {
      LK_LOG(Logger::L_DEBUG, kLog, "Progress dialog: busy (size not told)\n");
      // A range of 0 to 0 is Qt's way to ask for a busy bar; the maximum doubles as the mark that
      // it is already set.
      dialog_->setRange(0, 0);
    }
    return;
  }
  // Returns from the busy bar to percentages once a size is known.
  if (dialog_->maximum() != 100) dialog_->setRange(0, 100);
  if (bytes_received == bytes_total) dialog_->setLabelText(UiStringTable::get(kDownloadDone));
  // Multiplied first in 64 bits, then divided and rounded down: 30 of 40 MB gives 75, and 999 of
  // 1000 bytes gives 99, so 100 appears only when the count reaches the total.
  const int percent = static_cast<int>(bytes_received * 100 / bytes_total);
  // Logs a step once per changed percentage rather than per signal; completion is logged even if
  // the value was there before.
  if (percent != dialog_->value() || bytes_received == bytes_total) {
    LK_LOG(Logger::L_DEBUG, kLog, "Progress dialog: %d%% '%s'\n", percent, U8(dialog_->labelText()).constData());
  }
  // For a modal dialog setValue() also processes pending events, so Cancel can run terminate()
  // inside this call; no step follows that would have to allow for it.
  dialog_->setValue(percent);
}

// Whichever of this and terminate() comes first sets ended_ and fixes the exit code. An error that
// arrives after Cancel is therefore dropped, and the program still ends with 0.
void AutoUpdater::handleError(int error_code, QString error_string) {
  if (ended_) return;
  LK_LOG(Logger::L_ERR, kLog, "Fail to run auto update. (error code: %d, reason: %s)\n", error_code,
         U8(error_string).constData());
  if (dialog_) dialog_->hide();
  ended_ = true;
  QCoreApplication::exit(error_code);
}

void AutoUpdater::terminate() {
  // The first end decides the exit code.
  if (ended_) return;
  LK_LOG(Logger::L_INFO, kLog, "Auto updater finished.\n");
  if (dialog_) dialog_->hide();
  ended_ = true;
  // exit() only tells the event loop to return, so signals may still arrive after it; ended_ makes
  // the two end handlers ignore them.
  QCoreApplication::exit(0);
}
