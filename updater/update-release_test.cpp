// The signed release: the text the key signs binds every member the run
// relies on (a signature of the openssl program over one release verifies
// for that release only), the members are read strictly, and the server's
// arguments may not name the options the updater sets itself.
#include "updater/update-release.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>
#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "updater/update-signature.h"

namespace {

// These digests only need the right form, 64 lower-case digits; no file is hashed in these tests.
const char kUpdaterSha[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char kPackSha[] = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// Parses a literal reply. Broken JSON fails the test and prints the text, so a typing slip in a
// case that expects a refusal is not mistaken for one.
QJsonObject Reply(const char* json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
  return document.object();
}

// A release with a pack and three arguments, one not ASCII, one empty.
UpdateRelease FullRelease() {
  UpdateRelease release;
  release.version = 4500;
  release.updater = {kUpdaterSha, 123456};
  release.has_pack = true;
  // 3 GiB is more than a signed 32-bit integer holds, so a size narrowed on its way into the text
  // would show up in the expected layout.
  release.pack = {kPackSha, 3221225472};
  // The empty argument stands in the middle, where dropping it would move the one after it. The
  // last is given as UTF-8 bytes, c3 a9 being one letter, so the text depends on the encoding
  // chosen.
  release.arguments = QStringList{"--silent", "", QString::fromUtf8("caf\xc3\xa9 au lait")};
  return release;
}

// The text's layout is what every update server signs: written out here
// in full, so a change to it is a change to what servers must sign.
TEST(UpdateReleaseTest, TheSignedTextIsTheDocumentedLayout) {
  // The arguments also cover the padding of base64: "--silent" is 8 bytes and ends in one "=", the
  // last argument is 13 bytes in UTF-8 and ends in two, and the empty one leaves nothing after
  // "arg=".
  EXPECT_EQ(updateReleaseText(FullRelease()).toStdString(),
            std::string("larkspan-update-release-1\n"
                        "version=4500\n"
                        "updater=") +
                kUpdaterSha + ",123456\npack=" + kPackSha +
                ",3221225472\n"
                "arg=LS1zaWxlbnQ=\n"
                "arg=\n"
                "arg=Y2Fmw6kgYXUgbGFpdA==\n");
  UpdateRelease bare = FullRelease();
  // The pack's digest and size stay filled in, so this shows that has_pack alone decides whether
  // the pack line is written.
  bare.has_pack = false;
  bare.arguments.clear();
  EXPECT_EQ(updateReleaseText(bare).toStdString(),
            std::string("larkspan-update-release-1\nversion=4500\nupdater=") + kUpdaterSha + ",123456\n");
}

// Gives each test a fresh P-256 key pair made by the openssl program, with the public half loaded
// into key_. Tests sign a release text with Sign() and check it through key_.verifyData(), so the
// signing side is independent of the code under test.
class SignedReleaseTest : public testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("openssl");
    // An OpenSSL configuration of its own: the machine's policy has no say.
    larkspan::testing::WriteFileBytes(dir_.path("openssl.cnf"), "");
    int status = 0;
    // The two commands are joined by "&&", so a failure to make the private key also shows in the
    // one status checked below.
    platform::testing::RunAndCapture(Openssl() + "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
                                         dir_.path("key") + " && " + Openssl() + "pkey -in " + dir_.path("key") +
                                         " -pubout -out " + dir_.path("pub") + " 2>&1",
                                     &status);
    // A fatal failure in SetUp keeps the test body from running, so no case is judged with a key
    // that was not made or did not load.
    ASSERT_EQ(status, 0);
    QString why;
    ASSERT_TRUE(key_.load(QString::fromStdString(dir_.path("pub")), &why)) << why.toStdString();
  }
  // The variable set in front of a command holds for that command only. Each openssl in a chain or
  // pipe therefore needs its own call of this, as in SetUp and Sign.
  std::string Openssl() const { return "OPENSSL_CONF=" + dir_.path("openssl.cnf") + " openssl "; }
  // Signs the bytes through a file and returns the signature as one line of base64. ECDSA
  // signatures normally differ from run to run even for the same text, so they are verified here
  // and not compared with a fixed value.
  QString Sign(const QByteArray& text) {
    larkspan::testing::WriteFileBytes(dir_.path("text"), text.toStdString());
    return QString::fromStdString(platform::testing::RunAndCapture(Openssl() + "dgst -sha256 -sign " +
                                                                   dir_.path("key") + " " + dir_.path("text") +
                                                                   " | " + Openssl() + "base64 -A"));
  }

