// HTTP reading and sending helpers of the proxy client, on a non-blocking
// socket with bounded waits (6 waits of timeout/5 seconds each).
//
// The reply reader takes exactly one line at a time (peek, then receive up
// to the line feed), so the bytes that follow a reply stay in the socket for
// the caller's own protocol.
//
// Header names are matched without regard to letter case (HTTP field names
// are case-insensitive). Header entries own their texts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "lib/platform/socket.h"

// Limits of the request and reply texts, in bytes.
inline constexpr size_t kProxyRequestBytes = 2048;          // CONNECT header block
inline constexpr size_t kProxyAuthRequestBytes = 8192;      // block + authorization
inline constexpr size_t kProxyStatusLineBytes = 1024;       // status line buffer
inline constexpr size_t kProxyHeaderLineBytes = 8192;       // header line buffer
inline constexpr int kProxyIoTimeoutSeconds = 10;           // every send and read

// One reply header, singly linked.
struct PROXY_HTTP_HEADER_ENTRY {
  std::string szKey;
  std::string szValue;
  std::unique_ptr<PROXY_HTTP_HEADER_ENTRY> NextEntry;
};

// A header list: head owns the entries, tail points at the last one.
struct ProxyHttpHeaderList {
  std::unique_ptr<PROXY_HTTP_HEADER_ENTRY> head;
  PROXY_HTTP_HEADER_ENTRY* tail = nullptr;
};

// Sends all of `data` within 6 waits of timeout/5 seconds for writability.
// 0 or -1.
[[nodiscard]] int QUILProxyClientPacketSend(platform::sockets::Handle socket, const char* data, size_t length,
                                            int timeout_seconds);

// Reads one line (at most size - 1 bytes, up to and including the line feed)
// into `buffer`, NUL-ended. Returns its length, -1 on a wait or receive
// failure, the peer's close or 6 empty waits, -8 when the buffer fills
// without a line feed.
[[nodiscard]] int QUILProxyClientReadOneLine(platform::sockets::Handle socket, char* buffer, size_t size,
                                             int timeout_seconds);

// Reads the status line and returns its code, -1 when it cannot be read,
// -5 when it carries no number.
[[nodiscard]] int QUILProxyGetHttpResponseCode(platform::sockets::Handle socket);

// Reads header lines up to the empty line into `list` (appended). 0, -1 on
// a read failure, -4 when trimming fails.
[[nodiscard]] int QUILProxyClientParseHttpHeader(platform::sockets::Handle socket, ProxyHttpHeaderList* list);

// Reads off `length` body bytes (length <= 0: up to and including the next
// CR LF CR LF). 0, -1 on a read failure, -4 when out of memory.
[[nodiscard]] int QUILProxyClientClearHttpContentByLength(platform::sockets::Handle socket, long length,
                                                          int timeout_seconds);

// Header list operations.
void QUILProxyClientHttpHdrListAdd(ProxyHttpHeaderList* list, const char* key, const char* value);
void QUILProxyClientHttpHdrListFree(ProxyHttpHeaderList* list);
// The value of the first entry named `key`; false when there is none.
[[nodiscard]] bool QUILProxyClientHttpHdrListGetValByKey(const ProxyHttpHeaderList& list,
                                                         const char* key, std::string* value);
// The first entry named `key` after `after` (from the start when null).
[[nodiscard]] const PROXY_HTTP_HEADER_ENTRY* QUILProxyClientHttpHdrListGetNextEntryByKey(
    const ProxyHttpHeaderList& list, const char* key, const PROXY_HTTP_HEADER_ENTRY* after);
void QUILProxyClientHttpHdrListDump(const ProxyHttpHeaderList& list);
// Key: the text before the first ':' (false without ':' or with nothing
// before it). Value: the text after the first ':' with leading blanks skipped.
[[nodiscard]] bool QUILProxyClientHttpHdrListParseKey(const std::string& line, std::string* key);
[[nodiscard]] bool QUILProxyClientHttpHdrListParseValue(const std::string& line, std::string* value);

// Cuts trailing white space off `text` in place.
void QUILProxyClientStrimWhiteSpace(std::string* text);

// `count` bytes from `start`; false when count is not positive or the range
// does not lie inside the text.
[[nodiscard]] bool QUILProxyClientSubstr(const std::string& text, long start, long count,
                                         std::string* out);

// True when `a` and `b` are equal ignoring ASCII letter case.
[[nodiscard]] bool QUILProxyEqualsNoCase(const std::string& a, const std::string& b);
