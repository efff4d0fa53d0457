// An in-memory grid of character cells that widgets draw on; a terminal
// backend copies it to the real screen, tests read it directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tui {

// Colours are palette indexes 0-15; defaultColor is the terminal's own.
constexpr int defaultColor = -1;

namespace palette {
constexpr int black = 0, maroon = 1, green = 2, olive = 3, navy = 4, purple = 5, teal = 6,
              silver = 7, gray = 8, red = 9, lime = 10, yellow = 11, blue = 12, fuchsia = 13,
              aqua = 14, white = 15;
}

// One cell: its cluster's text and its colours. The cells a wide cluster
// covers after its first have empty text and keep its colours.
struct Cell {
  std::string text = " ";
  int fg = defaultColor;
  int bg = defaultColor;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Sets every cell to `cluster` in these colours.
  void fill(std::string_view cluster, int fg, int bg);
  const Cell& at(int x, int y) const { return cells_[index(x, y)]; }  // x, y must be inside
  // The cluster in the cell; empty in the second cell of a wide one.
  std::string_view text(int x, int y) const { return at(x, y).text; }
  // Same text and colours as cell (x, y) of `other`, which has this size.
  bool sameCell(const Screen& other, int x, int y) const { return at(x, y) == other.at(x, y); }

  // Draws one cluster of display width `columns` (usually 0 to 2; a joined
  // emoji sequence may count more) at (x, y). A wide cluster also claims the
  // cells to its right, which keep its colours and get empty text. Returns
  // false, drawing nothing, when it does not fit.
  bool put(int x, int y, std::string_view cluster, int columns, int fg, int bg);
  // Draws `cells` one-column clusters `cluster` from (x, y) on, as far as the
  // row reaches.
  void putRun(int x, int y, int cells, std::string_view cluster, int fg, int bg);
  // The same from (x, y) down, as far as the column reaches.
  void putColumn(int x, int y, int cells, std::string_view cluster, int fg, int bg);
  // Draws the clusters of `s` laid out from column x on, as long as they fit
  // before `end`, leaving out those that start before `begin`; a wide
  // character that would cross `end` is left out, and so is all that follows
  // it. Returns the column after the last cluster laid out.
  int putText(int x, int y, std::string_view s, int begin, int end, int fg, int bg);

  // Cursor: shown at (x, y), or hidden.
  void showCursor(int x, int y);
  void hideCursor() { cursorVisible_ = false; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorX() const { return cursorX_; }
  int cursorY() const { return cursorY_; }

  // The texts of row y, concatenated; for tests and screen dumps.
  std::string row(int y) const;

 private:
  size_t index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  int width_;
  int height_;
  std::vector<Cell> cells_;
  bool cursorVisible_ = false;
  int cursorX_ = 0;
  int cursorY_ = 0;
};

}  // namespace tui
