/*
 * Stores a tree of folders, files and symbolic links, and walks it in descending name order with
 * children before their folder. Names are interned in a StringBuffer, so equal names share one
 * copy and nodes hold plain pointers into its chunks; the buffer must therefore outlive the list.
 * The add calls end in AddLeaf, AddDirectory or WalkFolders, which keep a name unique among a
 * folder's files and subfolders together. The reverse iterator keeps a stack of open folders and
 * rebuilds its entry at each step, and its comparisons let two lists be ordered against each
 * other.
 */
#include "client/flist.h"

#include <cstring>
#include <string>

#include "lib/log.h"

namespace {

constexpr const char* kLog = "flist_debug";
const char kEmptyText[] = "";

}  // namespace

// Points at a real empty string, so the strcmp calls below do not meet a null pointer.
StringBuffer::String::String() : ptr(kEmptyText) {}

// Equal pointers mean equal text, which skips the strcmp for interned names. Different pointers
// still need it, since the names may come from two buffers or from a temporary key.
bool StringBuffer::String::operator<(const String& other) const {
  return ptr != other.ptr && std::strcmp(ptr, other.ptr) < 0;
}

bool StringBuffer::String::operator==(const String& other) const {
  return ptr == other.ptr || std::strcmp(ptr, other.ptr) == 0;
}

StringBuffer::StringBuffer() : used(1) {
  chunk[0].capacity = kFirstChunkBytes;
  chunk[0].data = std::make_unique<char[]>(kFirstChunkBytes);
}

StringBuffer::~StringBuffer() = default;

int StringBuffer::insert(const ustring& text, String& out) {
  return insert(text.c_str_utf8(), std::strlen(text.c_str_utf8()), out);
}

// Returns the stored copy if the text is known, otherwise copies it into the first chunk with
// room. On refusal, out is left as it was.
int StringBuffer::insert(const char* text, size_t length, String& out) {
  // The set orders by the zero-terminated text, so look up a terminated copy.
  std::string key(text, length);
  // Cuts the key at its first zero byte: "ab", a zero and "cd" is stored as "ab", with n = 3
  // including the terminator.
  key.resize(std::strlen(key.c_str()));
  auto found = dic.find(String(key.c_str()));
  if (found != dic.end()) {
    out = *found;
    return 0;
  }
  const size_t n = key.size() + 1;
  Chunk* target = nullptr;
  for (int i = 0; i < used; ++i) {
    if (chunk[i].capacity - chunk[i].offset >= n) {
      target = &chunk[i];
      break;
    }
  }
  // A new chunk is added rather than an old one enlarged, because moving the bytes would leave
  // earlier String pointers dangling. Sizes double: after a chunk of 100 bytes, a name needing 60
  // gets 200, and one needing 150 gets 300.
  if (target == nullptr) {
    if (used == kChunkCount) return FLIST_ERR_REFUSED;
    const size_t previous = chunk[used - 1].capacity;
    const size_t capacity = previous < n ? 2 * n : 2 * previous;
    Chunk& next = chunk[used];
    next.data.reset(new (std::nothrow) char[capacity]);
    if (next.data == nullptr) return FLIST_ERR_REFUSED;
    next.capacity = capacity;
    next.offset = 0;
    // Raised only after the allocation succeeded, so a failed attempt leaves the buffer as it was.
    ++used;
    target = &next;
  }
  char* place = target->data.get() + target->offset;
  std::memcpy(place, key.c_str(), n);
  target->offset += n;
  // The set must hold the pointer into the chunk; key's own bytes are gone when this method
  // returns.
  String interned(place);
  dic.insert(interned);
  out = interned;
  return 0;
}

FileList::FileList(StringBuffer& buffer) : buf(buffer) {
  if (buf.insert(ustring("/"), root.name) != 0) root.name = StringBuffer::String();
  // Puts the root at id 0, so other folders get ids from 1.
  node.push_back(&root);
}

FileList::~FileList() {
  // Starts at 1 because node[0] is the root member, which was not allocated with new. The other
  // nodes are owned through this vector; the dir maps just point at them.
  for (size_t i = 1; i < node.size(); ++i) delete node[i];
}

// A directory id is an index into node. A bad id gives null, which AddLeaf and AddDirectory turn
// into a refusal, so the id overloads need no check of their own.
FileList::DirNode* FileList::NodeById(int dir_id) const {
  if (dir_id < 0 || static_cast<size_t>(dir_id) >= node.size()) return nullptr;
  return node[dir_id];
}

