/*
 * Keeps interrupted transfers in a list in push order, with a map from token to list position;
 * both change together under m_lock. InitialCachedJob fills a job and stamps the time, Push stores
 * a copy of it, and Take moves it out along with the duty to release its files. Erase, Clear and
 * the eviction in Push release the job themselves, which deletes its files. The map can hold list
 * iterators because they stay valid while other elements come and go.
 */
#include "client/core/resume-mgr.h"

#include <chrono>

#include "client/core/helpers/pobject-helper.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/proto-client.h"

namespace {

constexpr const char* kComponent = "resume_mgr";

int32_t NowSeconds() {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

void ResumeTransMgr::CachedJob::ClearPObject(PObject& p, bool is_reply) const {
  // A reply's files are what the stream wrote into the working folder; a
  // request's signature may also be the upload's own signature file.
  const ustring sign_dir = (is_reply || upload_sign_file.empty()) ? ustring() : FSParentPath(upload_sign_file);
  PObjectHelper::ClearPObject(p, working_dir, sign_dir);
}

void ResumeTransMgr::CachedJob::ClearUploadSignFile() {
  // The result is ignored because the file may be gone already: in Release the request can name
  // the same signature, and ClearPObject has then removed it.
  if (!upload_sign_file.empty()) (void)platform::Unlink(upload_sign_file.str());
  upload_sign_file = ustring();
}

// The two PObjects go first, because working_dir and upload_sign_file decide which of their files
// may be removed; emptying those fields earlier would lose the limits.
void ResumeTransMgr::CachedJob::Release() {
  ClearPObject(cached_req, false);
  ClearPObject(cached_resp, true);
  ClearUploadSignFile();
  create_time = 0;
  token = ustring();
  working_dir = ustring();
}

ResumeTransMgr::ResumeTransMgr(size_t max_size) : max_size(max_size) {}

ResumeTransMgr::~ResumeTransMgr() { Clear(); }

// Built on the first call, which C++ makes safe across threads, and destroyed at normal process
// exit, where the destructor releases the remaining jobs.
ResumeTransMgr& ResumeTransMgr::GetInstance() {
  static ResumeTransMgr instance(kDefaultMaxSize);
  return instance;
}

// The path comes last because it may contain "|" itself, while the number in front cannot.
ustring ResumeTransMgr::GenToken(uint64_t sess_id, const ustring& path, const ustring& kind) {
  return ustring(std::to_string(sess_id) + "|" + kind.str() + "|" + path.str());
}

void ResumeTransMgr::InitialCachedJob(const ustring& token, const ustring& upload_sign_file,
                                      const ustring& working_dir, const PObject& request, const PObject& response,
                                      CachedJob& job) {
  job.create_time = NowSeconds();
  job.token = token;
  job.upload_sign_file = upload_sign_file;
  job.working_dir = working_dir;
  job.cached_req = request;
  job.cached_resp = response;
}

int ResumeTransMgr::Push(const CachedJob& job) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Checked before the capacity, so a duplicate token never costs the oldest job its place.
  if (cache_map.count(job.token.str()) != 0) {
    LK_LOG(Logger::L_CRIT, kComponent, "collision of token %s\n", job.token.c_str_utf8());
    return kRefused;
  }
  if (queue.size() >= max_size) {
    if (queue.empty()) return kRefused;  // a cache of capacity 0 keeps nothing
    CachedJob& oldest = queue.front();
    // The comparison is inclusive: at 120 seconds the oldest job stays, at 121 it is replaced. The
    // 64-bit cast keeps the subtraction from overflowing.
    if (static_cast<int64_t>(NowSeconds()) - oldest.create_time <= kEvictAfterSeconds) {
      // Refused: the caller keeps the job's files and releases them.
      return kRefused;
    }
    // The map entry must go before Release, which empties the token that serves as the key.
    cache_map.erase(oldest.token.str());
    oldest.Release();
    queue.pop_front();
  }
  queue.push_back(job);
  cache_map[job.token.str()] = std::prev(queue.end());
  return 0;
}

int ResumeTransMgr::Take(const ustring& token, CachedJob& out) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = cache_map.find(token.str());
  if (found == cache_map.end()) return kRefused;
  out = std::move(*found->second);
  // The list node is erased through the iterator in the map, so the map entry has to go after it.
  queue.erase(found->second);
  cache_map.erase(found);
  return 0;
}

bool ResumeTransMgr::HasToken(const ustring& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  return cache_map.count(token.str()) != 0;
}

void ResumeTransMgr::Erase(const ustring& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = cache_map.find(token.str());
  if (found == cache_map.end()) return;
  found->second->Release();
  queue.erase(found->second);
  cache_map.erase(found);
}

void ResumeTransMgr::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  for (CachedJob& job : queue) job.Release();
  queue.clear();
  cache_map.clear();
}

bool ResumeTransMgr::IsEmpty() {
  std::lock_guard<std::mutex> guard(m_lock);
  return queue.empty();
}

size_t ResumeTransMgr::Size() {
  std::lock_guard<std::mutex> guard(m_lock);
  return queue.size();
}

void ResumeTransMgr::Print() {
  std::lock_guard<std::mutex> guard(m_lock);
  LK_LOG(Logger::L_ERR, kComponent, "===== ResumeTransMgr print start =====\n");
  for (const CachedJob& job : queue) {
    const time_t when = job.create_time;
    struct tm local {};
    // Stays empty when the time cannot be converted, and the line is still logged.
    char stamp[64] = "";
    if (localtime_r(&when, &local) != nullptr) strftime(stamp, sizeof(stamp), "%F %R.", &local);
    LK_LOG(Logger::L_ERR, kComponent, "Cached Job:\n");
    LK_LOG(Logger::L_ERR, kComponent, "   - cached_req: %s\n", ProtoMaskedText(job.cached_req).c_str_utf8());
    LK_LOG(Logger::L_ERR, kComponent, "   - cached_resp: %s\n", ProtoMaskedText(job.cached_resp).c_str_utf8());
    LK_LOG(Logger::L_ERR, kComponent, "   - create time: %s\n", stamp);
  }
}
