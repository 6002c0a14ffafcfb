// The last look at the files an update run hands on, made through
// descriptors relative to folders the updater opened, so that no name
// changed or replaced by a link meanwhile redirects it:
//   - the update pack is checked where it lies: a regular file of this
//     user with one link (no other name can change its bytes afterwards),
//     of the signed size and SHA-256;
//   - the updater program is copied into a new file that the updater
//     creates itself, hashed as its bytes are written, so that what runs is
//     exactly what was verified, whatever becomes of the download.
//
// Plain functions; any thread. They block on the disk for as long as the
// file takes to read.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "lib/platform/fs.h"
#include "updater/update-release.h"

// Whether the entry `name` of `folder` is a regular file owned by this
// process's user with one link, `want.size_bytes` long and with the
// SHA-256 `want.sha256_hex`. False with `*why` otherwise (a link is never
// followed).
bool checkUpdateFile(const platform::FolderHandle& folder, const std::string& name, const UpdateFileDigest& want,
                     QString* why);

// Copies the regular file `name` of `from` (owned by this process's user;
// no link followed) into the new entry `to_name` of `to`, created with
// exactly `mode`, reading at most one byte more than `want.size_bytes`.
// True when the bytes written are `want`'s size and SHA-256; otherwise
// false with `*why`, and the new entry is removed (an entry already there
// is never replaced).
bool copyVerifiedUpdateFile(const platform::FolderHandle& from, const std::string& name,
                            const platform::FolderHandle& to, const std::string& to_name, uint32_t mode,
                            const UpdateFileDigest& want, QString* why);
