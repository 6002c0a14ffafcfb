// The LAN search for NAS servers: one UDP socket listens on the listening
// endpoint for a fixed time while the query goes out (once per resend
// interval) as a broadcast on the chosen adapters; every datagram that
// arrives is decoded (packet.h), filtered, and handed to the caller.
//
// Where the query goes is the caller's setting, never a built-in: the send
// endpoint's address and port, and its list of adapters. A search that
// names no adapter sends only the one datagram whose interface the routing
// table picks, so with a loopback address (127.255.255.255, lo's broadcast)
// nothing leaves the computer; a real LAN is searched only with a broadcast
// address and adapters that a person set.
//
// Everything runs on the caller's thread and blocks until the search ends;
// every hook is called on that thread. No state is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "component/lan-search/iface.h"
#include "component/lan-search/lan-log.h"
#include "component/lan-search/packet.h"

inline constexpr uint16_t kLanQuerySourcePort = 1234;  // a query's source port on an adapter
inline constexpr int kLanReceiveBufferBytes = 65536;
inline constexpr int kLanWaitSeconds = 2;              // one wait of the search loop

// One side of a search.
struct LanSearchEndpoint {
  // Dotted IPv4 text: the listening address ("0.0.0.0" for every one), or
  // the query's destination ("255.255.255.255", a subnet's broadcast
  // address, "127.255.255.255" for loopback only, or any unicast address).
  char address[16];
  uint16_t port;  // host order
  // Listening side: the search's time-out (0 or less: none). Sending side:
  // the resend interval (-1: once, on the first pass; 0 or less otherwise:
  // never).
  int seconds;
  // Optional; returning 1 asks to stop (listening side: the search ends
  // with 0; sending side: the broadcast fails and with it the search).
  std::function<int()> cancel;
  const LanSearchLogger* logger;  // optional; borrowed for the search
  // Sending side: the adapters the query goes out of, one after the
  // other, by name separated by commas, or "*" for every listed one; empty
  // for none, so that only the final send goes, wherever the routing table
  // sends it.
  std::string adapters;
};

// Every hook is optional.
struct LanSearchCallbacks {
  std::function<int(int on)> lock;                         // 1 before, 0 after each result
  std::function<int(const LanSearchRecord*)> filter;       // 1 keeps a decoded packet
  std::function<int(const LanSearchRecord*)> result;       // each kept packet
  std::function<void(int timeout, int elapsed, int zero)> progress;  // every pass
};

// Sets `*endpoint` to `address` (at most 15 characters, else it is cut),
// `port` and `seconds`, without hooks, logger or adapters.
void lan_endpoint(LanSearchEndpoint* endpoint, const char* address, uint16_t port, int seconds);

// Starts the socket layer; 0 or -1. (Linux needs nothing started.)
int udp_init(const LanSearchLogger* logger);

// Sends one datagram to the send endpoint: bound to the adapter's address
// and port 1234 and out of that adapter when `bind` is set (`adapter` must
// then have an address other than 0 and 255.255.255.255), else from any
// address and port the system picks. Returns the length sent or -1.
int udp_send(const LanSearchLogger* logger, const uint8_t* data, size_t length, const LanSearchEndpoint* send,
             const LanInterface* adapter, bool bind);

// One query broadcast: the query, with field 124 set to each chosen
// adapter's hardware address, out of each chosen adapter, then the last
// packet written once more without binding. 0, or -1 when the adapters
// cannot be listed, none of those named is there, the send endpoint's
// cancel hook asks to stop, or the packet cannot be written.
int udp_broadcast_query(const LanSearchEndpoint* send, const LanSearchQuery* query);

// Runs one search (see the header's opening). `send` and `query` may be
// null: the search then only listens. Returns 0 when it ends by time-out or
// cancel hook, -1 when the socket cannot be made or bound or a query
// broadcast fails.
int udp_search(const LanSearchEndpoint* listen, const LanSearchCallbacks* callbacks, const LanSearchEndpoint* send,
               const LanSearchQuery* query);
