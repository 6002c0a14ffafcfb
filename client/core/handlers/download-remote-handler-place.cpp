// DownloadRemoteHandler: the comparison of the local item with the server
// event and the conflict test by the comparator's rule table; shared with
// DownloadRemoteHandlerV0 (DownloadHandlerBase): the conflict policies,
// placing the new file and committing the path's new row.
//
// Letter case: names are compared bytewise, as the file layer does on a
// case-sensitive volume, so "Readme.txt" beside a server "readme.txt" is
// another file. Only a volume that folds case (the FAT family) can find
// the item under another spelling; the file layer's case check tells.

#include <algorithm>
#include <cctype>
#include <string>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/handlers/download-remote-handler.h"
#include "client/core/handlers/download-texts.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "client/core/helpers/path-confinement.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "lib/client-control/comparator.h"
#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

using download_texts::HashText;
using download_texts::LastComponent;

constexpr const char* kLog = "worker_debug";
// The first server build whose three-way merge rebuilds a folder that the
// engine could not make.
constexpr int32_t kMkDirRecoveryBuild = 4000;

// Types other than file, folder and link become SFT_UNKNOWN. TestDownloadConflict uses the same
// value for a missing item, so the type alone does not tell whether something is there; it keeps
// `exists` beside it.
SupportedFileType SupportedTypeOf(FILE_TYPE type) {
  switch (type) {
    case FT_FILE: return SFT_REGULAR_FILE;
    case FT_DIR: return SFT_DIRECTORY;
    case FT_SLINK: return SFT_SYMBOLIC_LINK;
    default: return SFT_UNKNOWN;
  }
}

// `part`["refer"] false when `bit` is set in `compare_result`, else
// `part`["refer_local"] true: exactly one of the two keys.
void MarkPart(PObject& part, uint32_t compare_result, uint32_t bit) {
  // A set bit means the two sides differ, so the local item cannot supply the part and the
  // server's is needed. With kCompareNothingKept all five parts marked here take this branch.
  if ((compare_result & bit) != 0) {
    part["refer"] = false;
  } else {
    part["refer_local"] = true;
  }
}

}  // namespace

// --- Comparison. ---

