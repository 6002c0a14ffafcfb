#include "client/core/larkspan-app.h"

#include <cstring>

#include "client/core/command-keys.h"
#include "client/task.h"
#include "lib/log.h"
#include "lib/protocol/proto-client.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "client_debug";

}  // namespace

// Searched in this order; the first exact match runs.
const LarkspanApp::Command LarkspanApp::kCommands[] = {
    {"stop", &LarkspanApp::do_stop},
    {"link", &LarkspanApp::do_link},
    {"unlink", &LarkspanApp::do_unlink},
    {"pause", &LarkspanApp::pause_session},
    {"resume", &LarkspanApp::resume_session},
    {"link_connection", &LarkspanApp::add_connection},
    {"reload_connection", &LarkspanApp::reload_connection},
    {"unlink_connection", &LarkspanApp::remove_connection},
    {"reload_session", &LarkspanApp::reload_session},
    {"add_session", &LarkspanApp::add_session},
    {"remove_session", &LarkspanApp::remove_session},
    {"get_status", &LarkspanApp::get_status},
    {"add_event", &LarkspanApp::add_event},
    {"remove_watch_session", &LarkspanApp::remove_watch_session},
    {"add_watch_session", &LarkspanApp::add_watch_session},
    {"dump_event", &LarkspanApp::dump_event},
};

LarkspanApp::LarkspanApp() = default;
// "stop" or kill() has unlinked by now; tasks still here (an owner that
// never called kill) are stopped and joined before they are deleted, since
// a task's destructor does not wait for its thread.
LarkspanApp::~LarkspanApp() {
  if (!task.empty()) {
    (void)stop_all();
    destroy_tasks();
  }
}

int LarkspanApp::run() {
  int expected = 0;
  if (!app_running.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return APP_ERR_FAILED;
  {
    cat::LockGuard guard(msg_lock);
    takes_commands = true;
  }
  const int rc = msg_thread.Start(platform::ThreadAttributes(), &LarkspanApp::run_thread, this);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "pthread_create: %s (%d)\n", std::strerror(rc), rc);
    cat::LockGuard guard(msg_lock);
    takes_commands = false;
    return APP_ERR_FAILED;
  }
  return 0;
}

void LarkspanApp::run_thread(void* self) { static_cast<LarkspanApp*>(self)->do_main_loop(); }

int LarkspanApp::send_message(const PObject& request, PObject& reply) {
  Waiter waiter;
  // Held before the command is queued, so that the command thread's
  // signal cannot come before the wait below.
  cat::LockGuard wait_guard(waiter.mu);
  {
    cat::LockGuard guard(msg_lock);
    if (!takes_commands) return APP_ERR_FAILED;
    msg_queue.push_back({&request, &reply, &waiter});
    msg_lock.Signal();
  }
  while (!waiter.done) waiter.mu.Wait();
  return waiter.carried_out ? 0 : APP_ERR_FAILED;
}

int LarkspanApp::send_message(const PObject& request) {
  PObject discarded;
  return send_message(request, discarded);
}

void LarkspanApp::kill() {
  PObject stop;
  stop["action"] = "stop";
  {
    cat::LockGuard guard(msg_lock);
    msg_queue.push_back({&stop, nullptr, nullptr});
    msg_lock.Signal();
  }
  if (msg_thread.IsJoinable()) (void)msg_thread.Join();
  // After "stop" the thread ended before taking the message: nothing may
  // keep pointing at it.
  cat::LockGuard guard(msg_lock);
  msg_queue.clear();
}

void LarkspanApp::do_main_loop() {
  LK_LOG(Logger::L_INFO, kLog, "main thread starts receiving messages\n");
  for (;;) {
    msg_t message;
    {
      cat::LockGuard guard(msg_lock);
      if (!isRunning()) {
        // Commands queued from now on would wait forever: refuse them,
        // and release whoever is still queued.
        takes_commands = false;
        for (const msg_t& left : msg_queue) {
          if (left.waiter == nullptr) continue;
          cat::LockGuard done_guard(left.waiter->mu);
          left.waiter->done = true;
          left.waiter->mu.Signal();
        }
        msg_queue.clear();
        LK_LOG(Logger::L_INFO, kLog, "main thread down\n");
        return;
      }
      while (msg_queue.empty()) {
        LK_LOG(Logger::L_DEBUG, kLog, "waiting for instructions\n");
        msg_lock.Wait();
      }
      message = msg_queue.front();
      msg_queue.pop_front();
    }

    PObject internal_reply;
    PObject& reply = message.result != nullptr ? *message.result : internal_reply;
    handle_control(*message.msg, reply);
    if (message.result != nullptr && message.waiter != nullptr) {
      reply["ack"] = "ok";
      cat::LockGuard guard(message.waiter->mu);
      message.waiter->carried_out = true;
      message.waiter->done = true;
      message.waiter->mu.Signal();
    }
  }
}

void LarkspanApp::handle_control(const PObject& request, PObject& reply) {
  LK_LOG(Logger::L_DEBUG, kLog, ">>> %s\n", ProtoMaskedText(request).c_str_utf8());
  if (!request.hasMember("action")) return;

  const ustring action = request["action"].asString();
  for (const Command& command : kCommands) {
    if (action != command.action) continue;
    // Every key the command reads has its type and range before anything
    // changes; a bad one is refused whole, with the key named.
    const ustring refusal = CheckCommandKeys(action, request);
    if (!refusal.empty()) {
      LK_LOG(Logger::L_ERR, kLog, "<<< %s refused: %s\n", action.c_str_utf8(), refusal.c_str_utf8());
      reply["error"] = refusal;
      return;
    }
    (this->*command.handler)(request, reply);
    if (command.handler != &LarkspanApp::do_stop) {
      LK_LOG(Logger::L_DEBUG, kLog, "<<< %s\n", ProtoMaskedText(reply).c_str_utf8());
    }
    return;
  }
  LK_LOG(Logger::L_ERR, kLog, "<<< Unknown IPC action: %s\n", action.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "<<< %s\n", ProtoMaskedText(reply).c_str_utf8());
}

void LarkspanApp::do_stop(const PObject& request, PObject& reply) {
  app_running.store(0, std::memory_order_release);
  do_unlink(request, reply);
}

