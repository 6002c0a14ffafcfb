#include "tools/nas-server/nas-server.h"
#include "tools/nas-server/change-actions.h"
#include "tools/nas-server/download-actions.h"
#include "tools/nas-server/sync-actions.h"
#include "tools/nas-server/request-actions.h"
#include "tools/nas-server/session-layer.h"
#include "tools/nas-server/write-actions.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

#include "lib/channel/channel.h"
#include "lib/hex.h"
#include "lib/platform/broken-pipe.h"
#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "lib/platform/peer-uid.h"
#include "lib/platform/socket.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/stream-channel.h"
#include "lib/protocol/stream.h"
#include "tools/nas-server/tls-files.h"

namespace nas {
namespace {

constexpr size_t kChannelCapacity = 81920;
constexpr uint32_t kIdleTimeoutSeconds = 30;
constexpr int64_t kAcceptPollUs = 100000;  // how soon Stop is noticed
// A reply up to this size may reach the stats file a little after it
// has left (see ServerCounters::Publish); a larger one, at once.
constexpr uint64_t kLazyPublishedReplyBytes = 64 * 1024;
// How often a held reply looks whether the plan still holds it.
constexpr int kHoldPollMs = 20;
constexpr uint64_t kBulkPartBytes = uint64_t{4} << 20;

// The fault plan's receive limit, as the channel's bandwidth control takes
// it; sending stays unlimited.
// The fault plan's byte rates of a connection (0: none), through the
// channel's own bandwidth control.
class ChannelLimits : public cat::BandwidthConfig {
 public:
  ChannelLimits(uint64_t read_bytes_per_second, uint64_t write_bytes_per_second)
      : read_(read_bytes_per_second), write_(write_bytes_per_second) {}
  uint64_t getReadBytesPerSecond() override { return read_ == 0 ? NO_LIMIT : read_; }
  uint64_t getWriteBytesPerSecond() override { return write_ == 0 ? NO_LIMIT : write_; }
  void returnReadSpeed() override {}
  void returnWriteSpeed() override {}

 private:
  const uint64_t read_;
  const uint64_t write_;
};

std::string RandomToken() {
  unsigned char b[24];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  return larkspan::ToHex(b, sizeof b);
}

// What an upload request may hold before its sign-in is checked: the whole
// file in one buffer, and little else.
PStream::Limits UploadLimits() {
  PStream::Limits limits = PStream::PreSignInLimits();
  limits.max_buffer_bytes = NasServer::kMaxUploadBytes;
  limits.max_message_bytes = uint64_t{NasServer::kMaxUploadBytes} + (64u << 10);
  return limits;
}

// The channel, but a request body is cut after `limit` bytes (-1: never):
// the read that passes the limit takes what is left of it and fails as a
// broken channel would.
class CuttingStreamIO : public ChannelStreamIO {
 public:
  CuttingStreamIO(Channel* channel, int64_t limit) : ChannelStreamIO(channel), left_(limit) {}