uint32_t DownloadRemoteHandler::CompareLocalAndEvent(const File& local_file, const FileEvent& event) {
  // With no local item the result asks for the server's version throughout: the Prepare functions
  // then write "refer" false in the marked parts and leave the "file" part out.
  if (!local_file.Exists()) return kCompareNothingKept;
  EventContext& context = GetContext();
  Registry::Entry& entry = context.GetEntry();

  // The first pass compares type, size and mtime, which cost one stat. A hash means reading the
  // whole file, so it waits for the second pass below.
  Comparator::Attribute local;
  local.SetFileType(static_cast<SupportedFileType>(local_file.GetSupportedFileType()));
  local.SetSize(local_file.GetSize());
  local.SetMtime(local_file.GetLastModifiedTime());
  Comparator::Attribute server;
  server.SetFileType(event.GetFileType());
  server.SetSize(event.GetFileSize());
  // On an isMSDOS task a server time of 1000001 becomes 1000000 here and matches a local 1000000.
  // The masked value serves the comparison alone: PrepareMtimeAfterCompare takes the unmasked time
  // from the event again.
  uint32_t server_mtime = event.GetFileMTime();
  // FAT keeps even seconds: the server's odd second is the same moment.
  if (entry.isMSDOS) server_mtime &= ~1u;
  server.SetMtime(server_mtime);

  Comparator comparator(Comparator::PREPARE_DOWNLOAD_RESPONSE_FROM_EVENT, entry.attribute_check_strength);
  comparator.SetAttribute(local, server);
  const uint32_t result = comparator.CompareResult();
  // An item of another type counts like a missing one. A local folder where the event has a file
  // keeps nothing, even when both mtimes are equal.
  if (result == Comparator::RESULT_TYPE_NOT_MATCH) return kCompareNothingKept;
  // The file is read only where the hash can change the answer. Differing sizes already prove
  // other content, a folder has no bytes to hash, and under LOOSE the comparator does not ask for
  // hashes. `result` already carries the mtime bit in these cases.
  if ((result & Comparator::RESULT_SIZE_NOT_MATCH) != 0 || !local_file.IsFile() || !comparator.IsCompareFileHash()) {
    return result;
  }

  ustring hash;
  // A failed read does not end the comparison: it is logged and the second pass goes on with an
  // empty hash. The abort flag is passed on because reading a large file can take long.
  if (FileHelper::CalculateMd4FromFile(local_file.GetPath(), hash, context.GetAbortFlagValue()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to calculate checksum for '%s'", local_file.GetPath().c_str_utf8());
    hash = ustring();
  }
  // Both hashes pass through HashText, so they are compared in the same form.
  local.SetFileHash(HashText(hash));
  server.SetFileHash(HashText(event.GetFileHash()));
  // The attributes are given again now that they hold the hashes. Type, size and mtime are still
  // set in both, so this second result covers them too and can replace the first.
  comparator.SetAttribute(local, server);
  return comparator.CompareResult();
}

// CommitDatabaseDownload later reads these keys back: "sync_id" and "max_id" become the row's
// syncID and maxSyncID, and "file_type" decides whether size and checksum are stored.
void DownloadHandlerBase::PrepareResponseHead(const FileEvent& event, PObject& response) {
  response["path"] = event.GetPath();
  response["file_type"] = PObjectHelper::GetSupportedFileTypeString(event.GetFileType());
  response["sync_id"] = event.GetSyncId();
  response["max_id"] = event.GetMaxSyncId();
}

// Builds from the event a response of the shape the placing and commit steps read. The comparison
// runs once and its bits drive all parts, since under STRICT it may hash the whole file. The
// context's event must be a file event.
void DownloadRemoteHandler::PrepareDownloadResponseFromEvent(const File& local_file, PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  PrepareResponseHead(event, response);
  const uint32_t result = CompareLocalAndEvent(local_file, event);
  const DBFileInfo row = context.GetDatabaseInfo();
  PrepareFilePartAfterCompare(event, row, result, response);
  PrepareMtimeAfterCompare(event, row, result, response);
  PrepareExecBitAfterCompare(event, row, result, response);
  PrepareUnixPermissionAfterCompare(event, row, result, response);
  PrepareQuilACLAfterCompare(event, row, result, response);
  PrepareSharePrivilegeAfterCompare(event, row, result, response);
}

void DownloadRemoteHandler::PrepareFilePartAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo,
                                                        uint32_t compare_result, PObject& response) {
  // Unlike the other parts, "file" gets no "refer" false when the content differs: the part is
  // left out. CommitDatabaseDownload then keeps the size and checksum of the old row.
  const bool size_differs = (compare_result & Comparator::RESULT_SIZE_NOT_MATCH) != 0;
  bool keep = false;
  // STRICT goes by size and hash and ignores the time, so the same bytes with an mtime one second
  // off are still kept.
  if (GetContext().GetEntry().attribute_check_strength == Comparator::USER_CONFIG_STRICT) {
    keep = !size_differs && (compare_result & Comparator::RESULT_FILE_HASH_NOT_MATCH) == 0;
  } else if (db_finfo.syncID != 0) {
    // LOOSE has no hash, so for a synced path the mtime stands in for it. The same bytes with an
    // mtime one second off are therefore not kept.
    keep = !size_differs && (compare_result & Comparator::RESULT_MTIME_NOT_MATCH) == 0;
  } else {
    // Never synced: only the size tells under LOOSE.
    keep = !size_differs;
  }
  if (!keep) return;
  PObject& part = response["file"];
  part["refer_local"] = true;
  // Size and hash come from the event, not from the local file. CommitDatabaseDownload copies them
  // into the row, so they must be the server's values.
  part["size"] = event.GetFileSize();
  part["hash"] = event.GetFileHash();
}

void DownloadRemoteHandler::PrepareMtimeAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                     uint32_t compare_result, PObject& response) {
  PObject& part = response["mtime"];
  MarkPart(part, compare_result, Comparator::RESULT_MTIME_NOT_MATCH);
  // The time is written whichever key was set. UpdateModifyTime and CommitDatabaseDownload both
  // take it, whether the part says "refer_local" true or "refer" false.
  part["mtime"] = event.GetFileMTime();
}

void DownloadRemoteHandler::PrepareExecBitAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                       uint32_t compare_result, PObject& response) {
  PObject& part = response["exec_bit"];
  // CompareLocalAndEvent gives the comparator no execution bit, permission, ACL or share data. For
  // an item of the matching type this part and the three that follow therefore come out as
  // "refer_local"; they become "refer" false with kCompareNothingKept.
  MarkPart(part, compare_result, Comparator::RESULT_EXEC_BIT_NOT_MATCH);
  part["exec_bit"] = event.GetExecutionBit();
}

void DownloadRemoteHandler::PrepareUnixPermissionAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                              uint32_t compare_result, PObject& response) {
  PObject& part = response["unix_perm"];
  MarkPart(part, compare_result, Comparator::RESULT_UNIX_PERMISSION_NOT_MATCH);
  // Owner, group and mode are the server's even when the part is marked local, because the commit
  // stores them in the row's serverUnix fields.
  const FileEvent::UnixMode mode = event.GetUnixMode();
  part["uid"] = mode.GetUid();
  part["gid"] = mode.GetGid();
  part["mode"] = mode.GetMode();
}

void DownloadRemoteHandler::PrepareQuilACLAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                       uint32_t compare_result, PObject& response) {
  PObject& part = response["quillmar_acl"];
  MarkPart(part, compare_result, Comparator::RESULT_ACL_HASH_NOT_MATCH);
  // The ACL text and its hash travel together, and the commit stores both, so the row's hash
  // belongs to the row's text.
  const FileEvent::QuilAcl acl = event.GetQuilAcl();
  part["acl"] = acl.GetAcl();
  part["hash"] = acl.GetHash();
}