int FileList::AddLeaf(DirNode* parent, const ustring& name, const Attribute& attr, SupportedFileType type) {
  if (parent == nullptr || name.empty()) return FLIST_ERR_REFUSED;
  StringBuffer::String interned;
  if (buf.insert(name, interned) != 0) return FLIST_ERR_REFUSED;
  if (parent->dir.count(interned) != 0) return FLIST_ERR_REFUSED;
  FileNode leaf{interned, attr, type};
  // The insert fails if a leaf of that name exists, and the first leaf keeps its attributes. A
  // name refused here or above stays in the string buffer.
  return parent->file.insert(leaf).second ? 0 : FLIST_ERR_REFUSED;
}

// Returns the new folder's id, unlike the path overload, which returns how many folders it
// created. An existing folder is refused here but has its attributes replaced there.
int FileList::AddDirectory(DirNode* parent, const ustring& name, const Attribute& attr) {
  if (parent == nullptr || name.empty()) return FLIST_ERR_REFUSED;
  StringBuffer::String interned;
  if (buf.insert(name, interned) != 0) return FLIST_ERR_REFUSED;
  // Carries just a name, with empty attributes and a fixed type, so the lookup relies on FileNode
  // being ordered by name.
  FileNode probe{interned, {}, SFT_REGULAR_FILE};
  if (parent->file.count(probe) != 0 || parent->dir.count(interned) != 0) return FLIST_ERR_REFUSED;
  auto dir = std::make_unique<DirNode>();
  dir->name = interned;
  dir->parent = parent;
  dir->attr = attr;
  dir->attr.size = 0;
  const int id = static_cast<int>(node.size());
  parent->dir.emplace(interned, dir.get());
  node.push_back(dir.release());
  return id;
}

// Finds or creates each folder along the path. Empty components are skipped, so "/a//b/" leads to
// a, then b, and an empty path gives the root. On a refusal, folders already created on the way
// remain.
FileList::DirNode* FileList::WalkFolders(std::string_view folder, const char* log_format, int* created) {
  DirNode* at = &root;
  size_t pos = 0;
  while (pos < folder.size()) {
    size_t slash = folder.find('/', pos);
    if (slash == std::string_view::npos) slash = folder.size();
    if (slash > pos) {
      StringBuffer::String interned;
      if (buf.insert(folder.data() + pos, slash - pos, interned) != 0) return nullptr;
      // A zero byte inside a component would make the interned name differ
      // from the component; such a path cannot be stored.
      if (std::strlen(interned.ptr) != slash - pos) return nullptr;
      FileNode probe{interned, {}, SFT_REGULAR_FILE};
      // A file or link with this name blocks the path, as a folder may not share its name.
      if (at->file.count(probe) != 0) return nullptr;
      Logger::LogMsg(Logger::L_DEBUG, kLog, log_format, interned.ptr);
      auto found = at->dir.find(interned);
      if (found != at->dir.end()) {
        at = found->second;
      } else {
        auto dir = std::make_unique<DirNode>();
        dir->name = interned;
        dir->parent = at;
        at->dir.emplace(interned, dir.get());
        at = dir.get();
        node.push_back(dir.release());
        if (created != nullptr) ++*created;
      }
    }
    pos = slash + 1;
  }
  return at;
}

// Splits at the last slash: "/a/b/f" gives folder "/a/b" and name "f", while "f" and "/f" both
// land in the root. Missing folders are created with default attributes. A path ending in a slash
// has no leaf name and is refused.
int FileList::AddLeafByPath(const ustring& path, const Attribute& attr, SupportedFileType type) {
  const std::string_view text = path.view();
  if (text.empty() || text.back() == '/') return FLIST_ERR_REFUSED;
  const size_t slash = text.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  DirNode* parent = WalkFolders(folder, "searching parent '%s'\n", nullptr);
  if (parent == nullptr) return FLIST_ERR_REFUSED;
  const ustring leaf{std::string(name)};
  Logger::LogMsg(Logger::L_DEBUG, kLog, "adding file '%s'\n", leaf.c_str_utf8());
  return AddLeaf(parent, leaf, attr, type);
}

