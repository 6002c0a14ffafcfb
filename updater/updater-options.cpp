/*
 * Turns the command line and the two settings stores into plain structs for the updater's run. The
 * two public functions share no state and can be called in either order. Parsing hands back a
 * result code and a text, and leaves printing and exiting to the caller. Settings are picked key
 * by key, with helpers that resolve relative paths and replace unusable time-outs by the defaults.
 */
#include "updater/updater-options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>

namespace {

// The whole text must be a number: "4421" gives 4421, while "x", "12a" and an option not given
// give 0, because a failed conversion returns 0.
int32_t Decimal(const QString& text) { return static_cast<int32_t>(text.toLongLong(nullptr, 10)); }

// An empty path stays empty, so that "no file named" is not turned into the folder itself. The
// join is textual and does not look at the disk: "../k.pem" in "/a/conf" gives "/a/k.pem".
QString Resolved(const QString& path, const QString& folder) {
  if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
  return QDir::cleanPath(folder + "/" + path);
}

// A missing key reads as an empty text, which fails to convert just like "soon" or a number too
// large for int; these, 0 and negative values give the fallback.
int Milliseconds(const QSettings& store, const char* key, int fallback) {
  bool ok = false;
  const int value = store.value(key).toString().toInt(&ok);
  return ok && value > 0 ? value : fallback;
}

}  // namespace

// *options is written only on kRun, *message only on the other two results.
OptionsResult parseUpdaterOptions(const QStringList& arguments, const QString& default_temp_path,
                                  const QString& env_password, UpdaterOptions* options, QString* message) {
  QCommandLineParser parser;
  const QCommandLineOption root_path("root-path", "Root path of Larkspan installed.", "path");
  const QCommandLineOption portable_path("portable-path", "Portable path (per user path) of Larkspan installed.",
                                         "path");
  const QCommandLineOption temp_path("temp-path", "temp path to download files. (default: system temp folder)",
                                     "path", default_temp_path);
  const QCommandLineOption client_version("client-version", "Current Larkspan version.", "version");
  const QCommandLineOption server_version(
      "server-version", "Connected Larkspan server version. (repeat this option for multiple servers)", "version");
  const QCommandLineOption installer("installer", "Installer type of current installation. e.g. deb", "installer");
  const QCommandLineOption arch("arch", "Type of system architecture.", "arch");
  const QCommandLineOption identify("identify", "Identity of product.", "id");
  const QCommandLineOption os("os", "Type of operation system.", "os");
  const QCommandLineOption osversion("osversion", "Version of operation system.", "osversion");
  const QCommandLineOption proxy_server("proxy-server", "Proxy server address.", "address");
  const QCommandLineOption proxy_port("proxy-port", "Proxy server port.", "port");
  const QCommandLineOption proxy_username("proxy-username", "Username to connect proxy server.", "username");
  const QCommandLineOption proxy_password("proxy-password", "Password to connect proxy server.", "password");
  const QCommandLineOption show_dialog("show-dialog", "Show download progress bar.");
  for (const QCommandLineOption* option :
       {&root_path, &portable_path, &temp_path, &client_version, &server_version, &installer, &arch, &identify, &os,
        &osversion, &proxy_server, &proxy_port, &proxy_username, &proxy_password, &show_dialog}) {
    parser.addOption(*option);
  }
  const QCommandLineOption help = parser.addHelpOption();
  // parse() reports an error through its return value, where process() would print it and end the
  // program. Errors are looked at before the help, so an unknown option beside "--help" is
  // rejected.
  if (!parser.parse(arguments)) {
    *message = parser.errorText();
    return OptionsResult::kRejected;
  }
  if (parser.isSet(help)) {
    *message = parser.helpText();
    return OptionsResult::kHelp;
  }

  options->root_path = parser.value(root_path);
  options->portable_path = parser.value(portable_path);
  options->temp_path = parser.value(temp_path);
  options->client_version = Decimal(parser.value(client_version));
  options->server_versions.clear();
  for (const QString& value : parser.values(server_version)) options->server_versions << Decimal(value);
  options->installer = parser.value(installer);
  options->arch = parser.value(arch);
  options->identify = parser.value(identify);
  options->os = parser.value(os);
  options->osversion = parser.value(osversion);
  options->show_dialog = parser.isSet(show_dialog);
  // Set explicitly, which also clears a proxy left in a reused struct. A default-constructed
  // QNetworkProxy would mean the application's proxy, not none.
  options->proxy = QNetworkProxy(QNetworkProxy::NoProxy);
  if (parser.isSet(proxy_server)) {
    // The cast keeps the low 16 bits: 68664 - 65536 = 3128. A missing or unreadable port becomes
    // 0.
    options->proxy = QNetworkProxy(QNetworkProxy::HttpProxy, parser.value(proxy_server),
                                   static_cast<quint16>(parser.value(proxy_port).toUInt(nullptr, 10)),
                                   parser.value(proxy_username),
                                   env_password.isEmpty() ? parser.value(proxy_password) : env_password);
  }
  return OptionsResult::kRun;
}

UpdateServerSettings readUpdateServerSettings(const QSettings& user, const QString& user_folder,
                                              const QSettings& installation, const QString& conf_folder) {
  // A key of the per-user store wins when present, even empty.
  auto pick = [&](const char* user_key, const char* conf_key) {
    // Asking contains() rather than testing for empty text lets an empty per-user ca_bundle hide
    // the installation's. Whichever store gives the value also decides the folder it is resolved
    // against.
    return user.contains(user_key) ? Resolved(user.value(user_key).toString(), user_folder)
                                   : Resolved(installation.value(conf_key).toString(), conf_folder);
  };
  UpdateServerSettings settings;
  // Host and path do not go through pick: Resolved would take a host for a relative file path and
  // put a folder in front of it.
  const QString host =
      user.contains("autoupdate/server_host") ? user.value("autoupdate/server_host").toString()
                                              : installation.value("server/host").toString();
  const QString path =
      user.contains("autoupdate/server_path") ? user.value("autoupdate/server_path").toString()
                                              : installation.value("server/path").toString();
  settings.url = host + path;
  settings.ca_bundle = pick("autoupdate/ca_bundle", "server/ca_bundle");
  // Missing and empty are the same here, unlike in pick, so the result always names a file. A
  // per-user signing_key is not read.
  const QString named_key = installation.value("server/signing_key").toString();
  settings.signing_key = Resolved(named_key.isEmpty() ? QString(kShippedSigningKeyName) : named_key, conf_folder);
  settings.query_timeout_ms = Milliseconds(user, "autoupdate/query_timeout_ms", settings.query_timeout_ms);
  settings.download_timeout_ms = Milliseconds(user, "autoupdate/download_timeout_ms", settings.download_timeout_ms);
  settings.download_deadline_ms =
      Milliseconds(user, "autoupdate/download_deadline_ms", settings.download_deadline_ms);
  return settings;
}
