/*
 * Turns an update server's JSON reply into an UpdateRelease, and an UpdateRelease into the exact
 * bytes its signature covers. Parsing stops at the first malformed member and puts the reason in
 * *why. The signed text is built from the parsed values rather than the raw JSON, so a signature
 * vouches for what was understood from the reply. A separate scan finds arguments that name one of
 * the fixed options.
 */
#include "updater/update-release.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

constexpr int kSha256HexDigits = 64;
constexpr const char* kFixedOptions[] = {"root-path", "portable-path", "update-pack-path"};

// A JSON number that is an integer from `low` to `high`, into `*out`.
bool IntegerIn(const QJsonValue& value, qint64 low, qint64 high, qint64* out) {
  // Text is not converted: "4500" in quotes is refused, and so is a missing member.
  if (!value.isDouble()) return false;
  const double d = value.toDouble();
  // The range is checked before the cast, since casting a double that qint64 cannot hold is
  // undefined. 4500.5 fails because its floor is 4500.
  if (!std::isfinite(d) || std::floor(d) != d || d < static_cast<double>(low) || d > static_cast<double>(high)) {
    return false;
  }
  *out = static_cast<qint64>(d);
  return true;
}

bool IsSha256Hex(const QString& text) {
  if (text.size() != kSha256HexDigits) return false;
  for (const QChar c : text) {
    // Upper case is refused because the digest is later compared byte for byte with toHex(), which
    // writes lower case.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool ParseDigest(const QJsonObject& file, const char* what, UpdateFileDigest* out, QString* why) {
  const QString sha256 = file.value("sha256").toString();
  if (!IsSha256Hex(sha256)) {
    *why = QString("the %1's \"sha256\" is not 64 lower-case hexadecimal digits").arg(what);
    return false;
  }
  qint64 size = 0;
  if (!IntegerIn(file.value("size"), 0, kMaxUpdateFileBytes, &size)) {
    *why = QString("the %1's \"size\" is not a whole number of bytes from 0 to 2^53-1").arg(what);
    return false;
  }
  out->sha256_hex = sha256.toLatin1();
  out->size_bytes = size;
  return true;
}

}  // namespace

bool parseUpdateRelease(const QJsonObject& reply, UpdateRelease* release, QString* why) {
  qint64 version = 0;
  if (!IntegerIn(reply.value("version"), 1, std::numeric_limits<int32_t>::max(), &version)) {
    *why = "the \"version\" is not a build number from 1 to 2^31-1";
    return false;
  }
  release->version = static_cast<int32_t>(version);
  if (!ParseDigest(reply.value("updater").toObject(), "updater", &release->updater, why)) return false;
  const QJsonObject pack = reply.value("update_pack").toObject();
  // A missing member and one that is not an object both become an empty object here, which means
  // no pack.
  release->has_pack = !pack.isEmpty();
  // Clears what an earlier parse may have left in a reused *release.
  release->pack = UpdateFileDigest{};
  if (release->has_pack && !ParseDigest(pack, "update pack", &release->pack, why)) return false;
  release->arguments.clear();
  for (const QJsonValue& arg : reply.value("updater_args").toArray()) {
    // A non-text element keeps its place, so the later arguments do not shift.
    release->arguments << (arg.isString() ? arg.toString() : QString());
  }
  return true;
}

QByteArray updateReleaseText(const UpdateRelease& release) {
  QByteArray text = "larkspan-update-release-1\n";
  text += "version=" + QByteArray::number(release.version) + "\n";
  text += "updater=" + release.updater.sha256_hex + "," + QByteArray::number(release.updater.size_bytes) + "\n";
  if (release.has_pack) {
    text += "pack=" + release.pack.sha256_hex + "," + QByteArray::number(release.pack.size_bytes) + "\n";
  }
  // Base64 keeps a line break inside an argument from starting a line of its own; an empty
  // argument still gives "arg=".
  for (const QString& arg : release.arguments) text += "arg=" + arg.toUtf8().toBase64() + "\n";
  return text;
}

int firstArgumentNamingAFixedOption(const QStringList& arguments) {
  for (int i = 0; i < arguments.size(); ++i) {
    const QString arg = arguments[i].toLower();
    for (const char* option : kFixedOptions) {
      // Wherever it stands: a parser that splits an argument at blanks or
      // quotes would find it there too.
      for (int at = arg.indexOf(QLatin1String(option)); at >= 0; at = arg.indexOf(QLatin1String(option), at + 1)) {
        if (at > 0 && (arg[at - 1] == '-' || arg[at - 1] == '/')) return i;
      }
    }
  }
  return -1;
}
