// An in-memory grid of character cells that widgets draw on; a terminal
// backend copies it to the real screen, tests read it directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tui {

// Colours are palette indexes 0-15; kDefaultColor is the terminal's own.
constexpr int kDefaultColor = -1;

namespace palette {
constexpr int black = 0, maroon = 1, green = 2, olive = 3, navy = 4, purple = 5, teal = 6,
              silver = 7, gray = 8, red = 9, lime = 10, yellow = 11, blue = 12, fuchsia = 13,
              aqua = 14, white = 15;
}

struct Cell {
  std::string text = " ";  // one grapheme cluster; empty in the second cell of a wide one
  int fg = kDefaultColor;
  int bg = kDefaultColor;
};

class Screen {
 public:
  Screen(int width, int height);
  Screen(const Screen& other);
  Screen& operator=(const Screen& other);
  Screen(Screen&& other) noexcept;  // leaves `other` empty, 0 by 0
  Screen& operator=(Screen&& other) noexcept;

  int width() const { return width_; }
  int height() const { return height_; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Sets every cell to `cell`.
  void fill(const Cell& cell);
  const Cell& at(int x, int y) const;  // x, y must be inside
  Cell& at(int x, int y);

  // Draws one cluster of display width `columns` (usually 0 to 2; a joined
  // emoji sequence may count more) at (x, y). A wide cluster also claims the
  // cells to its right, which keep its colours and get empty text. Returns
  // false, drawing nothing, when it does not fit.
  bool put(int x, int y, std::string_view cluster, int columns, int fg, int bg);

  // Cursor: shown at (x, y), or hidden.
  void showCursor(int x, int y);
  void hideCursor();
  bool cursorVisible() const { return cursorVisible_; }
  int cursorX() const { return cursorX_; }
  int cursorY() const { return cursorY_; }

  // The texts of row y, concatenated; for tests and screen dumps.
  std::string row(int y) const;

  // Names what the grid holds: it changes with every call that may change a
  // cell or the cursor, and no two screens ever share one, copies included.
  // A widget that keeps the stamp of its last draw may later redraw only
  // what it changed, as long as the stamp is unchanged. Cell references
  // from at() must not be kept across calls, or the stamp cannot follow.
  struct Stamp {
    unsigned long long screen = 0;
    unsigned long long change = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const { return stamp_; }

 private:
  void changed() { ++stamp_.change; }

  Stamp stamp_;
  int width_;
  int height_;
  std::vector<Cell> cells_;
  bool cursorVisible_ = false;
  int cursorX_ = 0;
  int cursorY_ = 0;
};

}  // namespace tui
