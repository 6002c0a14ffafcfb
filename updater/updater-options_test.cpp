// The command line and the two settings stores of larkspan-updater.
#include "updater/updater-options.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

// The parser takes the first entry for the program's name and skips it; without it the first
// option of a test would be lost.
QStringList Args(std::initializer_list<const char*> rest) {
  QStringList args{"larkspan-updater"};
  for (const char* a : rest) args << a;
  return args;
}

TEST(UpdaterOptionsTest, ValuesAreTakenAsTheirTypes) {
  UpdaterOptions o;
  QString message;
  ASSERT_EQ(parseUpdaterOptions(Args({"--server-version", "4200", "--client-version=4421", "--server-version", "x",
                                      "--server-version", "3100", "--root-path", "/r", "--portable-path", "/p",
                                      "--installer", "deb", "--arch", "x86_64", "--identify", "id", "--os", "linux",
                                      "--osversion", "12", "--show-dialog"}),
                                "/default", "", &o, &message),
            OptionsResult::kRun);
  EXPECT_EQ(o.server_versions, (QList<int32_t>{4200, 0, 3100})) << "in order, a text that is no number gives 0";
  EXPECT_EQ(o.client_version, 4421);
  EXPECT_EQ(o.root_path, "/r");
  EXPECT_EQ(o.portable_path, "/p");
  EXPECT_EQ(o.temp_path, "/default");
  // Five fields in one comparison: the values differ, so two of them swapped or one left empty
  // changes the joined text.
  EXPECT_EQ(o.installer + o.arch + o.identify + o.os + o.osversion, "debx86_64idlinux12");
  EXPECT_TRUE(o.show_dialog);
  EXPECT_EQ(o.proxy.type(), QNetworkProxy::NoProxy);
}

