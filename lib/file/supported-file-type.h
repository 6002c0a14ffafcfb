// The system's enumeration of file kinds, shared by the file classes, the
// engine's event database and the protocol client's node records. No other
// value occurs.
#pragma once

enum SupportedFileType {
  SFT_UNKNOWN = -1,
  SFT_REGULAR_FILE = 0,
  SFT_DIRECTORY = 1,
  SFT_SYMBOLIC_LINK = 2,
};

// The kind's name on the wire and in logs: "file", "dir", "symlink" or
// "unknown".
inline const char* SupportedFileTypeName(SupportedFileType type) {
  switch (type) {
    case SFT_REGULAR_FILE: return "file";
    case SFT_DIRECTORY: return "dir";
    case SFT_SYMBOLIC_LINK: return "symlink";
    default: return "unknown";
  }
}
