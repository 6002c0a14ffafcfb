// The stand-in update server's certificates: a test CA (P-256, made fresh)
// and a server certificate for 127.0.0.1 and localhost that it signs,
// written as PEM files into a folder so that the updater (as its CA bundle)
// and nginx (as its certificate) use the same ones:
//   ca.pem, server.pem (the leaf, then the CA), server.key (mode 0600).
// Files already there are used as they are.
#pragma once

#include <string>

namespace updateserver {

// Makes the three files in `folder` unless ca.pem, server.pem and
// server.key are all there. False (with `*why`) on failure.
bool EnsureTestCertificates(const std::string& folder, std::string* why);

}  // namespace updateserver
