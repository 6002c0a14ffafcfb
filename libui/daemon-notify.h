// How the engine manager reads the engine's notifications (one PObject map
// per loopback message, keyed "notify", as the listener hands them on):
// a file notification into a FileNotifyEntry, and the engine's error codes
// and the registry's connection errors into error-handler codes
// (libui/error-handler.h). Plain functions over values, any thread; log
// lines go to "daemon_mgr_debug".
#pragma once

#include <cstdint>

#include "lib/protocol/object.h"
#include "libui/worker-info-mgr.h"

// The entry's type: side 0x20 for a server event, else 0x10, OR-ed with
// 0x01 for event_type 1 or 3, 0x04 for 4, 0x02 for any other value.
int32_t FileNotifyType(bool is_server, int32_t event_type);

// Reads "session_id", "path", "is_dir", "is_server" with "event_type",
// "report_time" and "opt" into `*entry` (a missing key reads as 0 or the
// empty text; the reason and code stay as they were). 1; 0 (logged) when
// the path is empty.
int ParseFileNotify(const PObject& notify, FileNotifyEntry* entry);

// The error-handler code of an engine error code (the notification's
// "error_type", which the engine sends as a 64-bit two's complement, read
// as 32 bits); 0 (logged at WARNING) for a code without one.
int ErrorHandlerCodeOfEngineError(int32_t engine_code);

// The error-handler code of a connection error the registry stores (-1 to
// -12); 0 (logged) for any other value.
int ErrorHandlerCodeOfConnectionError(int connection_error);
