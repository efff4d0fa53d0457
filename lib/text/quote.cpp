#include "quote.h"

#include <cstdio>

#include "grapheme.h"
#include "utf8.h"

namespace text {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

bool canBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (!d.valid || d.cp == U'`' || d.cp == 0xFEFF) return false;
    bool control = d.cp < 0x20 || (d.cp >= 0x7F && d.cp < 0xA0);  // C0, DEL, C1
    if (control && d.cp != U'\t') return false;
    i += d.len;
  }
  return true;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s, QuoteStyle style) {
  out += style.quote;
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (!d.valid) {
      appendHex(out, "\\x", static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    char32_t cp = d.cp;
    if (cp == static_cast<char32_t>(style.quote) || cp == U'\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F) {
      switch (cp) {
        case U'\a': out += "\\a"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\v': out += "\\v"; break;
        default:
          if (cp == 0x7F && style.delAsUnicode) {
            appendHex(out, "\\u", 0x7F, 4);
          } else {
            appendHex(out, "\\x", static_cast<unsigned>(cp), 2);
          }
      }
    } else if (isPrintable(cp)) {
      out.append(s.substr(i, d.len));
    } else if (cp <= 0xFFFF) {
      appendHex(out, "\\u", static_cast<unsigned>(cp), 4);
    } else {
      appendHex(out, "\\U", static_cast<unsigned>(cp), 8);
    }
    i += d.len;
  }
  out += style.quote;
}

std::string quote(std::string_view s, QuoteStyle style) {
  std::string out;
  out.reserve(s.size() + 2);
  appendQuoted(out, s, style);
  return out;
}

std::string quoteChar(std::string_view character) {
  return quote(character, QuoteStyle{'\'', false});
}

std::string quoteList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    if (canBackquote(words[i])) {
      out.append("`").append(words[i]).append("`");
    } else {
      appendQuoted(out, words[i]);
    }
  }
  out += "]";
  return out;
}

}  // namespace text
