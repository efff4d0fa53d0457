#include "screen.h"

#include <algorithm>

namespace tui {

Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

void Screen::fill(const Cell& cell) { std::fill(cells_.begin(), cells_.end(), cell); }

const Cell& Screen::at(int x, int y) const {
  return cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

Cell& Screen::at(int x, int y) {
  return cells_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

bool Screen::put(int x, int y, std::string_view cluster, int columns, int fg, int bg) {
  int span = std::max(1, columns);
  if (!contains(x, y) || !contains(x + span - 1, y)) return false;
  Cell& first = at(x, y);
  first.text.assign(cluster);
  first.fg = fg;
  first.bg = bg;
  for (int i = 1; i < span; ++i) {
    Cell& tail = at(x + i, y);
    tail.text.clear();
    tail.fg = fg;
    tail.bg = bg;
  }
  return true;
}

void Screen::showCursor(int x, int y) {
  cursorVisible_ = true;
  cursorX_ = x;
  cursorY_ = y;
}

void Screen::hideCursor() { cursorVisible_ = false; }

std::string Screen::row(int y) const {
  std::string out;
  for (int x = 0; x < width_; ++x) out += at(x, y).text;
  return out;
}

}  // namespace tui
