#include "launcher/extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/open-beneath.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLog = "extractor_debug";
constexpr size_t kBlockBytes = 10240;
constexpr int kPreparingRow = 228;  // desc_lksp_env_preparing
// Replace what is in an entry's place, refuse ".." elements (names and
// hard-link targets alike), never write through a link. No owner,
// permission or time restoration: the files get the user's umask.
constexpr int kWriterOptions = ARCHIVE_EXTRACT_UNLINK | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                               ARCHIVE_EXTRACT_MAC_METADATA | ARCHIVE_EXTRACT_SECURE_SYMLINKS;
// The most a package may expand to. The per-user program folder, the
// programs with their Qt libraries, takes a few hundred MiB; a package
// stating more is no package of ours (a gzip of 8 MiB expands to 8 GiB).
constexpr uint64_t kMaxExpandedBytes = uint64_t{4} << 30;
// Only these bits of an entry's mode reach the disk: no set-id or sticky
// bit, whatever later writer options ask for.
constexpr mode_t kPermissionBits = 0777;

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

const char* ErrorText(archive* a) {
  const char* text = a != nullptr ? archive_error_string(a) : nullptr;
  return text != nullptr ? text : "unknown error";
}

// A reader of every filter and format, opened on `path`; null (with the
// error logged in the caller's words) when it cannot be made or opened.
Reader OpenReader(const QString& path, bool* allocated, std::string* error) {
  Reader reader(archive_read_new());
  *allocated = reader != nullptr;
  if (!reader) return nullptr;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), path.toUtf8().constData(), kBlockBytes) != ARCHIVE_OK) {
    *error = ErrorText(reader.get());
    return nullptr;
  }
  return reader;
}

// Why an entry of this kind may not be unpacked, or null: only files,
// folders and links; a device node would give whoever reads it the
// device, and a FIFO or socket is no part of a program folder. A hard link
// names a file of the package (checked on disk when it is placed).
const char* KindRefusal(archive_entry* entry) {
  const mode_t type = archive_entry_filetype(entry);
  if (archive_entry_hardlink(entry) != nullptr) {
    return type == 0 || type == AE_IFREG ? nullptr : "a hard link of another kind than a file";
  }
  switch (type) {
    case AE_IFREG:
    case AE_IFDIR:
    case AE_IFLNK:
      return nullptr;
    case AE_IFCHR:
    case AE_IFBLK:
      return "a device node";
    case AE_IFIFO:
      return "a FIFO";
    case AE_IFSOCK:
      return "a socket";
    default:
      return "of an unknown kind";
  }
}

// The bytes an entry's data reaches: the size its header states, or where
// it states none, its data read through (at most up to `limit`, past which
// it counts as limit + 1).
uint64_t ExpandedSizeOf(archive* reader, archive_entry* entry, uint64_t limit) {
  if (archive_entry_size_is_set(entry)) {
    const la_int64_t size = archive_entry_size(entry);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
  }
  uint64_t end = 0;
  const void* block = nullptr;
  size_t length = 0;
  la_int64_t offset = 0;
  while (archive_read_data_block(reader, &block, &length, &offset) == ARCHIVE_OK) {
    end = std::max(end, static_cast<uint64_t>(offset) + length);
    if (end > limit) return limit + 1;
  }
  return end;
}

// What the first reading of a package finds.
struct Survey {
  int entries = 0;              // headers read without error (the progress total)
  std::vector<uint64_t> sizes;  // each one's expanded size (ExpandedSizeOf)
  uint64_t total_bytes = 0;     // their sum
  std::string refusal;          // why the package is refused; empty when it is not
};

// Reads every header as CountFiles does, and stops at the first entry of
// a kind that is refused or once the sizes pass kMaxExpandedBytes.
Survey SurveyPackage(archive* reader) {
  Survey survey;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    if (const char* why = KindRefusal(entry)) {
      survey.refusal = std::string("entry '") + (name ? name : "") + "' is " + why;
      return survey;
    }
    const uint64_t size = ExpandedSizeOf(reader, entry, kMaxExpandedBytes);
    ++survey.entries;
    survey.sizes.push_back(size);
    survey.total_bytes += size;
    if (survey.total_bytes > kMaxExpandedBytes) {
      survey.refusal = "it expands to more than " + std::to_string(kMaxExpandedBytes) + " bytes";
      return survey;
    }
    if (archive_read_data_skip(reader) != ARCHIVE_OK) break;
  }
  return survey;
}

