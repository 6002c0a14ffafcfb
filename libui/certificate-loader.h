// The file of trusted certificates that the engine (its cert_path) and the
// GUI's own channels (Channel::SetVerifyCAPath) verify servers against:
// written afresh at every start from the system's list (Qt's TLS layer)
// followed by the user's "CA" and "MY" stores (lib/platform/
// certificate-store.h), each certificate in PEM form, duplicates as often
// as they occur. A certificate whose expiry date lies before today is left
// out; one that expires later today is kept.
//
// The file is written whole: a temporary file beside it, synced and
// renamed over it, so a reader never sees half a bundle; on any failure
// the old file stays and the failure is logged. A store file that cannot
// be read or holds no certificate is skipped with a log line. Log lines go
// to "cert_debug".
//
// Runs once on the main thread at start, before the engine is started.
#pragma once

#include <QString>

void exportCaCertificates(const QString& path);
