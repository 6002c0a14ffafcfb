// HTTP helpers of the proxy client.
#include "quilproxy/lib/quilproxyclient_http.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quilproxy/lib/quilproxyclient_log.h"

using NetFd = platform::sockets::Handle;

namespace {

// Every wait is a fifth of the step's budget; six empty waits give up.
constexpr int kMaxEmptyWaits = 6;

int64_t WaitStepUs(int timeout_seconds) {
  const int64_t step = static_cast<int64_t>(timeout_seconds) * 1000000 / 5;
  return step > 0 ? step : 1;
}

}  // namespace

int QUILProxyClientPacketSend(NetFd socket, const char* data, size_t length, int timeout_seconds) {
  size_t sent = 0;
  int empty_waits = 0;
  while (sent < length) {
    const int w = platform::sockets::WaitWritable(socket, WaitStepUs(timeout_seconds));
    if (w < 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "select failed:error code %d\n", -w);
      return -1;
    }
    if (w == 0) {
      ++empty_waits;
      QUILPROXY_LOG_WARN(QUILPROXY_SRC_HTTP, "Timeout, retry %d times\n", empty_waits);
      if (empty_waits >= kMaxEmptyWaits) return -1;
      continue;
    }
    const long n = platform::sockets::Send(socket, data + sent, length - sent);
    if (n < 0) {
      if (platform::sockets::IsWouldBlock(static_cast<int>(n))) continue;
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "Tx initial auth packet failed\n");
      return -1;
    }
    sent += static_cast<size_t>(n);
    if (sent < length) QUILPROXY_LOG_INFO(QUILPROXY_SRC_HTTP, "Packet not send complete, continue...\n");
  }
  return 0;
}

int QUILProxyClientReadOneLine(NetFd socket, char* buffer, size_t size, int timeout_seconds) {
  if (buffer == nullptr || size < 2) return -1;
  size_t have = 0;
  int empty_waits = 0;
  buffer[0] = '\0';
  while (have < size - 1) {
    const int w = platform::sockets::WaitReadable(socket, WaitStepUs(timeout_seconds));
    if (w < 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "select error\n");
      return -1;
    }
    if (w == 0) {
      ++empty_waits;
      QUILPROXY_LOG_WARN(QUILPROXY_SRC_HTTP, "Read http header timeout\n");
      if (empty_waits >= kMaxEmptyWaits) {
        QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "Retry maximum times reached\n");
        return -1;
      }
      continue;
    }
    const size_t room = size - 1 - have;
    long peeked = platform::sockets::Peek(socket, buffer + have, room);
    if (peeked < 0 && platform::sockets::IsWouldBlock(static_cast<int>(peeked))) continue;
    if (peeked <= 0) {
      // Nothing waiting after readiness: the peer closed the connection.
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "peek failed,length=%ld\n", peeked);
      return -1;
    }
    const void* lf = std::memchr(buffer + have, '\n', static_cast<size_t>(peeked));
    const size_t take = lf != nullptr
                            ? static_cast<size_t>(static_cast<const char*>(lf) - (buffer + have)) + 1
                            : static_cast<size_t>(peeked);
    const long got = platform::sockets::Receive(socket, buffer + have, take);
    if (got <= 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "peek failed,length=%ld\n", got);
      return -1;
    }
    have += static_cast<size_t>(got);
    buffer[have] = '\0';
    if (have > 0 && buffer[have - 1] == '\n') return static_cast<int>(have);
  }
  return -8;
}

int QUILProxyGetHttpResponseCode(NetFd socket) {
  char line[kProxyStatusLineBytes];
  const int n = QUILProxyClientReadOneLine(socket, line, sizeof line, kProxyIoTimeoutSeconds);
  if (n < 0) return -1;
  QUILPROXY_LOG_INFO(QUILPROXY_SRC_HTTP, "buf='%s'\n", line);
  int code = 0;
  // One character each for the major and minor version, as proxies send.
  if (std::sscanf(line, "HTTP/%*1s.%*1s %d %*s", &code) != 1) {
    // "%*1s" stops at the dot only when it is one character; accept the
    // common "HTTP/1.1 200" form through a second pattern.
    if (std::sscanf(line, "HTTP/%*d.%*d %d", &code) != 1) return -5;
  }
  return code;
}

void QUILProxyClientStrimWhiteSpace(std::string* text) {
  while (!text->empty() && std::isspace(static_cast<unsigned char>(text->back()))) text->pop_back();
}

bool QUILProxyClientHttpHdrListParseKey(const std::string& line, std::string* key) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  *key = line.substr(0, colon);
  return true;
}

bool QUILProxyClientHttpHdrListParseValue(const std::string& line, std::string* value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  size_t start = colon + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  *value = line.substr(start);
  return true;
}

int QUILProxyClientParseHttpHeader(NetFd socket, ProxyHttpHeaderList* list) {
  if (list == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "Invalid Parameter\n");
    return -1;
  }
  std::vector<char> buf(kProxyHeaderLineBytes);
  for (;;) {
    const int n = QUILProxyClientReadOneLine(socket, buf.data(), buf.size(), kProxyIoTimeoutSeconds);
    if (n < 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "Get http header error\n");
      return -1;
    }
    std::string line(buf.data(), static_cast<size_t>(n));
    QUILProxyClientStrimWhiteSpace(&line);
    if (line.empty()) return 0;
    std::string key;
    std::string value;
    if (QUILProxyClientHttpHdrListParseKey(line, &key) && QUILProxyClientHttpHdrListParseValue(line, &value)) {
      QUILProxyClientHttpHdrListAdd(list, key.c_str(), value.c_str());
    }
  }
}

