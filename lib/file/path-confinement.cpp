#include "lib/file/path-confinement.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view TrimTrailingSeparators(std::string_view s) {
  while (!s.empty() && IsSeparator(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsPathWithin(std::string_view folder, std::string_view path, bool allow_folder_itself) {
  using namespace std::literals;
  folder = TrimTrailingSeparators(folder);
  path = TrimTrailingSeparators(path);
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  std::string_view rest = path.substr(folder.size());
  if (rest.empty()) return allow_folder_itself;
  if (!IsSeparator(rest.front())) return false;  // "/rX" is not below "/r"
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the separator
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    if (component.empty() || component == "."sv || component == ".."sv) return false;
    rest.remove_prefix(end);
  }
  return true;
}

bool IsPlainComponentName(std::string_view name) {
  using namespace std::literals;
  return !name.empty() && name != "."sv && name != ".."sv && name.find_first_of("/\\\0"sv) == std::string_view::npos;
}