// Why the package does not fit on the volume of `root`: each entry takes
// whole blocks, one at least, and an inode. Empty when it fits, or when the
// volume cannot be asked (the writes then meet the limits themselves).
std::string SpaceRefusal(const std::string& root, const Survey& survey) {
  struct statvfs vfs {};
  if (statvfs(root.c_str(), &vfs) != 0 || vfs.f_frsize == 0) return std::string();
  const uint64_t block = vfs.f_frsize;
  uint64_t needed = 0;
  for (const uint64_t size : survey.sizes) needed += (std::max<uint64_t>(size, 1) + block - 1) / block * block;
  const uint64_t free_bytes = static_cast<uint64_t>(vfs.f_bavail) * block;
  if (needed > free_bytes) {
    return "it needs " + std::to_string(needed) + " bytes, and the folder's volume has " +
           std::to_string(free_bytes) + " free";
  }
  // A file system without an inode count reports none at all.
  if (vfs.f_files != 0 && static_cast<uint64_t>(survey.entries) > vfs.f_favail) {
    return "it has " + std::to_string(survey.entries) + " entries, and the folder's volume " +
           std::to_string(vfs.f_favail) + " free inodes";
  }
  return std::string();
}

// The elements of an entry's name without empty and "." ones ("./bin//x"
// is "bin/x"); false for a ".." element.
bool CleanElements(const std::string& name, std::vector<std::string>* elements) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string element = name.substr(start, end - start);
    if (element == "..") return false;
    if (!element.empty() && element != ".") elements->push_back(element);
    start = end + 1;
  }
  return true;
}

// Why `name`, a path inside the target folder held as `root`, may not be
// written to, or null when it may: an absolute name would leave the folder
// once the writer saw it alone, and a link that an earlier entry put on
// the way would lead the write anywhere. The way is opened from the held
// folder down without following a link. With `is_link_target` (a hard
// link's target) the entry itself must be a file or a link, as the package
// makes them: a hard link to a node of another kind found in the folder
// would make one of those after all.
const char* RefusalOf(const platform::FolderHandle& root, const std::string& name, bool is_link_target) {
  if (!name.empty() && name[0] == '/') return "the name is absolute";
  std::vector<std::string> elements;
  if (!CleanElements(name, &elements)) return "the name has a \"..\" element";
  if (elements.empty()) return nullptr;
  std::string way;
  for (size_t i = 0; i + 1 < elements.size(); ++i) way += (i ? "/" : "") + elements[i];
  platform::FolderHandle parent;
  const int rc = platform::OpenFolderBeneath(root, way, &parent);
  if (rc == -ELOOP) return "the name passes through a link";
  if (rc != 0) return nullptr;  // nothing deeper exists, or the writer meets what is there
  if (is_link_target) {
    platform::NodeInfo info;
    if (parent.StatChild(elements.back(), &info) == 0 && info.kind != platform::NodeKind::kRegular &&
        info.kind != platform::NodeKind::kSymlink) {
      return "the name is neither a file nor a link";
    }
  }
  return nullptr;
}

// Writes one entry through the disk writer as archive_read_extract2 does,
// with its data bounded by `limit` bytes (what the first reading found).
// ARCHIVE_OK, or a failure with its text in `*error`.
int WriteEntry(archive* reader, archive* writer, archive_entry* entry, uint64_t limit, std::string* error) {
  if (archive_write_header(writer, entry) != ARCHIVE_OK) {
    *error = ErrorText(writer);
    return ARCHIVE_FAILED;
  }
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) <= 0) return ARCHIVE_OK;
  const void* block = nullptr;
  size_t length = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int r = archive_read_data_block(reader, &block, &length, &offset);
    if (r == ARCHIVE_EOF) return ARCHIVE_OK;
    if (r != ARCHIVE_OK) {
      *error = ErrorText(reader);
      return ARCHIVE_FAILED;
    }
    if (offset < 0 || static_cast<uint64_t>(offset) + length > limit) {
      *error = "the entry expands beyond the " + std::to_string(limit) + " bytes counted for it";
      return ARCHIVE_FAILED;
    }
    if (archive_write_data_block(writer, block, length, offset) != ARCHIVE_OK) {
      *error = ErrorText(writer);
      return ARCHIVE_FAILED;
    }
  }
}

}  // namespace

Notify_Adapter* Notify_Adapter::instance() {
  static Notify_Adapter adapter;  // destroyed at exit
  return &adapter;
}

int Extractor::CountFiles() const {
  if (archive.isEmpty() || target.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid argument\n");
    return -1;
  }
  bool allocated = false;
  std::string error;
  Reader reader = OpenReader(archive, &allocated, &error);
  if (!allocated) {
    LK_LOG(Logger::L_ERR, kLog, "Allocate archive failed\n");
    return -1;
  }
  if (!reader) {
    LK_LOG(Logger::L_ERR, kLog, "archive_read_open_filename failed: '%s'\n", error.c_str());
    return -1;
  }
  int count = 0;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    ++count;
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) break;
  }
  return count;
}

