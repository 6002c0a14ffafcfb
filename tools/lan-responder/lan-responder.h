// Stand-in for the NAS side of the LAN search: waits for query datagrams
// and answers each with the answers it was given, as a NAS would, plus the
// faults a test asks for (duplicates, other packet types, too many fields,
// an id without length at the end, bad datagrams before the answers).
//
// Its encoder is written from the wire format on its own, not with the
// client's codec, so that a test of the two together catches a fault of
// either:
//
//   0x12 0x34 0x56 0x78 "QUIL", then fields: id, length, value
//   1    type, 4 bytes little-endian (1 query, 2 and 6 answers, 3 setting)
//   164  version, 4 bytes little-endian (0x1020000)
//   17   server name, text without terminator (at most 36 bytes)
//   18   server IPv4 address, 4 bytes in network order
//   32, 33, 41: what a network-setting packet (type 3) must also carry
//
// By default it listens on 127.0.0.1 only and answers only the sender of
// each query, so nothing it sends leaves loopback unless a test runs it in
// a network namespace of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lanresponder {

inline constexpr uint16_t kDefaultPort = 9999;

// One answer to send.
struct Answer {
  uint32_t type = 2;     // 2 or 6 are listed by the client; 1 and 3 are not
  std::string address;   // dotted IPv4: field 18
  std::string name;      // field 17, at most 36 bytes
};

struct Options {
  std::string listen_address = "127.0.0.1";  // where queries are awaited
  uint16_t port = kDefaultPort;              // their port (0: one the kernel picks)
  uint16_t answer_port = kDefaultPort;       // the port answers go to
  std::string answer_to;                     // dotted; empty: each query's sender
  std::vector<Answer> answers;               // sent in this order for each query
  bool duplicate = false;                    // every answer twice, one after the other
  int fields = 0;                            // pad every answer to this many fields (0: no padding)
  bool unknown_last_id = false;              // end every answer with a lone unknown id byte
  bool complete_setting = false;             // type-3 answers carry 32, 33 and 41
  bool garbage = false;                      // bad datagrams before the answers
  int answer_queries = -1;                   // answer this many queries, then only log (-1: all)
};

// A packet under construction, field by field.
class PacketBuilder {
 public:
  PacketBuilder();
  PacketBuilder& Fixed32(uint8_t id, uint32_t value);      // little-endian
  PacketBuilder& Address(uint8_t id, uint32_t address_be);  // network order as it is
  PacketBuilder& Text(uint8_t id, const std::string& text);
  PacketBuilder& Raw(const std::vector<uint8_t>& bytes);    // no field, as it is
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  int fields() const { return fields_; }

 private:
  std::vector<uint8_t> bytes_;
  int fields_ = 0;
};

// The datagram of `answer` with the options' faults. Empty when the
// address does not parse or the name is longer than 36 bytes.
std::vector<uint8_t> EncodeAnswer(const Answer& answer, const Options& options);

// Datagrams that are no valid packet: too short, another magic, a missing
// version, a type-3 packet without its fields.
std::vector<std::vector<uint8_t>> BadDatagrams();

// What the responder reads of a query.
struct QueryInfo {
  bool valid = false;     // magic, fields 1 and 164 present, type 1
  uint32_t type = 0;
  std::string mac;        // field 124, "" when absent
};
QueryInfo DecodeQuery(const uint8_t* data, size_t length);

// Binds as the options say and answers queries until `keep_running`
// returns false (checked at least every 200 ms). `report` gets one line
// per event: "ready <port>" once bound, "query <length> <from address>:<port>
// <mac or ->" for each datagram that is a query, "ignored <length>" for any
// other. Returns 0, or a negative errno when the socket cannot be made.
int Serve(const Options& options, const std::function<bool()>& keep_running,
          const std::function<void(const std::string&)>& report);

}  // namespace lanresponder