// The environment's password is passed in as an argument, so the cases neither read nor change the
// real environment.
TEST(UpdaterOptionsTest, TheProxyAndWhereItsPasswordComesFrom) {
  struct Case {
    const char* name;
    QStringList args;
    const char* env_password;
    QNetworkProxy::ProxyType want_type;
    quint16 want_port;
    const char* want_password;
  };
  // 68664 is 65536 + 3128, so the cut leaves the same 3128 that the other proxy cases expect.
  const Case kCases[] = {
      {"a port without a server: no proxy", Args({"--proxy-port", "3128"}), "", QNetworkProxy::NoProxy, 0, ""},
      {"the environment wins over an empty option",
       Args({"--proxy-server", "127.0.0.1", "--proxy-port", "3128", "--proxy-password", ""}), "s3cret",
       QNetworkProxy::HttpProxy, 3128, "s3cret"},
      {"the environment wins over a given option",
       Args({"--proxy-server", "127.0.0.1", "--proxy-port", "3128", "--proxy-password", "old"}), "s3cret",
       QNetworkProxy::HttpProxy, 3128, "s3cret"},
      {"the option when the environment has none",
       Args({"--proxy-server", "127.0.0.1", "--proxy-port", "3128", "--proxy-password", "opt"}), "",
       QNetworkProxy::HttpProxy, 3128, "opt"},
      {"a port cut to 16 bits", Args({"--proxy-server", "127.0.0.1", "--proxy-port", "68664"}), "",
       QNetworkProxy::HttpProxy, 3128, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpdaterOptions o;
    QString message;
    ASSERT_EQ(parseUpdaterOptions(c.args, "/t", c.env_password, &o, &message), OptionsResult::kRun);
    EXPECT_EQ(o.proxy.type(), c.want_type);
    // Without a proxy the expected port and password are not compared; the type is what the first
    // case proves.
    if (c.want_type == QNetworkProxy::HttpProxy) {
      EXPECT_EQ(o.proxy.hostName(), "127.0.0.1");
      EXPECT_EQ(o.proxy.port(), c.want_port);
      EXPECT_EQ(o.proxy.password(), c.want_password);
    }
  }
}

TEST(UpdaterOptionsTest, UnknownOptionsAndTheHelp) {
  // The help names the program from the application's arguments.
  int argc = 1;
  // QCoreApplication needs argc and argv to stay valid for its whole life, so they are declared
  // before it and outlive it. The name is a writable array because argv holds char*, not const
  // char*.
  char name[] = "larkspan-updater";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  UpdaterOptions o;
  QString message;
  EXPECT_EQ(parseUpdaterOptions(Args({"--no-such-option"}), "/t", "", &o, &message), OptionsResult::kRejected);
  EXPECT_TRUE(message.contains("no-such-option")) << message.toStdString();
  EXPECT_EQ(parseUpdaterOptions(Args({"--root-path"}), "/t", "", &o, &message), OptionsResult::kRejected)
      << "an option without its value";
  EXPECT_EQ(parseUpdaterOptions(Args({"--help"}), "/t", "", &o, &message), OptionsResult::kHelp);
  EXPECT_TRUE(message.contains("--server-version <version>")) << message.toStdString();
}

// The per-user store wins key by key when it holds a key, even empty; the
// signing key is the installation's, the shipped one unless it names
// another.
TEST(UpdaterOptionsTest, ThePerUserStoreWinsKeyByKey) {
  larkspan::testing::TempDir dir("updater-settings");
  // Neither folder is created, and both INI files lie beside them, not inside. The expected paths
  // can thus come only from the folder arguments, and none of the files named has to exist.
  const QString conf_folder = QString::fromStdString(dir.path("conf"));
  const QString user_folder = QString::fromStdString(dir.path("user"));
  struct Case {
    const char* name;
    const char* user_text;
    const char* conf_text;
    const char* want_url;
    const char* want_ca;   // relative to the folder named in front: "conf:" or "user:"
    const char* want_key;
    // The cases write the defaults out as numbers, so a changed default fails here: 120000 for the
    // query, and 2 * 60 * 60 * 1000 = 7200000 for the deadline.
    int want_query_timeout_ms;
    int want_deadline_ms;
  };
  const char* shipped = "conf:update-signing-key.pem";
  // In the second case the present but empty host joins the installation's "/q" to a url of just
  // "/q", which shows that host and path are picked independently.
  const Case kCases[] = {
      {"the installation's alone",
       "", "[server]\nhost=https://u.invalid\npath=/q\nca_bundle=ca.pem\nsigning_key=/k.pem\n",
       "https://u.invalid/q", "conf:ca.pem", "/k.pem", 120000, 7200000},
      {"an empty per-user host wins",
       "[autoupdate]\nserver_host=\n", "[server]\nhost=https://u.invalid\npath=/q\n", "/q", "", shipped, 120000,
       7200000},
      {"per-user host and path, nothing inserted between",
       "[autoupdate]\nserver_host=https://me.invalid:8443\nserver_path=q?x=1\nca_bundle=mine.pem\nquery_timeout_ms=250\n"
       "download_deadline_ms=3000\n",
       "[server]\nhost=https://u.invalid\npath=/q\nca_bundle=ca.pem\n", "https://me.invalid:8443q?x=1",
       "user:mine.pem", shipped, 250, 3000},
      {"the signing key comes from the installation only",
       "[autoupdate]\nsigning_key=/none.pem\n", "[server]\nsigning_key=keys/sign.pem\n", "", "", "conf:keys/sign.pem",
       120000, 7200000},
      {"an empty key setting is the shipped key", "", "[server]\nsigning_key=\n", "", "", shipped, 120000, 7200000},
      {"a deadline that is no number keeps the default", "[autoupdate]\ndownload_deadline_ms=soon\n", "", "", "",
       shipped, 120000, 7200000},
      {"neither store", "", "", "", "", shipped, 120000, 7200000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::WriteFileBytes(dir.path("user.ini"), c.user_text);
    larkspan::testing::WriteFileBytes(dir.path("update.conf"), c.conf_text);
    // QSettings can share parsed files within a process and reads one again when its size or
    // modification time has changed. The cases reuse two paths, so texts of equal length written
    // in quick succession could otherwise be taken for the earlier ones.
    larkspan::testing::StampAnew(dir.path("user.ini"));
    larkspan::testing::StampAnew(dir.path("update.conf"));
    const QSettings user(QString::fromStdString(dir.path("user.ini")), QSettings::IniFormat);
    const QSettings conf(QString::fromStdString(dir.path("update.conf")), QSettings::IniFormat);
    const UpdateServerSettings s = readUpdateServerSettings(user, user_folder, conf, conf_folder);
    // mid(5) drops the five characters of "conf:" or "user:", so "conf:ca.pem" becomes conf_folder
    // + "/ca.pem". An absolute "/k.pem" and the empty text pass unchanged, as they must in the
    // code under test.
    auto resolve = [&](const QString& want) {
      if (want.startsWith("conf:")) return conf_folder + "/" + want.mid(5);
      if (want.startsWith("user:")) return user_folder + "/" + want.mid(5);
      return want;
    };
    EXPECT_EQ(s.url, c.want_url);
    EXPECT_EQ(s.ca_bundle, resolve(c.want_ca));
    EXPECT_EQ(s.signing_key, resolve(c.want_key));
    EXPECT_EQ(s.query_timeout_ms, c.want_query_timeout_ms);
    // No case sets this key, so the default must hold even where the other two time-outs are
    // given.
    EXPECT_EQ(s.download_timeout_ms, 120000);
    EXPECT_EQ(s.download_deadline_ms, c.want_deadline_ms);
  }
}

}  // namespace