  int Read(void* buffer, size_t length) override {
    if (left_ >= 0 && static_cast<uint64_t>(left_) < length) {
      if (left_ > 0) (void)ChannelStreamIO::Read(buffer, static_cast<size_t>(left_));
      left_ = 0;
      return kCut;
    }
    if (left_ >= 0) left_ -= static_cast<int64_t>(length);
    return ChannelStreamIO::Read(buffer, length);
  }
  int Recvfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
               uint64_t* received) override {
    if (left_ >= 0 && static_cast<uint64_t>(left_) < length) {
      const uint64_t n = static_cast<uint64_t>(left_);
      left_ = 0;
      if (n > 0) (void)ChannelStreamIO::Recvfile(file, offset, n, reporter, received);
      return kCut;
    }
    if (left_ >= 0) left_ -= static_cast<int64_t>(length);
    return ChannelStreamIO::Recvfile(file, offset, length, reporter, received);
  }
  int RecvfileFallback(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override {
    if (left_ >= 0 && static_cast<uint64_t>(left_) < length) {
      const uint64_t n = static_cast<uint64_t>(left_);
      left_ = 0;
      if (n > 0) (void)ChannelStreamIO::RecvfileFallback(file, offset, n, reporter);
      return kCut;
    }
    if (left_ >= 0) left_ -= static_cast<int64_t>(length);
    return ChannelStreamIO::RecvfileFallback(file, offset, length, reporter);
  }
  int RecvfileInto(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter,
                   uint64_t* received, cat::RecvSink& sink) override {
    if (left_ >= 0 && static_cast<uint64_t>(left_) < length) {
      const uint64_t n = static_cast<uint64_t>(left_);
      left_ = 0;
      if (n > 0) (void)ChannelStreamIO::RecvfileInto(file, offset, n, reporter, received, sink);
      return kCut;
    }
    if (left_ >= 0) left_ -= static_cast<int64_t>(length);
    return ChannelStreamIO::RecvfileInto(file, offset, length, reporter, received, sink);
  }

 private:
  static constexpr int kCut = -2;  // the channel's I/O failure
  int64_t left_;
};

PObject ErrorReply(unsigned code, const std::string& reason) {
  PObject reply;
  reply["error"]["code"] = static_cast<uint64_t>(code);
  reply["error"]["reason"] = reason;
  return reply;
}

}  // namespace

NasServer::NasServer() {
  RegisterBuiltins();
  RegisterRequestActions(this);
  RegisterSessionActions(this);
  RegisterChangeActions(this);
  RegisterSyncActions(this);
  // Downloads share the upload's "resume_get_token": registered after it.
  RegisterWriteActions(this);
  RegisterDownloadActions(this);
}

void NasServer::EndSession(const std::string& token, const std::string& user) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = sessions_.find(token);
  if (it != sessions_.end() && it->second == user) sessions_.erase(it);
}

NasServer::~NasServer() { Stop(); }

void NasServer::RegisterAction(const std::string& name, Action action) { actions_[name] = std::move(action); }

const Action* NasServer::FindAction(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : &it->second;
}

void NasServer::SetBodyPreparer(BodyPreparer preparer) { body_preparer_ = std::move(preparer); }

namespace {

void DropReceivedIn(const PObject& value, const std::string& folder) {
  std::string path;
  if (value.isBinary()) path = value.asBinary().path.str();
  if (value.isBinaryEx()) path = value.asBinaryEx().path.str();
  if (!path.empty()) {
    // Partial uploads kept for a resume have names of their own.
    if (path.compare(0, folder.size(), folder) == 0 && path.find('/', folder.size()) == std::string::npos &&
        path.compare(folder.size(), 7, "resume-") != 0) {
      (void)platform::Unlink(path);
    }
    return;
  }
  if (value.isMap()) {
    for (const auto& member : value.asMap()) DropReceivedIn(member.second, folder);
  } else if (value.isArray()) {
    for (const PObject& element : value.asArray()) DropReceivedIn(element, folder);
  }
}

}  // namespace

void NasServer::DropReceivedFiles(const PObject& request) { DropReceivedIn(request, storage_.incoming_dir() + "/"); }

std::string NasServer::NewSession(const std::string& user, const std::string& client) {
  const std::string token = RandomToken();
  if (token.empty()) return {};
  std::lock_guard<std::mutex> lock(mu_);
  sessions_[token] = user;
  session_clients_[token] = client;
  return token;
}

std::string NasServer::SessionClient(const std::string& token) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = session_clients_.find(token);
  return it != session_clients_.end() ? it->second : std::string();
}

const Account* NasServer::SessionAccount(const std::string& token) {
  std::string user;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return nullptr;
    user = it->second;
  }
  return accounts_.Find(user);
}

FaultPlan NasServer::CurrentFaults() {
  FaultPlan plan = options_.faults;
  // A bad control file is ignored as a whole rather than half applied.
  FaultPlan from_file = plan;
  if (from_file.ApplyFile(options_.data_dir + "/faults.conf") == 0) plan = from_file;
  return plan;
}

void NasServer::RegisterBuiltins() {
  RegisterAction("auth", {true, [](const ActionContext& ctx, const PObject& request, PObject* reply, std::string* reason) -> unsigned {
                            const std::string token =
                                ctx.server->NewSession(ctx.account->user, request["client"].asString().str());
                            if (token.empty()) {
                              *reason = "no random source";
                              return SPROTO_ERR_INTERNAL;
                            }
                            (*reply)["session"] = token;
                            return 0u;
                          }});
  // "query_server_info" belongs to the session layer (session-layer.cpp),
  // "query_user_info" and "long_poll" to change-actions.cpp.
}

