#include "screen.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace tui {

namespace {

unsigned long long newScreenId() {
  static std::atomic<unsigned long long> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Most cells hold one byte: copy in place rather than through assign().
void setText(std::string& to, std::string_view from) {
  if (to.size() == from.size()) {
    for (size_t i = 0; i < from.size(); ++i) to[i] = from[i];
  } else {
    to.assign(from);
  }
}

}  // namespace

Screen::Screen(int width, int height)
    : stamp_{newScreenId(), 0},
      width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

Screen::Screen(const Screen& other)
    : stamp_{newScreenId(), 0},
      width_(other.width_),
      height_(other.height_),
      cells_(other.cells_),
      cursorVisible_(other.cursorVisible_),
      cursorX_(other.cursorX_),
      cursorY_(other.cursorY_) {}

Screen& Screen::operator=(const Screen& other) {
  if (this != &other) {
    Screen copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Screen::Screen(Screen&& other) noexcept
    : stamp_(other.stamp_),
      width_(other.width_),
      height_(other.height_),
      cells_(std::move(other.cells_)),
      cursorVisible_(other.cursorVisible_),
      cursorX_(other.cursorX_),
      cursorY_(other.cursorY_) {
  other.stamp_ = {newScreenId(), 0};
  other.width_ = other.height_ = 0;
  other.cells_.clear();
}

Screen& Screen::operator=(Screen&& other) noexcept {
  if (this != &other) {
    stamp_ = other.stamp_;
    width_ = other.width_;
    height_ = other.height_;
    cells_ = std::move(other.cells_);
    cursorVisible_ = other.cursorVisible_;
    cursorX_ = other.cursorX_;
    cursorY_ = other.cursorY_;
    other.stamp_ = {newScreenId(), 0};
    other.width_ = other.height_ = 0;
    other.cells_.clear();
  }
  return *this;
}

void Screen::fill(const Cell& cell) {
  changed();
  for (Cell& c : cells_) {
    setText(c.text, cell.text);
    c.fg = cell.fg;
    c.bg = cell.bg;
  }
}

const Cell& Screen::at(int x, int y) const {
  return cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

Cell& Screen::at(int x, int y) {
  changed();
  return cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

bool Screen::put(int x, int y, std::string_view cluster, int columns, int fg, int bg) {
  int span = std::max(1, columns);
  if (!contains(x, y) || !contains(x + span - 1, y)) return false;
  changed();
  Cell* cell = &cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  setText(cell->text, cluster);
  cell->fg = fg;
  cell->bg = bg;
  for (int i = 1; i < span; ++i) {
    ++cell;
    cell->text.clear();
    cell->fg = fg;
    cell->bg = bg;
  }
  return true;
}

void Screen::showCursor(int x, int y) {
  changed();
  cursorVisible_ = true;
  cursorX_ = x;
  cursorY_ = y;
}

void Screen::hideCursor() {
  changed();
  cursorVisible_ = false;
}

std::string Screen::row(int y) const {
  std::string out;
  for (int x = 0; x < width_; ++x) out += at(x, y).text;
  return out;
}

}  // namespace tui
