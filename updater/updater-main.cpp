#include "updater/updater-main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSslCertificate>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui-data/general-options.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/openssl-exit.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/owner-only.h"
#include "libcommon/qt-single-application.h"
#include "libcommon/quil-locale.h"
#include "libui/ui-string-table.h"
#include "updater/autoupdater.h"
#include "updater/update-signature.h"
#include "updater/update-transport.h"
#include "updater/updater-options.h"

namespace {

constexpr const char* kLog = "auto_updater";
constexpr const char* kInstanceKey = "larkspan-updater";
constexpr const char* kStopMessage = "stop";
constexpr int kSendMessageTimeoutMs = 5000;
constexpr int kLogFilesKept = 50;
constexpr int kAnotherInstance = 32;
constexpr int kNoTray = 1;
constexpr int kRejectedOption = 1;
constexpr const char* kProxyPasswordVariable = "LARKSPAN_PROXY_PASSWORD";

ustring U(const QString& s) { return ustring(s.toUtf8().toStdString()); }
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Whether the settings file `path` may be read: missing (nothing to read),
// or the user's (or root's) on a way no one else can change. A refusal is
// logged.
bool TrustedSettingsFile(const QString& path) {
  platform::OwnershipProblem problem;
  const int rc = platform::CheckOwnedFile(Local(path), &problem);
  if (rc == 0 || rc == -ENOENT) return true;
  LK_LOG(Logger::L_ERR, kLog, "Settings file refused, read as absent: %s.\n",
         platform::OwnershipProblemText(problem).c_str());
  return false;
}

}  // namespace

// The tray icon's pictures live in this library's resource bundle, which a
// static library would drop unless it is registered by name (outside any
// namespace).
static void registerResources() { Q_INIT_RESOURCE(updater_images); }