bool NasServer::OwnsView(const Account& account, uint64_t view_id) {
  std::string owner;
  return storage_.ViewOwner(view_id, &owner) == 0 && owner == account.user;
}

int NasServer::Start(const ServerOptions& options, std::string* error) {
  // A client that hangs up while the TLS layer still writes must not end
  // the server.
  platform::IgnoreBrokenPipe();
  options_ = options;
  // Taken over at once, so that Stop closes it whatever fails below.
  if (options.listener_fd >= 0) listener_ = options.listener_fd;
  cert_path_ = options.cert_path.empty() ? options.data_dir + "/cert.pem" : options.cert_path;
  key_path_ = options.key_path.empty() ? options.data_dir + "/key.pem" : options.key_path;
  if (options.cert_path.empty() != options.key_path.empty()) {
    *error = "a certificate needs its key (and the other way round)";
    return -1;
  }
  if (options.cert_path.empty() && EnsureCertificate(cert_path_, key_path_, error) != 0) return -1;
  if (accounts_.Load(options.data_dir + "/accounts.conf", error) != 0) return -1;
  storage_.SetStoredAtFileTime(options.faults.stored_at_file_time);
  if (storage_.Open(options.data_dir, error) != 0 ||
      storage_.SetIdentity(options.server_id, options.database_id, error) != 0) {
    return -1;
  }
  // Home views first, in the order of the accounts, then the extra ones.
  std::vector<std::string> users;
  for (const Account& account : accounts_.all()) {
    uint64_t view_id = 0;
    if (storage_.EnsureView(account.user, "home", &view_id) != 0) {
      *error = "cannot make the home view of " + account.user;
      return -1;
    }
    users.push_back(account.user);
  }
  if (storage_.LoadViewsFile(users, error) != 0) return -1;
  if (request_log_.Open(request_log_path()) != 0) {
    *error = "cannot open " + request_log_path();
    return -1;
  }
  Channel::SetCERTPath(cert_path_);
  Channel::SetPriKeyPath(key_path_);

  if (options.port < 0 || options.port > 65535) {
    *error = "bad port";
    return -1;
  }
  if (options.listener_fd >= 0) {
    std::string address;
    int bound = 0;
    if (platform::sockets::LocalAddress(listener_, &address, &bound) != 0) {
      *error = "the listener given has no IPv4 address";
      return -1;
    }
    port_ = static_cast<uint16_t>(bound);
  } else {
    listener_ = platform::sockets::ListenLoopback("127.0.0.1", static_cast<uint16_t>(options.port), &port_);
  }
  if (listener_ < 0) {
    *error = "cannot listen on 127.0.0.1:" + std::to_string(options.port);
    return -1;
  }
  stopping_ = false;
  counters_.StartPublishing(stats_path());
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return 0;
}

void NasServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  stopped_cv_.notify_all();
  if (accept_thread_.joinable()) accept_thread_.join();
  if (listener_ >= 0) {
    platform::sockets::Close(listener_);
    listener_ = platform::sockets::kInvalid;
  }
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : open_fds_) (void)platform::sockets::Shutdown(fd);
    workers.swap(workers_);
    work_changed_.notify_all();
  }
  for (std::thread& t : workers) t.join();
  // The last replies' traffic is in the file when Stop returns.
  counters_.StopPublishing();
  std::lock_guard<std::mutex> lock(mu_);
  for (int fd : waiting_fds_) {
    open_fds_.erase(fd);
    platform::sockets::Close(fd);
  }
  waiting_fds_.clear();
  idle_workers_ = 0;
}

void NasServer::AcceptLoop() {
  while (!stopping_) {
    // Also while every worker is taken: that is when slow readers matter.
    CutLateReaders();
    {
      // At the cap, new connections wait in the listen queue until one of
      // those being served ends.
      std::unique_lock<std::mutex> lock(mu_);
      if (open_fds_.size() >= kMaxConnections) {
        work_changed_.wait_for(lock, std::chrono::microseconds(kAcceptPollUs));
        continue;
      }
    }
    const int ready = platform::WaitReadable(listener_, kAcceptPollUs);
    if (ready != 1) continue;
    const platform::sockets::Handle fd = platform::sockets::Accept(listener_);
    if (fd < 0) continue;
    const FaultPlan faults = CurrentFaults();
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) {
      platform::sockets::Close(fd);
      break;
    }
    if (connections_seen_++ < faults.drop_first) {
      platform::sockets::Close(fd);
      continue;
    }
    open_fds_.insert(fd);
    counters_.CountConnection();
    waiting_fds_.push_back(fd);
    // Each waiting connection needs an idle worker of its own (woken ones
    // still count as idle until they take a connection).
    if (waiting_fds_.size() > idle_workers_ && workers_.size() < kMaxConnections) {
      workers_.emplace_back([this] { WorkerLoop(); });
    } else {
      work_changed_.notify_all();
    }
  }
}