void DownloadRemoteHandler::PrepareSharePrivilegeAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                              uint32_t compare_result, PObject& response) {
  PObject& part = response["share_priv"];
  MarkPart(part, compare_result, Comparator::RESULT_SHARE_PRIV_HASH_NOT_MATCH);
  // The three lists, the disabled flag and the hash are one unit from the event; the commit writes
  // them to the serverSharePriv fields.
  const FileEvent::SharePrivilege priv = event.GetSharePrivilege();
  part["disabled"] = priv.IsDisabled();
  part["deny_list"] = priv.GetDenyList();
  part["ro_list"] = priv.GetRoList();
  part["rw_list"] = priv.GetRwList();
  part["hash"] = priv.GetHash();
}

// --- Conflicts. ---

int DownloadRemoteHandler::TestDownloadConflict(const File& /*local_file*/, const DBFileInfo& db_info,
                                                const PObject& response) {
  // A three-way test between the item on disk, the row of the last sync and the response. A cheap
  // look at type and size chooses where to start: an item that still matches its row goes straight
  // to the content test, another one is first held against the server's version. The item is
  // looked up again by the context's full path, so the answer reflects the disk at this moment.
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  FILE_INFO info;
  if (FSStat(full_path, &info, false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get file info for '%s' (caseless)", full_path.c_str_utf8());
    // Negative, so HandleDownloadConflict passes it on as a failure instead of reading it as a
    // kind. A missing item does not end here: that is a successful stat with isExist false.
    return -1;
  }
  const bool exists = info.isExist;
  const ustring expected = LastComponent(full_path);
  // On a case-sensitive volume the item found is the one named; only a
  // volume that folds case finds it under another spelling.
  const bool case_differs = exists && !IsFileExist(full_path, true);
  const SupportedFileType local_type = exists ? SupportedTypeOf(info.type) : SFT_UNKNOWN;

  const SupportedFileType server_type = PObjectHelper::GetSupportedFileType(response);
  const PObject& server_file = response["file"];
  const uint64_t server_size = server_file["size"].asUInt64();
  const ustring server_hash = server_file["hash"].asString();
  // A syncID of 0 means that the path was never synced, so there is no base to compare the local
  // item with.
  const bool has_base = db_info.syncID != 0;

  Comparator comparator(Comparator::TEST_DOWNLOAD_CONFLICT, context.GetEntry().attribute_check_strength);
  Comparator::Attribute local;
  Comparator::Attribute base;
  Comparator::Attribute server;

  enum class Next { kServerTest, kContentTest };
  // The server test is the default. Two cases skip it: nothing on either side, and a local item
  // that matches its row in type and size.
  Next next = Next::kServerTest;
  if (!has_base && !exists) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: '%s' Base is not changed.", expected.c_str_utf8());
    // With neither a row nor a local item nothing can be lost. The content test returns
    // CONFLICT_NONE at its first check, as `exists` is false.
    next = Next::kContentTest;
  } else if (!has_base) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: '%s' Base doesn't appear in database.", expected.c_str_utf8());
  } else if (!exists) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base is vanished.");
  } else if (case_differs) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base case changed ('%s' <-> '%s')", expected.c_str_utf8(),
           info.name.c_str_utf8());
  } else {
    local.SetFileType(local_type);
    local.SetSize(info.size);
    // The base takes its type from the response, not from the row. A synced local file that the
    // server has turned into a folder thus fails to match and reaches the server test, which
    // reports CONFLICT_TYPE.
    base.SetFileType(server_type);
    base.SetSize(db_info.fileSize);
    comparator.SetAttribute(local, base);
    // No time or hash is set yet, so RESULT_OK speaks for type and size alone. A file edited
    // without a change of length passes here and is caught by the content test.
    if (comparator.CompareResult() == Comparator::RESULT_OK) {
      next = Next::kContentTest;
    } else {
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Type change or base file is modified. (size not match).");
    }
  }

  if (next == Next::kServerTest) {
    // The order matters: a missing item has no spelling, and an item found under another spelling
    // is not the one named, so its type and size say nothing about this path.
    if (!exists) {
      LK_LOG(Logger::L_DEBUG, kLog, "Path does not exist: '%s'", full_path.c_str_utf8());
      // Reached only with a row: a missing item without one went to the content test instead.
      return CONFLICT_REMOVED;
    }
    if (case_differs) {
      LK_LOG(Logger::L_DEBUG, kLog, "Path case does not match: '%s' <-> '%s'", info.name.c_str_utf8(),
             expected.c_str_utf8());
      // This also covers a path without a row, because an item under another spelling is still in
      // the way of the server's name.
      return CONFLICT_CASE;
    }
    Comparator::Attribute local_now;
    local_now.SetFileType(local_type);
    local_now.SetSize(info.size);
    server.SetFileType(server_type);
    server.SetSize(server_size);
    comparator.SetAttribute(local_now, server);
    const uint32_t result = comparator.CompareResult();
    // Type goes before size, as sizes of different kinds of item do not compare. Differing sizes
    // already prove other content, so that conflict is reported without reading the file. What
    // falls through has the server's type and size and still needs the content test.
    if ((result & Comparator::RESULT_TYPE_NOT_MATCH) != 0) return CONFLICT_TYPE;
    if ((result & Comparator::RESULT_SIZE_NOT_MATCH) != 0) return CONFLICT_CONTENT;
    if (local_type == SFT_DIRECTORY && server_type == SFT_DIRECTORY) return CONFLICT_IGNORE;
  }

  // Content test: has the local file changed since it was synced?
  if (!exists || local_type != SFT_REGULAR_FILE) return CONFLICT_NONE;
  // Kept beyond the block below because the last step compares the same hash with the server's,
  // which saves a second read.
  ustring local_hash;
  bool modified = false;
  if (comparator.IsCompareFileHash()) {
    // Runs to its end: no abort flag here (see the benchmark).
    if (FileHelper::CalculateMd4FromFile(full_path, local_hash, nullptr) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "CheckBasisFile: Failed to calculate checksum for basis file.");
      // A file that cannot be read is neither changed nor unchanged as far as this test knows. The
      // failure is returned, so nothing is placed over it.
      return ERR_SYS;
    }
    // Under STRICT a file without a row counts as modified and is then compared with the server's
    // hash. A local file of the server's size but with other bytes ends as CONFLICT_CONTENT.
    if (!has_base) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file doesn't appear in database(check by hash).");
      modified = true;
    } else {
      local.SetFileHash(HashText(local_hash));
      base.SetFileHash(HashText(db_info.fileCheckSum));
      comparator.SetAttribute(local, base);
      // The sizes set further up count here too. A file of another length than the row's is
      // modified whatever its hash, if it got here by having the server's size.
      if (comparator.CompareResult() != Comparator::RESULT_OK) {
        LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is locally modified(check by hash).");
        modified = true;
      } else {
        LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is not be modified(check by hash).");
        return CONFLICT_NONE;
      }
    }
  } else if (comparator.IsCompareMTime()) {
    if (!has_base) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file doesn't appear in database(check by mtime).");
      // LOOSE cannot tell such a file from the server's: it already has the same type and size, so
      // it is taken as the same. This is the case where STRICT reports CONFLICT_CONTENT for other
      // bytes.
      return CONFLICT_NONE;
    }
    local.SetMtime(info.mtime);
    // The base time is localFileModTime, the time recorded for the local file at the last sync. A
    // file written 50 seconds after that differs and counts as modified.
    base.SetMtime(db_info.localFileModTime);
    comparator.SetAttribute(local, base);
    if (comparator.CompareResult() != Comparator::RESULT_OK) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is locally modified(check by mtime).");
      modified = true;
    } else {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is not be modified(check by mtime).");
      return CONFLICT_NONE;
    }
  }
  // `modified` is also still false when the comparator asks for neither hash nor mtime; type and
  // size have then decided alone.
  if (!modified) return CONFLICT_NONE;

  // The local file changed since it was synced, or was never synced.
  if (server_type == SFT_DIRECTORY && local_type == SFT_DIRECTORY) {
    LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis is now directory, ignore modification.");
    return CONFLICT_IGNORE;
  }
  // Changed on both sides, but perhaps into the same content. Under STRICT equal hashes give
  // CONFLICT_IGNORE; under LOOSE there is no hash to prove it, and the same file ends as
  // CONFLICT_CONTENT.
  if (comparator.IsCompareFileHash()) {
    // Fresh attributes hold type, size and hash but no mtime, so equal bytes written at another
    // time still agree.
    Comparator::Attribute local_content;
    local_content.SetFileType(local_type);
    local_content.SetSize(info.size);
    local_content.SetFileHash(HashText(local_hash));
    Comparator::Attribute server_content;
    server_content.SetFileType(server_type);
    server_content.SetSize(server_size);
    server_content.SetFileHash(HashText(server_hash));
    comparator.SetAttribute(local_content, server_content);
    if (comparator.CompareResult() == Comparator::RESULT_OK) {
      LK_LOG(Logger::L_INFO, kLog,
             "CheckBasisFile: Basis file is the same as the remote file, we are done. Basis [%s], New [%s]",
             local_hash.c_str_utf8(), server_hash.c_str_utf8());
      return CONFLICT_IGNORE;
    }
  }
  return CONFLICT_CONTENT;
}

