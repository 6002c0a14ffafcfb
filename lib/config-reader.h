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

#include <map>

#include "lib/ustring/ustring.h"

class Config {
 public:
  // The result of parsing one line.
  enum LineResult { OK = 0, EMPTY = 1, INVALID = 2 };

  Config() = default;
  explicit Config(bool preserve_quotes) : preserve(preserve_quotes) {}

  // Reads `path` into `store`. Returns 0 when the whole file was read; -1
  // when the path is empty or the file cannot be opened (the map is left as
  // it was), or when a line is invalid (the whole map, earlier entries
  // included, is emptied). The map is not emptied before reading: keys of an
  // earlier read stay, and a key read again takes the new value.
  [[nodiscard]] int read(const ustring& path);

  // Parses one line (without or with its line end). On OK sets `*key` and
  // `*value`; otherwise leaves them unchanged.
  [[nodiscard]] LineResult ParseLine(const char* line, ustring* key, ustring* value) const;

  // The keys and values read so far, in the byte order of ustring.
  std::map<ustring, ustring> store;
  // When true, a quoted value keeps its quotes.
  bool preserve = false;
};
