// Internal: the proxy library's messages. Each format gets its tag, the
// source path and the line in front: "[ERROR] lib/quilproxyclient_cpp [%d]".
#pragma once

#include "quilproxy/lib/quilproxyclient.h"

// Sends one message to the installed callback; dropped without one.
void QUILProxyLogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define QUILPROXY_LOG_CRIT(src, fmt, ...) \
  QUILProxyLogMessage(PROXY_CRIT, "[CRIT] " src " [%d]" fmt, __LINE__, ##__VA_ARGS__)
#define QUILPROXY_LOG_ERR(src, fmt, ...) \
  QUILProxyLogMessage(PROXY_ERR, "[ERROR] " src " [%d]" fmt, __LINE__, ##__VA_ARGS__)
#define QUILPROXY_LOG_WARN(src, fmt, ...) \
  QUILProxyLogMessage(PROXY_WARNING, "[WARN]" src " [%d]" fmt, __LINE__, ##__VA_ARGS__)
#define QUILPROXY_LOG_INFO(src, fmt, ...) \
  QUILProxyLogMessage(PROXY_INFO, "[INFO]" src " [%d]" fmt, __LINE__, ##__VA_ARGS__)

#define QUILPROXY_SRC_CPP "lib/quilproxyclient_cpp"
#define QUILPROXY_SRC_AUTH "lib/quilproxyclient_auth"
#define QUILPROXY_SRC_HTTP "lib/quilproxyclient_http"
