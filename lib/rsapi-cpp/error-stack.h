// The system errors behind a failed read of the delta engine, oldest first,
// so that a caller can tell why a file could not be read (for instance a
// file that another program holds open).
// Used by one thread; it outlives FileReader::readFile() for the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ErrorStack {
 public:
  struct Error {
    std::string error_string;  // the system's message text
    uint32_t error_code = 0;   // the system error code
  };

  // Appends the calling thread's last system error and its text, unless the
  // newest record already holds the same code.
  void PushLastError();
  // Appends `code` with its text, under the same rule.
  void PushError(uint32_t code);

  // The newest and the oldest record; {"success", 0} when empty.
  const Error& GetLastError() const;
  const Error& GetFirstError() const;

  bool HasError(uint32_t code) const;
  bool empty() const { return errors_.empty(); }
  void Clear() { errors_.clear(); }

  // One line per record, oldest first: "[<code>] <text>\n"; "" when empty.
  std::string ToString() const;

 private:
  std::vector<Error> errors_;
};
