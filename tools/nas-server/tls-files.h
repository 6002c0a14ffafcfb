// The stand-in NAS's TLS certificate: a self-signed P-256 certificate for
// 127.0.0.1 and localhost, made once and kept in the data folder
// ("cert.pem", and "key.pem" readable by the owner only), with subject and
// authority key identifiers.
#pragma once

#include <string>

namespace nas {

// Makes `cert_path` and `key_path` unless both exist. 0, or -1 with
// `*error` set (no file is left half-written: each is written to a
// temporary name and renamed).
[[nodiscard]] int EnsureCertificate(const std::string& cert_path, const std::string& key_path, std::string* error);

}  // namespace nas
