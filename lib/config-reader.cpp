#include "lib/config-reader.h"

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>

namespace {

bool IsBlank(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

bool IsKeyByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_';
}

bool IsPrintable(unsigned char c) { return c > 0x1F && c != 0x7F; }

const unsigned char* SkipBlanks(const unsigned char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

}  // namespace

Config::LineResult Config::ParseLine(const char* line, ustring* key, ustring* value) const {
  auto* p = SkipBlanks(reinterpret_cast<const unsigned char*>(line));
  const unsigned char* key_begin = p;
  while (IsKeyByte(*p)) ++p;
  const unsigned char* key_end = p;
  if (*p == 0 || *p == '#') return EMPTY;

  p = SkipBlanks(p);
  if (*p != '=') return INVALID;
  p = SkipBlanks(p + 1);
  if (*p == 0) return INVALID;  // an unquoted empty value is not allowed

  const unsigned char* value_begin;
  const unsigned char* value_end;
  unsigned char quote = 0;
  if (*p == '"' || *p == '\'') {
    quote = *p++;
    value_begin = p;
    while (*p && *p != quote) {
      if (!IsPrintable(*p)) return INVALID;
      ++p;
    }
    if (*p != quote) return INVALID;  // no closing quote
    value_end = p++;
  } else {
    value_begin = p;
    while (*p && !IsBlank(*p) && IsPrintable(*p)) ++p;
    value_end = p;
  }

  p = SkipBlanks(p);
  if (*p != 0 && *p != '#') return INVALID;

  key->assign(reinterpret_cast<const char*>(key_begin), static_cast<size_t>(key_end - key_begin));
  if (quote && preserve) {
    value->assign(static_cast<char>(quote), 1);
    value->append(reinterpret_cast<const char*>(value_begin), static_cast<size_t>(value_end - value_begin));
    value->append(static_cast<char>(quote), 1);
  } else {
    value->assign(reinterpret_cast<const char*>(value_begin), static_cast<size_t>(value_end - value_begin));
  }
  return OK;
}

int Config::read(const ustring& path) {
  store.clear();
  if (path.empty()) return -1;
  std::error_code ec;
  // A folder opens like a file on Linux and then reads as empty.
  if (std::filesystem::is_directory(path.c_str_utf8(), ec)) return -1;
  std::ifstream in(path.c_str_utf8(), std::ios::in | std::ios::binary);
  if (!in.is_open()) return -1;

  // Whole lines are parsed, however long: cutting a long line into pieces
  // would parse the tail of a value as a line of its own.
  std::string line;
  while (std::getline(in, line)) {
    // A bare key is ignored only on a last line without a line feed, so
    // the line end is kept for the parser to see.
    if (!in.eof()) line.push_back('\n');
    ustring key, value;
    switch (ParseLine(line.c_str(), &key, &value)) {
      case OK:
        store[key] = value;
        break;
      case EMPTY:
        break;
      case INVALID:
        store.clear();
        return -1;
    }
  }
  return 0;
}

const ustring& Config::operator[](const ustring& key) const {
  static const ustring kEmpty;
  const auto it = store.find(key);
  return it == store.end() ? kEmpty : it->second;
}

int64_t Config::GetInteger(const ustring& key) const {
  // Stream extraction, in the classic locale so that no grouping or other
  // digits of the user's locale change what a file means.
  std::istringstream in((*this)[key].str());
  in.imbue(std::locale::classic());
  int64_t value = 0;
  in >> value;  // no number: 0; out of range: the nearest limit
  return value;
}

bool Config::GetBoolean(const ustring& key) const { return (*this)[key] == ustring("true"); }