int larkspanUpdaterMain(int argc, char** argv) {
  larkspan::SkipOpenSslCleanupAtExit();
  std::setlocale(LC_ALL, "");
  registerResources();
  // The environment's copy of the password goes at once: nothing started
  // from here inherits it.
  const QString env_password = qEnvironmentVariable(kProxyPasswordVariable);
  qunsetenv(kProxyPasswordVariable);

  const QString program_folder = QString::fromStdString(platform::ModuleDir());
  const QString root = QDir::cleanPath(program_folder + "/../..");
  const QString app_folder = QDir::cleanPath(root + "/Larkspan.app");
  const QString data_folder = QDir::cleanPath(root + "/data");

  QtSingleApplication app(argc, argv, kInstanceKey, root);
  QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

  // Only into a log folder of the user's alone: a log in a folder another
  // user may change could be a link of hers. Without it the run has no log.
  platform::OwnershipProblem log_problem;
  if (platform::MakeOwnerOnlyFolder(Local(root + "/log"), &log_problem) == 0) {
    (void)Logger::Initialize(Logger::FILE_LOGGER, U(root + "/log/auto_updater.log"),
                             U(app_folder + "/log_template/syncfolder_c.debug"), kLogFilesKept);
  } else {
    std::fprintf(stderr, "larkspan-updater: no log: %s\n", platform::OwnershipProblemText(log_problem).c_str());
  }

  // Installed only when it holds texts; lives as long as the run.
  const std::unique_ptr<QTranslator> translator = installUITranslation("def");
  UiStringTable::init();

  if (app.isRunning()) {
    LK_LOG(Logger::L_WARNING, kLog, "auto updater is already running, stop both.\n");
    (void)app.sendMessage(kStopMessage, kSendMessageTimeoutMs);
    return kAnotherInstance;
  }

  // The command line arrives split into arguments already.
  UpdaterOptions options;
  QString message;
  switch (parseUpdaterOptions(app.arguments(), data_folder + "/tmp/updater", env_password, &options, &message)) {
    case OptionsResult::kHelp:
      std::fputs(message.toLocal8Bit().constData(), stdout);
      return 0;
    case OptionsResult::kRejected:
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
      LK_LOG(Logger::L_ERR, kLog, "Bad command line: %s\n", message.toUtf8().constData());
      return kRejectedOption;
    case OptionsResult::kRun: break;
  }

  // The updater runs with the temp folder as its working folder: a
  // relative path would name another folder from there.
  if (!options.temp_path.isEmpty()) options.temp_path = QDir::cleanPath(QDir(options.temp_path).absolutePath());

  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    LK_LOG(Logger::L_WARNING, kLog, "Does not detect any system tray on this system.\n");
    return kNoTray;
  }
  QApplication::setQuitOnLastWindowClosed(false);

  const QSettings user_store(QSettings::IniFormat, QSettings::UserScope, "Quillmar", "LarkspanBackup");
  const QString conf_folder = app_folder + "/conf";
  const QSettings installation_store(conf_folder + "/update.conf", QSettings::IniFormat);
  // Both name the update server, its CA and its signing key: one that
  // another user could have written or put there is read as absent.
  const QSettings nothing(QStringLiteral("/dev/null"), QSettings::IniFormat);
  const QSettings& user = TrustedSettingsFile(user_store.fileName()) ? user_store : nothing;
  const QSettings& installation = TrustedSettingsFile(installation_store.fileName()) ? installation_store : nothing;
  const UpdateServerSettings server =
      readUpdateServerSettings(user, QFileInfo(user_store.fileName()).absolutePath(), installation, conf_folder);
  LK_LOG(Logger::L_DEBUG, kLog, "Use server url: '%s'.\n", server.url.toUtf8().constData());

  QSslConfiguration tls = updateTlsConfiguration(nullptr);
  if (!server.ca_bundle.isEmpty()) {
    QList<QSslCertificate> certificates;
    QString why;
    if (!loadCaBundle(server.ca_bundle, &certificates, &why)) {
      // Trust nothing rather than anything.
      LK_LOG(Logger::L_ERR, kLog, "Cannot read the CA bundle '%s': %s.\n", server.ca_bundle.toUtf8().constData(),
             why.toUtf8().constData());
      certificates.clear();
    }
    tls = updateTlsConfiguration(&certificates);
  }
  // A key that does not load ends the run at its start (AutoUpdater::start).
  auto signing_key = std::make_shared<UpdateSigningKey>();
  QString key_why;
  if (!signing_key->load(server.signing_key, &key_why)) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot read the signing key '%s': %s.\n", server.signing_key.toUtf8().constData(),
           key_why.toUtf8().constData());
  }

  // The tray's look; a database that cannot be read leaves the normal icon.
  GeneralOptions general;
  general.use_black_white_icon = false;
  (void)SystemDB::initialize(U(data_folder + "/db/sys.sqlite"));
  (void)SystemDB::getGeneralOptions(&general);
  SystemDB::deinitialize();

  AutoUpdater updater;
  updater.setServerUrl(server.url);
  updater.setClientVersion(options.client_version);
  updater.setServerVersions(options.server_versions);
  updater.setInstaller(options.installer);
  updater.setIdentify(options.identify);
  updater.setOs(options.os);
  updater.setArch(options.arch);
  updater.setOsVersion(options.osversion);
  updater.setTempPath(options.temp_path);
  updater.setRootPath(options.root_path);
  updater.setPortablePath(options.portable_path);
  updater.setProxy(options.proxy);
  updater.setUseBlackWhiteIcon(general.use_black_white_icon);
  updater.setShowDialog(options.show_dialog);
  updater.setSslConfiguration(tls);
  updater.setTimeouts(server.query_timeout_ms, server.download_timeout_ms);
  updater.setDownloadDeadline(server.download_deadline_ms);
  updater.setSigningKey(signing_key);
  updater.start();
  QObject::connect(&app, &QtSingleApplication::messageReceived, &updater, &AutoUpdater::terminate);
  return QApplication::exec();
}