void NasServer::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    if (waiting_fds_.empty()) {
      ++idle_workers_;
      work_changed_.wait(lock, [this] { return stopping_ || !waiting_fds_.empty(); });
      --idle_workers_;
      continue;
    }
    const int fd = waiting_fds_.front();
    waiting_fds_.pop_front();
    lock.unlock();
    Serve(fd);   // takes fd out of open_fds_ when it is done
    lock.lock();
    work_changed_.notify_all();
  }
}

void NasServer::ArmReadDeadline(int fd, std::chrono::steady_clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mu_);
  read_deadlines_[fd] = deadline;
}

void NasServer::DisarmReadDeadline(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  read_deadlines_.erase(fd);
}

void NasServer::CutLateReaders() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = read_deadlines_.begin(); it != read_deadlines_.end();) {
    if (it->second <= now) {
      // The worker's read fails at once; it closes the connection itself.
      (void)platform::sockets::Shutdown(it->first);
      it = read_deadlines_.erase(it);
    } else {
      ++it;
    }
  }
}

void NasServer::HoldUntilStopped() {
  std::unique_lock<std::mutex> lock(mu_);
  stopped_cv_.wait(lock, [this] { return stopping_.load(); });
}

namespace {

// The channel, but every write past `budget` bytes is cut there and fails:
// a reply dropped after N bytes, file contents streamed from disk as far as
// the cut.
class CutStreamIO : public ChannelStreamIO {
 public:
  CutStreamIO(Channel* channel, uint64_t budget) : ChannelStreamIO(channel), left_(budget) {}
  int Write(const void* buffer, size_t length) override {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, left_));
    if (n > 0 && ChannelStreamIO::Write(buffer, n) != 0) return -2;
    left_ -= n;
    return n == length ? 0 : -2;
  }
  int Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override {
    const uint64_t n = std::min(length, left_);
    if (n > 0 && ChannelStreamIO::Sendfile(file, offset, n, reporter) != 0) return -2;
    left_ -= n;
    return n == length ? 0 : -2;
  }

 private:
  uint64_t left_;
};

// The channel, but once `hold_at` bytes have gone out the rest waits: what
// was written is flushed and `release` is asked, once, whether to go on
// (true) or to drop the reply (false, the write fails).
class HoldingStreamIO : public ChannelStreamIO {
 public:
  HoldingStreamIO(Channel* channel, uint64_t hold_at, std::function<bool()> release)
      : ChannelStreamIO(channel), channel_(channel), left_(hold_at), release_(std::move(release)) {}
  int Write(const void* buffer, size_t length) override {
    const char* bytes = static_cast<const char*>(buffer);
    const size_t first = static_cast<size_t>(std::min<uint64_t>(length, left_));
    if (first > 0 && ChannelStreamIO::Write(bytes, first) != 0) return -2;
    left_ -= first;
    if (first == length) return 0;
    if (!Hold()) return -2;
    return ChannelStreamIO::Write(bytes + first, length - first);
  }
  int Sendfile(file_type file, uint64_t offset, uint64_t length, ProgressReporter* reporter) override {
    const uint64_t first = std::min(length, left_);
    if (first > 0 && ChannelStreamIO::Sendfile(file, offset, first, reporter) != 0) return -2;
    left_ -= first;
    if (first == length) return 0;
    if (!Hold()) return -2;
    return ChannelStreamIO::Sendfile(file, offset + first, length - first, reporter);
  }

 private:
  bool Hold() {
    if (held_) return true;
    held_ = true;
    left_ = UINT64_MAX;
    return channel_->FlushWrite(0) == 0 && release_();
  }

