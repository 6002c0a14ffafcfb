// The signing key against signatures made by the openssl program: RSA and
// EC keys, tampered bytes, another key, broken signatures, keys that are
// refused.
#include "updater/update-signature.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// Makes key pairs and signatures with the openssl program, so the class under test is checked
// against another tool's output. Keys are files named after `name` in dir_, which is how Sign()
// finds the private half of a pair that MakeKey() made.
class UpdateSignatureTest : public testing::Test {
 protected:
  void SetUp() override { LARKSPAN_REQUIRE_PROGRAM("openssl"); }

  // Makes a key pair with `genpkey_args`; the public key's path.
  std::string MakeKey(const std::string& name, const std::string& genpkey_args) {
    const std::string key = dir_.path(name + ".key");
    const std::string pub = dir_.path(name + ".pub");
    int status = 0;
    platform::testing::RunAndCapture("openssl genpkey " + genpkey_args + " -out " + key + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    platform::testing::RunAndCapture("openssl pkey -in " + key + " -pubout -out " + pub + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    return pub;
  }
  // The base64 SHA-256 signature of `file` with the private key of `name`.
  std::string Sign(const std::string& name, const std::string& file) {
    return platform::testing::RunAndCapture("openssl dgst -sha256 -sign " + dir_.path(name + ".key") + " " + file +
                                            " | openssl base64 -A");
  }

  larkspan::testing::TempDir dir_{"signature"};
};

TEST_F(UpdateSignatureTest, OnlyTheKeysSignatureOverTheBytesVerifies) {
  const std::string file = dir_.path("release");
  // The length, 204807 bytes, is no multiple of a usual block or buffer size, so the data ends in
  // a partial block.
  std::string bytes(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  WriteFileBytes(file, bytes);
  std::string tampered = bytes;
  tampered[100000] ^= 1;

  for (const char* kind : {"rsa", "ec"}) {
    SCOPED_TRACE(kind);
    const std::string args = std::string(kind) == "rsa" ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                                                        : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    const std::string pub = MakeKey(kind, args);
    // The second pair is of the same kind and strength, so its signature is well formed and only
    // the key is wrong.
    MakeKey(std::string(kind) + "-stranger", args);
    const QString good = QString::fromStdString(Sign(kind, file));
    const QString strangers = QString::fromStdString(Sign(std::string(kind) + "-stranger", file));
    UpdateSigningKey key;
    QString why;
    ASSERT_TRUE(key.load(QString::fromStdString(pub), &why)) << why.toStdString();
    struct Case {
      const char* name;
      std::string bytes;
      QString signature;
      bool want;
    };
    // The first case shows that key and signature work, which gives the refusals their meaning.
    // The cut signature can still be good base64: a 2048-bit RSA signature is 344 characters, and
    // its first 172 decode to 129 bytes, so the refusal has to come from the verification.
    const Case kCases[] = {
        {"the bytes and their signature", bytes, good, true},
        {"the signature with the line break of a tool", bytes, good + "\n", true},
        {"one bit changed", tampered, good, false},
        {"one byte more", bytes + "x", good, false},
        {"another key's signature", bytes, strangers, false},
        {"no signature", bytes, "", false},
        {"not base64", bytes, "@@not base64@@", false},
        {"a signature cut short", bytes, good.left(good.size() / 2), false},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      // The length is passed explicitly because the pattern contains zero bytes, the first at
      // index 231, where a C string would end.
      const QByteArray data(c.bytes.data(), static_cast<int>(c.bytes.size()));
      EXPECT_EQ(key.verifyData(data, c.signature, &why), c.want) << why.toStdString();
    }
  }
}

TEST_F(UpdateSignatureTest, KeysThatDoNotLoadVerifyNothing) {
  // This public key is valid PEM, so load() gets as far as its check of the key's type before
  // refusing it.
  const std::string ed = MakeKey("ed", "-algorithm ED25519");
  // The PEM frame is right and only the content is bad, unlike the empty file, which has no frame
  // at all.
  WriteFileBytes(dir_.path("garbage.pub"), "-----BEGIN PUBLIC KEY-----\nnope\n-----END PUBLIC KEY-----\n");
  WriteFileBytes(dir_.path("empty.pub"), "");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case kCases[] = {
      {"a missing file", dir_.path("none.pub")},
      {"not a key", dir_.path("garbage.pub")},
      {"a key of another kind (Ed25519 cannot be fed in pieces)", ed},
      {"a private key where the public one belongs", dir_.path("ed.key")},
      {"an empty file", dir_.path("empty.pub")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpdateSigningKey key;
    QString why;
    EXPECT_FALSE(key.load(QString::fromStdString(c.path), &why));
    // Each refusal passes through a different step of load(), from opening the file to the type
    // check, and each must set a reason.
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(key.isLoaded());
    // "AAAA" is valid base64 for three bytes, so the signature's form gives no ground for the
    // refusal.
    EXPECT_FALSE(key.verifyData("release", "AAAA", &why));
  }
}

}  // namespace