int FileList::AddFile(DirNode* parent, const ustring& name, const Attribute& attr) {
  return AddLeaf(parent, name, attr, SFT_REGULAR_FILE);
}
int FileList::AddFile(DirNode* parent, const ustring& name, uint32_t mtime, uint64_t size,
                      const ustring& acl_hash) {
  return AddFile(parent, name, Attribute{mtime, size, acl_hash});
}
int FileList::AddFile(int dir_id, const ustring& name, const Attribute& attr) {
  return AddLeaf(NodeById(dir_id), name, attr, SFT_REGULAR_FILE);
}
int FileList::AddFile(int dir_id, const ustring& name, uint32_t mtime, uint64_t size, const ustring& acl_hash) {
  return AddFile(dir_id, name, Attribute{mtime, size, acl_hash});
}
int FileList::AddFile(const ustring& path, const Attribute& attr) {
  return AddLeafByPath(path, attr, SFT_REGULAR_FILE);
}
int FileList::AddFile(const ustring& path, uint32_t mtime, uint64_t size, const ustring& acl_hash) {
  return AddFile(path, Attribute{mtime, size, acl_hash});
}

int FileList::AddSymbolicLink(DirNode* parent, const ustring& name, const Attribute& attr) {
  return AddLeaf(parent, name, attr, SFT_SYMBOLIC_LINK);
}
int FileList::AddSymbolicLink(DirNode* parent, const ustring& name, uint32_t mtime, uint64_t size,
                              const ustring& acl_hash) {
  return AddSymbolicLink(parent, name, Attribute{mtime, size, acl_hash});
}
int FileList::AddSymbolicLink(int dir_id, const ustring& name, const Attribute& attr) {
  return AddLeaf(NodeById(dir_id), name, attr, SFT_SYMBOLIC_LINK);
}
int FileList::AddSymbolicLink(int dir_id, const ustring& name, uint32_t mtime, uint64_t size,
                              const ustring& acl_hash) {
  return AddSymbolicLink(dir_id, name, Attribute{mtime, size, acl_hash});
}
int FileList::AddSymbolicLink(const ustring& path, const Attribute& attr) {
  return AddLeafByPath(path, attr, SFT_SYMBOLIC_LINK);
}
int FileList::AddSymbolicLink(const ustring& path, uint32_t mtime, uint64_t size, const ustring& acl_hash) {
  return AddSymbolicLink(path, Attribute{mtime, size, acl_hash});
}

int FileList::AddDirectory(DirNode* parent, const ustring& name, uint32_t mtime, const ustring& acl_hash) {
  return AddDirectory(parent, name, Attribute{mtime, 0, acl_hash});
}
int FileList::AddDirectory(int dir_id, const ustring& name, const Attribute& attr) {
  return AddDirectory(NodeById(dir_id), name, attr);
}
int FileList::AddDirectory(int dir_id, const ustring& name, uint32_t mtime, const ustring& acl_hash) {
  return AddDirectory(dir_id, name, Attribute{mtime, 0, acl_hash});
}
// Returns 0 when the whole path already existed: adding "/a/b" to an empty list gives 2, and
// adding it again gives 0 but still replaces the attributes of b.
int FileList::AddDirectory(const ustring& path, const Attribute& attr) {
  int created = 0;
  DirNode* at = WalkFolders(path.view(), "adding directory '%s'\n", &created);
  if (at == nullptr) return FLIST_ERR_REFUSED;
  at->attr = attr;
  at->attr.size = 0;
  return created;
}
int FileList::AddDirectory(const ustring& path, uint32_t mtime, const ustring& acl_hash) {
  return AddDirectory(path, Attribute{mtime, 0, acl_hash});
}

// For an empty list this settles on the root itself, which compares equal to rend(), so the loop
// body does not run.
FileList::reverse_iterator FileList::rbegin() const {
  reverse_iterator it(this);
  it.Descend(&root);
  return it;
}

FileList::reverse_iterator FileList::rend() const {
  reverse_iterator it(this);
  it.ent.file_type = SFT_UNKNOWN;
  return it;
}

FileList::reverse_iterator::reverse_iterator(const FileList* list)
    : flist(list), cur(&list->root), state(PRINT_ME) {}

// Opens a folder with both cursors at its greatest names. While the stack is not empty, cur is the
// folder on top of it.
void FileList::reverse_iterator::Descend(const DirNode* dir) {
  stack.push_back(stack_entry{dir, dir->file.rbegin(), dir->dir.rbegin()});
  cur = dir;
  Settle();
}