  Channel* channel_;  // not owned
  uint64_t left_;
  bool held_ = false;
  std::function<bool()> release_;
};

// The keep-alive message of the plan: its "type", and the array and file
// the plan gives every keep-alive.
PObject KeepAliveOf(const FaultPlan& faults, const std::string& data_dir) {
  PObject keep_alive;
  keep_alive["type"] = "keep_alive";
  if (faults.keepalive_array > 0) {
    PObject::array_type items(faults.keepalive_array);
    for (uint64_t i = 0; i < faults.keepalive_array; ++i) items[i] = i;
    keep_alive["items"] = std::move(items);
  }
  if (faults.keepalive_binary > 0) {
    PObject::binary_type file;
    file.path = FaultFileOf(data_dir, faults.keepalive_binary);
    file.length = faults.keepalive_binary;
    if (!file.path.empty()) keep_alive["data"]["file"] = file;
  }
  return keep_alive;
}

// Body messages of `bytes` bytes of buffers in all, each made as it is
// sent (the reply_bulk fault): true when all of them went out.
bool SendBulkBody(PStreamIO& io, uint64_t bytes) {
  PObject part;
  uint64_t part_bytes = 0;
  while (bytes > 0) {
    const uint64_t n = std::min(bytes, kBulkPartBytes);
    if (n != part_bytes) {
      PObject::buffer_type buffer;
      if (buffer.realloc_data(static_cast<uint32_t>(n)) != 0) return false;
      std::memset(buffer.data, 'b', n);
      buffer.data_length = static_cast<uint32_t>(n);
      part["bulk"] = std::move(buffer);
      part_bytes = n;
    }
    bytes -= n;
    part["@proto"]["type"] = "body";
    part["@proto"]["body-continue"] = uint64_t{bytes > 0 ? 1u : 0u};
    PStream out;
    if (out.Send(io, part) != 0) return false;
  }
  return true;
}

}  // namespace

bool NasServer::SendReply(Channel& channel, const FaultPlan& faults, PObject reply, const PObject& body,
                          const std::string& action) {
  if (faults.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delay_ms));
  if (auto it = faults.delay_ms_for_action.find(action); it != faults.delay_ms_for_action.end() && it->second > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
  }
  // Everything of the reply goes out through `io`, which holds it where
  // the plan says.
  ChannelStreamIO plain(&channel);
  std::unique_ptr<HoldingStreamIO> holding;
  if (auto hold = faults.hold_after_bytes_for_action.find(action); hold != faults.hold_after_bytes_for_action.end()) {
    const int fd = channel.GetFd();
    holding = std::make_unique<HoldingStreamIO>(&channel, static_cast<uint64_t>(hold->second), [this, fd, action] {
      // Polled: the plan lives in a file the test rewrites.
      for (;;) {
        if (stopping_) return false;
        // The client sends nothing while it waits for its reply: anything
        // readable is its hang-up.
        if (platform::sockets::WaitReadable(fd, 0) != 0) return false;
        if (CurrentFaults().hold_after_bytes_for_action.count(action) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kHoldPollMs));
      }
    });
  }
  PStreamIO& io = holding ? static_cast<PStreamIO&>(*holding) : plain;

  const int64_t keep_alives = faults.KeepAlivesFor(action);
  if (keep_alives != 0) {
    const PObject keep_alive = KeepAliveOf(faults, options_.data_dir);
    for (int64_t i = 0; keep_alives == FaultPlan::kKeepAlivesForever || i < keep_alives; ++i) {
      if (stopping_) return false;
      if (faults.keepalive_interval_ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.keepalive_interval_ms));
      }
      // A client that gave up is gone: its hang-up ends keep-alives
      // without end (a write to it may still succeed into the buffers).
      if (keep_alives == FaultPlan::kKeepAlivesForever && platform::sockets::WaitReadable(channel.GetFd(), 0) != 0) {
        return false;
      }
      PStream stream;
      if (stream.Send(io, keep_alive) != 0) return false;
    }
  }
  if (!faults.reply_without_type && !reply.hasMember("type")) reply["type"] = "response";
  uint64_t bulk = 0;
  if (auto it = faults.reply_bulk_for_action.find(action); it != faults.reply_bulk_for_action.end() && it->second > 0) {
    bulk = it->second;
    reply["@proto"]["body-continue"] = uint64_t{1};
  }
  int64_t cut = faults.drop_after_bytes;
  if (auto it = faults.drop_after_bytes_for_action.find(action); it != faults.drop_after_bytes_for_action.end()) {
    cut = it->second;
  }
  if (cut >= 0) {
    CutStreamIO cut_io(&channel, static_cast<uint64_t>(cut));
    PStream stream;
    if (stream.Send(cut_io, reply) != 0) {
      (void)channel.FlushWrite(0);
      return false;
    }
    // The whole reply fitted.
  } else {
    PStream stream;
    if (stream.Send(io, reply) != 0) return false;
  }
  if (bulk > 0) return SendBulkBody(io, bulk);
  return SendReplyBody(io, body) == 0;
}