int Extractor::Extract() const {
  if (archive.isEmpty() || target.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid Argument\n");
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "decompress from '%s' to '%s'\n", qUtf8Printable(archive), qUtf8Printable(target));
  Q_EMIT Notify_Adapter::instance()->sigUpdateDialogText(UiStringTable::get(kPreparingRow));

  // The first reading counts the entries (the progress total) and checks,
  // before anything is written, what the package holds and how far it
  // expands.
  Survey survey;
  {
    bool allocated = false;
    std::string error;
    Reader counting = OpenReader(archive, &allocated, &error);
    if (!allocated) {
      LK_LOG(Logger::L_ERR, kLog, "Allocate archive failed\n");
    } else if (!counting) {
      LK_LOG(Logger::L_ERR, kLog, "archive_read_open_filename failed: '%s'\n", error.c_str());
    } else {
      survey = SurveyPackage(counting.get());
    }
    if (!counting) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to calculate total file numbers, ret: %d\n", -1);
      return -1;
    }
  }
  if (!survey.refusal.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "refusing package '%s': %s\n", qUtf8Printable(archive), survey.refusal.c_str());
    return -1;
  }
  const int total = survey.entries;
  if (total < 1) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to calculate total file numbers, ret: %d\n", total);
    return -1;
  }
  // The target's real path: the writer guards every folder on an entry's
  // way against links, and would take a link among the target's own
  // parents (a linked home or data folder) for one to remove.
  char* real = realpath(target.toUtf8().constData(), nullptr);
  if (real == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "target folder '%s' does not resolve\n", qUtf8Printable(target));
    return -1;
  }
  const std::string root = real;
  std::free(real);
  platform::FolderHandle root_folder;
  if (const int rc = root_folder.Open(root); rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot open target folder '%s': %s\n", root.c_str(), platform::ErrorText(rc).c_str());
    return -1;
  }
  if (const std::string why = SpaceRefusal(root, survey); !why.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "refusing package '%s': %s\n", qUtf8Printable(archive), why.c_str());
    return -1;
  }

  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) {
    LK_LOG(Logger::L_ERR, kLog, "Allocate extractor failed\n");
    return -1;
  }
  archive_write_disk_set_options(writer.get(), kWriterOptions);
  // Never over the package itself, as archive_read_extract2 sees to.
  platform::NodeInfo package_info;
  if (platform::StatFollow(archive.toUtf8().toStdString(), &package_info) == 0) {
    archive_write_disk_set_skip_file(writer.get(), static_cast<la_int64_t>(package_info.dev),
                                     static_cast<la_int64_t>(package_info.ino));
  }
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), archive.toUtf8().constData(), kBlockBytes) != ARCHIVE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to read file '%s' ('%s')\n", qUtf8Printable(archive),
           ErrorText(reader.get()));
    return -1;
  }

  int done = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(reader.get(), &entry);
    if (header == ARCHIVE_EOF) break;
    if (header != ARCHIVE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "archive_read_next_header failed: '%s'\n", ErrorText(reader.get()));
      return -1;
    }
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) {
      LK_LOG(Logger::L_ERR, kLog, "archive_entry_pathname_w failed");
      return -1;
    }
    const std::string entry_name = name;
    // Read a second time, the package is held to what the first reading
    // found: as many entries, of the kinds and sizes found then.
    const char* kind = KindRefusal(entry);
    if (done >= total || kind != nullptr ||
        (archive_entry_size_is_set(entry) &&
         static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) != survey.sizes[done])) {
      LK_LOG(Logger::L_ERR, kLog, "refusing entry '%s': %s\n", entry_name.c_str(),
             kind != nullptr ? kind : "the package changed since it was counted");
      return -1;
    }
    if (const char* why = RefusalOf(root_folder, entry_name, /*is_link_target=*/false)) {
      LK_LOG(Logger::L_ERR, kLog, "refusing entry '%s': %s\n", entry_name.c_str(), why);
      return -1;
    }
    const std::string placed = root + "/" + entry_name;
    archive_entry_copy_pathname(entry, placed.c_str());
    // A hard link names its target as the archive does: inside the target
    // folder too, or the writer would link a file wherever the name leads.
    if (const char* link = archive_entry_hardlink(entry)) {
      const std::string link_name = link;
      if (const char* why = RefusalOf(root_folder, link_name, /*is_link_target=*/true)) {
        LK_LOG(Logger::L_ERR, kLog, "refusing hard link '%s' -> '%s': %s\n", entry_name.c_str(), link_name.c_str(),
               why);
        return -1;
      }
      archive_entry_copy_hardlink(entry, (root + "/" + link_name).c_str());
    }
    archive_entry_set_perm(entry, archive_entry_perm(entry) & kPermissionBits);
    std::string error;
    if (WriteEntry(reader.get(), writer.get(), entry, survey.sizes[done], &error) != ARCHIVE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "archive_read_extract2 failed: '%s'\n", error.c_str());
      (void)archive_write_finish_entry(writer.get());
      return -1;
    }
    ++done;
    Q_EMIT Notify_Adapter::instance()->sigUpdateProgress(total, done);
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "archive_write_finish_entry failed: '%s'\n", ErrorText(writer.get()));
      return -1;
    }
  }
  return 0;
}
