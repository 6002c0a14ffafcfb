// Text and byte helpers of the base library: Base64, conversions between
// UTF-8, the system's native code set and UTF-16, the scrambler with which
// the GUI and the updater keep passwords in their settings, an MD5 digest
// in hexadecimal, and the account-name and host-name helpers.
//
// Base64 here is the standard alphabet with "=" padding and no line breaks,
// written into a fixed buffer of kBase64BufferBytes; the decoder is strict
// (no blanks, no missing padding, no stray characters).
//
// Stored-password format: Base64 of the password's bytes enciphered with
// Blowfish in 64-bit cipher-feedback mode, IV of eight zero bytes, under the
// process-wide scrambler key (default 7E09C3A1, see SetSyncPassKey); the
// ciphertext has the password's length. Values already stored by the
// programs stay readable as long as every program uses the same key.
//
// Thread-safe: the functions keep no state except the scrambler key, which
// is set at start-up before other threads run. Log lines use "utility_debug".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/ustring/ustring.h"

// Size of the encoder's output buffer, terminating NUL included.
constexpr size_t kBase64BufferBytes = 3072;
// Longest input whose whole encoding and its NUL fit that buffer.
constexpr size_t kBase64MaxInputBytes = 2301;
// Buffer of the code-set conversions, in units of the target form,
// terminator included.
constexpr size_t kConversionBufferUnits = 8192;

// A new zero-filled buffer of kBase64BufferBytes holding the Base64 text of
// `bytes`. Null for a null input, and for an input longer than
// kBase64MaxInputBytes (its encoding would not fit; it is refused rather
// than cut).
std::unique_ptr<char[]> SzBase64EncBuffer(const unsigned char* bytes, size_t length);
// The same, but encoding also stops before a group of three input bytes
// whose first byte is zero (for NUL-terminated input).
std::unique_ptr<char[]> SzBase64EncOneLine(const unsigned char* bytes, size_t length);

// Strict decoding. `*out_length` holds the capacity of `out` on entry and
// the number of bytes written on return (also on failure). False for a null
// argument, a character outside the alphabet, a group cut short, padding
// anywhere but at the end, or an output buffer that fills before the end.
bool EncBase64Dec(const char* text, size_t text_length, unsigned char* out, size_t* out_length);

// Scrambler key: 4 to 56 bytes, given as hexadecimal text (8 to 112
// digits). Returns false and keeps the current key for anything else.
// Programs call it at start-up from their setting; the default is
// kDefaultSyncPassKeyHex.
constexpr const char* kDefaultSyncPassKeyHex = "7E09C3A1";
bool SetSyncPassKey(const std::string& key_hex);

// `*out` receives the stored form of `password` (empty for an empty
// password). False, with `*out` empty, when the password is longer than
// kBase64MaxInputBytes or the cipher fails.
[[nodiscard]] bool SyncPassEnc(const std::string& password, std::string* out);
// `*out` receives the password (up to its first zero byte), or stays empty
// when `stored` is not valid Base64.
void SyncPassDec(const std::string& stored, std::string* out);

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits.
std::string HashMD5(const std::string& bytes);

// UTF-8 bytes to a ustring through UTF-16 (strict: invalid UTF-8 fails).
// 0, or -1 with `*out` unchanged when the input is invalid or does not fit
// kConversionBufferUnits. Empty input gives an empty `*out` and 0.
[[nodiscard]] int UTF8ToNativeStr(const std::string& utf8, ustring* out);
// The UTF-16 form of `text` to UTF-8 bytes; 0 or -1 as above.
[[nodiscard]] int NativeStrToUTF8(const ustring& text, std::string* out);
// The same for the system's native code set (the locale's character set,
// the Linux form of the ANSI code page); characters it cannot hold fail.
[[nodiscard]] int CodePageToNativeStr(const std::string& native, ustring* out);
[[nodiscard]] int NativeStrToCodePage(const ustring& text, std::string* out);

// Splits an account name in place at its last "/", else at its last "\":
// `*domain` gets what stands before, `*user_name` what stands after. Without
// either, `*domain` becomes empty and `*user_name` stays.
void ParseUsrName(std::string* user_name, std::string* domain);

// The computer's name as UTF-8. 0, or -1 with `*host` untouched.
[[nodiscard]] int GetSysHostName(std::string* host);

// Files have no hidden attribute on this platform (a leading "." hides a
// name, and renaming the user's file is not ours to do): true when the path
// exists, so callers that check the result see the usual success.
bool SetFileHidden(const ustring& path);
