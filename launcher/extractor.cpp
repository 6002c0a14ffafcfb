#include "launcher/extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lib/log.h"
#include "lib/platform/fs.h"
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

// Why `name`, a path inside the target folder `root`, may not be written
// to, or null when it may: an absolute name would leave the folder once
// the writer saw it alone, and a link that an earlier entry put on the way
// would lead the write anywhere. ".." elements are the writer's to refuse.
const char* RefusalOf(const std::string& root, const std::string& name) {
  if (!name.empty() && name[0] == '/') return "the name is absolute";
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    if (slash == 0) continue;
    platform::NodeInfo info;
    const int rc = platform::StatNoFollow(root + "/" + name.substr(0, slash), &info);
    if (rc != 0) break;  // nothing deeper exists either
    if (info.kind == platform::NodeKind::kSymlink) return "the name passes through a link";
  }
  return nullptr;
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

  const int total = CountFiles();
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

  Reader reader(archive_read_new());
  Writer writer(archive_write_disk_new());
  if (!reader || !writer) {
    LK_LOG(Logger::L_ERR, kLog, "Allocate extractor failed\n");
    return -1;
  }
  archive_write_disk_set_options(writer.get(), kWriterOptions);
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
    if (const char* why = RefusalOf(root, entry_name)) {
      LK_LOG(Logger::L_ERR, kLog, "refusing entry '%s': %s\n", entry_name.c_str(), why);
      return -1;
    }
    const std::string placed = root + "/" + entry_name;
    archive_entry_copy_pathname(entry, placed.c_str());
    // A hard link names its target as the archive does: inside the target
    // folder too, or the writer would link a file wherever the name leads.
    if (const char* link = archive_entry_hardlink(entry)) {
      const std::string link_name = link;
      if (const char* why = RefusalOf(root, link_name)) {
        LK_LOG(Logger::L_ERR, kLog, "refusing hard link '%s' -> '%s': %s\n", entry_name.c_str(), link_name.c_str(),
               why);
        return -1;
      }
      archive_entry_copy_hardlink(entry, (root + "/" + link_name).c_str());
    }
    if (archive_read_extract2(reader.get(), entry, writer.get()) != ARCHIVE_OK) {
      // A fault in the entry's data is the reader's, one on disk the writer's.
      struct archive* failed = archive_error_string(writer.get()) != nullptr ? writer.get() : reader.get();
      LK_LOG(Logger::L_ERR, kLog, "archive_read_extract2 failed: '%s'\n", ErrorText(failed));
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
