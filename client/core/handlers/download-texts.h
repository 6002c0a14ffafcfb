// Texts the download handlers compare: content hashes, whose letter case
// differs between the server and our reader, and the last component of a
// path.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

#include "lib/ustring/ustring.h"

namespace download_texts {

// The hash in lower case, as the comparator compares it.
inline std::string HashText(const ustring& hash) {
  std::string text = hash.c_str_utf8();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Both hashes present and equal but for letter case.
inline bool SameHash(const ustring& a, const ustring& b) {
  const std::string x = a.str();
  const std::string y = b.str();
  if (x.size() != y.size() || x.empty()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i]))) return false;
  }
  return true;
}

// What follows the last "/", or the whole path without one.
inline ustring LastComponent(const ustring& path) {
  const size_t slash = path.rfind('/');
  return slash == ustring::npos ? path : path.substr(slash + 1);
}

}  // namespace download_texts
