/*
 * Walks a string once, copying plain bytes and rewriting control characters as printable escapes;
 * bytes from 0x80 up go through decode, which tells a real C1 character from a stray byte.
 */
#include "visible.h"

#include <cstdio>

#include "utf8.h"

namespace text {
namespace {

void appendEscape(std::string& out, const char* format, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

std::string visibleControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x20 || byte == 0x7f) {
      appendEscape(out, "\\x%02x", byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += s[i++];
      continue;
    }
    Decoded d = decode(s, i);
    if (d.valid && d.cp >= 0x80 && d.cp <= 0x9f) {
      appendEscape(out, "\\u%04x", static_cast<unsigned>(d.cp));
    } else if (!d.valid && byte <= 0x9f) {
      appendEscape(out, "\\x%02x", byte);
    } else {
      out.append(s.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

}  // namespace text
