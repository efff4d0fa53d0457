#include "text_field.h"

#include <algorithm>

#include "text/grapheme.h"
#include "text/utf8.h"

namespace tui {

TextField::TextField(std::string label, int width, char32_t mask)
    : label_(std::move(label)),
      labelWidth_(text::displayWidth(label_)),
      width_(width),
      mask_(mask),
      maskColumns_(mask ? std::max(1, text::codePointWidth(mask)) : 0) {
  if (mask_) text::appendUtf8(maskText_, mask_);
}

long long TextField::shownWidth() const { return mask_ ? points_ * maskColumns_ : columns_; }

namespace {

bool printableAscii(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

// A printable ASCII character with ASCII on the other side is a cluster of
// its own: the common case, decided without the cluster tables.
bool TextField::asciiAt(size_t pos) const {
  return printableAscii(text_[pos]) &&
         (pos + 1 == text_.size() || static_cast<unsigned char>(text_[pos + 1]) < 0x80);
}

bool TextField::asciiBefore(size_t pos) const {
  return printableAscii(text_[pos - 1]) &&
         (pos == 1 || static_cast<unsigned char>(text_[pos - 2]) < 0x80);
}

// Columns of one cluster as shown; most are a single printable ASCII byte.
int TextField::clusterColumns(size_t from, size_t to) const {
  if (mask_) {
    if (to == from + 1) return maskColumns_;
  } else if (to == from + 1 && printableAscii(text_[from])) {
    return 1;
  }
  return shownWidth(from, to);
}

int TextField::shownWidth(size_t from, size_t to) const {
  std::string_view part(text_.data() + from, to - from);
  if (mask_) return static_cast<int>(text::codePointCount(part)) * maskColumns_;
  return text::displayWidth(part);
}

// --- edits ---------------------------------------------------------------

void TextField::setText(std::string text) {
  text_ = std::move(text);
  cursor_ = text_.size();
  view_ = 0;
  columns_ = text::displayWidth(text_);
  points_ = static_cast<long long>(text::codePointCount(text_));
  ++edits_;
}

bool TextField::insert(std::string_view utf8) {
  if (utf8.empty()) return false;
  size_t at = cursor_;
  text_.insert(at, utf8);
  ++edits_;
  columns_ += text::displayWidth(utf8);
  points_ += static_cast<long long>(text::codePointCount(utf8));
  if (view_ > at) view_ += utf8.size();
  // What was typed may join the clusters around it (a combining mark, a
  // second regional indicator), so both positions go back onto boundaries.
  view_ = text::clusterStart(text_, view_);
  cursor_ = boundaryAtOrAfter(at + utf8.size());
  return true;
}

bool TextField::backspace() {
  if (cursor_ == 0) return false;
  size_t from = text::prevCluster(text_, cursor_);
  erase(from, cursor_);
  cursor_ = text::clusterStart(text_, from);
  if (view_ >= cursor_) view_ = 0;
  return true;
}

bool TextField::deleteForward() {
  if (cursor_ >= text_.size()) return false;
  erase(cursor_, text::nextCluster(text_, cursor_));
  cursor_ = text::clusterStart(text_, cursor_);
  return true;
}

bool TextField::deleteToEnd() {
  if (cursor_ >= text_.size()) return false;
  erase(cursor_, text_.size());
  return true;
}

bool TextField::deleteAll() {
  if (text_.empty()) return false;
  text_.clear();
  ++edits_;
  cursor_ = view_ = 0;
  columns_ = points_ = 0;
  return true;
}

bool TextField::deleteWordBefore() {
  std::optional<size_t> start = wordStartBefore(cursor_);
  if (!start) return false;
  erase(*start, cursor_);
  cursor_ = text::clusterStart(text_, *start);
  return true;
}

void TextField::erase(size_t from, size_t to) {
  std::string_view gone(text_.data() + from, to - from);
  columns_ -= text::displayWidth(gone);
  points_ -= static_cast<long long>(text::codePointCount(gone));
  text_.erase(from, to - from);
  ++edits_;
  if (view_ >= to) {
    view_ -= to - from;
  } else if (view_ > from) {
    view_ = from;
  }
  view_ = text::clusterStart(text_, view_);
}

size_t TextField::boundaryAtOrAfter(size_t pos) const {
  size_t start = text::clusterStart(text_, pos);
  return start == pos ? pos : text::nextCluster(text_, start);
}

// --- cursor moves --------------------------------------------------------

bool TextField::setCursor(size_t pos) {
  if (pos == cursor_) return false;
  cursor_ = pos;
  return true;
}

bool TextField::moveLeft() { return setCursor(text::prevCluster(text_, cursor_)); }

bool TextField::moveRight() { return setCursor(text::nextCluster(text_, cursor_)); }

bool TextField::moveWordLeft() { return setCursor(wordStartBefore(cursor_).value_or(cursor_)); }

bool TextField::moveWordRight() { return setCursor(wordEndAfter(cursor_).value_or(cursor_)); }

bool TextField::moveHome() { return setCursor(0); }

bool TextField::moveEnd() { return setCursor(text_.size()); }

// White space separates words: space, tab, line feed, form feed, carriage
// return. A cluster counts by its first byte.
bool TextField::isSpaceAt(size_t pos) const {
  char c = text_[pos];
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::optional<size_t> TextField::wordStartBefore(size_t pos) const {
  size_t p = pos;
  while (p > 0) {
    size_t before = text::prevCluster(text_, p);
    if (!isSpaceAt(before)) break;
    p = before;
  }
  if (p == 0) return std::nullopt;  // only white space before pos
  while (p > 0) {
    size_t before = text::prevCluster(text_, p);
    if (isSpaceAt(before)) break;
    p = before;
  }
  return p;
}

std::optional<size_t> TextField::wordEndAfter(size_t pos) const {
  size_t end = text_.size();
  size_t p = pos;
  while (p < end && isSpaceAt(p)) p = text::nextCluster(text_, p);
  if (p == end) return std::nullopt;  // only white space after pos
  while (p < end && !isSpaceAt(p)) p = text::nextCluster(text_, p);
  while (p < end && isSpaceAt(p)) p = text::nextCluster(text_, p);
  return p;
}

// --- view and drawing ----------------------------------------------------

void TextField::followCursor(int cells) {
  if (followed_ == Followed{edits_, cursor_, view_, cells}) return;  // nothing moved since
  if (cells > 0 && shownWidth() <= cells) {
    view_ = 0;
  } else if (cursor_ < view_) {
    view_ = cursor_;
  } else if (cells > 0) {
    view_ = startShowingCursor(cells);
  }
  followed_ = {edits_, cursor_, view_, cells};
}

size_t TextField::startShowingCursor(int cells) const {
  // The first boundary from the view start that leaves the cursor within
  // cells - 1 columns; found walking back from the cursor so that only the
  // shown part of the text is looked at.
  long long room = cells - 1;
  long long used = 0;
  size_t start = cursor_;
  while (start > view_) {
    size_t before = asciiBefore(start) ? start - 1 : text::prevCluster(text_, start);
    used += clusterColumns(before, start);
    if (used > room) break;
    start = before;
  }
  return start;
}

int TextField::cursorColumn() const { return cursor_ > view_ ? shownWidth(view_, cursor_) : 0; }

bool TextField::placeCursorAt(int column) {
  int x = 0;
  for (size_t i = view_; i < text_.size();) {
    size_t next = text::nextCluster(text_, i);
    x += clusterColumns(i, next);
    if (column < x) return setCursor(i);
    i = next;
  }
  return setCursor(text_.size());
}

void TextField::draw(Screen& screen, int x, int y, int cells, int fg, int bg) const {
  int end = x + cells;
  x = mask_ ? drawMasked(screen, x, y, end, fg, bg) : drawText(screen, x, y, end, fg, bg);
  for (; x < end; ++x) screen.put(x, y, " ", 1, fg, bg);
}

// Returns the column after the last cluster drawn; a wide character that does
// not fit before `end` is left out, and so is all that follows it.
int TextField::drawText(Screen& screen, int x, int y, int end, int fg, int bg) const {
  for (size_t i = view_; i < text_.size() && x < end;) {
    size_t next = asciiAt(i) ? i + 1 : text::nextCluster(text_, i);
    int columns = clusterColumns(i, next);
    if (x + columns > end) break;
    if (columns > 0) screen.put(x, y, std::string_view(text_).substr(i, next - i), columns, fg, bg);
    x += columns;
    i = next;
  }
  return x;
}

int TextField::drawMasked(Screen& screen, int x, int y, int end, int fg, int bg) const {
  for (size_t i = view_; i < text_.size() && x < end;) {
    size_t next = text::nextCluster(text_, i);
    size_t points = next == i + 1 ? 1 : text::codePointCount(std::string_view(text_).substr(i, next - i));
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
