/*
 * Turns a file event into a FilterContext and puts it to the lists one after another, stopping at
 * the first that objects. ContextOf takes the paths and list pointers from the EventContext, so
 * the overloads for events and for ready-made questions end in the same code. The system test goes
 * from the length limit over the valid-node test to the path rules, and a gone item first has its
 * parent folder judged. The common test logs which list blocked the path. Nothing is kept between
 * calls.
 */
#include "client/core/helpers/filter-helper.h"

#include <climits>
#include <cstring>
#include <string>

#include "client/core/event-context.h"
#include "lib/file/path-confinement.h"
#include "client/event/file-event.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/policy.h"

namespace {

constexpr const char* kComponent = "worker_debug";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the well-formed UTF-8 sequence at `s` (RFC 3629 table), or
// 0 when none starts there.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // `i` must lie inside `s`, as this byte is read unchecked. Later bytes are read after `left` has
  // been compared, so a sequence cut off at the end of the text gives 0.
  const unsigned char c = byte(i);
  const size_t left = s.size() - i;
  if (c < 0x80) return 1;
  // The range starts at C2 because C0 and C1 could only begin overlong forms; they and stray
  // continuation bytes fall through to the final 0.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && IsContinuation(byte(i + 1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !IsContinuation(byte(i + 1)) || !IsContinuation(byte(i + 2))) return 0;
    if (c == 0xE0 && byte(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && byte(i + 1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !IsContinuation(byte(i + 1)) || !IsContinuation(byte(i + 2)) ||
        !IsContinuation(byte(i + 3))) {
      return 0;
    }
    if (c == 0xF0 && byte(i + 1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && byte(i + 1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// strlen stops at the first NUL while length() counts the whole string, so a, NUL, b gives 1
// against 3. C functions would see a shorter path than the one that was checked.
bool HoldsNul(const ustring& s) { return std::strlen(s.c_str_utf8()) != s.length(); }

// The filter question of the context's file event, with the task's lists.
FilterContext ContextOf(EventContext& context) {
  const EventHandle event = context.GetEvent();
  const bool is_file_event = event && event.GetTypeGroup() == EventSystem::EventTrait<FileEvent>::type_id;
  // The static_cast below is valid for a file event alone, so the type is checked first.
  LK_ASSERT(kComponent, is_file_event, "filter test of an event that is not a file event");
  const bool is_dir = static_cast<const FileEvent*>(event.Get())->IsDirectory();
  FilterContext filter(is_dir, context.GetPath(), context.GetFullPath(), context.GetRemotePath(),
                       context.GetConnectionInfo().version_info.build_number);
  filter.SetLocalWatch(context.GetLocalWatch());
  filter.white_list = context.GetWhiteList();
  filter.black_list = context.GetBlackList();
  filter.profile_set = context.ServerBlackLists();
  // sync_temp_file is still false here; the two system tests set it from the entry, and the common
  // test does not read it.
  return filter;
}

}  // namespace

FilterContext::FilterContext(bool is_dir, const ustring& path, const ustring& full_path,
                             const ustring& remote_path, int32_t version)
    : path(path), full_path(full_path), remote_path(remote_path), is_dir(is_dir), version(version) {}

// Example: one character each of 1, 2, 3 and 4 bytes make 10 bytes and count 1 + 1 + 1 + 2 = 5
// units.
uint64_t FilterHelper::Utf16Length(std::string_view utf8) {
  uint64_t units = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t n = SequenceLength(utf8, i);
    // Moving on by a single byte lets the scan find the next good sequence and keeps the loop from
    // standing still. A lone E2 82 counts 2.
    if (n == 0) {
      ++units;
      ++i;
      continue;
    }
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

int FilterHelper::TestSystemFilter(FilterContext& context) {
  const uint64_t length = Utf16Length(context.full_path.view());
  BlackList2* system_list = BlackList2::getInstance(context.version, 0);
  // The length test comes first, so a path that is too long gets the length code even if it would
  // also fail as a node.
  int code = system_list->TestFullPathSize(length);
  if (code != 0) return code;
  if (!context.local_watch.empty()) {
    code = context.listed_in_valid_folder
               ? IsValidListedNode(context.local_watch, context.full_path, context.listed_is_link)
               : IsValidNode(context.local_watch, context.full_path, context.sync_temp_file);
    if (code != 0) return code;
  }
  return context.is_dir ? system_list->TestDirectoryPath(context.path) : system_list->TestFilePath(context.path);
}

int FilterHelper::TestSystemFilter(EventContext& context) {
  FilterContext filter = ContextOf(context);
  filter.SetSyncTempFile(context.GetEntry().sync_temp_file);
  return TestSystemFilter(filter);
}

int FilterHelper::TestSystemFilterOfGoneItem(EventContext& context) {
  FilterContext filter = ContextOf(context);
  filter.SetSyncTempFile(context.GetEntry().sync_temp_file);
  platform::NodeInfo info;
  // `info` is used only when the stat succeeded. If nothing stands at the path, or a regular file
  // or folder does, the normal test runs.
  const bool never_backed_up_here = platform::StatNoFollow(filter.full_path.str(), &info) == 0 &&
                                    info.kind != platform::NodeKind::kRegular &&
                                    info.kind != platform::NodeKind::kDirectory;
  if (never_backed_up_here && !filter.local_watch.empty()) {
    const std::string& full = filter.full_path.str();
    const size_t slash = full.rfind('/');
    // "/w/root/d/x" gives "/w/root/d". With no slash, or with the only one in front, the path
    // itself is kept, so the parent does not become empty.
    const ustring parent(slash == std::string::npos || slash == 0 ? full : full.substr(0, slash));
    const int code = IsValidNode(filter.local_watch, parent, filter.sync_temp_file);
    if (code != 0) return code;
    // Allowed only now that the parent has passed. The link flag is false even if a link stands
    // there, because the recorded item is being judged.
    filter.SetListedInValidFolder(/*is_link=*/false);
  }
  return TestSystemFilter(filter);
}

int FilterHelper::TestCommonFilter(EventContext& context) {
  FilterContext filter = ContextOf(context);
  return TestCommonFilter(filter);
}

int FilterHelper::TestCommonFilter(FilterContext& context) {
  const uint64_t length = Utf16Length(context.full_path.view());
  const char* path = context.path.c_str_utf8();
  int code = 0;
  if (context.is_dir) {
    if (context.black_list != nullptr) {
      code = TestDirectory(*context.black_list, context.path, length);
      if (code != 0) {
        LK_LOG(Logger::L_DEBUG, kComponent, "TestBlackListPath: Directory '%s'. (blocked: %d)", path, code);
        return code;
      }
    }
    if (context.profile_set != nullptr) {
      code = TestDirectoryRemote(*context.profile_set, context.remote_path, context.remote_path.length());
      if (code != 0) {
        LK_LOG(Logger::L_DEBUG, kComponent, "TestServerBlackLists: Directory '%s'. (blocked: %d)", path, code);
        return code;
      }
    }
    return 0;
  }
  if (context.white_list != nullptr && TestFile(*context.white_list, context.path) != 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "TestWhiteList: File '%s'. (blocked by white list)", path);
    return FILTER_COMMON_EXT_WHITE_LIST;
  }
  if (context.black_list != nullptr) {
    code = TestFile(*context.black_list, context.path, length);
    if (code != 0) {
      LK_LOG(Logger::L_DEBUG, kComponent, "TestBlackListPath: File '%s'. (blocked: %d)", path, code);
      return code;
    }
  }
  if (context.profile_set != nullptr) {
    code = TestFileRemote(*context.profile_set, context.remote_path, context.remote_path.length());
    if (code != 0) {
      LK_LOG(Logger::L_DEBUG, kComponent, "TestServerBlackLists: File '%s'. (blocked: %d)", path, code);
      return code;
    }
  }
  return 0;
}

int FilterHelper::IsValidNode(const ustring& local_watch, const ustring& full_path, bool sync_temp_file) {
  // The checks on the text come before the base library's test, which && skips when they fail. The
  // leading :: is needed: without it the name would mean this member, which returns 0 for a valid
  // node, and the call would recurse.
  if (!HoldsNul(local_watch) && !HoldsNul(full_path) && IsPathWithin(local_watch.view(), full_path.view(), true) &&
      ::IsValidNode(local_watch, full_path, sync_temp_file)) {
    return 0;
  }
  LK_LOG(Logger::L_INFO, kComponent, "'%s' is not a valid node", full_path.c_str_utf8());
  return FILTER_INVALID_NODE;
}

int FilterHelper::IsValidListedNode(const ustring& local_watch, const ustring& full_path, bool is_link) {
  if (!HoldsNul(local_watch) && !HoldsNul(full_path) && IsPathWithin(local_watch.view(), full_path.view(), true) &&
      ::IsValidListedNode(full_path, is_link)) {
    return 0;
  }
  LK_LOG(Logger::L_INFO, kComponent, "'%s' is not a valid node", full_path.c_str_utf8());
  return FILTER_INVALID_NODE;
}

bool FilterHelper::IsBeyondPathLimit(int code, const ustring& full_path) {
  if (code == FILTER_COMMON_PATH_LEN) return true;
  // PATH_MAX includes the terminating NUL, so where it is 4096 a path of 4095 bytes still fits and
  // one of 4096 does not. A shorter path with this code is invalid for another reason and gives
  // false.
  return code == FILTER_INVALID_NODE && full_path.view().size() >= PATH_MAX;
}

int FilterHelper::TestFile(WhiteListCpp& list, const ustring& path) {
  if (path.empty() || path == "/") return 0;
  const size_t slash = path.rfind('/');
  // "/d/b.txt" is tested as "b.txt", so folder names do not matter to the white list; a path
  // without a slash is tested whole.
  const ustring name = slash == ustring::npos ? path : path.substr(slash + 1);
  return list.Test(name) != 0 ? -1 : 0;
}

int FilterHelper::TestFile(BlackList2& list, const ustring& path, uint64_t full_path_size) {
  return TestFileInternal(list, path, full_path_size);
}

int FilterHelper::TestDirectory(BlackList2& list, const ustring& path, uint64_t full_path_size) {
  return TestDirectoryInternal(list, path, full_path_size);
}

int FilterHelper::TestFileRemote(ProfileSet& set, const ustring& remote_path, uint64_t path_size) {
  return TestFileInternal(set, remote_path, path_size);
}

int FilterHelper::TestDirectoryRemote(ProfileSet& set, const ustring& remote_path, uint64_t path_size) {
  return TestDirectoryInternal(set, remote_path, path_size);
}

bool FilterHelper::CheckIfiWorkZipFile(const ustring& /*path*/) { return false; }

int FilterHelper::CheckFileByPlatform(const ustring& /*path*/) { return 0; }
