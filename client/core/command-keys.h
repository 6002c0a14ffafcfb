// The keys of the engine's commands, checked before a command runs: for
// each action, the type of every key it reads and the range of its
// numbers, so that a value of the wrong type or out of range is refused
// whole instead of being cast into something the handler takes for another
// meaning (a task id 0 means "every task" to "remove_session", the
// registry and the long poll; a sync direction outside the three known).
//
// Integers travel as unsigned 64-bit values (a negative number arrives as
// its two's complement); a boolean is an integer 0 or 1 (what engine-ctl
// and the GUI send for true and false); a text is a text value. Keys a
// command does not read are not looked at; whether a key must be present
// stays the handler's rule, with its own reply. Only the command thread
// calls it; no state.
#pragma once

#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

// Checks the keys of `request` for the command `action` (an action not in
// the table has no keys to check). Returns "" when every key present has
// its type and range, else the reply's error text, which names the first
// bad key and what it must be.
ustring CheckCommandKeys(const ustring& action, const PObject& request);
