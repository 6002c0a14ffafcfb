// Config: reads the small key=value text files of the system (the engine's
// settings file, the logger's level file) into an ordered map.
//
// Syntax, one entry per line, strict (one bad line fails the whole read):
//   - blanks are the byte 0x20 and the control bytes 0x09-0x0D;
//   - a key is a run (possibly empty) of ASCII letters, digits, '-', '.', '_';
//   - a line whose key is followed by the end of the line or '#' is ignored
//     (blank lines, comment lines, a bare key as the last line without a
//     line feed);
//   - otherwise blanks, '=', blanks, then the value:
//       * quoted with '"' or '\'': the bytes up to the same quote, each
//         printable (above 0x1F, not 0x7F); no escapes; "" is empty;
//       * unquoted: the bytes up to the first blank, control byte, 0x7F or
//         line end ('#' inside belongs to the value); it may not be empty;
//   - then blanks, and the line ends or continues with a '#' comment.
// Bytes are taken as UTF-8. Lines may be of any length.
//
// Threading: no lock; one Config is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>

#include "lib/ustring/ustring.h"

class Config {
 public:
  // The result of parsing one line.
  enum LineResult { OK = 0, EMPTY = 1, INVALID = 2 };

  Config() = default;
  explicit Config(bool preserve_quotes) : preserve(preserve_quotes) {}

  // Empties `store`, then reads `path` into it. Returns 0 when the whole
  // file was read; -1 when the path is empty, the file cannot be opened or
  // a line is invalid, and the map is then empty: a file that is malformed
  // anywhere yields none of its entries.
  [[nodiscard]] int read(const ustring& path);

  // The value stored for `key`; "" when the key is absent.
  [[nodiscard]] const ustring& operator[](const ustring& key) const;

  // The value of `key` read as a decimal integer the way a text stream
  // reads one: leading blanks skipped, an optional sign, the digits up to
  // the first other byte (the rest is ignored). 0 when the key is absent or
  // its value does not begin with a number; a number beyond the range of
  // int64_t gives the nearest end of the range.
  [[nodiscard]] int64_t GetInteger(const ustring& key) const;

  // True exactly when the value of `key` is "true" (case-sensitive).
  [[nodiscard]] bool GetBoolean(const ustring& key) const;

  // Parses one line (without or with its line end). On OK sets `*key` and
  // `*value`; otherwise leaves them unchanged.
  [[nodiscard]] LineResult ParseLine(const char* line, ustring* key, ustring* value) const;

  // The keys and values read so far, in the byte order of ustring.
  std::map<ustring, ustring> store;
  // When true, a quoted value keeps its quotes.
  bool preserve = false;
};
