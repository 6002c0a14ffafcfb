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
