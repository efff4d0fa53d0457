#include "grapheme.h"

#include <utf8proc.h>

#include "utf8.h"

namespace text {

size_t nextCluster(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  Decoded first = decode(s, pos);
  size_t i = pos + first.len;
  if (!first.valid) return i;
  utf8proc_int32_t state = 0;
  utf8proc_int32_t prev = static_cast<utf8proc_int32_t>(first.cp);
  while (i < s.size()) {
    Decoded d = decode(s, i);
    if (!d.valid) break;
    utf8proc_int32_t cp = static_cast<utf8proc_int32_t>(d.cp);
    if (utf8proc_grapheme_break_stateful(prev, cp, &state)) break;
    prev = cp;
    i += d.len;
  }
  return i;
}

namespace {

// Step back over one code point (or one invalid byte).
size_t prevCodePoint(std::string_view s, size_t pos) {
  size_t start = pos - 1;
  // A code point is at most 4 bytes; find a lead byte that decodes to end at pos.
  for (size_t back = 1; back <= 4 && back <= pos; ++back) {
    size_t cand = pos - back;
    unsigned char c = static_cast<unsigned char>(s[cand]);
    if ((c & 0xC0) != 0x80) {
      Decoded d = decode(s, cand);
      if (d.valid && cand + d.len == pos) start = cand;
      break;
    }
  }
  return start;
}

// True when the code point before `pos` is a prepended concatenation mark,
// which joins the character after it into its cluster.
bool followsPrepend(std::string_view s, size_t pos) {
  if (pos == 0) return false;
  Decoded d = decode(s, prevCodePoint(s, pos));
  return d.valid && utf8proc_get_property(static_cast<utf8proc_int32_t>(d.cp))->boundclass ==
                        UTF8PROC_BOUNDCLASS_PREPEND;
}

}  // namespace

size_t prevCluster(std::string_view s, size_t pos) {
  if (pos == 0) return 0;
  // Back up to a point that surely starts a cluster: a printable ASCII
  // character not preceded by CR, or the start. Then segment forward to pos.
  size_t anchor = pos;
  for (int steps = 0; anchor > 0; ++steps) {
    anchor = prevCodePoint(s, anchor);
    unsigned char c = static_cast<unsigned char>(s[anchor]);
    bool asciiStart = c >= 0x20 && c < 0x7F && !followsPrepend(s, anchor);
    if (asciiStart || steps > 64) break;
  }
  size_t last = anchor;
  for (size_t i = anchor; i < pos;) {
    last = i;
    i = nextCluster(s, i);
    if (i > pos) return last;  // pos was not a boundary; stay safe
  }
  return last;
}

int codePointWidth(char32_t cp) {
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
  return w < 0 ? 0 : w;
}

int displayWidth(std::string_view s) {
  int width = 0;
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    width += d.valid ? codePointWidth(d.cp) : 1;
    i += d.len;
  }
  return width;
}

bool isPrintable(char32_t cp) {
  if (cp == U' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace text
