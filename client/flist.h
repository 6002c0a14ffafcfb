// FileList: an in-memory tree of one folder's contents (directories, files
// and symbolic links with modification time, size and ACL hash), built from
// the disk or from a task's event database and walked in descending path
// order, two trees in step, to find what differs.
//
// Names are interned in a StringBuffer that the caller owns and may share
// between several lists: each distinct text is stored once, so the names of
// two lists over one buffer compare equal by pointer. Name order everywhere
// is the byte order of the UTF-8 texts (strcmp), case-sensitive.
//
// The walk (rbegin() .. rend()) visits every entry but the root, from the
// greatest path down, comparing paths component by component; a
// directory's whole subtree comes before the directory itself. For the
// directory /a holding x, the file /a.txt and the file /b the walk is
// /b, /a.txt, /a/x, /a.
//
// Paths handed to the add operations are "/"-separated and relative to the
// list's root; a leading "/" and repeated slashes are allowed. Paths and
// names are never cut: an add either stores the whole text or fails.
//
// Not thread-safe: a buffer and its lists belong to one thread. A walk holds
// pointers into its list: it is valid while the list lives and is not added
// to. The buffer must outlive every list made over it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

// The file list's code space (StringBuffer and FileList). 0 or a positive
// id or count is success; the value never changes.
enum FileListError : int {
  FLIST_ERR_REFUSED = -1,  // the name is taken or refused, the parent is not valid, or the buffer is full
};

class StringBuffer {
 public:
  // An interned text. A default String is the empty text.
  struct String {
    String();
    explicit String(const char* p) : ptr(p) {}
    bool operator<(const String& other) const;
    bool operator==(const String& other) const;
    const char* ptr;  // zero-terminated UTF-8 inside a chunk of the buffer
  };

  StringBuffer();
  ~StringBuffer();
  StringBuffer(const StringBuffer&) = delete;
  StringBuffer& operator=(const StringBuffer&) = delete;

  // Interns `text` (up to its first zero byte) and sets `out` to it. Returns
  // 0, or FLIST_ERR_REFUSED when all chunks are full (`out` is then
  // unchanged).
  [[nodiscard]] int insert(const ustring& text, String& out);
  [[nodiscard]] int insert(const char* text, size_t length, String& out);

 private:
  static constexpr int kChunkCount = 32;
  static constexpr size_t kFirstChunkBytes = 512;

  struct Chunk {
    size_t capacity = 0;  // bytes
    size_t offset = 0;    // bytes handed out so far
    std::unique_ptr<char[]> data;
  };

  std::set<String> dic;
  Chunk chunk[kChunkCount];
  int used;  // chunks in use: chunk[0] .. chunk[used - 1]
};

class FileList {
 public:
  struct Attribute {
    uint32_t mtime = 0;  // seconds since 1970
    uint64_t size = 0;   // bytes; always 0 for a directory
    ustring acl_hash;    // empty: none
    void Clear() {
      mtime = 0;
      size = 0;
      acl_hash.clear();
    }
    // "(mtime, size, acl_hash)", the numbers in decimal: "(42, 7, )".
    ustring toString() const;
  };

  struct FileNode {
    StringBuffer::String name;
    Attribute attr;
    SupportedFileType file_type = SFT_REGULAR_FILE;  // or SFT_SYMBOLIC_LINK
    bool operator<(const FileNode& other) const { return name < other.name; }
  };

  struct DirNode {
    StringBuffer::String name;
    DirNode* parent = nullptr;  // none for the root
    std::map<StringBuffer::String, DirNode*> dir;
    std::set<FileNode> file;
    Attribute attr;
  };

  // What the walk yields.
  struct Entry {
    ustring path;  // "/a/b.txt"; empty for the root
    Attribute attr;
    SupportedFileType file_type = SFT_UNKNOWN;
  };

  class reverse_iterator {
   public:
    enum State { PRINT_ME = 0, PRINT_DIR = 1, PRINT_FILE = 2 };

    reverse_iterator& operator++();
    const Entry& operator*() const { return ent; }
    const Entry* operator->() const { return &ent; }
    // Same list, same directory and same state.
    bool operator==(const reverse_iterator& other) const;
    bool operator!=(const reverse_iterator& other) const { return !(*this == other); }
    // Compares the current entries in walk order (also of two lists): a
    // directory is smaller than everything below it, names of one level
    // compare bytewise. Two entries with equal paths are neither greater
    // nor smaller, whatever their types.
    bool operator>(const reverse_iterator& other) const;
    bool operator<(const reverse_iterator& other) const;