// Chooses the entry at the top of the chain: the greater of the next file
// and the next subdirectory (whose subtree is entered), or the directory
// itself when both are used up.
void FileList::reverse_iterator::Settle() {
  for (;;) {
    stack_entry& top = stack.back();
    const bool has_file = top.file_it != top.node->file.rend();
    const bool has_dir = top.dir_it != top.node->dir.rend();
    if (!has_dir) {
      state = has_file ? PRINT_FILE : PRINT_ME;
      break;
    }
    if (has_file && std::strcmp(top.file_it->name.ptr, top.dir_it->first.ptr) > 0) {
      state = PRINT_FILE;
      break;
    }
    // The parent's dir_it stays on this subfolder while its subtree is walked; operator++ moves it
    // on once the subfolder itself has been given out.
    const DirNode* sub = top.dir_it->second;
    stack.push_back(stack_entry{sub, sub->file.rbegin(), sub->dir.rbegin()});
    cur = sub;
  }
  BuildEntry();
}

void FileList::reverse_iterator::BuildEntry() {
  std::string path;
  // Starts at 1 to leave out the root, whose name is "/". A stack of root, a, b gives "/a/b", or
  // "/a/b/f" when the current entry is file f; the root's own path is empty.
  for (size_t i = 1; i < stack.size(); ++i) {
    path += '/';
    path += stack[i].node->name.ptr;
  }
  if (state == PRINT_FILE) {
    const FileNode& leaf = *stack.back().file_it;
    path += '/';
    path += leaf.name.ptr;
    ent.path = ustring(path);
    ent.attr = leaf.attr;
    ent.file_type = leaf.file_type;
    return;
  }
  ent.path = ustring(path);
  ent.file_type = SFT_DIRECTORY;
  if (cur == &flist->root) {
    ent.attr.Clear();
  } else {
    ent.attr = cur->attr;
  }
}

FileList::reverse_iterator& FileList::reverse_iterator::operator++() {
  if (stack.empty()) return *this;
  if (state == PRINT_ME) {
    // Past the root the stack is emptied, and any further increment returns at the first check.
    // cur and state keep their values, so the iterator still equals rend().
    if (cur == &flist->root) {
      stack.clear();
      ent.path.clear();
      ent.attr.Clear();
      ent.file_type = SFT_DIRECTORY;
      return *this;
    }
    stack.pop_back();
    cur = stack.back().node;
    ++stack.back().dir_it;
  } else {
    ++stack.back().file_it;
  }
  Settle();
  return *this;
}

// The root's own entry has the same three values as rend(), so a loop that runs up to rend() ends
// before giving out the root.
bool FileList::reverse_iterator::operator==(const reverse_iterator& other) const {
  return flist == other.flist && cur == other.cur && state == other.state;
}

// Past the last open folder comes the current file's name, or an empty string when the entry is
// the folder itself. The empty string sorts first, which puts a folder below its contents.
const char* FileList::reverse_iterator::ComponentAt(size_t depth) const {
  if (depth < stack.size()) return stack[depth].node->name.ptr;
  if (state == PRINT_FILE && !stack.empty()) return stack.back().file_it->name.ptr;
  return kEmptyText;
}

// Skips the folders both sides share and compares the first component that differs. For "/a/f"
// against the folder "/a", depth reaches 2 and "f" is compared with "", so "/a/f" is greater.
// Names are compared by text, so the iterators may belong to different lists.
bool FileList::reverse_iterator::operator>(const reverse_iterator& other) const {
  size_t depth = 1;
  while (depth < stack.size() && depth < other.stack.size() &&
         stack[depth].node->name == other.stack[depth].node->name) {
    ++depth;
  }
  const char* mine = ComponentAt(depth);
  const char* theirs = other.ComponentAt(depth);
  Logger::LogMsg(Logger::L_DEBUG, kLog, "lhs: %s, %s (%u), rhs: %s, %s (%u)\n", ent.path.c_str_utf8(), mine,
                 static_cast<unsigned>(stack.size()), other.ent.path.c_str_utf8(), theirs,
                 static_cast<unsigned>(other.stack.size()));
  return std::strcmp(mine, theirs) > 0;
}

bool FileList::reverse_iterator::operator<(const reverse_iterator& other) const {
  // The path check is needed because !(a > b) also holds for equal entries.
  return ent.path != other.ent.path && !(*this > other);
}

ustring FileList::Attribute::toString() const {
  std::string text = "(" + std::to_string(mtime) + ", " + std::to_string(size) + ", ";
  // Appends by length, so the hash is copied in full even if it holds a zero byte. An mtime of 10,
  // a size of 20 and the hash "x" print as "(10, 20, x)".
  text.append(acl_hash.c_str_utf8(), acl_hash.length());
  text += ")";
  return ustring(text);
}
