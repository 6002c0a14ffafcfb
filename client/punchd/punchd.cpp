#include "client/punchd/punchd.h"

#include <utility>

#include "lib/log.h"
#include "lib/platform/error.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace punchd {

namespace {

constexpr char kLog[] = "punchd";

std::string MissingParameter(const char* key) { return std::string("Missing parameter: ") + key; }

void Fail(PObject& reply, ::PunchDaemon::ErrorCode code, const std::string& message) {
  reply["ret"] = static_cast<int32_t>(code);
  reply["msg"] = ustring(message);
}

// A request's text value; an integer reads as its decimal text.
std::string TextOf(const PObject& value) { return value.asString().str(); }

}  // namespace

PunchDaemon::PunchDaemon() = default;

PunchDaemon::~PunchDaemon() { kill(); }

bool PunchDaemon::IsRunning() const {
  cat::LockGuard guard(msg_lock_);
  return is_running_;
}

int PunchDaemon::run() {
  {
    cat::LockGuard guard(msg_lock_);
    if (is_running_) return PUNCHD_ERR_ALREADY_RUNNING;
    is_running_ = true;
  }
  const int rc = thread_daemon_.Start(platform::ThreadAttributes(), &PunchDaemon::ControlThreadEntry, this);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "pthread_create: %s (%d)\n", platform::ErrorText(rc).c_str(), rc);
    cat::LockGuard guard(msg_lock_);
    is_running_ = false;
    return PUNCHD_ERR_FAILED;
  }
  return 0;
}

void PunchDaemon::ControlThreadEntry(void* self) { static_cast<PunchDaemon*>(self)->do_main_loop(); }

int PunchDaemon::send_message(const PObject& request, PObject& reply) {
  cat::ThreadConditionalMutex cond;
  bool done = false;
  {
    cat::LockGuard guard(msg_lock_);
    // Nobody would ever answer: the caller must not wait for ever.
    if (!is_running_) return PUNCHD_ERR_FAILED;
    if (msg_queue_.empty()) msg_lock_.Signal();
    msg_queue_.push_back(msg_t{&request, &reply, &cond, &done});
  }
  cat::LockGuard guard(cond);
  while (!done) cond.Wait();
  return 0;
}

int PunchDaemon::send_message(const PObject& request) {
  PObject reply;
  return send_message(request, reply);
}

void PunchDaemon::do_main_loop() {
  LK_LOG(Logger::L_INFO, kLog, "main thread starts receiving messages\n");
  for (;;) {
    msg_t message;
    {
      cat::LockGuard guard(msg_lock_);
      while (msg_queue_.empty()) {
        LK_LOG(Logger::L_DEBUG, kLog, "waiting for instructions\n");
        msg_lock_.Wait();
      }
      message = msg_queue_.front();
      msg_queue_.pop_front();
    }
    if (Logger::IsEnabled(Logger::L_DEBUG, kLog)) {
      LK_LOG(Logger::L_DEBUG, kLog, "recevied an instruction: %s\n", message.msg->toString().c_str_utf8());
    }
    handle_control(*message.msg, *message.result);
    (*message.result)["ack"] = "ok";
    {
      cat::LockGuard guard(*message.cond);
      *message.done = true;
      message.cond->Signal();
    }
    // The caller may be gone from here on: nothing of `message` is touched.
    cat::LockGuard guard(msg_lock_);
    if (!is_running_) break;
  }
  // Whoever queued behind the "stop" still gets its "ack" instead of a
  // wait without end.
  std::deque<msg_t> left;
  {
    cat::LockGuard guard(msg_lock_);
    left.swap(msg_queue_);
  }
  for (const msg_t& message : left) {
    (*message.result)["ack"] = "ok";
    cat::LockGuard guard(*message.cond);
    *message.done = true;
    message.cond->Signal();
  }
  LK_LOG(Logger::L_INFO, kLog, "main thread down\n");
}

void PunchDaemon::kill() {
  if (IsRunning()) {
    PObject stop;
    stop["action"] = "stop";
    // Refused only when another caller's "stop" got there first: nothing is
    // then left to stop.
    (void)send_message(stop);
  }
  if (thread_daemon_.IsJoinable()) (void)thread_daemon_.Join();
  StopAllTasks();
}

void PunchDaemon::StopAllTasks() {
  std::map<std::string, std::unique_ptr<PunchTask>> tasks;
  {
    cat::LockGuard guard(connections_mutex_);
    tasks.swap(connections_);
  }
  for (auto& [id, task] : tasks) {
    LK_LOG(Logger::L_INFO, kLog, "stopping the punch task of serverId='%s'\n", id.c_str());
    task->Stop();
    (void)task->Join();
  }
}

