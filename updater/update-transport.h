// How larkspan-updater reaches the update server and the files it names:
// HTTPS with the server's certificate verified (against the installation's
// CA bundle when one is set, else the system's), plain HTTP only to a
// loopback address (the stand-ins of the tests), and never from HTTPS down
// to plain HTTP on a redirect. Redirects are never followed by Qt itself:
// the querier and the downloader count them and check each target here.
//
// Plain functions of values; main thread only where they touch Qt's
// network objects.
#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

// Whether a request may go to `url`: "https" with a host, or "http" to a
// loopback address literal (127.0.0.0/8, ::1). Anything else (no host,
// another scheme, plain HTTP to any other host) is refused.
bool isAllowedUpdateUrl(const QUrl& url);

// Whether a redirect from `from` to `to` may be followed: `to` is allowed
// by isAllowedUpdateUrl and does not step down from HTTPS to plain HTTP.
bool isAllowedRedirect(const QUrl& from, const QUrl& to);

// The TLS settings of every request: the peer is verified, TLS 1.2 or
// later. With `ca_certificates` null the system's certificates are
// trusted; otherwise exactly those in the list (none when it is empty, so
// a bundle that failed to load trusts nothing).
QSslConfiguration updateTlsConfiguration(const QList<QSslCertificate>* ca_certificates);

// Reads the PEM certificates of a CA bundle. False (with `*why`) when the
// file cannot be read or holds none: the caller then trusts nothing rather
// than falling back to the system's store.
bool loadCaBundle(const QString& path, QList<QSslCertificate>* certificates, QString* why);

// A GET request for `url` with `tls`, no cache and no automatic redirects.
QNetworkRequest makeUpdateRequest(const QUrl& url, const QSslConfiguration& tls);
