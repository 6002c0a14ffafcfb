// What larkspan-updater is told: its command line (QCommandLineParser,
// long options only, "--name value" or "--name=value", then the help
// option) and the update server's settings from two INI stores.
//
// Command line: root-path, portable-path, temp-path, client-version,
// server-version (repeatable, in order), installer, arch, identify, os,
// osversion, proxy-server, proxy-port, proxy-username, proxy-password and
// the flag show-dialog. Numbers are read base 10, 0 when not a number; the
// proxy port is cut to 16 bits. A proxy is used only with "proxy-server".
// The proxy password is taken from the environment variable
// LARKSPAN_PROXY_PASSWORD when it is set and not empty (larkspan-ui passes
// it there, since every local user can read a command line); else from
// "proxy-password". It goes only into the QNetworkProxy.
//
// Settings: the per-user store (organization "Quillmar", application
// "LarkspanBackup", INI) wins key by key over the installation's
// "update.conf" whenever it holds the key, even empty:
//   autoupdate/server_host, server_path  over  server/host, server/path
//   autoupdate/ca_bundle                 over  server/ca_bundle
// and from the installation only: the signing key, a PEM public key, which
// every installation ships as "update-signing-key.pem" beside update.conf
// (the build stages the one a release names); server/signing_key names
// another file of the installation in its place. The per-user store alone
// holds the time-outs (milliseconds, for tests): autoupdate/query_timeout_ms,
// autoupdate/download_timeout_ms and autoupdate/download_deadline_ms.
// A relative file path is taken from the folder of the store that gave it.
//
// Plain functions of values; any thread.
#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>

class QSettings;

struct UpdaterOptions {
  QString root_path;       // passed on to the downloaded updater
  QString portable_path;   // passed on to the downloaded updater
  QString temp_path;       // the downloads' folder: given, or the private default
  int32_t client_version = 0;
  QList<int32_t> server_versions;  // command-line order
  QString installer;
  QString arch;
  QString identify;
  QString os;
  QString osversion;
  QNetworkProxy proxy{QNetworkProxy::NoProxy};  // HTTP proxy only with "proxy-server"
  bool show_dialog = false;
};

enum class OptionsResult {
  kRun,       // *options filled
  kHelp,      // *message holds the help text (exit 0)
  kRejected,  // *message holds the parser's error (exit 1)
};

// Parses `arguments` (the program's name first). `default_temp_path` is the
// temp folder when "temp-path" is not given; `env_password` the value of
// LARKSPAN_PROXY_PASSWORD (empty when unset).
OptionsResult parseUpdaterOptions(const QStringList& arguments, const QString& default_temp_path,
                                  const QString& env_password, UpdaterOptions* options, QString* message);

// The installation's signing key, in the folder of update.conf.
constexpr const char* kShippedSigningKeyName = "update-signing-key.pem";
constexpr int kDefaultDownloadDeadlineMs = 2 * 60 * 60 * 1000;

struct UpdateServerSettings {
  QString url;             // host followed directly by path; empty when neither store has them
  QString ca_bundle;       // PEM file of the CAs to trust; empty: the system's
  QString signing_key;     // PEM public key that signs the releases (never empty)
  int query_timeout_ms = 120000;
  int download_timeout_ms = 120000;
  int download_deadline_ms = kDefaultDownloadDeadlineMs;  // all downloads of a run
};

// Reads both stores. `user_folder` and `conf_folder` are the folders of the
// two files, for relative paths.
UpdateServerSettings readUpdateServerSettings(const QSettings& user, const QString& user_folder,
                                              const QSettings& installation, const QString& conf_folder);