   private:
    friend class FileList;
    using FileCursor = std::set<FileNode>::const_reverse_iterator;
    using DirCursor = std::map<StringBuffer::String, DirNode*>::const_reverse_iterator;
    struct stack_entry {
      const DirNode* node;
      FileCursor file_it;  // next file still to visit
      DirCursor dir_it;    // next subdirectory still to visit
    };

    explicit reverse_iterator(const FileList* list);
    void Descend(const DirNode* node);
    void Settle();
    void BuildEntry();
    const char* ComponentAt(size_t depth) const;

    const FileList* flist;
    const DirNode* cur;
    std::vector<stack_entry> stack;
    State state;
    Entry ent;
  };

  explicit FileList(StringBuffer& buffer);
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  // Files and symbolic links. 0, or FLIST_ERR_REFUSED when the name is taken (by a file or
  // a directory), the parent is not valid, or the buffer is full. By path:
  // missing folders are created with cleared attributes; a path ending in
  // "/", an empty name or a file in the folder part gives FLIST_ERR_REFUSED.
  [[nodiscard]] int AddFile(DirNode* parent, const ustring& name, const Attribute& attr);
  [[nodiscard]] int AddFile(DirNode* parent, const ustring& name, uint32_t mtime, uint64_t size,
                            const ustring& acl_hash);
  [[nodiscard]] int AddFile(int dir_id, const ustring& name, const Attribute& attr);
  [[nodiscard]] int AddFile(int dir_id, const ustring& name, uint32_t mtime, uint64_t size,
                            const ustring& acl_hash);
  [[nodiscard]] int AddFile(const ustring& path, const Attribute& attr);
  [[nodiscard]] int AddFile(const ustring& path, uint32_t mtime, uint64_t size, const ustring& acl_hash);
  [[nodiscard]] int AddSymbolicLink(DirNode* parent, const ustring& name, const Attribute& attr);
  [[nodiscard]] int AddSymbolicLink(DirNode* parent, const ustring& name, uint32_t mtime, uint64_t size,
                                    const ustring& acl_hash);
  [[nodiscard]] int AddSymbolicLink(int dir_id, const ustring& name, const Attribute& attr);
  [[nodiscard]] int AddSymbolicLink(int dir_id, const ustring& name, uint32_t mtime, uint64_t size,
                                    const ustring& acl_hash);
  [[nodiscard]] int AddSymbolicLink(const ustring& path, const Attribute& attr);
  [[nodiscard]] int AddSymbolicLink(const ustring& path, uint32_t mtime, uint64_t size,
                                    const ustring& acl_hash);

  // Directories below a node or id: the new directory's id, or FLIST_ERR_REFUSED when the
  // name is taken, the parent is not valid or the buffer is full.
  [[nodiscard]] int AddDirectory(DirNode* parent, const ustring& name, const Attribute& attr);
  [[nodiscard]] int AddDirectory(DirNode* parent, const ustring& name, uint32_t mtime, const ustring& acl_hash);
  [[nodiscard]] int AddDirectory(int dir_id, const ustring& name, const Attribute& attr);
  [[nodiscard]] int AddDirectory(int dir_id, const ustring& name, uint32_t mtime, const ustring& acl_hash);
  // By path: the number of directories created (0 when it existed), or
  // FLIST_ERR_REFUSED;
  // the directory reached (the root for "/" or "") takes `attr`, size 0.
  [[nodiscard]] int AddDirectory(const ustring& path, const Attribute& attr);
  [[nodiscard]] int AddDirectory(const ustring& path, uint32_t mtime, const ustring& acl_hash);

  reverse_iterator rbegin() const;
  reverse_iterator rend() const;

  // Directory nodes, the root being id 0.
  size_t DirectoryCount() const { return node.size(); }

 private:
  int AddLeaf(DirNode* parent, const ustring& name, const Attribute& attr, SupportedFileType type);
  int AddLeafByPath(const ustring& path, const Attribute& attr, SupportedFileType type);
  DirNode* NodeById(int dir_id) const;
  // Walks `folder` from the root, creating missing directories; counts the
  // new ones into `*created`. Null when a component is a file or the buffer
  // is full.
  DirNode* WalkFolders(std::string_view folder, const char* log_format, int* created);

  StringBuffer& buf;
  DirNode root;
  std::vector<DirNode*> node;  // every directory in creation order; owned
};
