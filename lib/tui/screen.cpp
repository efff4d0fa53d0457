#include "screen.h"

#include <algorithm>

namespace tui {

Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

void Screen::fill(std::string_view cluster, int fg, int bg) {
  for (Cell& cell : cells_) {
    cell.text.assign(cluster);
    cell.fg = fg;
    cell.bg = bg;
  }
}

bool Screen::put(int x, int y, std::string_view cluster, int columns, int fg, int bg) {
  int span = std::max(1, columns);
  if (!contains(x, y) || x + span > width_) return false;
  Cell* cell = &cells_[index(x, y)];
  cell[0].text.assign(cluster);
  for (int i = 1; i < span; ++i) cell[i].text.clear();
  for (int i = 0; i < span; ++i) cell[i].fg = fg, cell[i].bg = bg;
  return true;
}

void Screen::putRun(int x, int y, int cells, std::string_view cluster, int fg, int bg) {
  for (int i = 0; i < cells; ++i) put(x + i, y, cluster, 1, fg, bg);
}

void Screen::showCursor(int x, int y) {
  cursorVisible_ = true;
  cursorX_ = x;
  cursorY_ = y;
}

std::string Screen::row(int y) const {
  std::string out;
  for (int x = 0; x < width_; ++x) out += text(x, y);
  return out;
}

}  // namespace tui
