#include "text_field.h"

#include <algorithm>

#include "sys/wipe.h"
#include "text/grapheme.h"
#include "text/utf8.h"

namespace tui {

namespace {

// White space separates words: space, tab, line feed, form feed, carriage
// return. A cluster counts by its first byte.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

TextField::TextField(std::string label, int width, char32_t mask)
    : label_(std::move(label)), width_(width) {
  if (mask) text::appendUtf8(mask_, mask);
}

int TextField::labelWidth() const { return text::displayWidth(label_); }

// A mask character takes at least one column, so that every code point shows.
int TextField::maskWidth() const { return std::max(1, text::displayWidth(mask_)); }

int TextField::shownWidth(size_t from, size_t to) const {
  if (from >= to) return 0;
  std::string_view part = std::string_view(text_).substr(from, to - from);
  if (mask_.empty()) return text::displayWidth(part);
  return static_cast<int>(text::codePointCount(part)) * maskWidth();
}

// --- edits ---------------------------------------------------------------

void TextField::wipeText() {
  sys::wipe(text_);
  cursor_ = 0;
}

void TextField::setText(std::string text) {
  text_ = std::move(text);
  cursor_ = text_.size();
}

bool TextField::insert(std::string_view utf8) {
  if (utf8.empty()) return false;
  size_t at = cursor_;
  text_.insert(at, utf8);
  // What was typed may join the clusters around it (a combining mark, a
  // second regional indicator), so the cursor goes onto a boundary.
  cursor_ = boundaryAtOrAfter(at + utf8.size());
  return true;
}

bool TextField::backspace() {
  if (cursor_ == 0) return false;
  size_t from = text::prevCluster(text_, cursor_);
  text_.erase(from, cursor_ - from);
  cursor_ = text::clusterStart(text_, from);
  return true;
}

bool TextField::deleteForward() {
  if (cursor_ >= text_.size()) return false;
  text_.erase(cursor_, text::nextCluster(text_, cursor_) - cursor_);
  cursor_ = text::clusterStart(text_, cursor_);
  return true;
}

bool TextField::deleteToEnd() {
  if (cursor_ >= text_.size()) return false;
  text_.erase(cursor_);
  return true;
}

bool TextField::deleteAll() {
  if (text_.empty()) return false;
  text_.clear();
  cursor_ = 0;
  return true;
}

bool TextField::deleteWordBefore() {
  std::optional<size_t> start = wordStartBefore(cursor_);
  if (!start) return false;
  text_.erase(*start, cursor_ - *start);
  cursor_ = text::clusterStart(text_, *start);
  return true;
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

// Goes back from `pos` over clusters whose first byte is (or is not) white space.
size_t TextField::backOver(size_t pos, bool space) const {
  while (pos > 0) {
    size_t before = text::prevCluster(text_, pos);
    if (isSpace(text_[before]) != space) break;
    pos = before;
  }
  return pos;
}

std::optional<size_t> TextField::wordStartBefore(size_t pos) const {
  size_t p = backOver(pos, true);
  if (p == 0) return std::nullopt;  // only white space before pos
  return backOver(p, false);
}

std::optional<size_t> TextField::wordEndAfter(size_t pos) const {
  size_t end = text_.size();
  size_t p = pos;
  while (p < end && isSpace(text_[p])) p = text::nextCluster(text_, p);
  if (p == end) return std::nullopt;  // only white space after pos
  while (p < end && !isSpace(text_[p])) p = text::nextCluster(text_, p);
  while (p < end && isSpace(text_[p])) p = text::nextCluster(text_, p);
  return p;
}

// --- view and drawing ----------------------------------------------------

size_t TextField::viewStart(size_t previous, int cells) const {
  size_t view = text::clusterStart(text_, std::min(previous, cursor_));
  if (cells <= 0) return view;
  // The text fits only if the cursor after it does too: a cursor at the end
  // of a text as wide as the cells would stand right of the last one.
  int before = shownWidth(0, cursor_);
  if (before < cells && before + shownWidth(cursor_, text_.size()) <= cells) return 0;
  // The first start from which the cursor stands within cells - 1 columns,
  // found going back from the cursor. Walking on from the view start would
  // read all the text between them, which after a jump to the end of 100,000
  // characters puts a key and its redraw past the 1 ms that form_bench bounds.
  size_t start = cursor_;
  for (int used = 0; start > 0;) {
    text::ClusterSpan cluster = text::clusterBefore(text_, start);
    used += shownWidth(cluster.from, start);
    if (used > cells - 1) break;
    start = cluster.from;
  }
  return std::max(view, start);
}

bool TextField::placeCursorAt(size_t view, int column) {
  int x = 0;
  for (size_t i = view; i < text_.size();) {
    size_t next = text::nextCluster(text_, i);
    x += shownWidth(i, next);
    if (column < x) return setCursor(i);
    i = next;
  }
  return setCursor(text_.size());
}

void TextField::draw(Screen& screen, size_t view, int x, int y, int cells, int fg, int bg) const {
  int end = x + cells;
  x = mask_.empty() ? screen.putText(x, y, std::string_view(text_).substr(view), x, end, fg, bg)
                    : drawMasked(screen, view, x, y, end, fg, bg);
  screen.putRun(x, y, end - x, " ", fg, bg);
}

// Returns the column after the last mask drawn.
int TextField::drawMasked(Screen& screen, size_t view, int x, int y, int end, int fg,
                          int bg) const {
  int columns = maskWidth();
  for (size_t i = view; i < text_.size() && x + columns <= end; i += text::decode(text_, i).len) {
    screen.put(x, y, mask_, columns, fg, bg);
    x += columns;
  }
  return x;
}

}  // namespace tui
