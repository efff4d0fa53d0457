#include "grapheme.h"

#include <utf8proc.h>

#include <algorithm>

#include "utf8.h"

namespace text {

namespace {

int boundClass(char32_t cp) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->boundclass;
}

// A code point with its properties, looked up once for both the cluster rules
// and the width; no properties for an invalid byte.
struct Point {
  Decoded d;
  const utf8proc_property_t* prop;
};

Point pointAt(std::string_view s, size_t pos) {
  Decoded d = decode(s, pos);
  return {d, d.valid ? utf8proc_get_property(static_cast<utf8proc_int32_t>(d.cp)) : nullptr};
}

// As codePointWidth, and 1 for an invalid byte, as displayWidth counts it.
int columns(const Point& p) { return p.prop ? p.prop->charwidth : 1; }

}  // namespace

ClusterSpan clusterAfter(std::string_view s, size_t pos) {
  if (pos >= s.size()) return {s.size(), s.size(), 0};
  Point first = pointAt(s, pos);
  size_t end = pos + first.d.len;
  int width = columns(first);
  if (!first.d.valid || end >= s.size()) return {pos, end, width};
  Point p = pointAt(s, end);
  utf8proc_int32_t state = 0;
  utf8proc_int32_t prev = static_cast<utf8proc_int32_t>(first.d.cp);
  while (p.d.valid) {
    utf8proc_int32_t cp = static_cast<utf8proc_int32_t>(p.d.cp);
    if (utf8proc_grapheme_break_stateful(prev, cp, &state)) break;
    prev = cp;
    width += columns(p);
    end += p.d.len;
    if (end >= s.size()) break;
    p = pointAt(s, end);
  }
  return {pos, end, width};
}

size_t nextCluster(std::string_view s, size_t pos) { return clusterAfter(s, pos).to; }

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

// True when a cluster starts at `pos` whatever precedes the code point that
// starts at `before` and ends at `pos`: the pair rules break there, and none
// of the rules that look further back (regional indicator pairs, emoji
// sequences joined by ZWJ, conjuncts linked by a virama, which is an Extend
// character) can apply.
bool surelyBreaksAt(std::string_view s, size_t before, size_t pos) {
  Decoded a = decode(s, before);
  Decoded b = decode(s, pos);
  if (!a.valid || !b.valid) return true;  // an invalid byte is a cluster of its own
  int ca = boundClass(a.cp);
  int cb = boundClass(b.cp);
  if (ca == UTF8PROC_BOUNDCLASS_EXTEND || ca == UTF8PROC_BOUNDCLASS_ZWJ) return false;
  if (ca == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR && cb == ca) return false;
  return utf8proc_grapheme_break(static_cast<utf8proc_int32_t>(a.cp),
                                 static_cast<utf8proc_int32_t>(b.cp));
}

// The last position at or before the code point start `pos` where a cluster
// surely starts. Looks back only over the cluster (or run of regional
// indicators) that holds `pos`.
size_t anchorAtOrBefore(std::string_view s, size_t pos) {
  while (pos > 0 && pos < s.size()) {
    size_t before = prevCodePoint(s, pos);
    if (surelyBreaksAt(s, before, pos)) break;
    pos = before;
  }
  return pos;
}

// The start of the cluster that holds the code point starting at `pos`,
// segmenting forward from `anchor`, a boundary at or before it.
size_t startFrom(std::string_view s, size_t anchor, size_t pos) {
  for (size_t i = anchor;;) {
    size_t next = nextCluster(s, i);
    if (next > pos || next == i) return i;
    i = next;
  }
}

}  // namespace

ClusterSpan clusterBefore(std::string_view s, size_t pos) {
  if (pos == 0) return {0, 0, 0};
  pos = std::min(pos, s.size());
  size_t last = prevCodePoint(s, pos);
  size_t from = startFrom(s, anchorAtOrBefore(s, last), last);
  return {from, pos, displayWidth(s.substr(from, pos - from))};
}

size_t prevCluster(std::string_view s, size_t pos) { return clusterBefore(s, pos).from; }

size_t clusterStart(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  return startFrom(s, anchorAtOrBefore(s, pos), pos);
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

}  // namespace text
