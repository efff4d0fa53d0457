/*
 * Walks the input one decoded character at a time and appends either an escape or the original
 * bytes, so the result is well-formed UTF-8 even where the input is not.
 */
#include "json.h"

#include <cstdio>

#include "utf8.h"

namespace text {

std::string jsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  appendJsonString(out, s);
  return out;
}

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (!d.valid) {
      out += "\\ufffd";
      i += 1;
      continue;
    }
    switch (d.cp) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      // Escaping these three keeps a text such as "</script>" from ending a script element when
      // the JSON is placed inside HTML.
      case U'<': out += "\\u003c"; break;
      case U'>': out += "\\u003e"; break;
      case U'&': out += "\\u0026"; break;
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default:
        if (d.cp < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(d.cp));
          out += buf;
        } else {
          out.append(s.substr(i, d.len));
        }
    }
    i += d.len;
  }
  out += '"';
}

}  // namespace text