  // Holds the configuration, both key files and the text signed last; each Sign() overwrites that
  // text.
  larkspan::testing::TempDir dir_{"release"};
  UpdateSigningKey key_;
};

// A signature of one release verifies for no other: each member the run
// relies on changed alone breaks it.
TEST_F(SignedReleaseTest, ASignatureBindsEveryMember) {
  const QString signature = Sign(updateReleaseText(FullRelease()));
  QString why;
  // The unchanged release must verify first. Otherwise a broken key or signature would make each
  // refusal below pass for the wrong reason.
  ASSERT_TRUE(key_.verifyData(updateReleaseText(FullRelease()), signature, &why)) << why.toStdString();
  struct Case {
    const char* name;
    std::function<void(UpdateRelease*)> change;
  };
  // Each change must really alter the text. The updater's digest starts with 0 and the pack's ends
  // with 0, so writing a 1 there gives another digest that is still well formed. The argument "\n"
  // encodes as "Cg==", so its line reads "arg=Cg==" where the empty argument had "arg=".
  const Case kCases[] = {
      {"another version (an old release replayed as new)", [](UpdateRelease* r) { r->version = 4501; }},
      {"another updater", [](UpdateRelease* r) { r->updater.sha256_hex[0] = '1'; }},
      {"a longer updater", [](UpdateRelease* r) { r->updater.size_bytes += 1; }},
      {"another pack", [](UpdateRelease* r) { r->pack.sha256_hex[63] = '1'; }},
      {"a longer pack", [](UpdateRelease* r) { r->pack.size_bytes += 1; }},
      {"the pack dropped", [](UpdateRelease* r) { r->has_pack = false; }},
      {"an argument changed", [](UpdateRelease* r) { r->arguments[0] = "--root-path"; }},
      {"an argument added", [](UpdateRelease* r) { r->arguments << "--root-path=/elsewhere"; }},
      {"an argument dropped", [](UpdateRelease* r) { r->arguments.removeLast(); }},
      {"two arguments swapped", [](UpdateRelease* r) { r->arguments.swapItemsAt(0, 2); }},
      {"an empty argument made a line of its own", [](UpdateRelease* r) { r->arguments[1] = "\n"; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new copy, so changes do not add up and a refusal is owed to that one
    // change.
    UpdateRelease changed = FullRelease();
    c.change(&changed);
    EXPECT_FALSE(key_.verifyData(updateReleaseText(changed), signature, &why));
  }
}

TEST(UpdateReleaseTest, MembersAreReadStrictly) {
  // Well-formed updater and pack members, spliced into the replies below so that a refused case
  // differs from an accepted one in the member it names.
  const std::string u = std::string(R"("updater": {"sha256": ")") + kUpdaterSha + R"(", "size": 10})";
  const std::string p = std::string(R"("update_pack": {"sha256": ")") + kPackSha + R"(", "size": 20})";
  struct Case {
    const char* name;
    std::string json;
    bool want;
  };
  // Some values are picked to get past a weaker check. 4294967296 is 2^32, which would turn into 0
  // if cut to 32 bits. 18014398509481984 is 2^54, which a double holds exactly, so only the upper
  // bound refuses it. The short digest has 63 digits and the MD5 has 32.
  const Case kCases[] = {
      {"the least release", R"({"version": 4500, )" + u + "}", true},
      {"with a pack and arguments", R"({"version": 4500, )" + u + ", " + p + R"(, "updater_args": ["a", 7]})", true},
      {"an empty pack object is no pack", R"({"version": 4500, )" + u + R"(, "update_pack": {}})", true},
      {"the largest build number", R"({"version": 2147483647, )" + u + "}", true},
      {"no version", "{" + u + "}", false},
      {"a version as text", R"({"version": "4500", )" + u + "}", false},
      {"a fractional version", R"({"version": 4500.5, )" + u + "}", false},
      {"version 0", R"({"version": 0, )" + u + "}", false},
      {"a version past 32 bits", R"({"version": 4294967296, )" + u + "}", false},
      {"no updater", R"({"version": 4500})", false},
      {"an updater without size", std::string(R"({"version": 4500, "updater": {"sha256": ")") + kUpdaterSha + R"("}})",
       false},
      {"a negative size", std::string(R"({"version": 4500, "updater": {"sha256": ")") + kUpdaterSha +
                              R"(", "size": -1}})",
       false},
      {"a size past 2^53", std::string(R"({"version": 4500, "updater": {"sha256": ")") + kUpdaterSha +
                               R"(", "size": 18014398509481984}})",
       false},
      {"a size as text", std::string(R"({"version": 4500, "updater": {"sha256": ")") + kUpdaterSha +
                             R"(", "size": "10"}})",
       false},
      {"an upper-case digest",
       R"({"version": 4500, "updater": {"sha256": ")" + QString(kUpdaterSha).toUpper().toStdString() +
           R"(", "size": 10}})",
       false},
      {"a digest one digit short", std::string(R"({"version": 4500, "updater": {"sha256": ")") +
                                       std::string(kUpdaterSha).substr(1) + R"(", "size": 10}})",
       false},
      {"an MD5 where the SHA-256 belongs",
       R"({"version": 4500, "updater": {"sha256": "0123456789abcdef0123456789abcdef", "size": 10}})", false},
      {"a pack without its digest", R"({"version": 4500, )" + u + R"(, "update_pack": {"size": 20}})", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpdateRelease release;
    QString why;
    EXPECT_EQ(parseUpdateRelease(Reply(c.json.c_str()), &release, &why), c.want) << why.toStdString();
    // A refusal must also give a reason, since *why is how the caller learns what was wrong.
    if (!c.want) EXPECT_FALSE(why.isEmpty());
  }

  // The table above checks only acceptance; this reply checks that the values land in the right
  // fields. Its arguments put a number and a null between two texts, so dropping either instead of
  // emptying it would change the list.
  UpdateRelease release;
  QString why;
  ASSERT_TRUE(parseUpdateRelease(
      Reply((R"({"version": 4500, )" + u + ", " + p + R"(, "updater_args": ["a", 7, null, "b"]})").c_str()), &release,
      &why));
  EXPECT_EQ(release.version, 4500);
  EXPECT_EQ(release.updater.sha256_hex, kUpdaterSha);
  EXPECT_EQ(release.updater.size_bytes, 10);
  EXPECT_TRUE(release.has_pack);
  EXPECT_EQ(release.pack.size_bytes, 20);
  EXPECT_EQ(release.arguments, (QStringList{"a", "", "", "b"})) << "a non-text argument is empty, as it is passed";
}