// Turns the kind of conflict into an action on disk. A negative result stops the placing;
// otherwise the name is free or holds an item that may be replaced, and `local_in_place` tells
// MoveFileToTarget which of the two it is.
int DownloadHandlerBase::HandleDownloadConflict(File& local_file, const DBFileInfo& db_finfo,
                                                const PObject& response, bool* local_in_place) {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  // False is the starting value, so paths that do not set it, such as errors and items moved
  // aside, lead to a rename that refuses a taken name.
  if (local_in_place != nullptr) *local_in_place = false;
  // This check ignores letter case, so an item under another spelling still goes through the test.
  // CONFLICT_REMOVED can then come up here only if the item disappears between this check and the
  // stat in the test.
  if (!IsFileExist(full_path, false)) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Path '%s' does not exist, no need check conflict", GetWorkerId(),
           full_path.c_str_utf8());
    return 0;
  }
  const int kind = TestDownloadConflict(local_file, db_finfo, response);
  if (kind < 0) return kind;
  (void)local_file.Stat();
  switch (kind) {
    case CONFLICT_NONE:
      // An unchanged item of the server's type can be replaced by the rename itself. One of
      // another type has to go first, as a rename cannot put a file over a folder.
      if (PObjectHelper::GetSupportedFileType(response) == local_file.GetSupportedFileType()) {
        if (local_in_place != nullptr) *local_in_place = true;
        return 0;
      }
      LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): HandleDownloadConflict: no conflict with type jump", GetWorkerId());
      if (!FileHelper::RemoveByRename(local_file, context.GetWorkingDirectory())) {
        LK_LOG(Logger::L_ERR, kLog, "RemoveDirectory: Failed to remove '%s'", full_path.c_str_utf8());
        return ERR_SYS;
      }
      return MovedAsideResult();
    case CONFLICT_IGNORE:
    case CONFLICT_REMOVED:
      LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): HandleDownloadConflict: no conflict, keep going.", GetWorkerId());
      // CONFLICT_IGNORE has judged an item that is still there, so it may be replaced. After
      // CONFLICT_REMOVED nothing was found, and an item that turns up later must not be
      // overwritten.
      if (local_in_place != nullptr) *local_in_place = kind == CONFLICT_IGNORE;
      return 0;
    case CONFLICT_CONTENT:
      return HandleContentConflict(local_file, db_finfo, response);
    default: {
      // Case and type conflicts keep the local item under a conflict name
      // whatever the policy says: neither side's version is lost.
      const char* reason = kind == CONFLICT_CASE ? "CaseConflict" : "Conflict";
      FILE_INFO info;
      if (FSStat(full_path, &info, false) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Fail to get file stat info for '%s'", full_path.c_str_utf8());
        return ERR_SYS;
      }
      LK_LOG(Logger::L_INFO, kLog, "Worker (%d): HandleDownloadConflict: conflict occurs, resolve conflict first. (%s)",
             GetWorkerId(), reason);
      // On a volume that folds case the item found may be "Readme.txt" while full_path says
      // "readme.txt". The conflict name is built from the spelling on disk; full_path serves when
      // the stat gives no path.
      const ustring spelled = info.path.empty() ? full_path : info.path;
      if (ConflictRename(spelled, context.GetConnectionInfo().computer_name, reason) < 0) return ERR_SYS;
      return MovedAsideResult();
    }
  }
}