void NasServer::Serve(int fd) {
  {
    Channel channel(kChannelCapacity);
    if (channel.Open(fd, true) == 0) {
      channel.SetTimeout(kIdleTimeoutSeconds);
      uint64_t bytes_in_seen = 0, bytes_out_seen = 0;  // for the traffic counters
      ReceivedDigests received;  // of the files each request brings
      // Small replies to a client that waits for them: no Nagle delay.
      (void)platform::sockets::SetNoDelay(fd, true);
      // Until this connection signs in, a request may not make us allocate
      // more than the small limits allow.
      bool signed_in = false;
      uint64_t receive_limit = 0;  // the bandwidth control's read limit now (0: none)
      uint64_t send_limit = 0;     // and its write limit
      const auto read_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPreSignInReadSeconds);
      for (;;) {
        uint16_t length = 0;
        uint8_t command = 0, version = 0;
        if (!signed_in) ArmReadDeadline(fd, read_deadline);
        // The byte rates of the plan as it stands for this request.
        {
          const FaultPlan plan = CurrentFaults();
          if (plan.receive_bytes_per_second != receive_limit || plan.send_bytes_per_second != send_limit) {
            receive_limit = plan.receive_bytes_per_second;
            send_limit = plan.send_bytes_per_second;
            if (receive_limit == 0 && send_limit == 0) {
              channel.DropBandwidthConfig();
            } else {
              channel.SetBandwidthConfig(std::make_unique<ChannelLimits>(receive_limit, send_limit));
            }
          }
        }
        if (stopping_ || ProtoReadHeader(channel, length, command, version) != 0) break;
        const int64_t start_us = RequestLog::NowUs();
        channel.SetTimeout(kIdleTimeoutSeconds);
        if (command == SCMD_TEST_CONN) {
          if (CurrentFaults().hold) {
            HoldUntilStopped();
            request_log_.Append("", command, PObject(), start_us, RequestLog::NowUs(), -1);
            break;
          }
          const SessionPlan plan = CurrentFaults().session;
          const std::string db = ReportedDatabaseId(plan, storage_);
          const uint8_t protocol_version = static_cast<uint8_t>(plan.protocol_version);
          const std::string& id = storage_.server_id();
          const uint16_t sections = static_cast<uint16_t>(2 + 2 + 3 + db.size() + 3 + id.size());
          request_log_.Append("", command, PObject(), start_us, RequestLog::NowUs(), 0);
          if (ProtoWriteHeader(channel, sections, SCMD_TEST_CONN) == 0 &&
              ProtoWriteSection(channel, SPROTO_ID_RES, uint8_t{SPROTO_RES_OK}) == 0 &&
              ProtoWriteSection(channel, SPROTO_ID_PROTO_VERSION, protocol_version) == 0 &&
              ProtoWriteSection(channel, SPROTO_ID_SERIAL_NUMBER, db) == 0 &&
              ProtoWriteSection(channel, SPROTO_ID_SERVER_ID, id) == 0) {
            (void)channel.FlushWrite(0);
          }
          break;
        }
        if (command == SCMD_REQUEST_SSL) {
          if (channel.ConvertToSSLChannel(true) != 0) break;
          counters_.CountTlsHandshake(channel.IsTlsSessionReused());
          continue;
        }
        if (length != 0) break;  // sections of the older commands: not served
        // The bytes sent since the last count.
        auto add_traffic = [&](const std::string& counted_action) -> uint64_t {
          uint64_t in_now = 0, out_now = 0;
          if (platform::sockets::TrafficCounts(fd, &in_now, &out_now) != 0) return 0;
          const uint64_t sent = out_now - bytes_out_seen;
          counters_.AddBytes(counted_action, in_now - bytes_in_seen, sent);
          bytes_in_seen = in_now;
          bytes_out_seen = out_now;
          return sent;
        };
        // `before_reply`: the stats file holds the counts before this
        // returns. After a small reply it may follow a little later (with
        // the next request's, usually); after a large one (a download's
        // contents, which a test may wait to see counted) it is there at once.
        auto count_traffic = [&](const std::string& counted_action, bool before_reply) {
          const uint64_t sent = add_traffic(counted_action);
          counters_.Publish(before_reply || sent > kLazyPublishedReplyBytes);
        };
        PObject request;
        PStream in(signed_in ? PStream::Limits() : command == SCMD_LONG_POLLING ? UploadLimits()
                                                                                 : PStream::PreSignInLimits());
        // Files in requests are received to disk, and only from a client
        // that has signed in; their digests are taken as they arrive.
        received.Clear();
        if (signed_in) {
          in.SetDefaultRecvLocation(storage_.incoming_dir());
          in.SetFileSink(&received);
        }
        if (in.Recv(channel, request) != 0) {
          DropReceivedFiles(request);
          break;
        }
        // Session layer: the request's body messages, its count, and
        // "encrypt_channel" under either command.
        std::string body_flags;
        {
          const std::string header_action = request["action"].asString().str();
          const FaultPlan early = CurrentFaults();
          auto cut = early.cut_request_for_action.find(header_action);
          CuttingStreamIO io(&channel, cut == early.cut_request_for_action.end() ? -1 : cut->second);
          PStream body_in;
          if (signed_in) {
            body_in.SetDefaultRecvLocation(storage_.incoming_dir());
            body_in.SetFileSink(&received);
          }
          PObject prepared;
          if (signed_in && body_preparer_ && request.hasMember("session")) {
            if (const Account* account = SessionAccount(request["session"].asString().str())) {
              prepared = body_preparer_(header_action, request, *account);
            }
          }
          if (ReadBodyMessages(io, body_in, &request, &body_flags, prepared) != 0) {
            DropReceivedFiles(request);
            counters_.CountRequest(header_action, command, body_flags);
            count_traffic(header_action, true);
            request_log_.Append(header_action, command, request, start_us, RequestLog::NowUs(), -1);
            break;
          }
        }
        // The request is in: what follows is the server's own time.
        DisarmReadDeadline(fd);
        const FaultPlan faults = CurrentFaults();
        const std::string action = request["action"].asString().str();
        // The reply's server error code (0: success) for the request log.
        // Written before the reply leaves (see request-log.h).
        auto log_request = [&](const PObject& reply_sent) {
          const int64_t code = static_cast<int64_t>(reply_sent["error"]["code"].asUInt64());
          request_log_.Append(action, command, request, start_us, RequestLog::NowUs(), code);
        };
        if (faults.hold) {
          HoldUntilStopped();
          request_log_.Append(action, command, request, start_us, RequestLog::NowUs(), -1);
          break;
        }
        auto refused = faults.error_for_action.find(action);
        // (Read through a const view: indexing the request would add an
        // empty "path" to requests that name their item by node id.)
        const PObject& asked = request;
        if (refused == faults.error_for_action.end() && asked.hasMember("path")) {
          refused = faults.error_for_action.find(action + ":" + asked["path"].asString().str());
        }
        counters_.CountRequest(action, command, body_flags);
        // A held request is counted before its wait, in the stats file too.
        if (action == "long_poll") counters_.Publish(true);
        auto finish_reply = [&](PObject& reply) {
          AddAlive(faults.session, action, &reply);
          channel.SetTimeout(IdleTimeoutSeconds(faults.session, kIdleTimeoutSeconds));
        };

        if (command == SCMD_REQUEST_SSL_2 || action == "encrypt_channel") {
          if (refused != faults.error_for_action.end()) {
            PObject error = ErrorReply(refused->second, "encryption refused");
            finish_reply(error);
            log_request(error);
            (void)SendReply(channel, faults, error, PObject());
            break;
          }
          if (action != "encrypt_channel") {
            const PObject error = ErrorReply(SPROTO_ERR_ERR, "expected encrypt_channel");
            log_request(error);
            (void)SendReply(channel, faults, error, PObject());
            break;
          }
          PStream out;
          PObject ok;
          ok["type"] = "response";
          finish_reply(ok);
          log_request(ok);
          if (out.Send(channel, ok) != 0) break;
          if (!signed_in) ArmReadDeadline(fd, read_deadline);
          if (channel.ConvertToSSLChannel(true) != 0) break;
          counters_.CountTlsHandshake(channel.IsTlsSessionReused());
          count_traffic(std::string(), true);
          continue;
        }

        PObject reply;
        if (refused != faults.error_for_action.end()) {
          reply = ErrorReply(refused->second, "refused by the fault plan");
        } else if (auto it = actions_.find(action); it == actions_.end()) {
          reply = ErrorReply(SPROTO_ERR_ERR, "unknown action '" + action + "'");
        } else {
          ActionContext ctx;
          ctx.server = this;
          ctx.command = command;
          ctx.plan = faults.session;
          ctx.received = &received;
          ctx.client_gone = [fd] {
            // Between a request and its reply the client sends nothing:
            // anything readable is its hang-up (or a broken client).
            return platform::sockets::WaitReadable(fd, 0) != 0;
          };
          unsigned code = 0;
          std::string reason;
          if (it->second.needs_sign_in) {
            if (request.hasMember("session")) {
              ctx.session = request["session"].asString().str();
              ctx.account = SessionAccount(ctx.session);
              if (ctx.account == nullptr) {
                code = SPROTO_ERR_SESSION_MISS;
                reason = "unknown session";
              }
            } else if (request.hasMember("username")) {
              // The costly path (PBKDF2 for a hashed account): a request
              // with a session never comes here.
              counters_.CountPasswordCheck();
              code = accounts_.Verify(request["username"].asString().str(), request["password"].asString().str(),
                                      request["otp"].asString().str(), static_cast<int64_t>(std::time(nullptr)),
                                      &ctx.account);
              if (code != 0) reason = code == SPROTO_ERR_USER_PASSWD ? "wrong user name or password"
                                      : code == SPROTO_ERR_USER_OTP_REQUIRED ? "one-time code required"
                                                       : "wrong one-time code";
            } else {
              code = SPROTO_ERR_SESSION_MISS;
              reason = "not signed in";
            }
          }
          if (code == 0 && ctx.account != nullptr) signed_in = true;
          if (code == 0 && ctx.account != nullptr && (it->second.uses_view || request.hasMember("view_id")) &&
              !OwnsView(*ctx.account, request["view_id"].asUInt64())) {
            // The same answer for another account's view and for none.
            code = SPROTO_ERR_INVALID_VIEW_ID;
            reason = "no such view";
          }
          if (code == 0) code = it->second.run(ctx, request, &reply, &reason);
          if (code != 0) reply = ErrorReply(code, reason);
        }
        if (auto omit = faults.omit_for_action.find(action); omit != faults.omit_for_action.end() && reply.isMap()) {
          for (const std::string& member : omit->second) reply.asMap().erase(member);
        }
        if (auto extra = faults.binary_member_for_action.find(action);
            extra != faults.binary_member_for_action.end() && reply.isMap()) {
          PObject::binary_type attachment;
          attachment.path = FaultFileOf(options_.data_dir, extra->second);
          attachment.length = extra->second;
          if (!attachment.path.empty()) reply["attachment"] = attachment;
        }
        finish_reply(reply);
        DropReceivedFiles(request);
        const PObject reply_body = TakeReplyBody(&reply);
        // What the request brought in is counted, in the stats file too, and
        // the request logged before its reply leaves, so a client that reads
        // either once it has the reply sees its request there.
        count_traffic(action, true);
        log_request(reply);
        // The reply's own traffic reaches the file soon after, usually with
        // the next request's.
        if (!SendReply(channel, faults, reply, reply_body, action)) {
          count_traffic(action, false);
          break;
        }
        count_traffic(action, false);
      }
      std::lock_guard<std::mutex> lock(mu_);
      read_deadlines_.erase(fd);
      open_fds_.erase(fd);
    } else {
      std::lock_guard<std::mutex> lock(mu_);
      open_fds_.erase(fd);
      platform::sockets::Close(fd);
    }
  }
}

}  // namespace nas
