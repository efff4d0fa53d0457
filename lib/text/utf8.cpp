/*
 * Decodes and encodes UTF-8, with decode() as the one judge of what is well formed. The functions
 * that walk a text advance by the length it returns, which is at least 1 even for a bad byte, so
 * their loops end and resume at the very next byte.
 */
#include "utf8.h"

namespace text {

// Each byte after the lead is a continuation byte (0x80 to 0xBF); the range
// of the second is narrower after E0, ED, F0 and F4, which rules out overlong
// forms, surrogates and values above U+10FFFF as soon as that byte is read.
Decoded decode(std::string_view s, size_t pos) {
  auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) return {c, 1, true};
  // C0 and C1 could only start overlong forms, and F5 and up only values above U+10FFFF, so they
  // get 0 like a stray continuation byte.
  size_t len = c >= 0xC2 && c <= 0xDF   ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
  const Decoded invalid{0xFFFD, 1, false};
  if (len == 0) return invalid;
  unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  // Keeps the payload bits of the lead byte: for E2 82 AC the mask is 0x0F, leaving 2, and the two
  // later bytes make it 0x82 and then 0x20AC.
  char32_t cp = c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    // Reached only if the bytes so far fit: a final E0 is cut, but E0 80 is plainly invalid.
    if (pos + i >= s.size()) return {0xFFFD, 1, false, true};
    auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < low || b > high) return invalid;
    cp = (cp << 6) | (b & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {cp, len, true};
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (!d.valid) return false;
    i += d.len;
  }
  return true;
}

size_t codePointCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += decode(s, i).len) ++n;
  return n;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string typedText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    Decoded d = decode(bytes, i);
    if (!d.valid) {
      // Here d.cp is U+FFFD, which takes 3 bytes for 1 read, so the result can outgrow the
      // reserved size.
      appendUtf8(out, d.cp);
    } else if (!isControl(d.cp)) {
      out.append(bytes.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

}  // namespace text