// Settles a change on both sides by the task's policy. "compare_mtime" is first resolved into one
// of the two overwrite policies. After that "overwrite_server" keeps the local file and stops the
// placing, and other values let the server's version take the name.
int DownloadHandlerBase::HandleContentConflict(File& local_file, const DBFileInfo& db_finfo,
                                               const PObject& response) {
  EventContext& context = GetContext();
  Registry::Entry& entry = context.GetEntry();
  std::string policy = entry.conflict_policy.c_str_utf8();
  const ustring local_path = local_file.GetPath();
  LK_LOG(Logger::L_INFO, kLog, "HandleContentConflict: path %s with policy %s, rename_conflict %s",
         local_path.c_str_utf8(), policy.c_str(), entry.rename_conflict ? "true" : "false");

  if (policy == "compare_mtime") {
    // Without a server time the two versions cannot be ordered, so the event fails and the local
    // file stays as it is.
    if (!response.hasMember("mtime")) return ERR_SYS;
    const uint32_t server_mtime = response["mtime"]["mtime"].asUInt32();
    const uint32_t local_mtime = local_file.GetLastModifiedTime();
    LK_LOG(Logger::L_INFO, kLog, "local mtime: %u", local_mtime);
    LK_LOG(Logger::L_INFO, kLog, "server mtime: %u", server_mtime);
    // The local file wins only if it is strictly newer. With server time T-1 against local T the
    // server is overwritten; with T against T the server's version is placed.
    policy = server_mtime < local_mtime ? "overwrite_server" : "overwrite_client";
  }

  if (policy == "overwrite_server") {
    // The local version wins: the server's version is recorded as synced
    // and the local file, which differs from the row, is uploaded over it.
    LK_LOG(Logger::L_INFO, kLog, "Conflict occurs and need to overwrite server, commit db anyway");
    // The commit comes before the upload is set up, so a failed commit queues nothing. The empty
    // signature path makes the commit drop the signature file that the old row named.
    if (CommitDatabaseDownload(response, db_finfo, ustring()) < 0) return ERR_SYS;
    auto* upload = new CreateEventCallback();
    upload->SetUploadEvent(context.GetPath(), static_cast<SupportedFileType>(local_file.GetSupportedFileType()));
    SetErrorCallback(upload);
    SetErrorAction(ACTION_DONE);
    // Not a failure of the event: the negative value keeps MoveFileToTarget from placing the
    // server's file, while ACTION_DONE lets the event finish and the error callback queue the
    // upload.
    return -1;
  }

  // The server's version takes the name in both branches. The flag decides whether the local one
  // stays beside it under a conflict name or is renamed out of the way into the working directory.
  if (entry.rename_conflict) {
    if (ConflictRename(local_path, context.GetConnectionInfo().computer_name, "Conflict") < 0) return ERR_SYS;
    return MovedAsideResult();
  }
  if (!FileHelper::RemoveByRename(local_file, context.GetWorkingDirectory())) {
    LK_LOG(Logger::L_ERR, kLog, "RemoveDirectory: Failed to remove '%s'", local_path.c_str_utf8());
    return ERR_SYS;
  }
  return MovedAsideResult();
}

