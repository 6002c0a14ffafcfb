// The release an update server offers, as the installation's signing key
// vouches for it: the version it installs, the SHA-256 and size of the
// updater program and of the update pack, and the arguments the updater
// gets. The update controller reads them from the reply, builds the text
// below and runs nothing unless the reply's "release_signature" (base64)
// is the key's signature of that text (update-signature.h).
//
// The reply's members (beside "name", "url", "checksum" and
// "need_user_permit" of the query's format):
//   "version"             the build number the update installs (an integer
//                         from 1 to 2^31-1); it must be above this client's
//   "updater": "sha256"   64 lower-case hexadecimal digits; "size": bytes
//   "update_pack": the same two, when it is a non-empty object
//   "updater_args"        the arguments (an element that is not text is "")
//   "release_signature"   base64 of the signature of the release text
//
// The release text, UTF-8, each line ended by "\n", in this order:
//   larkspan-update-release-1
//   version=<decimal>
//   updater=<sha256>,<size in decimal>
//   pack=<sha256>,<size in decimal>          only with an update pack
//   arg=<standard base64, padded, of the argument's UTF-8 bytes>
//                                            one line per argument, in order
//
// Plain functions of values; any thread.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>

// The largest size a release may announce: every integer up to it is exact
// in a JSON number.
constexpr qint64 kMaxUpdateFileBytes = (qint64{1} << 53) - 1;

// A file of the release.
struct UpdateFileDigest {
  QByteArray sha256_hex;   // 64 lower-case hexadecimal digits
  qint64 size_bytes = -1;  // 0 .. kMaxUpdateFileBytes
};

struct UpdateRelease {
  int32_t version = 0;      // the build the update installs, above 0
  UpdateFileDigest updater;
  bool has_pack = false;    // "update_pack" is a non-empty object
  UpdateFileDigest pack;    // only when has_pack
  QStringList arguments;    // "updater_args" as the updater gets them
};

// Reads the release members of `reply` into `*release`. False (with
// `*why`, and `*release` unspecified) when one is missing or malformed.
bool parseUpdateRelease(const QJsonObject& reply, UpdateRelease* release, QString* why);

// The bytes the release signature covers.
QByteArray updateReleaseText(const UpdateRelease& release);

// The options the updater itself puts first on the downloaded updater's
// command line, which the server's arguments may not name again: an
// argument naming one of them after a "-" or "/" (in any letter case, alone
// or with a value, anywhere in the argument) is taken as naming it. The
// index of the first argument of `arguments` that does, or -1.
int firstArgumentNamingAFixedOption(const QStringList& arguments);
