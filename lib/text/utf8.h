// UTF-8 decoding and encoding. Invalid bytes are reported one at a time so
// callers can escape or replace each of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

struct Decoded {
  char32_t cp;       // the code point, or U+FFFD for an invalid byte
  size_t len;        // bytes consumed: 1 to 4 (1 for an invalid byte)
  bool valid;        // false when s[pos] does not start a well-formed sequence
  bool cut = false;  // invalid only because `s` ends before the sequence does
};

// Decodes the character at byte `pos` of `s` (pos < s.size()). Overlong forms,
// surrogates and values above U+10FFFF are invalid. A well-formed start that
// the end of `s` cuts short is invalid too, and marked `cut`: a reader of a
// stream may wait for the rest.
Decoded decode(std::string_view s, size_t pos);

// Appends the UTF-8 form of `cp` to `out`.
void appendUtf8(std::string& out, char32_t cp);

// True when `s` is entirely well-formed UTF-8.
bool isValidUtf8(std::string_view s);

// Number of code points, counting each invalid byte as one.
size_t codePointCount(std::string_view s);

// True for C0 controls, DEL and C1 controls: never part of typed text.
bool isControl(char32_t cp);

// The text of bytes a user typed: each byte that is not part of valid UTF-8
// becomes U+FFFD, control characters (C0, DEL, C1) are left out, and all else
// is kept as it is. Nothing is trimmed.
std::string typedText(std::string_view bytes);

}  // namespace text