// --- Placing. ---

int DownloadHandlerBase::MoveFileToTarget(const ustring& new_file, const PObject& response) {
  // Settles the conflict, makes the parent folder and then renames the received file into place.
  // What becomes of `new_file` depends on where it stops: a stop in the conflict step, a missing
  // parent or an over-long name leaves it to the caller, while other rename failures hand it to
  // MoveFileToRecycleBin.
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  const size_t slash = full_path.rfind('/');
  const ustring parent = slash == ustring::npos ? ustring() : full_path.substr(0, slash);

  File local_file(full_path, true);
  bool local_in_place = false;
  // The conflict step runs first because it may free the name or decide that nothing is to be
  // placed. The negative result includes the case where the local version wins.
  const int conflict = HandleDownloadConflict(local_file, context.GetDatabaseInfo(), response, &local_in_place);
  if (conflict < 0) return conflict;

  // A path without a slash has no parent to make, and a drive root cannot be made.
  if (!parent.empty() && !HandlerHelper::IsDriveRoot(parent) && !File::CreateDirectoryW(parent)) {
    LK_LOG(Logger::L_ERR, kLog, "MoveFileToTarget: Cannot create parent directory '%s' of '%s'.",
           parent.c_str_utf8(), full_path.c_str_utf8());
    OnParentFolderNotMade(parent);
    return ERR_SYS;
  }

  LK_LOG(Logger::L_DEBUG, kLog, "MoveFileToTarget: Rename '%s' -> '%s'", new_file.c_str_utf8(),
         full_path.c_str_utf8());
  // Only the item that the conflict test judged may be replaced. Where it
  // found none (or moved it aside), an item that appears now is the user's
  // and is never overwritten.
  const int rc = MoveFileW(new_file, full_path, local_in_place);
  if (rc == 0) return 0;
  LK_LOG(Logger::L_ERR, kLog, "MoveFileToTarget: Cannot rename from '%s' -> '%s'.", new_file.c_str_utf8(),
         full_path.c_str_utf8());
  if (rc == FS_ERR_NAME_TOO_LONG) {
    // The event ends with nothing placed: the GUI lists the item as one
    // the engine cannot reach, so the server's file does not vanish
    // unnoticed.
    SetUINotification(new UINotify::NoAccessNotification(context.GetEvent(), context.GetLocalWatch()));
    // Returned before the recycle step below: another try would meet the same name, so the content
    // is not kept for one.
    return FS_ERR_NAME_TOO_LONG;
  }
  // The received bytes are kept under their checksum, so that the next try of the event can copy
  // them instead of downloading them again.
  const PObject& server_file = response["file"];
  const PObject& mac = response["mac_attribute"];
  (void)MoveFileToRecycleBin(new_file, server_file["size"].asUInt64(), server_file["hash"].asString(),
                             response.hasMember("mac_attribute") ? mac["hash"].asString() : ustring());
  if (rc == ERR_CONFLICT_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): '%s' appeared while downloading; the event is tried again.",
           GetWorkerId(), full_path.c_str_utf8());
    return ERR_CONFLICT_DOWNLOAD;
  }
  return ERR_SYS;
}

