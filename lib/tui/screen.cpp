#include "screen.h"

#include <algorithm>

#include "text/grapheme.h"

namespace tui {

Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

// Adds a text to the end of the store, where the cells that show it already
// point. Copying a string into every cell would cost more than the rest of a
// draw; the cells of a run, a fill or a text share one copy. `text` may lie
// in the store itself.
void Screen::keep(std::string_view text) {
  texts_ += text;
  if (texts_.size() > compactAt_) compact();
}

// Starts the store anew with only what the cells show, so that drawing over
// and over without a fill does not let it grow without end.
void Screen::compact() {
  std::string shown;
  for (Cell& cell : cells_) {
    std::string_view old(texts_.data() + cell.from, cell.size);
    cell.from = static_cast<std::uint32_t>(shown.size());
    shown += old;
  }
  texts_ = std::move(shown);
  compactAt_ = std::max<size_t>(4096, 2 * texts_.size());
}

void Screen::fill(std::string_view cluster, int fg, int bg) {
  texts_.assign(cluster);
  compactAt_ = std::max<size_t>(4096, 2 * texts_.size());
  std::fill(cells_.begin(), cells_.end(),
            Cell{0, static_cast<std::uint32_t>(cluster.size()), fg, bg});
}

std::string_view Screen::text(int x, int y) const {
  const Cell& cell = at(x, y);
  return {texts_.data() + cell.from, cell.size};
}

bool Screen::sameCell(const Screen& other, int x, int y) const {
  const Cell& a = at(x, y);
  const Cell& b = other.at(x, y);
  return a.fg == b.fg && a.bg == b.bg && text(x, y) == other.text(x, y);
}

bool Screen::put(int x, int y, std::string_view cluster, int columns, int fg, int bg) {
  int span = std::max(1, columns);
  if (!contains(x, y) || x + span > width_) return false;
  auto from = static_cast<std::uint32_t>(texts_.size());
  Cell* cell = &cells_[index(x, y)];
  cell[0] = {from, static_cast<std::uint32_t>(cluster.size()), fg, bg};
  for (int i = 1; i < span; ++i) cell[i] = {from, 0, fg, bg};
  keep(cluster);
  return true;
}

void Screen::putRun(int x, int y, int cells, std::string_view cluster, int fg, int bg) {
  if (y < 0 || y >= height_) return;
  int first = std::max(0, x), end = std::min(width_, x + cells);
  if (first >= end) return;
  auto from = static_cast<std::uint32_t>(texts_.size());
  auto size = static_cast<std::uint32_t>(cluster.size());
  for (int i = first; i < end; ++i) cells_[index(i, y)] = {from, size, fg, bg};
  keep(cluster);
}

void Screen::putColumn(int x, int y, int cells, std::string_view cluster, int fg, int bg) {
  if (x < 0 || x >= width_) return;
  int first = std::max(0, y), end = std::min(height_, y + cells);
  if (first >= end) return;
  auto from = static_cast<std::uint32_t>(texts_.size());
  auto size = static_cast<std::uint32_t>(cluster.size());
  for (int i = first; i < end; ++i) cells_[index(x, i)] = {from, size, fg, bg};
  keep(cluster);
}

int Screen::putText(int x, int y, std::string_view s, int begin, int end, int fg, int bg) {
  auto from = static_cast<std::uint32_t>(texts_.size());
  size_t i = 0;
  while (i < s.size() && x < end) {
    text::ClusterSpan cluster = text::clusterAfter(s, i);
    if (x + cluster.width > end) break;
    if (cluster.width > 0 && x >= begin && contains(x, y) && x + cluster.width <= width_) {
      auto at = from + static_cast<std::uint32_t>(i);
      Cell* cell = &cells_[index(x, y)];
      cell[0] = {at, static_cast<std::uint32_t>(cluster.to - i), fg, bg};
      for (int k = 1; k < cluster.width; ++k) cell[k] = {at, 0, fg, bg};
    }
    x += cluster.width;
    i = cluster.to;
  }
  keep(s.substr(0, i));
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
