#include "screen.h"

#include <algorithm>
#include <cstring>

namespace tui {

Screen::Screen(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_)) {}

void Screen::setText(Cell& cell, std::string_view cluster) {
  if (cluster.size() <= Cell::kInline) {
    cell.size = static_cast<std::uint8_t>(cluster.size());
    std::memcpy(cell.bytes, cluster.data(), cluster.size());
    return;
  }
  std::uint32_t slot;
  if (cell.size == Cell::kLong) {
    std::memcpy(&slot, cell.bytes, sizeof slot);  // reused: the list never grows past the cells
    long_[slot].assign(cluster);
  } else {
    slot = static_cast<std::uint32_t>(long_.size());
    long_.emplace_back(cluster);
    std::memcpy(cell.bytes, &slot, sizeof slot);
  }
  cell.size = Cell::kLong;
}

void Screen::fill(std::string_view cluster, int fg, int bg) {
  Cell cell;
  cell.fg = static_cast<std::int8_t>(fg);
  cell.bg = static_cast<std::int8_t>(bg);
  cluster = cluster.substr(0, Cell::kInline);
  cell.size = static_cast<std::uint8_t>(cluster.size());
  std::memcpy(cell.bytes, cluster.data(), cluster.size());
  long_.clear();
  if (cells_.empty()) return;
  // Doubling copies: a few large moves instead of one store per cell.
  cells_[0] = cell;
  for (size_t done = 1; done < cells_.size();) {
    size_t n = std::min(done, cells_.size() - done);
    std::memcpy(&cells_[done], &cells_[0], n * sizeof(Cell));
    done += n;
  }
}

std::string_view Screen::text(int x, int y) const {
  const Cell& cell = at(x, y);
  if (cell.size != Cell::kLong) return {cell.bytes, cell.size};
  std::uint32_t slot;
  std::memcpy(&slot, cell.bytes, sizeof slot);
  return long_[slot];
}

bool Screen::sameCell(const Screen& other, int x, int y) const {
  const Cell& a = at(x, y);
  const Cell& b = other.at(x, y);
  if (a.fg != b.fg || a.bg != b.bg || a.size != b.size) return false;
  if (a.size != Cell::kLong) return std::memcmp(a.bytes, b.bytes, a.size) == 0;
  return text(x, y) == other.text(x, y);
}

bool Screen::putSlow(int x, int y, std::string_view cluster, int columns, int fg, int bg) {
  int span = std::max(1, columns);
  if (!contains(x, y) || x + span > width_) return false;
  Cell* cell = &cells_[index(x, y)];
  setText(*cell, cluster);
  cell->fg = static_cast<std::int8_t>(fg);
  cell->bg = static_cast<std::int8_t>(bg);
  for (int i = 1; i < span; ++i) {
    ++cell;
    cell->size = 0;
    cell->fg = static_cast<std::int8_t>(fg);
    cell->bg = static_cast<std::int8_t>(bg);
  }
  return true;
}

void Screen::putRun(int x, int y, int cells, std::string_view cluster, int fg, int bg) {
  if (y < 0 || y >= height_ || cells <= 0) return;
  int from = std::max(0, x), to = std::min(width_, x + cells);
  if (from >= to) return;
  Cell run;
  run.fg = static_cast<std::int8_t>(fg);
  run.bg = static_cast<std::int8_t>(bg);
  cluster = cluster.substr(0, Cell::kInline);
  run.size = static_cast<std::uint8_t>(cluster.size());
  std::memcpy(run.bytes, cluster.data(), cluster.size());
  // Long texts the run covers are given up; fill() frees them.
  auto first = cells_.begin() + static_cast<std::ptrdiff_t>(index(from, y));
  std::fill(first, first + (to - from), run);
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
