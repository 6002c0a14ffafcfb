// Conversion between PObject values and JSON text, for the command-line
// tools that speak to the programs' loopback ports.
//
// PObject to JSON: null, map, array and text map to their JSON forms; an
// integer is the unsigned 64-bit number it holds, exactly (a signed -23
// reads 18446744073709551593); a file region becomes {"binary": {"path",
// "offset", "length"}} (with "hash_algorithm", "send_hash", "recv_hash" for
// the digest form) and an in-memory buffer {"buffer": "<base64>"}.
//
// JSON to PObject: null, object, array and string map back; an integer
// from -2^63 to 2^64-1 becomes the 64-bit integer (a negative one in two's
// complement, as the engine stores signed values); true and false become 1
// and 0. A number with a fraction or exponent, or beyond that range, is
// refused: the value model has no such numbers, and rounding one would
// change what is sent.
//
// Threading: no state.
#pragma once

#include <string>

#include <json/value.h>

#include "lib/protocol/object.h"

// The JSON form of `value`.
Json::Value PObjectToJson(const PObject& value);

// One line of compact JSON for `value` (UTF-8 kept as is), without a line end.
std::string PObjectToJsonLine(const PObject& value);
// The same for a JSON value of the caller's (signed numbers stay signed).
std::string JsonLine(const Json::Value& json);

// Converts `json` into `*out` (replaced). 0, or -1 with `*error` saying
// which number cannot be carried; `*out` is then null.
[[nodiscard]] int JsonToPObject(const Json::Value& json, PObject* out, std::string* error);

// Parses JSON text and converts it. 0, or -1 with `*error` set (a syntax
// error or a number JsonToPObject refuses); `*out` is then null.
[[nodiscard]] int ParseJsonToPObject(const std::string& text, PObject* out, std::string* error);