TEST(UpdateReleaseTest, ArgumentsMayNotNameTheFixedOptions) {
  struct Case {
    const char* name;
    QStringList arguments;
    int want;
  };
  // The harmless cases hold option names with no dash or slash in front, which must not count. In
  // the quoted case the name starts at index 5, right after the two dashes, although the argument
  // itself begins with "x". The wanted value is the argument's index in the list, so 0 is a hit
  // and -1 means none.
  const Case kCases[] = {
      {"none", {}, -1},
      {"harmless ones", {"--silent", "--flag=x;y", "root-path", "portable-path.txt", "with space"}, -1},
      {"the option and its value", {"--silent", "--root-path", "/elsewhere"}, 1},
      {"with its value after an equals sign", {"--portable-path=/elsewhere"}, 0},
      {"one dash", {"-update-pack-path", "/tmp/x"}, 0},
      {"a slash, as some Windows programs take", {"/root-path:/elsewhere"}, 0},
      {"another letter case", {"--ROOT-Path", "/elsewhere"}, 0},
      {"inside a quoted argument", {"x\" --root-path \"/elsewhere"}, 0},
      {"the second of two", {"--a", "--b", "--update-pack-path=/p"}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstArgumentNamingAFixedOption(c.arguments), c.want);
  }
}

}  // namespace
