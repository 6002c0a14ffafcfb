#include "libui/auto-update-checker.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>

#include <algorithm>

#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/log.h"
#include "lib/platform/system-info.h"
#include "libui/ShAPI-win.h"
#include "libui/system-setting.h"

namespace {

constexpr char kComponent[] = "auto_updater";
constexpr char kProductIdentity[] = "LarkspanBackup";

// Worked out on first use and kept while it is not empty (an INFO file
// that names an empty kind is read again next time).
QString g_installation_kind;

AppFolders FoldersFor(const AutoUpdateChecker::Options& options) {
  return options.folders.base.isEmpty() ? AppFoldersOfThisProgram() : options.folders;
}

QString InstallFolderFor(const AutoUpdateChecker::Options& options) {
  if (!options.install_folder.isEmpty()) return QDir::cleanPath(options.install_folder);
  return QDir::cleanPath(getProgramFilesPath() + "/Quillmar/LarkspanBackup");
}

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

AutoUpdateChecker::AutoUpdateChecker() : AutoUpdateChecker(Options()) {}

AutoUpdateChecker::AutoUpdateChecker(Options options)
    : QObject(nullptr),
      options_(std::move(options)),
      folders_(FoldersFor(options_)),
      install_folder_(InstallFolderFor(options_)),
      daily_timer_(new QTimer(this)),
      first_check_timer_(new QTimer(this)),
      retry_timer_(new QTimer(this)),
      process_(new QProcess(this)) {
  first_check_timer_->setSingleShot(true);
  retry_timer_->setSingleShot(true);
  connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
          &AutoUpdateChecker::slotAutoUpdaterFinished_StartFromQProcess);
  for (QTimer* timer : {daily_timer_, first_check_timer_, retry_timer_}) {
    connect(timer, &QTimer::timeout, this, &AutoUpdateChecker::slotLaunchAutoUpdater_StartFromTimer);
  }
  // What the updater prints is not ours to keep: no pipe to fill, no
  // buffer to grow.
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->setStandardErrorFile(QProcess::nullDevice());
}

AutoUpdateChecker::~AutoUpdateChecker() { stop(); }

void AutoUpdateChecker::start() {
  daily_timer_->start(options_.daily_ms);
  first_check_timer_->start(options_.first_check_ms);
}

void AutoUpdateChecker::stop() {
  daily_timer_->stop();
  first_check_timer_->stop();
  retry_timer_->stop();
  if (isRunning()) {
    // The end that follows is no run of ours to answer.
    process_->blockSignals(true);
    process_->kill();
    (void)process_->waitForFinished(options_.start_timeout_ms);
    process_->blockSignals(false);
  }
}

bool AutoUpdateChecker::isRunning() const { return process_->state() != QProcess::NotRunning; }

QString AutoUpdateChecker::updaterProgram() const {
  return QDir::cleanPath(folders_.app) + "/" + "bin" + "/" + "larkspan-updater";
}

QString AutoUpdateChecker::installationKind(const QString& install_folder) {
  const QString info = install_folder + "/" + "INFO";
  if (!QFile::exists(info)) return QStringLiteral("portable");
  QSettings settings(info, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return QStringLiteral("unknown");
  return settings.value(QStringLiteral("Package/installer"), QStringLiteral("unknown")).toString();
}

void AutoUpdateChecker::slotPackageUpdate_StartFromClientManager() { launch(0, false); }

void AutoUpdateChecker::slotLaunchAutoUpdater_StartFromTimer() { launch(0, false); }

void AutoUpdateChecker::slotUpgradeClient_StartFromWizard(long server_build_number) {
  launch(server_build_number, true);
}

QStringList AutoUpdateChecker::arguments(const QList<long>& server_versions, bool for_wizard, bool use_proxy,
                                         const QString& proxy_server, quint16 proxy_port,
                                         const QString& proxy_user) const {
  if (g_installation_kind.isEmpty()) g_installation_kind = installationKind(install_folder_);
  QStringList args{"--root-path",      install_folder_,
                   "--portable-path",  QDir::cleanPath(folders_.base),
                   "--identify",       kProductIdentity,
                   "--os",             FromUtf8(platform::OsName()),
                   "--arch",           FromUtf8(platform::MachineArchitecture()),
                   "--osversion",      FromUtf8(platform::OsVersion()),
                   "--installer",      g_installation_kind,
                   "--client-version", QString::number(kClientBuild)};
  for (long version : server_versions) args << "--server-version" << QString::number(version);
  if (use_proxy) {
    // The password option stays for the updater's parser, always empty:
    // the value itself is in the environment.
    args << "--proxy-server" << proxy_server << "--proxy-port" << QString::number(proxy_port) << "--proxy-username"
         << proxy_user << "--proxy-password" << QString();
  }
  if (for_wizard) args << "--show-dialog";
  return args;
}

void AutoUpdateChecker::launch(long extra_server_version, bool for_wizard) {
  if (isRunning()) return;

  QList<int32_t> stored;
  if (SystemDB::getPackageVersionList(&stored) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get package version list.\n");
    stored.clear();
  }
  // A connection whose server was never reached stores 0: no version to
  // ask about.
  QList<long> versions;
  for (int32_t version : stored) {
    if (version > 0) versions << version;
  }
  std::sort(versions.begin(), versions.end());
  if (extra_server_version != 0) versions << extra_server_version;
  if (versions.isEmpty()) {
    LK_LOG(Logger::L_DEBUG, kComponent, "Empty server list, skip update check.\n");
    return;
  }

  ProxyInfo proxy;
  SystemSetting::getProxyInfo(&proxy);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(kProxyPasswordVariable);
  if (proxy.use_proxy) environment.insert(kProxyPasswordVariable, FromUtf8(proxy.password));
  process_->setProcessEnvironment(environment);
  const QStringList args = arguments(versions, for_wizard, proxy.use_proxy, FromUtf8(proxy.proxy_ip),
                                     proxy.proxy_port, FromUtf8(proxy.user_name));

  for_wizard_ = for_wizard;
  LK_LOG(Logger::L_DEBUG, kComponent, "Start auto updater.\n");
  process_->start(updaterProgram(), args, QIODevice::ReadWrite);
  if (!process_->waitForStarted(options_.start_timeout_ms)) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to start auto updater.\n");
    // The wizard waits for the upgrade it asked for: it learns that none
    // came.
    if (for_wizard) Q_EMIT sigUpgradeClientFailed_StartToWizard(kNotStarted);
  }
}

void AutoUpdateChecker::slotAutoUpdaterFinished_StartFromQProcess(int exit_code, QProcess::ExitStatus exit_status) {
  if (exit_status == QProcess::NormalExit) {
    if (for_wizard_) {
      if (exit_code != 0) Q_EMIT sigUpgradeClientFailed_StartToWizard(exit_code);
    } else if (exit_code == kAnotherUpdaterRunning) {
      retry_timer_->start(options_.retry_ms);
    }
  }
  // The next daily run comes a day after this end.
  daily_timer_->start(options_.daily_ms);
}
