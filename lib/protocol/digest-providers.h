// The file digests of the value stream ("md4" above all) live in the TLS
// library's legacy provider, which a process does not load by itself.
// EnsureDigestProviders() loads it, beside the default provider, once per
// process; any thread may call it, and every caller that is about to ask
// for a digest by name does.
#pragma once

void EnsureDigestProviders();
