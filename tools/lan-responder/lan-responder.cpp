#include "tools/lan-responder/lan-responder.h"

#include <cstring>

#include "lib/platform/datagram.h"

namespace dg = platform::datagrams;
namespace ss = platform::sockets;

namespace lanresponder {

namespace {

constexpr uint8_t kMagic[] = {0x12, 0x34, 0x56, 0x78, 'Q', 'U', 'I', 'L'};
constexpr size_t kMaxName = 36;
constexpr uint32_t kVersion = 0x1020000;
constexpr uint8_t kUnknownId = 0xFE;  // no row of the field table has it
constexpr uint8_t kPaddingId = 16;    // a 4-byte field nobody reads

}  // namespace

PacketBuilder::PacketBuilder() : bytes_(kMagic, kMagic + sizeof kMagic) {}

PacketBuilder& PacketBuilder::Fixed32(uint8_t id, uint32_t value) {
  bytes_.push_back(id);
  bytes_.push_back(4);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  ++fields_;
  return *this;
}

PacketBuilder& PacketBuilder::Address(uint8_t id, uint32_t address_be) {
  bytes_.push_back(id);
  bytes_.push_back(4);
  uint8_t raw[4];
  std::memcpy(raw, &address_be, 4);
  bytes_.insert(bytes_.end(), raw, raw + 4);
  ++fields_;
  return *this;
}

PacketBuilder& PacketBuilder::Text(uint8_t id, const std::string& text) {
  bytes_.push_back(id);
  bytes_.push_back(static_cast<uint8_t>(text.size() > 255 ? 255 : text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + (text.size() > 255 ? 255 : text.size()));
  ++fields_;
  return *this;
}

PacketBuilder& PacketBuilder::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> EncodeAnswer(const Answer& answer, const Options& options) {
  dg::Ipv4Endpoint at;
  if (dg::MakeEndpoint(answer.address, 0, &at) != 0 || answer.name.size() > kMaxName) return {};
  PacketBuilder p;
  p.Fixed32(1, answer.type).Fixed32(164, kVersion).Text(17, answer.name).Address(18, at.address_be);
  if (answer.type == 3 && options.complete_setting) {
    p.Fixed32(32, 1).Text(33, answer.name).Text(41, "WORKGROUP");
  }
  while (p.fields() < options.fields) p.Fixed32(kPaddingId, static_cast<uint32_t>(p.fields()));
  if (options.unknown_last_id) p.Raw({kUnknownId});
  return p.bytes();
}

std::vector<std::vector<uint8_t>> BadDatagrams() {
  std::vector<std::vector<uint8_t>> bad;
  bad.emplace_back(kMagic, kMagic + sizeof kMagic);  // the magic alone
  PacketBuilder other;
  other.Fixed32(1, 2).Fixed32(164, kVersion);
  std::vector<uint8_t> wrong_magic = other.bytes();
  wrong_magic[4] = 'X';
  bad.push_back(wrong_magic);
  bad.push_back(PacketBuilder().Fixed32(1, 2).Text(17, "no-version").bytes());
  bad.push_back(PacketBuilder().Fixed32(1, 3).Fixed32(164, kVersion).Text(17, "half-setting").bytes());
  // Cut inside its type field, before the version.
  std::vector<uint8_t> cut = PacketBuilder().Fixed32(1, 2).bytes();
  cut.resize(cut.size() - 2);
  bad.push_back(cut);
  return bad;
}

QueryInfo DecodeQuery(const uint8_t* data, size_t length) {
  QueryInfo info;
  if (length <= sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) return info;
  bool has_type = false, has_version = false;
  size_t p = sizeof kMagic;
  while (p + 2 <= length) {
    const uint8_t id = data[p];
    const size_t n = data[p + 1];
    if (p + 2 + n > length) break;
    const uint8_t* value = data + p + 2;
    if (id == 1 && n == 4) {
      info.type = static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 8 |
                  static_cast<uint32_t>(value[2]) << 16 | static_cast<uint32_t>(value[3]) << 24;
      has_type = true;
    } else if (id == 164 && n == 4) {
      has_version = true;
    } else if (id == 124) {
      info.mac.assign(reinterpret_cast<const char*>(value), n);
    }
    p += 2 + n;
  }
  info.valid = has_type && has_version && info.type == 1;
  return info;
}

int Serve(const Options& options, const std::function<bool()>& keep_running,
          const std::function<void(const std::string&)>& report) {
  const ss::Handle h = dg::CreateUdp(options.listen_address, options.port, /*blocking=*/true);
  if (h < 0) return h;
  // Answers to a subnet's broadcast address need it too.
  (void)dg::SetBroadcast(h, true);
  report("ready " + std::to_string(dg::LocalPort(h)));
  std::vector<std::vector<uint8_t>> answers;
  for (const Answer& a : options.answers) {
    std::vector<uint8_t> bytes = EncodeAnswer(a, options);
    if (!bytes.empty()) answers.push_back(std::move(bytes));
  }
  int answered = 0;
  std::vector<uint8_t> buffer(65536);
  while (keep_running()) {
    if (ss::WaitReadable(h, 200 * 1000) <= 0) continue;
    dg::Ipv4Endpoint from;
    const long n = dg::ReceiveFrom(h, buffer.data(), buffer.size(), &from);
    if (n < 0) continue;
    const size_t length = static_cast<size_t>(n) < buffer.size() ? static_cast<size_t>(n) : buffer.size();
    const QueryInfo query = DecodeQuery(buffer.data(), length);
    if (!query.valid) {
      report("ignored " + std::to_string(n));
      continue;
    }
    report("query " + std::to_string(n) + " " + dg::DottedAddress(from) + ":" + std::to_string(from.port) + " " +
           (query.mac.empty() ? "-" : query.mac));
    if (options.answer_queries >= 0 && answered >= options.answer_queries) continue;
    ++answered;
    dg::Ipv4Endpoint to = from;
    if (!options.answer_to.empty() && dg::MakeEndpoint(options.answer_to, 0, &to) != 0) continue;
    to.port = options.answer_port;
    if (options.garbage) {
      for (const std::vector<uint8_t>& bad : BadDatagrams()) (void)dg::SendTo(h, bad.data(), bad.size(), to);
    }
    for (const std::vector<uint8_t>& answer : answers) {
      for (int copy = 0; copy < (options.duplicate ? 2 : 1); ++copy) {
        (void)dg::SendTo(h, answer.data(), answer.size(), to);
      }
    }
  }
  ss::Close(h);
  return 0;
}

}  // namespace lanresponder
