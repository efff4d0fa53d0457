#include "text_field.h"

#include <algorithm>
#include <cstring>

#include "text/grapheme.h"
#include "text/utf8.h"
#include "wipe.h"

namespace tui {

TextField::TextField(std::string label, int width, char32_t mask)
    : label_(std::move(label)),
      labelWidth_(text::displayWidth(label_)),
      width_(width),
      mask_(mask),
      maskColumns_(mask ? std::max(1, text::codePointWidth(mask)) : 0) {
  if (mask_) text::appendUtf8(maskText_, mask_);
}

namespace {

bool printableAscii(char c) { return c >= 0x20 && c < 0x7F; }

// A printable ASCII character with ASCII on the other side is a cluster of
// its own: the common case, decided without the cluster tables.
bool asciiAt(std::string_view s, size_t pos) {
  return printableAscii(s[pos]) &&
         (pos + 1 == s.size() || static_cast<unsigned char>(s[pos + 1]) < 0x80);
}

bool asciiBefore(std::string_view s, size_t pos) {
  return printableAscii(s[pos - 1]) && (pos == 1 || static_cast<unsigned char>(s[pos - 2]) < 0x80);
}

// White space separates words: space, tab, line feed, form feed, carriage
// return. A cluster counts by its first byte.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

long long TextField::shownWidth() const { return mask_ ? points_ * maskColumns_ : columns_; }

const std::string& TextField::text() const {
  if (flatEdits_ != edits_) {
    wipe(flat_);
    flat_.assign(before());
    flat_.append(after());
    flatEdits_ = edits_;
  }
  return flat_;
}

// --- the gap buffer ------------------------------------------------------

void TextField::moveGap(size_t pos) const {
  char* b = buf_.data();
  if (pos < gap_) {
    size_t n = gap_ - pos;
    std::memmove(b + gapEnd_ - n, b + pos, n);
    gap_ -= n;
    gapEnd_ -= n;
  } else if (pos > gap_) {
    size_t n = pos - gap_;
    std::memmove(b + gap_, b + gapEnd_, n);
    gap_ += n;
    gapEnd_ += n;
  }
}

// Doubling the buffer when the gap is too small keeps inserts amortised
// linear in what is inserted.
void TextField::reserveGap(size_t bytes) {
  if (gapEnd_ - gap_ >= bytes) return;
  size_t tail = buf_.size() - gapEnd_;
  size_t capacity = std::max(buf_.size() * 2, size() + bytes) + 64;
  std::string grown(capacity, '\0');
  std::memcpy(grown.data(), buf_.data(), gap_);
  std::memcpy(grown.data() + capacity - tail, buf_.data() + gapEnd_, tail);
  wipe(buf_);  // the old buffer held the text too
  buf_ = std::move(grown);
  gapEnd_ = capacity - tail;
}

// The text between two positions as one piece; when the gap lies inside the
// range it moves to the range's start, which costs the range's length.
std::string_view TextField::range(size_t from, size_t to) const {
  if (to <= gap_) return {buf_.data() + from, to - from};
  if (from < gap_) moveGap(from);
  return {buf_.data() + from + (gapEnd_ - gap_), to - from};
}

// Segmenting forward reads only from `pos` on: the piece after the gap serves
// as it is, and the piece before it as long as no read (at most one code
// point past the result) came near the gap.
size_t TextField::nextAt(size_t pos) const {
  if (pos >= gap_) return gap_ + text::nextCluster(after(), pos - gap_);
  size_t next = text::nextCluster(before(), pos);
  if (next + 4 <= gap_ || gap_ == size()) return next;
  moveGap(pos);  // the cluster reaches the gap: a move of about its length
  return pos + text::nextCluster(after(), 0);
}

// The text before `pos` as one piece, the gap moved up to `pos` if it lies
// before. Clusters before a boundary depend only on the text before it, so
// the piece segments backward from any boundary up to `pos` as the whole would.
std::string_view TextField::textBefore(size_t pos) const {
  if (pos > gap_) moveGap(pos);
  return before();
}

// The text from the view start to the end as one piece. Segmenting forward
// reads nothing before its start, so the piece after the gap serves; a gap
// inside the text after the view start moves to it, a move of no more than
// the bytes between the view start and the last edit.
std::string_view TextField::textFromView() const {
  if (view_ < gap_ && gap_ < size()) moveGap(view_);
  if (view_ >= gap_) return after().substr(view_ - gap_);
  return before().substr(view_);
}

size_t TextField::prevAt(size_t pos) const { return text::prevCluster(textBefore(pos), pos); }

// The start of the cluster holding `pos` also depends on the text up to the
// end of that cluster: the gap moves past it, a little at a time, until the
// piece before the gap holds every byte the segmentation read.
size_t TextField::startAt(size_t pos) const {
  size_t end = size();
  if (pos >= end) return end;
  if (printableAscii(at(pos)) && (pos == 0 || static_cast<unsigned char>(at(pos - 1)) < 0x80))
    return pos;
  if (gap_ <= pos) moveGap(std::min(end, pos + 16));
  for (;;) {
    size_t start = text::clusterStart(before(), pos);
    if (gap_ == end) return start;
    size_t next = text::nextCluster(before(), start);
    if (next + 4 <= gap_) return start;
    moveGap(std::min(end, next + 16));
  }
}

// Columns of a piece as shown; most clusters are a single printable ASCII byte.
int TextField::columnsOf(std::string_view part) const {
  if (mask_) {
    if (part.size() == 1) return maskColumns_;
    return static_cast<int>(text::codePointCount(part)) * maskColumns_;
  }
  if (part.size() == 1 && printableAscii(part[0])) return 1;
  return text::displayWidth(part);
}

int TextField::shownWidth(size_t from, size_t to) const { return columnsOf(range(from, to)); }

// --- edits ---------------------------------------------------------------

void TextField::setText(std::string text) {
  columns_ = text::displayWidth(text);
  points_ = static_cast<long long>(text::codePointCount(text));
  buf_ = std::move(text);
  gap_ = gapEnd_ = buf_.size();
  cursor_ = buf_.size();
  view_ = 0;
  ++edits_;
}

bool TextField::insert(std::string_view utf8) {
  if (utf8.empty()) return false;
  size_t at = cursor_;
  moveGap(at);
  if (gapEnd_ - gap_ < utf8.size()) reserveGap(utf8.size());
  std::memcpy(buf_.data() + gap_, utf8.data(), utf8.size());
  gap_ += utf8.size();
  ++edits_;
  columns_ += text::displayWidth(utf8);
  points_ += static_cast<long long>(text::codePointCount(utf8));
  if (view_ > at) view_ += utf8.size();
  // What was typed may join the clusters around it (a combining mark, a
  // second regional indicator), so both positions go back onto boundaries.
  view_ = startAt(view_);
  cursor_ = boundaryAtOrAfter(at + utf8.size());
  moveGap(cursor_);  // where the next key most likely types
  return true;
}

bool TextField::backspace() {
  if (cursor_ == 0) return false;
  size_t from = prevAt(cursor_);
  erase(from, cursor_);
  cursor_ = startAt(from);
  if (view_ >= cursor_) view_ = 0;
  return true;
}

bool TextField::deleteForward() {
  if (cursor_ >= size()) return false;
  erase(cursor_, nextAt(cursor_));
  cursor_ = startAt(cursor_);
  return true;
}

bool TextField::deleteToEnd() {
  if (cursor_ >= size()) return false;
  erase(cursor_, size());
  return true;
}

bool TextField::deleteAll() {
  if (size() == 0) return false;
  gap_ = 0;
  gapEnd_ = buf_.size();
  ++edits_;
  cursor_ = view_ = 0;
  columns_ = points_ = 0;
  return true;
}

bool TextField::deleteWordBefore() {
  std::optional<size_t> start = wordStartBefore(cursor_);
  if (!start) return false;
  erase(*start, cursor_);
  cursor_ = startAt(*start);
  return true;
}

void TextField::erase(size_t from, size_t to) {
  std::string_view gone = range(from, to);
  columns_ -= text::displayWidth(gone);
  points_ -= static_cast<long long>(text::codePointCount(gone));
  moveGap(from);
  gapEnd_ += to - from;
  ++edits_;
  if (view_ >= to) {
    view_ -= to - from;
  } else if (view_ > from) {
    view_ = from;
  }
  view_ = startAt(view_);
}

size_t TextField::boundaryAtOrAfter(size_t pos) const {
  size_t start = startAt(pos);
  return start == pos ? pos : nextAt(start);
}

// --- cursor moves --------------------------------------------------------

bool TextField::setCursor(size_t pos) {
  if (pos == cursor_) return false;
  cursor_ = pos;
  return true;
}

bool TextField::moveLeft() { return setCursor(prevAt(cursor_)); }

bool TextField::moveRight() { return setCursor(nextAt(cursor_)); }

bool TextField::moveWordLeft() { return setCursor(wordStartBefore(cursor_).value_or(cursor_)); }

bool TextField::moveWordRight() { return setCursor(wordEndAfter(cursor_).value_or(cursor_)); }

bool TextField::moveHome() { return setCursor(0); }

bool TextField::moveEnd() { return setCursor(size()); }

bool TextField::isSpaceAt(size_t pos) const { return isSpace(at(pos)); }

std::optional<size_t> TextField::wordStartBefore(size_t pos) const {
  std::string_view s = textBefore(pos);
  size_t p = pos;
  while (p > 0) {
    size_t before = text::prevCluster(s, p);
    if (!isSpace(s[before])) break;
    p = before;
  }
  if (p == 0) return std::nullopt;  // only white space before pos
  while (p > 0) {
    size_t before = text::prevCluster(s, p);
    if (isSpace(s[before])) break;
    p = before;
  }
  return p;
}

std::optional<size_t> TextField::wordEndAfter(size_t pos) const {
  size_t end = size();
  size_t p = pos;
  while (p < end && isSpaceAt(p)) p = nextAt(p);
  if (p == end) return std::nullopt;  // only white space after pos
  while (p < end && !isSpaceAt(p)) p = nextAt(p);
  while (p < end && isSpaceAt(p)) p = nextAt(p);
  return p;
}

// --- view and drawing ----------------------------------------------------

void TextField::followCursor(int cells) {
  if (followed_ == Followed{edits_, cursor_, view_, cells}) return;  // nothing moved since
  // The text fits only if the cursor after it does too: a cursor at the end
  // of a text as wide as the cells would stand right of the last one.
  if (cells > 0 && shownWidth() <= cells && shownWidth(0, cursor_) < cells) {
    view_ = 0;
  } else if (cursor_ < view_) {
    view_ = cursor_;
  } else if (cells > 0) {
    view_ = startShowingCursor(cells);
  }
  followed_ = {edits_, cursor_, view_, cells};
}

// The first boundary from the view start that leaves the cursor within
// cells - 1 columns. With the cursor a few cells' worth of bytes past the view
// start (typing along the end of the shown text), the text between them is
// measured in one pass and clusters leave it on the left until the cursor
// fits, mostly one. From further away the walk goes back from the cursor, so
// that only the shown part of the text is looked at.
size_t TextField::startShowingCursor(int cells) const {
  long long room = cells - 1;
  if (cursor_ - view_ <= 8 * static_cast<size_t>(cells) + 16) {
    std::string_view s = range(view_, cursor_);
    long long used = columnsOf(s);
    size_t start = 0;
    while (used > room && start < s.size()) {
      text::ClusterSpan cluster = text::clusterAfter(s, start);
      used -= mask_ ? columnsOf(s.substr(start, cluster.to - start)) : cluster.width;
      start = cluster.to;
    }
    return view_ + start;
  }
  std::string_view s = textBefore(cursor_);
  long long used = 0;
  size_t start = cursor_;
  while (start > view_) {
    size_t before;
    if (asciiBefore(s, start)) {
      before = start - 1;
      used += mask_ ? maskColumns_ : 1;
    } else {
      text::ClusterSpan cluster = text::clusterBefore(s, start);
      before = cluster.from;
      used += mask_ ? columnsOf({s.data() + before, start - before}) : cluster.width;
    }
    if (used > room) break;
    start = before;
  }
  return start;
}

int TextField::cursorColumn() const { return cursor_ > view_ ? shownWidth(view_, cursor_) : 0; }

bool TextField::placeCursorAt(int column) {
  std::string_view s = textFromView();
  int x = 0;
  for (size_t i = 0; i < s.size();) {
    size_t next = text::nextCluster(s, i);
    x += columnsOf({s.data() + i, next - i});
    if (column < x) return setCursor(view_ + i);
    i = next;
  }
  return setCursor(size());
}

void TextField::draw(Screen& screen, int x, int y, int cells, int fg, int bg) const {
  int end = x + cells;
  std::string_view shown = textFromView();
  x = mask_ ? drawMasked(shown, screen, x, y, end, fg, bg)
            : drawText(shown, screen, x, y, end, fg, bg);
  screen.putRun(x, y, end - x, " ", fg, bg);
}

// Returns the column after the last cluster drawn; a wide character that does
// not fit before `end` is left out, and so is all that follows it.
int TextField::drawText(std::string_view s, Screen& screen, int x, int y, int end, int fg,
                        int bg) const {
  for (size_t i = 0; i < s.size() && x < end;) {
    bool ascii = asciiAt(s, i);
    text::ClusterSpan span = ascii ? text::ClusterSpan{i, i + 1, 1} : text::clusterAfter(s, i);
    size_t next = span.to;
    std::string_view cluster(s.data() + i, next - i);
    int columns = span.width;
    if (x + columns > end) break;
    if (columns > 0) screen.put(x, y, cluster, columns, fg, bg);
    x += columns;
    i = next;
  }
  return x;
}

int TextField::drawMasked(std::string_view s, Screen& screen, int x, int y, int end, int fg,
                          int bg) const {
  for (size_t i = 0; i < s.size() && x < end;) {
    size_t next = text::nextCluster(s, i);
    size_t points = next == i + 1 ? 1 : text::codePointCount({s.data() + i, next - i});
    for (; points > 0; --points) {
      if (x + maskColumns_ > end) return x;
      screen.put(x, y, maskText_, maskColumns_, fg, bg);
      x += maskColumns_;
    }
    i = next;
  }
  return x;
}

}  // namespace tui

namespace tui {

void TextField::wipeText() {
  wipe(buf_);
  wipe(flat_);
  gap_ = gapEnd_ = 0;
  cursor_ = view_ = 0;
  columns_ = points_ = 0;
  ++edits_;
}

}  // namespace tui
