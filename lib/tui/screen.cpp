/*
 * Keeps a grid of cells in one row-major vector, each cell owning its text, and clips drawing to
 * the grid's edges. Text is split into clusters that go through the single-cluster draw, while
 * runs and fills write cells directly. The cursor is only recorded, without a bounds check.
 */
#include "screen.h"

#include <algorithm>

#include "text/grapheme.h"

namespace tui {

Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

void Screen::fill(std::string_view cluster, int fg, int bg) {
  std::fill(cells_.begin(), cells_.end(), Cell{std::string(cluster), fg, bg});
}

bool Screen::put(int x, int y, std::string_view cluster, int columns, int fg, int bg) {
  // A zero-width cluster still takes one cell.
  int span = std::max(1, columns);
  if (!contains(x, y) || x + span > width_) return false;
  Cell* cell = &cells_[index(x, y)];
  // The text is copied before the cell is overwritten, so `cluster` may view this very cell.
  cell[0] = {std::string(cluster), fg, bg};
  for (int i = 1; i < span; ++i) cell[i] = {"", fg, bg};
  return true;
}

void Screen::putRun(int x, int y, int cells, std::string_view cluster, int fg, int bg) {
  if (y < 0 || y >= height_) return;
  // With x = -2 and cells = 5, columns 0 to 2 are drawn; a negative count draws nothing.
  int first = std::max(0, x), end = std::min(width_, x + cells);
  if (first >= end) return;
  for (int i = first; i < end; ++i) cells_[index(i, y)] = {std::string(cluster), fg, bg};
}

void Screen::putColumn(int x, int y, int cells, std::string_view cluster, int fg, int bg) {
  if (x < 0 || x >= width_) return;
  int first = std::max(0, y), end = std::min(height_, y + cells);
  if (first >= end) return;
  for (int i = first; i < end; ++i) cells_[index(x, i)] = {std::string(cluster), fg, bg};
}

int Screen::putText(int x, int y, std::string_view s, int begin, int end, int fg, int bg) {
  size_t i = 0;
  while (i < s.size() && x < end) {
    text::ClusterSpan cluster = text::clusterAfter(s, i);
    if (x + cluster.width > end) break;
    if (cluster.width > 0 && x >= begin)
      put(x, y, s.substr(i, cluster.to - i), cluster.width, fg, bg);
    // Advances even when nothing was drawn: a wide cluster at 0 with `begin` 1 is skipped, yet the
    // next starts at 2.
    x += cluster.width;
    i = cluster.to;
  }
  return x;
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