int QUILProxyClientClearHttpContentByLength(NetFd socket, long length, int timeout_seconds) {
  constexpr size_t kChunkBytes = 8192;
  std::vector<char> buf(kChunkBytes + 1);
  long remaining = length;
  int empty_waits = 0;
  // Scan state for CR LF CR LF across receives when the length is unknown.
  static constexpr char kEnd[] = "\r\n\r\n";
  int matched = 0;
  for (;;) {
    const int w = platform::sockets::WaitReadable(socket, WaitStepUs(timeout_seconds));
    if (w < 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "select failed\n");
      return -1;
    }
    if (w == 0) {
      ++empty_waits;
      QUILPROXY_LOG_WARN(QUILPROXY_SRC_HTTP, "QUILProxyClientClearHttpContentByLength timeout\n");
      if (empty_waits >= kMaxEmptyWaits) {
        QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "Retry maximum times reached\n");
        return -1;
      }
      continue;
    }
    size_t want = kChunkBytes;
    if (length > 0 && static_cast<size_t>(remaining) < want) want = static_cast<size_t>(remaining);
    if (length <= 0) {
      // Unknown length: take no byte past the end marker, so what follows
      // stays for the next reader. Peek, then take up to the marker's end.
      const long peeked = platform::sockets::Peek(socket, buf.data(), want);
      if (peeked < 0 && platform::sockets::IsWouldBlock(static_cast<int>(peeked))) continue;
      if (peeked <= 0) {
        QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "QUILProxyClientClearHttpContentByLength: recv failed\n");
        return -1;
      }
      size_t take = static_cast<size_t>(peeked);
      bool done = false;
      for (size_t i = 0; i < static_cast<size_t>(peeked); ++i) {
        matched = buf[i] == kEnd[matched] ? matched + 1 : (buf[i] == '\r' ? 1 : 0);
        if (matched == 4) {
          take = i + 1;
          done = true;
          break;
        }
      }
      const long got = platform::sockets::Receive(socket, buf.data(), take);
      if (got <= 0) {
        QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "QUILProxyClientClearHttpContentByLength: recv failed\n");
        return -1;
      }
      if (done) return 0;
      continue;
    }
    const long got = platform::sockets::Receive(socket, buf.data(), want);
    if (got < 0 && platform::sockets::IsWouldBlock(static_cast<int>(got))) continue;
    if (got <= 0) {
      QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "QUILProxyClientClearHttpContentByLength: recv failed\n");
      return -1;
    }
    buf[static_cast<size_t>(got)] = '\0';
    QUILPROXY_LOG_INFO(QUILPROXY_SRC_HTTP, "read_len=%ld,tmp_buf='%s'\n", got, buf.data());
    remaining -= got;
    if (remaining <= 0) return 0;
  }
}

void QUILProxyClientHttpHdrListAdd(ProxyHttpHeaderList* list, const char* key, const char* value) {
  if (list == nullptr || key == nullptr || value == nullptr) {
    QUILPROXY_LOG_ERR(QUILPROXY_SRC_HTTP, "Invalid parameter\n");
    return;
  }
  auto entry = std::make_unique<PROXY_HTTP_HEADER_ENTRY>();
  entry->szKey = key;
  entry->szValue = value;
  PROXY_HTTP_HEADER_ENTRY* raw = entry.get();
  if (list->tail == nullptr) {
    list->head = std::move(entry);
  } else {
    list->tail->NextEntry = std::move(entry);
  }
  list->tail = raw;
}

void QUILProxyClientHttpHdrListFree(ProxyHttpHeaderList* list) {
  if (list == nullptr) return;
  // Unlink iteratively: a long list must not recurse through destructors.
  std::unique_ptr<PROXY_HTTP_HEADER_ENTRY> cur = std::move(list->head);
  while (cur) cur = std::move(cur->NextEntry);
  list->tail = nullptr;
}

bool QUILProxyEqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool QUILProxyClientHttpHdrListGetValByKey(const ProxyHttpHeaderList& list, const char* key,
                                           std::string* value) {
  const PROXY_HTTP_HEADER_ENTRY* e = QUILProxyClientHttpHdrListGetNextEntryByKey(list, key, nullptr);
  if (e == nullptr) return false;
  *value = e->szValue;
  return true;
}

const PROXY_HTTP_HEADER_ENTRY* QUILProxyClientHttpHdrListGetNextEntryByKey(
    const ProxyHttpHeaderList& list, const char* key, const PROXY_HTTP_HEADER_ENTRY* after) {
  if (key == nullptr) return nullptr;
  const PROXY_HTTP_HEADER_ENTRY* e = after != nullptr ? after->NextEntry.get() : list.head.get();
  for (; e != nullptr; e = e->NextEntry.get()) {
    if (QUILProxyEqualsNoCase(e->szKey, key)) return e;
  }
  return nullptr;
}

void QUILProxyClientHttpHdrListDump(const ProxyHttpHeaderList& list) {
  for (const PROXY_HTTP_HEADER_ENTRY* e = list.head.get(); e != nullptr; e = e->NextEntry.get()) {
    QUILPROXY_LOG_INFO(QUILPROXY_SRC_HTTP, "<-%s:%s\n", e->szKey.c_str(), e->szValue.c_str());
  }
}

bool QUILProxyClientSubstr(const std::string& text, long start, long count, std::string* out) {
  if (count <= 0 || start < 0) return false;
  if (static_cast<size_t>(start) + static_cast<size_t>(count) > text.size()) return false;
  *out = text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
  return true;
}