// With `replace_existing` false the check for a taken name and the rename are one step of the file
// layer, so a file made in between is not overwritten. The two named errors keep their own codes;
// others, such as a rename across volumes, become ERR_SYS.
int DownloadHandlerBase::MoveFileW(const ustring& src, const ustring& dst, bool replace_existing) {
  const int rc = replace_existing ? FSRename(src, dst) : FSRenameNoReplace(src, dst);
  if (rc == 0) return 0;
  LK_LOG(Logger::L_ERR, kLog, "MoveFile: fail to rename '%s' -> '%s'.", src.c_str_utf8(), dst.c_str_utf8());
  if (rc == FS_ERR_NAME_TOO_LONG) return FS_ERR_NAME_TOO_LONG;
  if (rc == FS_ERR_TARGET_EXISTS) return ERR_CONFLICT_DOWNLOAD;
  return ERR_SYS;
}

// Takes over `src_file`: on each path it is either renamed into the recycle folder or removed.
// Returns 0 when the content was filed, 1 when the checksum was already there, and a negative
// value on failure.
int DownloadHandlerBase::MoveFileToRecycleBin(const ustring& src_file, uint64_t file_size,
                                              const ustring& file_hash, const ustring& mac_hash) {
  EventContext& context = GetContext();
  FileEventDB* db = context.GetEventDatabase();
  if (db == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "moveFileToRecycleBin: Missing databasehandle.");
    (void)FSRemove(src_file, false);
    return -1;
  }
  const ustring kept_name = File::CreateTempFilePath(ustring());
  if (kept_name.empty()) {
    (void)FSRemove(src_file, false);
    return -1;
  }
  const ustring recycle = context.GetRecycleBinDir();
  // Joined without a separator: the generated name starts with its own slash, and it is stored in
  // that form by the database.
  const ustring kept_path = recycle + kept_name;
  if (FSMKDir(recycle, true) != 0 || FSRenameNoReplace(src_file, kept_path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "moveFileToRecycleBin: Failed to move from '%s' to '%s'.", src_file.c_str_utf8(),
           kept_path.c_str_utf8());
    (void)FSRemove(src_file, false);
    return -1;
  }
  // The record is written after the rename, so it names a file that is already in place.
  const int rc = db->addFileToRecycleBin(kept_name, context.GetPath(), file_size, file_hash, mac_hash);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "moveFileToRecycleBin: Failed to addFileToRecycleBin '%s'.", kept_name.c_str_utf8());
  } else if (rc == 1) {
    LK_LOG(Logger::L_DEBUG, kLog, "file has existed in recycle bin with hash '%s'\n.", file_hash.c_str_utf8());
  }
  // A copy without a record of its own would not be found again. With rc 1 an earlier copy with
  // this checksum is on record, so the second is dropped and the folder holds one per checksum.
  if (rc != 0) (void)FSRemove(kept_path, false);
  return rc;
}

// Sets the time on the placed file by the same rule by which CommitDatabaseDownload chooses the
// row's time, so that disk and row agree.
int DownloadHandlerBase::UpdateModifyTime(const ustring& full_path, const PObject& response) {
  if (!response.hasMember("mtime")) {
    LK_LOG(Logger::L_DEBUG, kLog, "UpdateModifyTime: Last motify time is not provided.");
    return 0;
  }
  const PObject& part = response["mtime"];
  uint32_t mtime = part["mtime"].asUInt32();
  // "refer" true without "refer_local" means that the server's time did not change since the row
  // was written. The row's fileModTime is then used instead of the number in the part.
  if (!part["refer_local"].asBool() && part["refer"].asBool()) {
    LK_LOG(Logger::L_DEBUG, kLog, "UpdateModifyTime: Last motify time is not changed.");
    mtime = GetContext().GetDatabaseInfo().fileModTime;
  }
  File target(full_path, true);
  if (!target.SetLastModifiedTime(mtime)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to write mtime for '%s'.", full_path.c_str_utf8());
    return -1;
  }
  return 0;
}

// --- Commit. ---

