#include "tools/nas-server/state-file.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nas {
namespace {

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

// "uid=", "gid=", "mode=" and "acl=" (the rest of the line) into `*state`.
bool ParsePathWords(std::istringstream& words, PathState* state) {
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    uint64_t n = 0;
    if (key == "acl") {
      std::string rest;
      std::getline(words, rest);
      state->acl = value + rest;
      return true;
    }
    if (!ParseNumber(value, 0xFFFFFFFFu, &n)) return false;
    if (key == "uid") state->uid = static_cast<uint32_t>(n);
    else if (key == "gid") state->gid = static_cast<uint32_t>(n);
    else if (key == "mode") state->mode = static_cast<uint32_t>(n);
    else return false;
  }
  return true;
}

bool ParseUserWords(std::istringstream& words, UserState* user) {
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    uint64_t n = 0;
    if (key == "admin") {
      if (!ParseNumber(value, 1, &n)) return false;
      user->is_admin = n != 0;
    } else if (key == "groups") {
      user->groups.clear();
      for (const std::string& g : SplitCommas(value)) {
        if (!ParseNumber(g, 0xFFFFFFFFu, &n)) return false;
        user->groups.push_back(n);
      }
    } else if (key == "profiles" || key == "on_write_profiles") {
      std::vector<std::string> names = SplitCommas(value);
      for (const std::string& name : names) {
        if (!StateFile::IsPlainName(name)) return false;
      }
      (key == "profiles" ? user->profiles : user->on_write_profiles) = std::move(names);
    } else {
      return false;
    }
  }
  return true;
}

bool ParseViewWords(std::istringstream& words, ViewState* view) {
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq);
    const std::string value = word.substr(eq + 1);
    uint64_t n = 0;
    if (key == "name") {
      if (value.empty()) return false;
      view->name = value;
    } else if (key == "node_id") {
      view->node_id_none = value == "none";
      if (view->node_id_none) {
        view->node_id.reset();
      } else {
        if (!ParseNumber(value, UINT64_MAX, &n)) return false;
        view->node_id = n;
      }
    } else if (key == "privilege") {
      if (value != "read-write" && value != "read-only" && value != "none") return false;
      view->privilege = value;
    } else if (key == "encrypted" || key == "mounted") {
      if (!ParseNumber(value, 1, &n)) return false;
      (key == "encrypted" ? view->encrypted : view->mounted) = n != 0;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool StateFile::IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

int StateFile::Load(const std::string& path, std::string* error) {
  users_.clear();
  paths_.clear();
  super_nodes_.clear();
  views_.clear();
  std::ifstream in(path);
  if (!in) return 0;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    bool ok = !name.empty();
    if (ok && kind == "user") {
      ok = ParseUserWords(words, &users_[name]);
    } else if (ok && (kind == "path" || kind == "super_node")) {
      ok = name[0] == '/' && ParsePathWords(words, &(kind == "path" ? paths_ : super_nodes_)[name]);
    } else if (ok && kind == "view") {
      uint64_t id = 0;
      ok = ParseNumber(name, UINT64_MAX, &id) && ParseViewWords(words, &views_[id]);
    } else {
      ok = false;
    }
    if (!ok) {
      *error = path + " line " + std::to_string(number) + " is malformed";
      users_.clear();
      paths_.clear();
      super_nodes_.clear();
      views_.clear();
      return -1;
    }
  }
  return 0;
}

UserState StateFile::User(const std::string& name) const {
  auto it = users_.find(name);
  return it == users_.end() ? UserState() : it->second;
}

const PathState* StateFile::Path(const std::string& path) const {
  auto it = paths_.find(path);
  return it == paths_.end() ? nullptr : &it->second;
}

const ViewState* StateFile::View(uint64_t view_id) const {
  auto it = views_.find(view_id);
  return it == views_.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, PathState>> StateFile::SuperNodes(const std::string& path) const {
  std::vector<std::pair<std::string, PathState>> out;
  std::string at = path.empty() ? "/" : path;
  for (;;) {
    if (auto it = super_nodes_.find(at); it != super_nodes_.end()) out.emplace_back(at, it->second);
    if (at == "/") break;
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
  return out;
}

}  // namespace nas
