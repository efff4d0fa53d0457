/*
 * Writes text between quote marks, one decoded character at a time. The escaping is done in
 * appendQuoted(); quote() hands it a fresh string, quoteChar() goes through quote() with single
 * quotes, and quoteList() uses it for just those words that cannot stand unescaped in backquotes.
 * The order of its tests decides the form: quote mark and backslash first, then ASCII controls,
 * then printable characters, then the rest by number.
 */
#include "quote.h"

#include <utf8proc.h>

#include <cstdio>

#include "utf8.h"

namespace text {
namespace {

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  // The longest use is \U with 8 digits: 10 characters plus the null byte.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

// True when Unicode calls `cp` printable: a letter, mark, number, punctuation
// or symbol (categories L, M, N, P, S), or the ASCII space.
bool isPrintable(char32_t cp) {
  // Space needs its own test because its category is a separator, and separators are left out
  // below; the no-break space is therefore escaped.
  if (cp == U' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO: return true;
    default: return false;
  }
}

bool canBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (!d.valid || d.cp == U'`' || d.cp == 0xFEFF) return false;
    if (isControl(d.cp) && d.cp != U'\t') return false;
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
      // Uses the byte from the input, since d.cp is U+FFFD for every invalid byte and would lose
      // its value.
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