int DownloadHandlerBase::CommitDatabaseDownload(const PObject& response, const DBFileInfo& dbinfo,
                                                const ustring& sign_file) {
  // The new row starts as a copy of the old one, so fields that no line below sets, such as
  // unixUid, keep their values.
  EventContext& context = GetContext();
  DBFileInfo row = dbinfo;
  row.isExist = 1;
  row.syncID = response["sync_id"].asUInt64();
  row.maxSyncID = response["max_id"].asUInt64();
  const SupportedFileType type = PObjectHelper::GetSupportedFileType(response);
  row.SetSupportedFileType(type);
  if (CommitsContentIdentity(type)) {
    // With no "file" part the content did not change, and the old size and checksum stay: a row
    // with 14 and "oldhash" keeps both.
    if (response.hasMember("file")) {
      row.fileSize = response["file"]["size"].asUInt64();
      row.fileCheckSum = response["file"]["hash"].asString();
    }
  } else {
    row.fileSize = 0;
    row.fileCheckSum = ustring();
  }
  if (response.hasMember("mtime")) {
    const PObject& part = response["mtime"];
    // The same choice as in UpdateModifyTime. With 1600000000 in the row and 1800000000 in the
    // part, "refer" true keeps the first; "refer" false or "refer_local" true takes the second.
    if (part["refer_local"].asBool() || !part["refer"].asBool()) row.fileModTime = part["mtime"].asUInt32();
  }
  // Under LOOSE this is the time TestDownloadConflict later compares the file with. An older local
  // time in the row, say 1600000007, is replaced even where fileModTime stays.
  row.localFileModTime = row.fileModTime;
  if (response.hasMember("mac_attribute")) row.macHash = response["mac_attribute"]["hash"].asString();
  // Only "mac_attribute" is tested for presence. The parts from here on are read directly, so one
  // that the response lacks sets its fields to 0 or empty instead of keeping the old values.
  row.serverExecBit = response["exec_bit"]["exec_bit"].asUInt32();
  const PObject& perm = response["unix_perm"];
  row.serverUnixUid = perm["uid"].asUInt32();
  row.serverUnixGid = perm["gid"].asUInt32();
  row.serverUnixMode = perm["mode"].asUInt32();
  const PObject& acl = response["quillmar_acl"];
  row.serverAclAttribute = acl["acl"].asString();
  row.serverAclHash = acl["hash"].asString();
  const PObject& priv = response["share_priv"];
  row.serverSharePrivDisabled = priv["disabled"].asBool() ? 1 : 0;
  row.serverSharePrivDenyList = priv["deny_list"].asString();
  row.serverSharePrivRoList = priv["ro_list"].asString();
  row.serverSharePrivRwList = priv["rw_list"].asString();
  row.serverSharePrivHash = priv["hash"].asString();
  row.path = context.GetPath();

  // Passing the path that the row already has keeps the signature file. With another path or an
  // empty one the old file goes, and a failed removal is logged without stopping the commit.
  if (!dbinfo.signaturePath.empty() && dbinfo.signaturePath != sign_file) {
    if (FSRemove(dbinfo.signaturePath, false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to remove local signature %s", dbinfo.signaturePath.c_str_utf8());
    }
  }
  row.signaturePath = sign_file;
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Commit Database: %s", GetWorkerId(),
         row.ToPObject().toString().c_str_utf8());
  return CommitDatabase(row);
}

bool DownloadRemoteHandler::CommitsContentIdentity(SupportedFileType type) const {
  // Files and links have a size and checksum worth recording; for a folder the commit stores 0 and
  // an empty checksum.
  return type == SFT_REGULAR_FILE || type == SFT_SYMBOLIC_LINK;
}

// --- A parent folder that cannot be made. ---

void DownloadRemoteHandler::HandleMkDirFailed(const ustring& path) {
  // Looks for the nearest ancestor that can be made, then drops the rows of the folder below it
  // and asks for a three-way merge there. For "/a/b" it makes "/a", forgets "/a/b" and queues a
  // merge for "/a/b".
  EventContext& context = GetContext();
  if (context.GetConnectionInfo().version_info.build_number < kMkDirRecoveryBuild) return;
  LK_LOG(Logger::L_INFO, kLog, "HandleMkDirFailed: try to create dir for path %s recursively", path.c_str_utf8());
  // Trailing slashes are cut so that the prefix length fits. With "/w" the path "/w/a/b" gives
  // "/a/b", the form the database uses; with "/w/" it would give "a/b". A lone "/" is left as it
  // is.
  ustring local_watch = context.GetLocalWatch();
  while (local_watch.length() > 1 && local_watch.str().back() == '/') local_watch = local_watch.substr(0, local_watch.length() - 1);
  // Walks up by whole components and stops at the task folder: nothing
  // at or above it is made or forgotten.
  ustring child = path;
  while (IsPathWithin(local_watch.view(), child.view(), false)) {
    const size_t slash = child.rfind('/');
    if (slash == ustring::npos) return;
    const ustring candidate = child.substr(0, slash);
    // The task folder does not count as within itself. For a failed "/a" the candidate is the task
    // folder, and the walk ends with nothing changed.
    if (!IsPathWithin(local_watch.view(), candidate.view(), false)) return;
    if (File::CreateDirectoryW(candidate)) {
      LK_LOG(Logger::L_INFO, kLog, "MakeDir '%s' success, clear file info and push three-way merge event",
             child.c_str_utf8());
      // The folder forgotten is the child, not the candidate just made: the row of "/a" stays and
      // "/a/b" goes, together with the rows below it.
      const ustring relative = child.substr(local_watch.length());
      const int rc = context.GetEventDatabaseSafe()->commitRemove(relative);
      // A failed removal is only logged; the merge is still requested.
      if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "RemoveDatabaseInfo: Failed to update database. (code: %d).", rc);
      IssueSyncerThreeWayMergeEvent(context.GetSessionId(), relative, !context.GetEntry().sync_mode);
      return;
    }
    // One component up: after "/a/b/c" the next round tries to make the parent of "/a/b".
    child = candidate;
  }
}