std::string PunchDaemon::GetStatusMessage(StatusCode status) {
  switch (status) {
    case SC_Disconnected: return "Disconnected (or not connected ever)";
    case SC_WaitToPunch: return "Waiting to be punched";
    case SC_Punching: return "Punching";
    case SC_Punched: return "Punched";
    case SC_PunchFailed: return "Punch failed";
  }
  return "Unknown status";
}

void PunchDaemon::handle_control(const PObject& request, PObject& reply) {
  const bool debug = Logger::IsEnabled(Logger::L_DEBUG, kLog);
  if (debug) LK_LOG(Logger::L_DEBUG, kLog, ">>> %s\n", request.toString().c_str_utf8());
  if (!request.hasMember("action")) return;
  const PObject& action_value = request["action"];
  const std::string action = action_value.isString() ? action_value.asStringRef().str() : std::string();
  if (action == "stop") {
    cat::LockGuard guard(msg_lock_);
    is_running_ = false;
  } else if (action == "Connect") {
    do_connect(request, reply);
  } else if (action == "GetStatus") {
    do_get_status(request, reply);
  } else if (action == "Disconnect") {
    do_disconnect(request, reply);
  } else {
    const std::string shown = action_value.isString() ? action : action_value.toString().str();
    LK_LOG(Logger::L_ERR, kLog, "<<< Unknown action: %s\n", shown.c_str());
  }
  if (debug) LK_LOG(Logger::L_DEBUG, kLog, "<<< %s\n", reply.toString().c_str_utf8());
}

void PunchDaemon::do_connect(const PObject& request, PObject& reply) {
  for (const char* key : {"serverId", "bhExternalIp", "udpPunchPort"}) {
    if (!request.hasMember(key)) {
      Fail(reply, ERR_MALFORMATED, MissingParameter(key));
      return;
    }
  }
  const std::string server_id = TextOf(request["serverId"]);
  const std::string external_ip = request["bhExternalIp"].asString().str();
  const PObject& port_value = request["udpPunchPort"];
  const uint16_t punch_port = port_value.isInteger() ? port_value.asUInt16() : 0;
  LK_LOG(Logger::L_INFO, kLog, "Trying punch to serverId='%s' bhExternalIp='%s' udpPunchPort='%d'\n",
         server_id.c_str(), external_ip.c_str(), punch_port);

  cat::LockGuard guard(connections_mutex_);
  if (connections_.count(server_id) != 0) {
    Fail(reply, ERR_CONNECTION_EXISTS, "Connection exists; please disconnect first.");
    return;
  }
  auto task = std::make_unique<PunchTask>(server_id, external_ip, punch_port);
  task->SetRelayConfig(relay_config_);
  if (task->Start() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed in punch_task.Start()\n");
    Fail(reply, ERR_GENERAL, "punch_task.Start() failed");
    return;
  }
  connections_.emplace(server_id, std::move(task));
  // The punch goes on without us: the client polls "GetStatus".
  reply["ret"] = static_cast<int32_t>(ERR_SUCCESS);
}

void PunchDaemon::do_get_status(const PObject& request, PObject& reply) {
  if (!request.hasMember("server_id")) {
    Fail(reply, ERR_MALFORMATED, MissingParameter("server_id"));
    return;
  }
  const std::string server_id = TextOf(request["server_id"]);
  StatusCode status = SC_Disconnected;
  int port = -1;
  bool has_task = false;
  {
    cat::LockGuard guard(connections_mutex_);
    const auto found = connections_.find(server_id);
    if (found != connections_.end()) {
      has_task = true;
      found->second->GetInfo(status, port);
    }
  }
  reply["ret"] = static_cast<int32_t>(ERR_SUCCESS);
  reply["status_code"] = static_cast<int32_t>(status);
  reply["status_msg"] = ustring(GetStatusMessage(status));
  if (has_task) reply["port"] = static_cast<int32_t>(port);
}

void PunchDaemon::do_disconnect(const PObject& request, PObject& reply) {
  if (!request.hasMember("server_id")) {
    Fail(reply, ERR_MALFORMATED, MissingParameter("server_id"));
    return;
  }
  const std::string server_id = TextOf(request["server_id"]);
  cat::LockGuard guard(connections_mutex_);
  const auto found = connections_.find(server_id);
  if (found == connections_.end()) {
    Fail(reply, ERR_CONNECTION_NOT_FOUND, "Connection not found");
    return;
  }
  // Returns once the task's relay has ended; the accept loop waits with us.
  found->second->Stop();
  (void)found->second->Join();
  connections_.erase(found);
  reply["ret"] = static_cast<int32_t>(ERR_SUCCESS);
}

}  // namespace punchd
