// Echoes per second through the download handler's road on a task whose
// event database holds 100,000 rows: the echo by sync id (the record holds
// the event's version) and the echo by content (the unchanged local file
// and the record equal a newer event, which is then recorded). Each event
// runs the whole pipeline on the calling thread: dispatcher, preliminary
// filter, the handler, the error policy and the notification handler.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/core/handlers/download-remote-handler.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/testing/worker-pipeline-fixture.h"

namespace {

using namespace larkspan::testing;

constexpr int kRows = 100000;
constexpr const char* kContent = "content the server already has";

struct EchoTask {
  EchoTask() : task(3950) {
    AddTestConnection();
    (void)task.db().updateConfigStrByKey("is_admin", "1");
    for (int i = 0; i < kRows; ++i) {
      DBFileInfo row;
      row.path = ustring("/f/" + std::to_string(i));
      row.fileType = DBFileInfo::FT_REGULAR_FILE;
      row.syncID = row.maxSyncID = 10;
      (void)task.db().setEventInfo(row);
    }
    file = std::string(task.entry().local_path.c_str_utf8()) + "/echo.txt";
    std::ofstream(file) << kContent;
    struct stat st {};
    (void)stat(file.c_str(), &st);
    ustring md4;
    (void)FileHelper::CalculateMd4FromFile(ustring(file), md4, nullptr);
    hash = md4.c_str_utf8();
    DBFileInfo echo;
    echo.path = "/echo.txt";
    echo.fileType = DBFileInfo::FT_REGULAR_FILE;
    echo.syncID = echo.maxSyncID = next_sync_id++;
    echo.fileSize = std::string(kContent).size();
    echo.fileCheckSum = ustring(hash);
    echo.fileModTime = 1700000000;
    echo.localFileModTime = static_cast<uint32_t>(st.st_mtime);
    (void)task.db().setEventInfo(echo);
  }

  void Run(const std::string& path, uint64_t sync_id) {
    auto* event = new FileModifyEvent(ustring(path));
    event->SetSyncId(sync_id);
    event->SetMaxSyncId(sync_id);
    event->SetFileSize(std::string(kContent).size());
    event->SetFileHash(ustring(hash));
    event->SetFileMTime(1700000000);
    (void)task.pool()->PushEvent(FileEventOf(event, task.id(), true));
    (void)RunOnce(task.pool(), [](const EventHandle&, int) { return new DownloadRemoteHandler(); });
  }

  ResumedTask task;
  std::string file;
  std::string hash;
  uint64_t next_sync_id = 20;
};

EchoTask& Task() {
  static EchoTask* task = new EchoTask();
  return *task;
}

void BM_EchoBySyncId(benchmark::State& state) {
  EchoTask& task = Task();
  int i = 0;
  for (auto _ : state) task.Run("/f/" + std::to_string(i++ % kRows), 10);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoBySyncId);

void BM_EchoByContent(benchmark::State& state) {
  EchoTask& task = Task();
  for (auto _ : state) task.Run("/echo.txt", task.next_sync_id++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoByContent);

}  // namespace

