// Test helpers of the worker pipeline: a resumed task on a known
// connection with its pools, one pull through the real pipeline on the
// calling thread, and main handlers made from lambdas.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "client/core/connection-manager.h"
#include "client/core/event-manager.h"
#include "client/core/handlers/dispatch-table.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/core/testing/ui-port.h"
#include "client/event/file-event.h"

namespace larkspan::testing {


inline constexpr uint64_t kConnId = 1;
inline constexpr int kCeilingMs = 20000;

// Waits for `condition` under a ceiling that only guards against a hang.
template <typename Condition>
bool WaitFor(Condition condition, int ceiling_ms = kCeilingMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ceiling_ms);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline EventHandle FileEventOf(FileEvent* event, uint64_t sess_id, bool from_server,
                        SupportedFileType type = SFT_REGULAR_FILE) {
  event->SetSession(sess_id);
  event->SetSource(from_server ? EventBase::SOURCE_SERVER : EventBase::SOURCE_LOCAL);
  event->SetFileType(type);
  return EventHandle(event);
}

inline EventHandle SyncerEventOf(EventBase* event, uint64_t sess_id) {
  event->SetSession(sess_id);
  return EventHandle(event);
}

// A task entered in the registry, resumed, with its local folder, on a
// connection the connection table knows.
class ResumedTask {
 public:
  explicit ResumedTask(uint64_t sess_id, bool recursive = true) : task_(sess_id) {
    entry_ = task_.entry();
    entry_.pause = false;
    entry_.recursive = recursive;
    entry_.conn_id = kConnId;
    std::filesystem::create_directories(entry_.local_path.c_str_utf8());
    Registry::getInstance().Set(entry_);
  }
  ~ResumedTask() {
    EventManager::getInstance().ClearSessionEventPool(entry_.sess_id);
    SyncerEventManager::GetInstance()->ClearSessionEventPool(entry_.sess_id);
  }

  const Registry::Entry& entry() const { return entry_; }
  FileEventDB& db() { return task_.db(); }
  EventManager::EventPool* pool() { return EventManager::getInstance().GetEventPool(entry_.sess_id); }
  uint64_t id() const { return entry_.sess_id; }
  // The event database's file, for reading it back with the sqlite3 tool.
  const std::string& db_file() const { return task_.db_file(); }
  // Changes the entry with `edit` and stores it again in the registry.
  template <typename Edit>
  void EditEntry(Edit edit) {
    edit(entry_);
    Registry::getInstance().Set(entry_);
  }

 private:
  RegisteredTask task_;
  Registry::Entry entry_;
};

// Enters connection kConnId (server build 4421) in the connection table
// once per process, and points the process's notifications to the GUI at a
// port nobody listens on: at the default GUI port they would reach the
// real larkspan-ui of a concurrent window test.
inline void AddTestConnection() {
  // The port's settings file stays in a folder of this process's own for
  // its life: a benchmark has no private $TMPDIR, and a shared /tmp file
  // could be another user's.
  static const TempDir ui_port_dir("ui-port");
  AvoidTheDefaultUiPort(ui_port_dir.path());
  ConnectionInfo info;
  info.conn_id = kConnId;
  info.version_info.build_number = 4421;
  (void)ConnectionManager::getInstance().add(info, ProxyInfo(), TunnelInfo());
}

// One pull of `pool` through the real pipeline, on this thread.
struct Activation {
  std::unique_ptr<Duvu::ChannelPipeline> pipeline;
  std::unique_ptr<EventContext> context;
  std::atomic<int> abort_flag{0};
};

inline std::unique_ptr<Activation> RunOnce(CustomEventChannel* pool, MainHandlerFactory main_handlers = NewMainHandler) {
  auto run = std::make_unique<Activation>();
  run->pipeline.reset(ClientPipelineFactory(std::move(main_handlers)).GetPipeline(*pool));
  run->context.reset(static_cast<EventContext*>(ClientHandlerContextFactory().GetContext(*pool)));
  run->context->SetChannel(pool);
  run->context->SetPipeline(run->pipeline.get());
  run->context->SetAbortFlag(&run->abort_flag);
  run->pipeline->HandleRead(*run->context);
  return run;
}

// A main handler that runs `body`.
class LambdaHandler : public EventHandler {
 public:
  using Body = std::function<int(EventHandler&)>;
  explicit LambdaHandler(Body body) : body_(std::move(body)) {}
  EventHandler* Clone() const override { return new LambdaHandler(body_); }
  int Handle() override { return body_(*this); }

 private:
  Body body_;
};

inline MainHandlerFactory Always(LambdaHandler::Body body) {
  return [body](const EventHandle&, int) { return new LambdaHandler(body); };
}

}  // namespace larkspan::testing
